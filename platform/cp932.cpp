#include "platform/cp932.h"

#include <iconv.h>
#include <bitset>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "platform/utf8.h"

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

// A character iconv cannot take is skipped as one "?": the whole sequence
// when it is well-formed UTF-8, a single byte otherwise.
size_t Utf8SequenceLength(const char* p, size_t left) { return Utf8Step(std::string_view(p, left), 0); }

// Which byte pairs the converter reads as one character, asked of the
// converter itself once, so that a walk over the bytes agrees with
// Cp932ToUtf8 also on bytes that are no valid CP932.
class TPairTable {
public:
    TPairTable() {
        iconv_t cd = ::iconv_open("UTF-8", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert CP932 to UTF-8");
        const auto converts = [cd](const unsigned char* in, size_t length, int& error) {
            char* inPtr = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
            size_t inLeft = length;
            char out[16];
            char* outPtr = out;
            size_t outLeft = sizeof out;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            error = rc == static_cast<size_t>(-1) ? errno : 0;
            return rc != static_cast<size_t>(-1) && inLeft == 0;
        };
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            const unsigned char alone[1] = {static_cast<unsigned char>(lead)};
            int error = 0;
            // a lead byte is one the converter finds incomplete on its own
            if (converts(alone, 1, error) || error != EINVAL) continue;
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                if (converts(pair, 2, error)) FPair.set(static_cast<size_t>(lead << 8 | trail));
            }
        }
        ::iconv_close(cd);
    }

    bool Pair(unsigned char lead, unsigned char trail) const {
        return FPair.test(static_cast<size_t>(lead << 8 | trail));
    }

private:
    std::bitset<65536> FPair;
};

}  // namespace

std::size_t Cp932CharLength(std::string_view cp932) {
    const auto lead = static_cast<unsigned char>(cp932[0]);
    if (lead < 0x80 || cp932.size() < 2) return 1;
    static const TPairTable table;  // built on first use; thread-safe
    return table.Pair(lead, static_cast<unsigned char>(cp932[1])) ? 2 : 1;
}

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// ASCII text is the same bytes in both encodings, so most titles and every
// line of numbers skip the converter (opening one costs more than the
// conversion). Asked of the converter itself once, both ways.
bool AsciiPassesUnchanged() {
    static const bool same = [] {
        std::string all;
        for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
        Converter toCp932("CP932", "UTF-8");
        Converter toUtf8("UTF-8", "CP932");
        bool lossless = true;
        return toCp932.Run(all, "?", Utf8SequenceLength, &lossless) == all && lossless &&
               toUtf8.Run(
                   all, "?", [](const char*, size_t) { return size_t{1}; }, nullptr) == all;
    }();
    return same;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932) && AsciiPassesUnchanged()) return std::string(cp932);
    Converter conv("UTF-8", "CP932");
    return conv.Run(
        cp932, "\xEF\xBF\xBD", [](const char*, size_t) { return size_t{1}; }, nullptr);
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
    if (IsAscii(utf8) && AsciiPassesUnchanged()) {
        if (lossless) *lossless = true;
        return std::string(utf8);
    }
    Converter conv("CP932", "UTF-8");
    return conv.Run(utf8, "?", Utf8SequenceLength, lossless);
}

bool RepresentableInCp932(std::string_view utf8) {
    bool lossless = true;
    Utf8ToCp932(utf8, &lossless);
    return lossless;
}

}  // namespace vorlune
