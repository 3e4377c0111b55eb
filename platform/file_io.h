// Small file layer of the core: whole-file reads, safe replacement of a file,
// and the result type every reader and writer hands back to its caller.
// The core never shows a message; the windows show the text it returns.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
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

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// Reads the whole file into `out`, whatever it is (a map file may come
// through a pipe). Fails with a message naming the file, also when it holds
// more than `maxBytes` bytes (a regular file is refused by its size, before
// a byte is read).
FileResult ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes = kNoSizeLimit);

// The same for a file that must be a regular file of at most `maxBytes`
// bytes: anything else (a named pipe or a device put in its place) is
// refused at once, without being opened for reading or waited on.
FileResult ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes);

// The one way a file the user keeps is replaced. Writes `bytes` to a new file
// beside `path` and moves it into `path`'s place only when every byte is
// written, so a failed write never destroys what was there before. A symbolic
// link is followed (the file it points to is replaced, the link stays); the
// new file keeps the old one's permission bits; a file the user made
// read-only is refused with a message and left as it is. `durable` also
// flushes the data and the rename to disk.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable);

// The streaming form of WriteFileAtomically, for a file too large to be built
// in memory first (a poster of thousands of lines): the same rules, kept in
// one place - the bytes go to a new file in the target's folder, which takes
// the target's place only at Commit; a link is followed, the old file's
// permission bits are kept, a read-only file is refused at Open. Until Commit
// the target is untouched, and Abandon (or the destructor) removes the new
// file again, so an interrupted writer leaves nothing behind.
//
// The new file has no name until Commit (O_TMPFILE), so that even a writer
// killed outright leaves nothing: the kernel frees an unnamed file with its
// last descriptor. Commit names it "TARGET.tmpPID-N" and renames it over the
// target at once. Where the file system cannot make an unnamed file, the new
// file has that name from the start (created with O_EXCL, so nothing of
// someone else's is ever opened); should the naming fail at Commit, the bytes
// are copied to such a file. Either way a killed writer may leave such a name
// behind; Open removes those of the same target whose process no longer runs.
class TAtomicFileStream {
public:
    TAtomicFileStream() = default;
    ~TAtomicFileStream();
    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    // Checks what stands at `path` and creates the new file beside it. Every
    // refusal is told here, before the caller has done any work.
    FileResult Open(const std::string& path);

    FileResult Write(std::string_view bytes);

    // Closes the new file and renames it into the target's place; `durable`
    // first flushes the data to disk, and afterwards the rename. On failure
    // the new file is removed and the target is as it was.
    FileResult Commit(bool durable);

    // Closes and removes the new file. Does nothing when none is open.
    void Abandon();

    bool IsOpen() const { return FFd >= 0; }
    // The new file's descriptor (-1 when none is open), for a writer in
    // another process that writes the bytes itself: given the descriptor, it
    // opens the file through /proc/self/fd and may seek in it, while the file
    // still has no name; Commit and Abandon then do with it as with any other.
    int Descriptor() const { return FFd; }
    // The name the new file has beside the target; empty while it has none
    // (an unnamed file, which no folder listing shows).
    const std::string& TempPath() const { return FTemp; }

private:
    FileResult Fail(const std::string& what, int err) const;
    FileResult OpenNamed();
    FileResult NameUnnamed(bool durable);
    void RemoveStaleTemporaries() const;

    std::string FPath;    // as the caller named it, for the messages
    std::string FTarget;  // the file replaced: the end of a chain of links
    std::string FTemp;    // the new file's name; empty while it is unnamed
    int FFd = -1;
};

// The first `count` bytes of the file (all of it when it is shorter): a
// reader that checks a header needs no more than the format's own size.
FileResult ReadFileStart(const std::string& path, std::string& out, std::size_t count);

// Removes what writers killed while their new file had a name left in
// `folder`: "NAME.tmpPID-N" whose process no longer runs (NAME being
// `target` when it is given, any name otherwise). A temporary of a process
// that runs, this one's included, and every other name stay.
void RemoveStaleTemporaries(const std::string& folder, std::string_view target = {});

// Renames a file that could not be read out of the way, so that writing a new
// one keeps its bytes: "X.bak", or "X.bak2", "X.bak3", ... when that exists.
// A rename needs no read permission. `movedTo` gets the new name. With
// `companion`, a name is taken only where the name followed by it is free
// too, so that a file kept beside the backup (its ".exact" record) can follow.
FileResult MoveAside(const std::string& path, std::string& movedTo, std::string_view companion = {});

// The path a chain of symbolic links ends at (the path itself when it is none).
std::string ResolveSymbolicLinks(const std::string& path);

// Whether the two paths name one file, however they reach it: another
// spelling, a symbolic link, a hard link. Where nothing stands at either, the
// file a write through each would make is compared: a link that points
// nowhere yet names the file at its end.
bool SameFile(const std::string& a, const std::string& b);

// What tells one state of a file from another without reading it: the file
// itself (device and inode) and its size and modification time. Replaced
// through a new file, it is another inode; written in place, another time.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at the end of `path`'s links; none when nothing
// can be found there (errno tells why).
std::optional<TFileIdentity> FileIdentity(const std::string& path);

// The folder part of a path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace vorlune
