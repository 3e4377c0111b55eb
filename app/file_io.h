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

// Writes `bytes` to a new file beside `path` and moves it into `path`'s place
// only when every byte is written, so a failed write never destroys what was
// there before. `durable` also flushes the data to disk before the move.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable);

// The folder part of a path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace vorlune
