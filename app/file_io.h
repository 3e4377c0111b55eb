// Small file layer of the core: whole-file reads, safe replacement of a file,
// and the result type every reader and writer hands back to its caller.
// The core never shows a message; the windows show the text it returns.
#pragma once

#include <string>
#include <string_view>

namespace vorlune {

struct FileResult {
    bool ok = true;
    std::string message;  // the failure's text, shown by the caller in its error box

    explicit operator bool() const { return ok; }
    static FileResult Success() { return {}; }
    static FileResult Failure(std::string text) { return {false, std::move(text)}; }
};

bool FileExists(const std::string& path);

// Reads the whole file into `out`. Fails with a message naming the file.
FileResult ReadWholeFile(const std::string& path, std::string& out);

// The one way a file the user keeps is replaced. Writes `bytes` to a new file
// beside `path` and moves it into `path`'s place only when every byte is
// written, so a failed write never destroys what was there before. A symbolic
// link is followed (the file it points to is replaced, the link stays); the
// new file keeps the old one's permission bits; a file the user made
// read-only is refused with a message and left as it is. `durable` also
// flushes the data and the rename to disk.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable);

// Renames a file that could not be read out of the way, so that writing a new
// one keeps its bytes: "X.bak", or "X.bak2", "X.bak3", ... when that exists.
// A rename needs no read permission. `movedTo` gets the new name.
FileResult MoveAside(const std::string& path, std::string& movedTo);

// The path a chain of symbolic links ends at (the path itself when it is none).
std::string ResolveSymbolicLinks(const std::string& path);

// The folder part of a path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace vorlune
