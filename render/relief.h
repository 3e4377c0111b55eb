// The relief of the 3D view: every point of a map stands as a column whose
// height follows its level, seen from an elevation and a rotation that the
// view's buttons change in steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/bmp256.h"

namespace vorlune {

// The picture is square and wide enough for the map's diagonal in any
// rotation: sqrt(384^2 + 320^2) = 499.86, taken as 500 and rounded up to a
// multiple of 32 with one multiple to spare.
inline constexpr int kReliefDiagonal = 500;
inline constexpr int kReliefSide = 32 * ((kReliefDiagonal + 31) / 32 + 1);
static_assert(kReliefSide == 544);

inline constexpr int kReliefDepth = 128;  // height of level 255 seen edge-on
inline constexpr int kRotStep = 10;       // degrees per button press
inline constexpr int kInitialThetaX = 30;
inline constexpr int kInitialThetaZ = 30;
inline constexpr int kMinThetaX = 0;   // edge-on
inline constexpr int kMaxThetaX = 90;  // straight down
inline constexpr int kMinThetaZ = -180;
inline constexpr int kMaxThetaZ = 180;

// The rotation buttons, numbered as the view numbers them.
enum TRotDirection : std::uint8_t { rdUp = 1, rdDown = 2, rdLeft = 3, rdRight = 4 };

// The elevation after a press of up (one step towards edge-on) or down (one
// step towards the top view), held within 0..90. Left and right leave it as it is.
int RotThetaX(int thetaX, TRotDirection direction, int rotStep = kRotStep);

// The rotation after a press of left (minus one step) or right (plus one
// step), wrapped once into -180..180; both -180 and 180 are kept as they are.
// Up and down leave it as it is.
int RotThetaZ(int thetaZ, TRotDirection direction, int rotStep = kRotStep);

// degrees * pi / 180 in extended precision, rounded to single precision.
float Rad(float degrees);

// The order in which the map's points are visited for a rotation, front to
// back: rows (y) in the outer loop, columns (x) within each row.
struct TRotOrder {
    bool XUp;  // x from 0 to 383, else from 383 to 0
    bool YUp;  // y from 0 to 319, else from 319 to 0

    bool operator==(const TRotOrder&) const = default;
};
TRotOrder RotOrder(int thetaZ);

// One picture, top line first: pixel (column c, line r) is element
// r * 544 + c, and height v above the bottom line is line 543 - v. At 1.2 MB
// it belongs on the heap.
using TReliefPixels = std::array<std::uint32_t, kReliefSide * kReliefSide>;

// Renders the relief of `src` (levels and palette) into 544 x 544 pixels of
// 0x00RRGGBB, every pixel written: the background is palette entry 0.
// `topLine` is the first byte of line 0 (the top line), `bytesPerLine` the
// distance between lines (at least 544 * 4; a QImage's scan lines fit).
// thetaX is held within 0..90 (outside it the relief's height would turn
// negative); thetaZ is expected within -180..180, as RotThetaZ keeps it.
// depthDown: higher levels lie lower (valleys) instead of standing higher.
// Nothing is allocated; the tables live on the stack (about 10 KB).
void MakeRotBmp(const TBmp256& src, int thetaX, int thetaZ, bool depthDown, std::uint8_t* topLine,
                std::ptrdiff_t bytesPerLine);
void MakeRotBmp(const TBmp256& src, int thetaX, int thetaZ, bool depthDown, TReliefPixels& pixels);

}  // namespace vorlune
