#pragma once

#include <string>
#include <vector>

namespace vorlune::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }   // without trailing "/"
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Entries() const;           // file names, sorted

private:
    std::string path_;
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
