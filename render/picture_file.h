// 32-bit pictures (the 3D view's relief) as an uncompressed 24-bit BMP, built
// in memory and handed to the caller, who writes it with WriteFileAtomically.
// The PNG form goes through libpng instead (render/png_file.h).
#pragma once

#include <cstdint>
#include <string>

namespace vorlune {

// `pixels` holds `width` x `height` colour words 0x00RRGGBB, top line first.
// A bottom-up 24-bit BMP without a colour table, lines padded to 4 bytes.
std::string PictureToBmp24(const std::uint32_t* pixels, int width, int height);

}  // namespace vorlune
