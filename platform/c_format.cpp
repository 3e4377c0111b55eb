/*
 * Formats numbers as text by switching the calling thread to one shared "C" locale for the length
 * of a call, then putting the previous locale back on every return path.
 */
#include "platform/c_format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace vorlune {

locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

namespace {

// Switches this thread (only) to the "C" locale for the scope's lifetime.
class CLocaleScope {
public:
    CLocaleScope() : FPrevious(::uselocale(CLocale())) {}
    ~CLocaleScope() { ::uselocale(FPrevious); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t FPrevious;
};

}  // namespace

std::string FormatC(const char* format, ...) {
    CLocaleScope scope;
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return std::string();
    }
    // n leaves out the terminating zero: 127 characters still fit, 128 take the heap path.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    return std::string(big.data(), static_cast<size_t>(n));
}

}  // namespace vorlune
