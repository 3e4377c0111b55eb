#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vorlune {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// A number as std::to_string writes it (digits only, no sign, no leading
// zero), so that a name is taken for a temporary's only when this code could
// have made it.
bool ParseCanonical(std::string_view text, long long& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0 &&
           std::to_string(value) == text;
}

std::string FolderToOpen(const std::string& path) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? "." : folder;
}

// "TARGET.tmpPID-N": the pid tells a later writer whether its owner still runs.
std::string TempName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The path through which an unnamed file can be linked into a folder.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// `maxBytes` is a limit the file must keep, or with `prefixOnly` the number
// of bytes wanted from its start.
FileResult ReadFile(const std::string& path, std::string& out, bool regularOnly, std::size_t maxBytes,
                    bool prefixOnly = false) {
    out.clear();
    const std::string tooLarge = "It is larger than " + SizeText(maxBytes) + ".";
    if (regularOnly) {
        // Looked at before it is opened: opening a device can do something
        // (a tape rewinds), and a named pipe without a writer would hang.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return FileResult::Failure("Cannot open file \"" + path + "\". " + ErrnoText(errno));
        }
        if (!S_ISREG(st.st_mode))
            return FileResult::Failure("Cannot read file \"" + path + "\". It is not a regular file.");
        if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
            return FileResult::Failure("Cannot read file \"" + path + "\". " + tooLarge);
        }
    }
    // O_NONBLOCK: should something else have taken the file's place since,
    // opening it still cannot hang. What was opened is then asked of the
    // descriptor, so nothing can be swapped in between the look and the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        return FileResult::Failure("Cannot open file \"" + path + "\". " + ErrnoText(errno));
    }
    const auto refuse = [&](const std::string& why) {
        ::close(fd);
        out.clear();
        return FileResult::Failure("Cannot read file \"" + path + "\". " + why);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(ErrnoText(errno));
    if (!prefixOnly && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        return refuse(tooLarge);
    }
    if (regularOnly) {
        if (!S_ISREG(st.st_mode)) return refuse("It is not a regular file.");
        // a regular file never blocks; the flag goes so that no read sees EAGAIN
        if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // room for the whole file at once: growing by halves would copy a large
    // file over and over (the help window reads its file on every click)
    if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const size_t want = prefixOnly ? std::min(sizeof buffer, maxBytes - out.size()) : sizeof buffer;
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refuse(ErrnoText(errno));
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > maxBytes - out.size()) {
            if (!prefixOnly) return refuse(tooLarge);  // the file may grow while it is read
            out.append(buffer, maxBytes - out.size());
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
        if (prefixOnly && out.size() == maxBytes) break;
    }
    ::close(fd);
    return FileResult::Success();
}

}  // namespace

FileResult ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    return ReadFile(path, out, /*regularOnly=*/false, maxBytes);
}

FileResult ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    return ReadFile(path, out, /*regularOnly=*/true, maxBytes);
}

