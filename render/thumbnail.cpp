/*
 * Draws a map at a size the caller chooses: each line's points get iteration counts, a table turns
 * counts into levels, and the palette turns levels into colours.
 */
#include "render/thumbnail.h"

#include <memory>

#include "render/fast/fast_iteration.h"
#include "render/iteration.h"
#include "render/palette.h"

namespace vorlune {

std::vector<std::uint32_t> RenderThumbnail(const TZoomPrm& prm, int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (width <= 0 || height <= 0) return pixels;
    auto colours = std::make_unique<TBmp256>();
    SetPalette(*colours, prm);
    std::array<std::uint8_t, kMaxMaxIteration + 1> levels{};
    const std::int32_t limit = EffectiveMaxIteration(prm.MaxIteration);
    BuildLevelTable(limit, levels);
    // One step serves both axes, so the height covered follows from the shape: a span of 3 at 96 x
    // 80 gives 0.03125 a pixel and 2.5 upwards.
    const Extended step = prm.Span / width;
    std::vector<Extended> cr(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) cr[static_cast<size_t>(x)] = prm.R1 + step * x;
    std::vector<std::int32_t> counts(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const Extended ci = prm.I1 + step * (height - 1 - y);
        CalcRowCounts(cr.data(), width, ci, static_cast<std::uint16_t>(limit), counts.data());
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y * width + x)] =
                colours->Color(levels[static_cast<size_t>(counts[static_cast<size_t>(x)])]);
        }
    }
    return pixels;
}

}  // namespace vorlune
