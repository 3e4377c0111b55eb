// One program per folder: the program's folder holds one tree of maps, and
// two programs writing it would each overwrite the other's maps.
#pragma once

#include <string>

namespace vorlune {

// An advisory lock on the folder itself (flock on the folder, so no file is
// made for it). The kernel drops it when the holder ends, however it ends:
// a program that died never blocks the next start.
class TFolderLock {
public:
    enum class TResult {
        Acquired,    // this program owns the folder until the lock goes
        Busy,        // another program holds it
        Unsupported  // the folder's file system has no locks: nobody can tell
    };

    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    TResult Acquire(const std::string& folder);
    void Release();

private:
    int FFd = -1;
};

}  // namespace vorlune
