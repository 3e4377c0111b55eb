#pragma once

#include <string>
#include <vector>

#include "zoom_prm_at.h"

namespace vorlune::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }  // without trailing "/"
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Entries() const;  // file names, sorted

private:
    std::string path_;
};

// While it lives, a call that blocks for good (a read waiting on a named pipe
// nobody writes) ends the test process by SIGALRM instead of hanging it. No
// time is measured: a call that does not block is done long before.
class HangGuard {
public:
    HangGuard();
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string TestData(const std::string& relative);

}  // namespace vorlune::test

namespace vorlune::test {

// While it lives, no file of this process may grow beyond `bytes`: writes past
// that fail as they would on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldSoft_;
    void (*oldHandler_)(int);
};

}  // namespace vorlune::test

namespace vorlune::test {

// While it lives, the process runs under a German locale (decimal comma,
// "." as thousands separator), compiled for the tests into the build folder,
// as Qt would set it from LANG=de_DE.UTF-8. `ok()` tells whether it took.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// The folder holding the compiled test locale (for LOCPATH of a child process).
std::string TestLocalePath();

// While it lives, this thread has no right to ignore file permissions even
// when it runs as root (the capabilities that override them are lowered, and
// raised again at the end), so that permission cases can be tested as root.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    // false when permissions could not be made to count (then skip the test)
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool lowered_ = false;
};

}  // namespace vorlune::test
