// 32-bit pictures (the 3D view's relief) as image files: an uncompressed
// 24-bit BMP and a PNG, each built in memory and handed to the caller, who
// writes it with WriteFileAtomically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlune {

// `pixels` holds `width` x `height` colour words 0x00RRGGBB, top line first.

// A bottom-up 24-bit BMP without a colour table, lines padded to 4 bytes.
std::string PictureToBmp24(const std::uint32_t* pixels, int width, int height);

// An 8-bit RGB PNG (no alpha, no filter), its data compressed with fixed
// Huffman codes and a small greedy LZ77 search: the relief's background and
// its runs of side colours shrink to a fraction, without any library.
std::string PictureToPng(const std::uint32_t* pixels, int width, int height);

// The checksums of a PNG chunk (CRC-32 of ISO 3309) and of a zlib stream.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);
std::uint32_t Adler32(std::string_view bytes);

// A raw deflate stream (RFC 1951) of `bytes` in fixed-Huffman blocks.
std::string DeflateFixed(std::string_view bytes);

}  // namespace vorlune