FileResult ReadFileStart(const std::string& path, std::string& out, std::size_t count) {
    return ReadFile(path, out, /*regularOnly=*/false, count, /*prefixOnly=*/true);
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ResolveSymbolicLinks(const std::string& path) {
    std::string current = path;
    // A link may point at a link; the kernel gives up after 40, and so do we.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return current;
        target.resize(static_cast<size_t>(n));
        current = !target.empty() && target[0] == '/' ? target : FolderOf(current) + target;
    }
    return current;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    const bool aExists = ::stat(a.c_str(), &sa) == 0;
    const bool bExists = ::stat(b.c_str(), &sb) == 0;
    if (aExists || bExists) return aExists && bExists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Neither is there yet: the same name at the end of the links, the
    // folders' own links and spellings ("./", "//") resolved.
    const auto whereWritten = [](const std::string& path) -> std::optional<std::filesystem::path> {
        std::error_code err;
        const std::filesystem::path absolute = std::filesystem::absolute(ResolveSymbolicLinks(path), err);
        if (err) return std::nullopt;
        std::filesystem::path end = std::filesystem::weakly_canonical(absolute, err);
        if (err) return std::nullopt;
        return end;
    };
    const auto endA = whereWritten(a), endB = whereWritten(b);
    return endA && endB && *endA == *endB;
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileIdentity{st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

TAtomicFileStream::~TAtomicFileStream() { Abandon(); }

FileResult TAtomicFileStream::Fail(const std::string& what, int err) const {
    return FileResult::Failure(what + " \"" + FPath + "\". " + ErrnoText(err));
}

FileResult TAtomicFileStream::Open(const std::string& path) {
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
        if (::access(FTarget.c_str(), W_OK) != 0) return Fail("Cannot write file", errno);
    }
    RemoveStaleTemporaries();

    // 0666 less the umask: the same rights a plain create would give. Read
    // and write, so that the bytes can still be copied to a named file
    // should linking this one fail at Commit.
    int fd = ::open(FolderToOpen(FTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 && ::access(ProcFdPath(fd).c_str(), F_OK) != 0) {
        // without /proc it could never be given a name
        ::close(fd);
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd >= 0) {
        FFd = fd;
        FTemp.clear();
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // a file system (or a kernel) without unnamed files
        if (FileResult r = OpenNamed(); !r) return r;
    } else {
        return Fail("Cannot create file", errno);
    }
    // the replacement keeps the rights the user gave the file
    if (exists && ::fchmod(FFd, old.st_mode & 07777) != 0) {
        const int err = errno;
        Abandon();
        return Fail("Cannot write file", err);
    }
    return FileResult::Success();
}

// The new file under a temporary name of its own beside the target.
FileResult TAtomicFileStream::OpenNamed() {
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        FTemp = TempName(FTarget);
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
    return FileResult::Success();
}

// Gives the unnamed file its temporary name, just before the rename. Should
// the link fail, its bytes go to a named file instead, as where no unnamed
// file can be made.
FileResult TAtomicFileStream::NameUnnamed(bool durable) {
    const std::string self = ProcFdPath(FFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(FTarget);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FTemp = std::move(name);
            return FileResult::Success();
        }
        if (errno != EEXIST) break;
    }
    const int unnamed = FFd;
    FFd = -1;
    struct stat st {};
    FileResult r = ::fstat(unnamed, &st) == 0 ? OpenNamed() : Fail("Cannot write file", errno);
    if (r && ::fchmod(FFd, st.st_mode & 07777) != 0) r = Fail("Cannot write file", errno);
    char buffer[65536];
    for (off_t at = 0; r;) {
        const ssize_t n = ::pread(unnamed, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r = Fail("Cannot write file", errno);
        if (n <= 0) break;
        r = Write(std::string_view(buffer, static_cast<size_t>(n)));
        at += n;
    }
    ::close(unnamed);
    if (r && durable && ::fsync(FFd) != 0) r = Fail("Cannot write file", errno);
    if (!r) Abandon();
    return r;
}

// What writers of the same target left when they were killed while their
// file had a name: "NAME.tmpPID-N" beside it whose process no longer runs. The
// temporary of a process that still runs (this one's included) and every
// other name stay.
void TAtomicFileStream::RemoveStaleTemporaries() const {
    const std::string folder = FolderOf(FTarget);
    vorlune::RemoveStaleTemporaries(folder, FTarget.substr(folder.size()));
}

void RemoveStaleTemporaries(const std::string& folder, std::string_view target) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        // "NAME.tmpPID-N", NAME being `target` when one is given
        const std::string_view name = entry->d_name;
        size_t tmp = target.size();
        if (target.empty()) {
            tmp = name.rfind(".tmp");
            if (tmp == std::string_view::npos || tmp == 0) continue;
        } else if (name.substr(0, tmp) != target) {
            continue;
        }
        if (name.substr(tmp, 4) != ".tmp") continue;
        std::string_view rest = name.substr(tmp + 4);
        const size_t dash = rest.find('-');
        long long pid = 0, n = 0;
        if (dash == std::string_view::npos || !ParseCanonical(rest.substr(0, dash), pid) ||
            !ParseCanonical(rest.substr(dash + 1), n) || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
            pid == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // EPERM: it runs
        ::unlinkat(::dirfd(dir), entry->d_name, 0);                               // never a folder
    }
    ::closedir(dir);
}

FileResult TAtomicFileStream::Write(std::string_view bytes) {
    if (FFd < 0) return Fail("Cannot write file", EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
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
    if (durable && ::fsync(FFd) != 0) {
        const int err = errno;
        Abandon();
        return Fail("Cannot write file", err);
    }
    // named only now: a writer killed before this leaves nothing at all
    if (FTemp.empty()) {
        if (FileResult r = NameUnnamed(durable); !r) return r;
    }
    const int fd = FFd;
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
    ::close(FFd);  // an unnamed file is gone with it
    FFd = -1;
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
    FTemp.clear();
}

FileResult WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable) {
    TAtomicFileStream out;
    if (FileResult r = out.Open(path); !r) return r;
    if (FileResult r = out.Write(bytes); !r) return r;
    return out.Commit(durable);
}

FileResult MoveAside(const std::string& path, std::string& movedTo, std::string_view companion) {
    const std::string target = ResolveSymbolicLinks(path);
    // an earlier backup is never overwritten: the first free name is taken
    for (int n = 1; n < 1000; ++n) {
        const std::string name = target + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (!companion.empty() && ::lstat((name + std::string(companion)).c_str(), &st) == 0) continue;
        if (::rename(target.c_str(), name.c_str()) != 0) {
            return FileResult::Failure("Cannot rename file \"" + path + "\" to \"" + name + "\". " + ErrnoText(errno));
        }
        movedTo = name;
        return FileResult::Success();
    }
    return FileResult::Failure("Cannot rename file \"" + path + "\": too many backup files.");
}

}  // namespace vorlune
