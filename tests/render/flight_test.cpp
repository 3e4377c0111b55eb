// Flights: the frames' rectangles, limits and palettes along a path of maps,
// and the frames at the maps against the maps' own images.
#include "render/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/poster.h"
#include "zoom_prm_at.h"

namespace vorlune {
namespace {

TZoomPrm Coloured(TZoomPrm p, ColorWord low, ColorWord high, std::int32_t separator) {
    p.ColorL = low;
    p.ColorS1L = high;
    p.ColorS1U = high ^ 0xFFFFFF;
    p.ColorU = low ^ 0x808080;
    p.Separator = separator;
    return p;
}

// Root -> valley -> seahorse -> tail, each with its own limit and colours,
// with spans that are no short binary fractions of each other.
std::vector<TZoomPrm> DeepPath() {
    return {DefaultRootZoomPrm(), Coloured(ZoomPrmAt(-0.9L, -0.1L, 0.3L, 200), 0x102040, 0xFF8000, 60),
            Coloured(ZoomPrmAt(-0.76L, 0.09L, 0.03L, 500), 0x000030, 0x3070FF, 30),
            Coloured(ZoomPrmAt(-0.7485L, 0.1L, 0.0015L, 1000), 0x400000, 0xFFD040, 120)};
}

// The frames, spans and limits along each segment of the path; `halvings` of
// the span per F x H frames, rounded per segment.
TEST(Flight, EachMapIsOneFrameExactlyAndTheSpanHalvesEveryHSeconds) {
    struct Case {
        std::vector<TZoomPrm> path;
        int fps;
        double halving;
    };
    std::vector<TZoomPrm> wider = DeepPath();
    wider.push_back(ZoomPrmAt(-0.7490L, 0.0995L, 0.0030L, 300));  // a child wider than its parent: zooms out
    const Case cases[] = {
        {DeepPath(), 30, 1.0}, {DeepPath(), 7, 0.3}, {wider, 24, 2.5}, {{DefaultRootZoomPrm()}, 30, 1}};
    for (const Case& c : cases) {
        const TFlightPlan plan(c.path, c.fps, c.halving);
        ASSERT_TRUE(plan.Valid()) << plan.Refusal();
        ASSERT_EQ(plan.MapCount(), c.path.size());
        EXPECT_EQ(plan.MapFrame(0), 0);
        EXPECT_EQ(plan.MapFrame(c.path.size() - 1), plan.FrameCount() - 1);
        for (size_t i = 0; i < c.path.size(); ++i) {
            const TFlightFrame f = plan.Frame(plan.MapFrame(i));
            EXPECT_EQ(f.prm, c.path[i]) << "map " << i;  // every field, bit for bit
            EXPECT_EQ(f.rgb, MapPaletteRgb(c.path[i])) << "map " << i;
        }
        for (size_t i = 0; i + 1 < c.path.size(); ++i) {
            const TZoomPrm& a = c.path[i];
            const TZoomPrm& b = c.path[i + 1];
            const long long n = plan.MapFrame(i + 1) - plan.MapFrame(i);
            const double halvings = std::log2(static_cast<double>(a.Span / b.Span));
            EXPECT_LE(std::fabs(std::fabs(halvings) * c.fps * c.halving - static_cast<double>(n)), 0.5) << i;
            // The one step of span from frame to frame, 2^(-1 / (F x H)) up
            // to the segment's rounding; and the point kept in place by the
            // zoom stays at one place on the screen.
            const long double r = b.Span / a.Span;
            const long double pR = (b.R1 - r * a.R1) / (1 - r), pI = (b.I1 - r * a.I1) / (1 - r);
            const double step = std::pow(static_cast<double>(r), 1.0 / static_cast<double>(n));
            int lastLimit = EffectiveMaxIteration(a.MaxIteration);
            for (long long k = plan.MapFrame(i); k < plan.MapFrame(i + 1); ++k) {
                const TFlightFrame f = plan.Frame(k), next = plan.Frame(k + 1);
                EXPECT_NEAR(static_cast<double>(next.prm.Span / f.prm.Span), step, 1e-14) << i << " " << k;
                EXPECT_NEAR(static_cast<double>((pR - f.prm.R1) / f.prm.Span),
                            static_cast<double>((pR - a.R1) / a.Span), 1e-12);
                EXPECT_NEAR(static_cast<double>((pI - f.prm.I1) / f.prm.Span),
                            static_cast<double>((pI - a.I1) / a.Span), 1e-12);
                // the limit moves one way, from a's to b's
                const int limit = next.prm.MaxIteration;
                EXPECT_TRUE((limit - lastLimit) * (EffectiveMaxIteration(b.MaxIteration) - lastLimit) >= 0) << k;
                lastLimit = limit;
                // a colour of the mixed palette lies between the two maps' colours
                const auto ra = MapPaletteRgb(a), rb = MapPaletteRgb(b);
                for (size_t e = 0; e < f.rgb.size(); ++e) {
                    EXPECT_GE(f.rgb[e], std::min(ra[e], rb[e]));
                    EXPECT_LE(f.rgb[e], std::max(ra[e], rb[e]));
                }
            }
        }
    }
}

TEST(Flight, AChildOfTheSameSpanIsReachedByAShift) {
    const std::vector<TZoomPrm> path = {DefaultRootZoomPrm(), ZoomPrmAt(-1.2L, -0.2L, 3.0L, 100)};
    const TFlightPlan plan(path, 10, 1.0);
    ASSERT_EQ(plan.FrameCount(), 11);
    EXPECT_EQ(plan.Frame(5).prm.Span, 3.0L);
    EXPECT_NEAR(static_cast<double>(plan.Frame(5).prm.R1), -1.7, 1e-15);
    EXPECT_NEAR(static_cast<double>(plan.Frame(5).prm.I1), -0.7, 1e-15);
    EXPECT_EQ(plan.Frame(10).prm, path[1]);
}

TEST(Flight, RefusesWhatCannotBeFlown) {
    TZoomPrm noSpan = ZoomPrmAt(-1, 0, 0, 100);
    noSpan.MapNo = 7;
    const TFlightPlan flat({DefaultRootZoomPrm(), noSpan}, 30, 1);
    EXPECT_FALSE(flat.Valid());
    EXPECT_EQ(flat.Refusal(), "map 7 has no rectangle a flight can show (its span must be a positive number)");
    // 2^-4000 deep at 120 frames a halving over a minute is far too long
    const TFlightPlan endless({DefaultRootZoomPrm(), ZoomPrmAt(0, 0, std::ldexp(1.0L, -4000), 100)}, 120, 60);
    EXPECT_FALSE(endless.Valid());
    EXPECT_EQ(endless.Refusal(), "the flight would have more than 10000000 frames");
}

// At a map of the path the frame 384 wide is that map's image, level for level
// and colour for colour.
TEST(Flight, AFrameAtAMapIsTheMapsImage) {
    const std::vector<TZoomPrm> path = DeepPath();
    const TFlightPlan plan(path, 2, 1.0);
    auto bmp = std::make_unique<TBmp256>();
    std::vector<std::uint8_t> line(kMapWidth), rgb(kMapWidth * 3);
    for (size_t i = 0; i < path.size(); ++i) {
        const TFlightFrame f = plan.Frame(plan.MapFrame(i));
        const TPosterPlan poster(f.prm, kMapWidth, 1, f.rgb.data());
        ASSERT_TRUE(RenderMap(path[i], *bmp));
        TPosterScratch scratch;
        int differing = 0;
        for (int l = 0; l < kMapHeight; ++l) {
            ASSERT_TRUE(ComputePosterLine(poster, l, scratch, line.data()));
            PosterLineToRgb(poster, line.data(), rgb.data());
            for (int x = 0; x < kMapWidth; ++x) {
                const std::uint8_t level = bmp->Bits[static_cast<size_t>(kMapHeight - 1 - l) * kMapWidth + x];
                const std::uint8_t* e = &bmp->Palette[static_cast<size_t>(level) * 4];
                const std::uint8_t* got = &rgb[static_cast<size_t>(x) * 3];
                if (line[static_cast<size_t>(x)] != level || got[0] != e[2] || got[1] != e[1] || got[2] != e[0]) {
                    ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "map " << i;
    }
}

}  // namespace
}  // namespace vorlune
