/*
 * Reads whole files and replaces files through a temporary one in the same folder. A replacement
 * runs through one stream object: Open settles the real target and creates the temporary file,
 * Write fills it, and Commit renames it over the target. FFd marks the state, since a descriptor
 * of 0 or more means an unfinished temporary file exists, and Abandon closes and deletes that
 * file. A failed Write or Commit leaves FFd at -1, so further calls on the stream report EBADF
 * until Open is called again. Errors come back as FileResult texts built from errno.
 */
#include "app/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlune {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

// Follows symbolic links, so a link to a regular file counts. A folder, a device or an empty path
// gives false.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `out` loses its old content even when the open fails, and after a read error it keeps the bytes
// read so far, so callers must look at the result first.
FileResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FileResult::Failure("Cannot open file \"" + path + "\". " + ErrnoText(errno));
    }
    // room for the whole file at once: growing by halves would copy a large
    // file over and over (the help window reads its file on every click)
    struct stat st {};
    // The size is a hint for the reservation; the loop below reads until read() returns 0, so a
    // file that grows or reports size 0 is still read to its end.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close(), which may set errno itself and hide the read error.
            int err = errno;
            ::close(fd);
            return FileResult::Failure("Cannot read file \"" + path + "\". " + ErrnoText(err));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return FileResult::Success();
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// When the chain ends at a name that does not exist, that name is returned, so a write through a
// dangling link creates the file the link points to.
std::string ResolveSymbolicLinks(const std::string& path) {
    std::string current = path;
    // A link may point at a link; the kernel gives up after 40, and so do we.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // Some links, such as those under /proc, report size 0; these get a buffer of 4096 bytes
        // plus one. readlink() adds no terminating zero, so the length it returns sets the final
        // size.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return current;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/b/link" pointing at "../c" becomes "/a/b/../c".
        current = !target.empty() && target[0] == '/' ? target : FolderOf(current) + target;
    }
    return current;
}

TAtomicFileStream::~TAtomicFileStream() { Abandon(); }

// Names the path the caller gave, not the resolved target. The error code is a parameter because
// cleanup calls made before this one may change errno.
FileResult TAtomicFileStream::Fail(const std::string& what, int err) const {
    return FileResult::Failure(what + " \"" + FPath + "\". " + ErrnoText(err));
}

FileResult TAtomicFileStream::Open(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // A stream that is opened again drops its unfinished temporary file first; otherwise the
    // descriptor and the file would be left behind.
    Abandon();
    FPath = path;

    // A link stays a link: the file it points to is the one replaced.
    FTarget = ResolveSymbolicLinks(path);
    struct stat old {};
    const bool exists = ::stat(FTarget.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return Fail("Cannot write file", EISDIR);
        if (!S_ISREG(old.st_mode)) {
            return FileResult::Failure("Cannot write file \"" + path + "\". It is not a regular file.");
        }
        // The owner made it read-only: root could replace it, but must not.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return FileResult::Failure("Cannot write file \"" + path + "\". The file is read-only.");
        }
        // rename() needs write permission on the folder, not on the file. Without this check a
        // file the user may not write could still be replaced.
        if (::access(FTarget.c_str(), W_OK) != 0) return Fail("Cannot write file", errno);
    }

    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The temporary file lies beside the target because rename() cannot cross file systems.
        // The process id separates programs and the counter separates streams within one:
        // "/h/a.ini" in process 812 gives "/h/a.ini.tmp812-0" first. O_EXCL refuses a name that is
        // taken, and the loop then tries the next number.
        FTemp = FTarget + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // 0666 less the umask: the same rights a plain create would give
        fd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            FTemp.clear();
            return Fail("Cannot create file", err);
        }
    }
    if (fd < 0) {
        FTemp.clear();
        return Fail("Cannot create file", EEXIST);
    }
    FFd = fd;
    // the replacement keeps the rights the user gave the file
    if (exists && ::fchmod(FFd, old.st_mode & 07777) != 0) {
        const int err = errno;
        Abandon();
        return Fail("Cannot write file", err);
    }
    return FileResult::Success();
}

FileResult TAtomicFileStream::Write(std::string_view bytes) {
    if (FFd < 0) return Fail("Cannot write file", EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked. With 10000 bytes and a first result of 4096,
        // the next call starts at offset 4096 and asks for 5904.
        const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            Abandon();
            return Fail("Cannot write file", err);
        }
        done += static_cast<size_t>(n);
    }
    return FileResult::Success();
}

FileResult TAtomicFileStream::Commit(bool durable) {
    if (FFd < 0) return Fail("Cannot write file", EBADF);
    // The data must reach the disk before the rename does, or a power loss could leave the new
    // name on an incomplete file.
    if (durable && ::fsync(FFd) != 0) {
        const int err = errno;
        Abandon();
        return Fail("Cannot write file", err);
    }
    const int fd = FFd;
    // Cleared before close(), so that neither Abandon nor the destructor closes the same number
    // again, which might by then belong to another file.
    FFd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(FTemp.c_str());
        FTemp.clear();
        return Fail("Cannot write file", err);
    }
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
        const int err = errno;
        ::unlink(FTemp.c_str());
        FTemp.clear();
        return Fail("Cannot replace file", err);
    }
    FTemp.clear();
    if (durable) {
        // the rename itself reaches the disk with the folder's entry
        const std::string folder = FolderOf(FTarget);
        // A bare file name has no folder part and lies in the working directory. Failures here are
        // not reported, because the new file is already in place.
        int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return FileResult::Success();
}

void TAtomicFileStream::Abandon() {
    if (FFd < 0) return;
    ::close(FFd);
    FFd = -1;
    ::unlink(FTemp.c_str());
    FTemp.clear();
}

// On an early return the destructor of `out` runs Abandon, which removes the temporary file; after
// a commit it finds nothing to do.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable) {
    TAtomicFileStream out;
    if (FileResult r = out.Open(path); !r) return r;
    if (FileResult r = out.Write(bytes); !r) return r;
    return out.Commit(durable);
}

FileResult MoveAside(const std::string& path, std::string& movedTo) {
    // The file behind a link is renamed and the link stays, so a later write through the link
    // creates a new file at the old target.
    const std::string target = ResolveSymbolicLinks(path);
    // an earlier backup is never overwritten: the first free name is taken
    for (int n = 1; n < 1000; ++n) {
        const std::string name = target + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        struct stat st {};
        // lstat() makes a dangling link count as a taken name too. The names tried run from ".bak"
        // over ".bak2" to ".bak999", and `movedTo` is set only on success.
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(target.c_str(), name.c_str()) != 0) {
            return FileResult::Failure("Cannot rename file \"" + path + "\" to \"" + name + "\". " + ErrnoText(errno));
        }
        movedTo = name;
        return FileResult::Success();
    }
    return FileResult::Failure("Cannot rename file \"" + path + "\": too many backup files.");
}

}  // namespace vorlune
