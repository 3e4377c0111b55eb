#include "render/picture_file.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vorlune {

namespace {

void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutBE32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint8_t Red(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t Green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t Blue(std::uint32_t c) { return static_cast<std::uint8_t>(c); }

// Deflate writes its bits from the least significant bit of each byte up;
// Huffman codes go in from their most significant bit, extra bits as numbers.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : FOut(out) {}

    void Bits(std::uint32_t value, int count) {
        FBuffer |= static_cast<std::uint64_t>(value) << FCount;
        FCount += count;
        while (FCount >= 8) {
            FOut += static_cast<char>(FBuffer & 0xFF);
            FBuffer >>= 8;
            FCount -= 8;
        }
    }

    void Code(std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Bits(reversed, length);
    }

    void Flush() {
        if (FCount > 0) FOut += static_cast<char>(FBuffer & 0xFF);
        FBuffer = 0;
        FCount = 0;
    }

private:
    std::string& FOut;
    std::uint64_t FBuffer = 0;
    int FCount = 0;
};

// The fixed literal/length code of RFC 1951, 3.2.6.
void LiteralOrLength(BitWriter& w, int symbol) {
    if (symbol < 144) {
        w.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.Code(0x190 + (symbol - 144), 9);
    } else if (symbol < 280) {
        w.Code(symbol - 256, 7);
    } else {
        w.Code(0xC0 + (symbol - 280), 8);
    }
}

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code whose range holds `value`: the last base not above it.
template <size_t N>
int CodeOf(const std::array<int, N>& base, int value) {
    return static_cast<int>(std::upper_bound(base.begin(), base.end(), value) - base.begin()) - 1;
}

void Match(BitWriter& w, int length, int distance) {
    const int lc = CodeOf(kLengthBase, length);
    LiteralOrLength(w, 257 + lc);
    w.Bits(static_cast<std::uint32_t>(length - kLengthBase[lc]), kLengthExtra[lc]);
    const int dc = CodeOf(kDistanceBase, distance);
    w.Code(static_cast<std::uint32_t>(dc), 5);
    w.Bits(static_cast<std::uint32_t>(distance - kDistanceBase[dc]), kDistanceExtra[dc]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 16;  // candidates tried per position: plenty for flat pictures

std::uint32_t Hash3(const unsigned char* p) {
    return ((static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(std::string_view bytes) {
    constexpr std::uint32_t kMod = 65521;
    std::uint32_t a = 1, b = 0;
    // 5552 bytes is the most that can be summed before b might pass 2^32
    for (size_t start = 0; start < bytes.size(); start += 5552) {
        const size_t end = std::min(bytes.size(), start + 5552);
        for (size_t i = start; i < end; ++i) {
            a += static_cast<unsigned char>(bytes[i]);
            b += a;
        }
        a %= kMod;
        b %= kMod;
    }
    return (b << 16) | a;
}

std::string DeflateFixed(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 8 + 64);
    BitWriter w(out);
    w.Bits(1, 1);  // BFINAL: one block
    w.Bits(1, 2);  // BTYPE 01: fixed Huffman codes

    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int n = static_cast<int>(bytes.size());
    std::vector<int> head(1u << kHashBits, -1);
    std::vector<int> prev(kWindow, -1);
    const auto insert = [&](int pos) {
        if (pos + kMinMatch > n) return;
        const std::uint32_t h = Hash3(data + pos);
        prev[pos % kWindow] = head[h];
        head[h] = pos;
    };

    for (int pos = 0; pos < n;) {
        int bestLength = 0, bestDistance = 0;
        if (pos + kMinMatch <= n) {
            const int limit = std::min(kMaxMatch, n - pos);
            int candidate = head[Hash3(data + pos)];
            for (int chain = 0; candidate >= 0 && pos - candidate <= kWindow && chain < kMaxChain; ++chain) {
                int length = 0;
                while (length < limit && data[candidate + length] == data[pos + length]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = pos - candidate;
                    if (length == limit) break;
                }
                const int older = prev[candidate % kWindow];
                if (older >= candidate) break;  // the slot was reused by a newer position
                candidate = older;
            }
        }
        if (bestLength >= kMinMatch) {
            Match(w, bestLength, bestDistance);
            for (int i = 0; i < bestLength; ++i) insert(pos + i);
            pos += bestLength;
        } else {
            LiteralOrLength(w, data[pos]);
            insert(pos);
            ++pos;
        }
    }
    LiteralOrLength(w, 256);  // end of block
    w.Flush();
    return out;
}

std::string PictureToBmp24(const std::uint32_t* pixels, int width, int height) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    PutLE(out, 54 + imageBytes, 4);  // file size
    PutLE(out, 0, 4);                // reserved
    PutLE(out, 54, 4);               // offset of the pixels
    PutLE(out, 40, 4);               // BITMAPINFOHEADER
    PutLE(out, static_cast<std::uint32_t>(width), 4);
    PutLE(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
    PutLE(out, 1, 2);                                   // planes
    PutLE(out, 24, 2);                                  // bits per pixel
    PutLE(out, 0, 4);                                   // BI_RGB
    PutLE(out, imageBytes, 4);
    PutLE(out, 0, 4);  // pixels per metre, x and y
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);  // colours used, important
    PutLE(out, 0, 4);
    for (int line = height - 1; line >= 0; --line) {
        const std::uint32_t* p = pixels + static_cast<size_t>(line) * static_cast<size_t>(width);
        for (int c = 0; c < width; ++c) {
            out += static_cast<char>(Blue(p[c]));
            out += static_cast<char>(Green(p[c]));
            out += static_cast<char>(Red(p[c]));
        }
        out.append(stride - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return out;
}

std::string PictureToPng(const std::uint32_t* pixels, int width, int height) {
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3));
    for (int line = 0; line < height; ++line) {
        raw += '\0';  // filter type None
        const std::uint32_t* p = pixels + static_cast<size_t>(line) * static_cast<size_t>(width);
        for (int c = 0; c < width; ++c) {
            raw += static_cast<char>(Red(p[c]));
            raw += static_cast<char>(Green(p[c]));
            raw += static_cast<char>(Blue(p[c]));
        }
    }
    std::string zlib = "\x78\x01";  // deflate, 32 KB window; 0x7801 is a multiple of 31
    zlib += DeflateFixed(raw);
    PutBE32(zlib, Adler32(raw));

    std::string out = "\x89PNG\r\n\x1a\n";
    const auto chunk = [&out](std::string_view type, std::string_view data) {
        PutBE32(out, static_cast<std::uint32_t>(data.size()));
        const size_t start = out.size();
        out.append(type);
        out.append(data);
        PutBE32(out, Crc32(std::string_view(out).substr(start)));
    };
    std::string header;
    PutBE32(header, static_cast<std::uint32_t>(width));
    PutBE32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk("IHDR", header);
    chunk("IDAT", zlib);
    chunk("IEND", "");
    return out;
}

}  // namespace vorlune
