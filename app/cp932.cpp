#include "app/cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vorlune {

namespace {

// One conversion descriptor per call: iconv_t keeps shift state and is not
// safe to share between the renderer's threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; each sequence that cannot be converted is skipped by
    // `skip(bytes left)` bytes and `replacement` is written instead.
    template <typename Skip>
    std::string Run(std::string_view in, std::string_view replacement, Skip skip, bool* lossless) {
        std::string out;
        out.reserve(in.size() * 2 + 8);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char buffer[4096];
        if (lossless) *lossless = true;
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t rc = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, sizeof buffer - outLeft);
            if (rc != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut off at the end)
            if (lossless) *lossless = false;
            out.append(replacement);
            size_t n = skip(inPtr, inLeft);
            inPtr += n;
            inLeft -= n;
            ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t Utf8SequenceLength(const char* p, size_t left) {
    unsigned char c = static_cast<unsigned char>(*p);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    Converter conv("UTF-8", "CP932");
    return conv.Run(cp932, "\xEF\xBF\xBD", [](const char*, size_t) { return size_t{1}; }, nullptr);
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
    Converter conv("CP932", "UTF-8");
    return conv.Run(utf8, "?", Utf8SequenceLength, lossless);
}

bool RepresentableInCp932(std::string_view utf8) {
    bool lossless = true;
    Utf8ToCp932(utf8, &lossless);
    return lossless;
}

}  // namespace vorlune
