#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace vorlune {

TFolderLock::~TFolderLock() { Release(); }

TFolderLock::TResult TFolderLock::Acquire(const std::string& folder) {
    Release();
    // O_CLOEXEC: a program started from this one must not keep the folder
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return TResult::Unsupported;  // the program's own files will tell what is wrong
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? TResult::Busy : TResult::Unsupported;
    }
    FFd = fd;
    return TResult::Acquired;
}

void TFolderLock::Release() {
    if (FFd < 0) return;
    ::close(FFd);  // closing the only descriptor drops the lock
    FFd = -1;
}

}  // namespace vorlune
