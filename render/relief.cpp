#include "render/relief.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/extended.h"

namespace vorlune {

namespace {

// Nearest integer, a half to the even neighbour (the default rounding mode).
int Nearest(Extended v) { return static_cast<int>(std::lrint(v)); }

// nearest(a + b) of the exact sum of two single-precision values. A half
// must be a true half, not one made by rounding the sum: rounded to single
// precision first, a base 4e-6 below a half (seen from 30 degrees at 180,
// every other row has such bases) would go to the even neighbour, moving
// some 3,500 pixels of that picture. In double the sum is exact unless one
// term is tiny; then its rounding error, recovered by Knuth's two-sum,
// decides a half that the rounding made. Extended arithmetic gives the same
// integers but costs a library call per conversion: 2.5 times the time.
int NearestSum(float a, float b) {
    const double s = static_cast<double>(a) + static_cast<double>(b);
    double r = std::rint(s);
    if (std::fabs(s - r) == 0.5) {
        const double bb = s - a;
        const double err = (a - (s - bb)) + (b - bb);  // a + b = s + err exactly
        if (err > 0) {
            r = s + 0.5;
        } else if (err < 0) {
            r = s - 0.5;
        }
    }
    return static_cast<int>(r);
}

// sin and cos are taken of the single-precision angle in extended precision
// and each is kept in single precision, as is every table derived from them.
Extended Angle(int degrees) { return Rad(static_cast<float>(degrees)); }
float SinF(int degrees) { return static_cast<float>(std::sin(Angle(degrees))); }
float CosF(int degrees) { return static_cast<float>(std::cos(Angle(degrees))); }

}  // namespace

int RotThetaX(int thetaX, TRotDirection direction, int rotStep) {
    if (direction == rdUp) {
        thetaX -= rotStep;
    } else if (direction == rdDown) {
        thetaX += rotStep;
    }
    return std::clamp(thetaX, kMinThetaX, kMaxThetaX);
}

int RotThetaZ(int thetaZ, TRotDirection direction, int rotStep) {
    if (direction == rdLeft) {
        thetaZ -= rotStep;
    } else if (direction == rdRight) {
        thetaZ += rotStep;
    }
    if (thetaZ < kMinThetaZ) thetaZ += 360;
    if (thetaZ > kMaxThetaZ) thetaZ -= 360;
    return thetaZ;
}

float Rad(float degrees) {
    return static_cast<float>(static_cast<Extended>(degrees) * std::numbers::pi_v<Extended> / 180);
}

TRotOrder RotOrder(int thetaZ) { return {.XUp = 0 < thetaZ && thetaZ < 180, .YUp = -90 < thetaZ && thetaZ < 90}; }

void MakeRotBmp(const TBmp256& src, int thetaX, int thetaZ, bool depthDown, std::uint8_t* topLine,
                std::ptrdiff_t bytesPerLine) {
    // Pixel positions are decided by rounding, so every single-precision
    // value stays single, each expression is evaluated in extended precision
    // and rounded once where its value is stored, and positions round the
    // exact sum of two stored values. Other roundings move pixels.
    thetaX = std::clamp(thetaX, kMinThetaX, kMaxThetaX);

    std::array<std::uint32_t, 256> color;
    std::memcpy(color.data(), src.Palette.data(), sizeof color);

    for (int r = 0; r < kReliefSide; ++r) {
        auto* line = reinterpret_cast<std::uint32_t*>(topLine + r * bytesPerLine);
        std::fill_n(line, kReliefSide, color[0]);
    }

    const TRotOrder order = RotOrder(thetaZ);

    const float sx = SinF(thetaX);
    const float cx = CosF(thetaX);
    const float sz = SinF(thetaZ);
    const float cz = CosF(thetaZ);

    // The highest height drawn so far in each output column.
    std::array<int, kReliefSide> horizon{};

    // 128 seen edge-on, 0 from straight above.
    const int depth = Nearest(static_cast<Extended>(kReliefDepth) * cx);

    // height: of a column of level m above its base; side: the level whose
    // colour paints the column's side k steps above its base.
    std::array<int, 256> height;
    std::array<std::uint8_t, kReliefDepth + 1> side;
    for (int m = 0; m < 256; ++m) {
        const int up = (depth * m) / 255;
        height[m] = depthDown ? depth - up : up;
    }
    for (int k = 0; k <= depth; ++k) {
        const int up = (255 * (k + 1)) / (depth + 1);
        side[k] = static_cast<std::uint8_t>(depthDown ? 255 - up : up);
    }

    // The map's centre goes to the middle of the picture.
    const Extended hx = -kMapWidth / 2;
    const Extended hy = -kMapHeight / 2;
    const int originX = Nearest(hx * cz - hy * sz) + kReliefSide / 2;
    const int originY = (kReliefSide - depth) / 2 + Nearest((hx * sz + hy * cz) * sx);

    std::array<float, kMapWidth> dx, dy;
    for (int x = 0; x < kMapWidth; ++x) {
        dx[x] = static_cast<float>(static_cast<Extended>(x) * cz);
        dy[x] = static_cast<float>(static_cast<Extended>(x) * sz * sx);
    }
    std::array<float, kMapHeight> rx, ry;
    for (int y = 0; y < kMapHeight; ++y) {
        rx[y] = static_cast<float>(originX - static_cast<Extended>(y) * sz);
        ry[y] = static_cast<float>(static_cast<Extended>(y) * cz * sx + originY);
    }

    // Height 0 is the bottom line; a column is drawn upwards from there.
    std::uint8_t* const bottomLine = topLine + (kReliefSide - 1) * bytesPerLine;
    auto put = [&](int column, int v, std::uint32_t c) {
        std::memcpy(bottomLine - v * bytesPerLine + column * 4, &c, 4);
    };

    const int x0 = order.XUp ? 0 : kMapWidth - 1, xStep = order.XUp ? 1 : -1;
    const int y0 = order.YUp ? 0 : kMapHeight - 1, yStep = order.YUp ? 1 : -1;
    for (int iy = 0, y = y0; iy < kMapHeight; ++iy, y += yStep) {
        const std::uint8_t* levels = &src.Bits[static_cast<size_t>(y) * kMapWidth];
        const float rowX = rx[y], rowY = ry[y];
        for (int ix = 0, x = x0; ix < kMapWidth; ++ix, x += xStep) {
            const int px = NearestSum(rowX, dx[x]);
            const int py = NearestSum(rowY, dy[x]);
            const int m = levels[x];
            const int h = height[m];
            const int top = py + h;
            int& seen = horizon[px];
            if (seen >= top) continue;  // hidden behind higher ground in front
            const int skip = py > seen ? 0 : seen - py + 1;
            seen = top;
            const std::uint32_t c = color[m];
            if (h - 1 == skip) {
                // a single side pixel takes the cap's colour
                put(px, py + skip, c);
            } else {
                for (int k = skip; k < h; ++k) put(px, py + k, color[side[k]]);
            }
            put(px, top, c);
            put(px, top + 1, c);
        }
    }
}

void MakeRotBmp(const TBmp256& src, int thetaX, int thetaZ, bool depthDown, TReliefPixels& pixels) {
    MakeRotBmp(src, thetaX, thetaZ, depthDown, reinterpret_cast<std::uint8_t*>(pixels.data()),
               kReliefSide * static_cast<std::ptrdiff_t>(sizeof(std::uint32_t)));
}

}  // namespace vorlune
