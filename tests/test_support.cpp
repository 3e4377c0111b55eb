/*
 * Gives tests a scoped hold on process-wide state: guard objects change the timer, file size
 * limit, locale or capabilities on construction and end the change on destruction, so a test needs
 * no cleanup call. The file helpers report failure by throwing, and the permission guard builds
 * its probe from them and a temporary folder.
 */
#include "test_support.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorlune::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlune-test-XXXXXX").string();
    // mkdtemp replaces the X's with a unique suffix in place, hence the mutable buffer, which
    // path_ copies afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process has one alarm timer, so guards must not overlap: the first to end would cancel it for
// both.
HangGuard::HangGuard() { ::alarm(120); }
HangGuard::~HangGuard() { ::alarm(0); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TestData(const std::string& relative) { return std::string(VORLUNE_TEST_DATA) + "/" + relative; }

}  // namespace vorlune::test

#include <sys/resource.h>
#include <csignal>

namespace vorlune::test {

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    oldSoft_ = lim.rlim_cur;
    // Ignored before the limit drops, so that an oversized write returns an error instead of
    // ending the process. The hard limit stays as it was, which lets the destructor raise the soft
    // one again.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    lim.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace vorlune::test

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <clocale>

namespace vorlune::test {

std::string TestLocalePath() { return VORLUNE_TEST_LOCPATH; }

DecimalCommaLocale::DecimalCommaLocale() {
    ::setenv("LOCPATH", VORLUNE_TEST_LOCPATH, 1);
    // LOCPATH must be set by now, as setlocale looks there for the locale.
    ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

namespace {

constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool SetOverrideCaps(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (unsigned cap : kOverrides) {
        if (on) {
            // Masked with permitted, since capset refuses an effective bit outside that set.
            data[cap / 32].effective |= (1u << (cap % 32)) & data[cap / 32].permitted;
        } else {
            data[cap / 32].effective &= ~(1u << (cap % 32));
        }
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
    lowered_ = SetOverrideCaps(false);
    // proof: a file without read rights must now be unreadable
    TempDir dir;
    const std::string probe = dir.file("probe");
    WriteFile(probe, "x");
    ::chmod(probe.c_str(), 0);
    const int fd = ::open(probe.c_str(), O_RDONLY);
    // Judged by the open alone, so ok() can hold for an ordinary user too.
    ok_ = fd < 0;
    if (fd >= 0) ::close(fd);
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
    if (lowered_) SetOverrideCaps(true);
}

}  // namespace vorlune::test
