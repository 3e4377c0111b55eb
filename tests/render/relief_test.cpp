#include "render/relief.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlune {
namespace {

constexpr int kSide = kReliefSide;
constexpr std::uint32_t kTag = 0xAA0000;        // red 0xAA marks every palette colour
constexpr std::uint32_t kGarbage = 0xDEADBEEF;  // never a palette colour

// Entry i is kTag | i, so a pixel names the level whose colour it shows, and
// entry 0 (the background) differs from every other entry.
std::uint32_t P(int level) { return kTag | static_cast<std::uint32_t>(level); }

std::unique_ptr<TBmp256> MapOf(std::uint8_t level) {
    auto bmp = std::make_unique<TBmp256>();
    for (int i = 0; i < 256; ++i) {
        bmp->Palette[i * 4 + 0] = static_cast<std::uint8_t>(i);  // blue
        bmp->Palette[i * 4 + 1] = 0;                             // green
        bmp->Palette[i * 4 + 2] = 0xAA;                          // red
    }
    bmp->Bits.fill(level);
    return bmp;
}

void Set(TBmp256& bmp, int x, int y, std::uint8_t level) { bmp.Bits[static_cast<size_t>(y) * kMapWidth + x] = level; }

std::unique_ptr<TReliefPixels> Render(const TBmp256& bmp, int thetaX, int thetaZ, bool depthDown) {
    auto pixels = std::make_unique<TReliefPixels>();
    pixels->fill(kGarbage);  // every pixel must be written
    MakeRotBmp(bmp, thetaX, thetaZ, depthDown, *pixels);
    return pixels;
}

// Heights count upwards from the bottom line.
std::uint32_t At(const TReliefPixels& p, int column, int height) {
    return p[static_cast<size_t>(kSide - 1 - height) * kSide + column];
}

TEST(RotTheta, StepsLimitsAndWraps) {
    struct Case {
        int theta;
        TRotDirection direction;
        int expected;
    };
    const Case x[] = {
        {30, rdUp, 20},   {30, rdDown, 40}, {0, rdUp, 0},     {90, rdDown, 90}, {10, rdUp, 0},
        {80, rdDown, 90}, {5, rdUp, 0},     {85, rdDown, 90}, {30, rdLeft, 30}, {30, rdRight, 30},
    };
    for (const auto& c : x) {
        EXPECT_EQ(RotThetaX(c.theta, c.direction), c.expected) << c.theta << " dir " << +c.direction;
    }

    const Case z[] = {
        {30, rdLeft, 20},     {30, rdRight, 40},    {180, rdRight, -170}, {-180, rdLeft, 170},
        {170, rdRight, 180},  {-170, rdLeft, -180}, {0, rdLeft, -10},     {-10, rdRight, 0},
        {175, rdRight, -175}, {30, rdUp, 30},       {30, rdDown, 30},
    };
    for (const auto& c : z) {
        EXPECT_EQ(RotThetaZ(c.theta, c.direction), c.expected) << c.theta << " dir " << +c.direction;
    }

    EXPECT_EQ(RotThetaZ(180, rdRight, 5), -175);
    EXPECT_EQ(RotThetaX(50, rdDown, 45), 90);
}

TEST(RotTheta, TheButtonsReachEveryTenthDegreeAndNothingElse) {
    std::vector<int> xs{kInitialThetaX}, zs{kInitialThetaZ};
    for (int i = 0; i < 40; ++i) xs.push_back(RotThetaX(xs.back(), i < 20 ? rdUp : rdDown));
    for (int i = 0; i < 40; ++i) zs.push_back(RotThetaZ(zs.back(), rdRight));
    for (int t : xs) EXPECT_EQ(t % 10, 0);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs.front(), 0);
    EXPECT_EQ(xs.back(), 90);
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    EXPECT_EQ(zs.size(), 36u);  // -180 and 180 are one direction; right from 170 gives 180, from 180 gives -170
    EXPECT_EQ(zs.front(), -170);
    EXPECT_EQ(zs.back(), 180);
}

TEST(Rad, IsTheExtendedResultRoundedToSingle) {
    EXPECT_EQ(Rad(0), 0.0f);
    EXPECT_EQ(Rad(90), 1.57079637f);
    EXPECT_EQ(Rad(180), 3.14159274f);
    EXPECT_EQ(Rad(-180), -3.14159274f);
    EXPECT_EQ(Rad(30), 0.523598790f);
}

TEST(RotOrder, RunsFromFrontToBack) {
    struct Case {
        int thetaZ;
        TRotOrder order;
    } cases[] = {
        {180, {false, false}},  {-180, {false, false}}, {0, {false, true}},   {90, {true, false}},
        {-90, {false, false}},  {30, {true, true}},     {-30, {false, true}}, {120, {true, false}},
        {-120, {false, false}}, {10, {true, true}},     {170, {true, false}}, {-10, {false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(RotOrder(c.thetaZ), c.order) << c.thetaZ;
}

TEST(MakeRotBmp, FromStraightAboveTheFlatMapLiesUnrotatedWithItsTopRowTwice) {
    auto bmp = MapOf(0);
    for (int y = 0; y < kMapHeight; ++y)
        for (int x = 0; x < kMapWidth; ++x) Set(*bmp, x, y, static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
    for (bool depthDown : {false, true}) {
        const auto pixels = Render(*bmp, 90, 0, depthDown);
        int wrong = 0;
        for (int v = 0; v < kSide; ++v) {
            for (int c = 0; c < kSide; ++c) {
                std::uint32_t expected = P(0);
                if (c >= 80 && c <= 463 && v >= 112 && v <= 432) {
                    const int y = std::min(v - 112, kMapHeight - 1);
                    expected = P(bmp->Bits[static_cast<size_t>(y) * kMapWidth + (c - 80)]);
                }
                if (At(*pixels, c, v) != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "column " << c << " height " << v << " depthDown " << depthDown;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Heights at which some column differs from the background.
std::vector<int> DrawnHeights(const TReliefPixels& p) {
    std::vector<int> heights;
    for (int v = 0; v < kSide; ++v) {
        for (int c = 0; c < kSide; ++c) {
            if (At(p, c, v) != P(0)) {
                heights.push_back(v);
                break;
            }
        }
    }
    return heights;
}

TEST(MakeRotBmp, EdgeOnEveryBaseLiesAtHeight208) {
    // Levels of height 0: peaks level 1, valleys level 255. Each point shows
    // only its cap at its base and one above.
    for (auto [level, depthDown] : {std::pair{1, false}, std::pair{255, true}}) {
        const auto bmp = MapOf(static_cast<std::uint8_t>(level));
        for (int thetaZ = -180; thetaZ <= 180; thetaZ += 10) {
            const auto pixels = Render(*bmp, 0, thetaZ, depthDown);
            EXPECT_EQ(DrawnHeights(*pixels), (std::vector<int>{208, 209})) << thetaZ;
            for (int c = 0; c < kSide; ++c) EXPECT_EQ(At(*pixels, c, 208), At(*pixels, c, 209)) << thetaZ;
        }
    }
}

TEST(MakeRotBmp, EdgeOnLevel255StandsTo336WithItsCapAt336And337) {
    const auto bmp = MapOf(255);
    for (int thetaZ = -180; thetaZ <= 180; thetaZ += 10) {
        const auto pixels = Render(*bmp, 0, thetaZ, false);
        const std::vector<int> heights = DrawnHeights(*pixels);
        ASSERT_FALSE(heights.empty());
        EXPECT_EQ(heights.front(), 208) << thetaZ;
        EXPECT_EQ(heights.back(), 337) << thetaZ;
        for (int c = 0; c < kSide; ++c) {
            if (At(*pixels, c, 208) == P(0)) continue;
            // the front-most point of the column, in full
            EXPECT_EQ(At(*pixels, c, 208), P(1)) << thetaZ << " column " << c;
            EXPECT_EQ(At(*pixels, c, 335), P(253)) << thetaZ << " column " << c;
            EXPECT_EQ(At(*pixels, c, 336), P(255)) << thetaZ << " column " << c;
            EXPECT_EQ(At(*pixels, c, 337), P(255)) << thetaZ << " column " << c;
        }
    }
}

TEST(MakeRotBmp, EdgeOnPeaksAndValleys) {
    // Seen edge-on from the front (thetaZ 0), output column 80 + x shows map
    // column x: row 0 in full, then what rises above it further back.
    // Row 0 alternates level 0 (even x) and 255 (odd x); all other rows are
    // level 128 (height 64 in both modes). D = 128, so
    //   peaks:   height(m) = 128m div 255, side(k) = 255(k+1) div 129
    //   valleys: height(m) = 128 - 128m div 255, side(k) = 255 - 255(k+1) div 129
    // Peaks, even x: level 0 caps 208 and 209; row 1 rises to 272 and, the
    //   base being hidden, draws sides k = 1..63 over 209..271 and its caps
    //   at 272, 273. side(1) = 3, side(63) = 126.
    // Peaks, odd x: level 255 in full: side(0) = 1 at 208, side(127) = 253
    //   at 335, caps at 336, 337; nothing behind rises higher.
    // Valleys, even x: level 0 now stands 128 high: side(0) = 254 at 208,
    //   side(127) = 2 at 335, caps (in the background colour) at 336, 337.
    // Valleys, odd x: level 255 lies flat: caps at 208, 209; row 1 (64 high)
    //   then covers 209 with side(1) = 252, side(63) = 129 at 271, caps 272, 273.
    auto bmp = MapOf(128);
    for (int x = 0; x < kMapWidth; ++x) Set(*bmp, x, 0, x % 2 ? 255 : 0);
    struct Case {
        bool depthDown;
        int x, height, level;
    } cases[] = {
        {false, 2, 207, 0},   {false, 2, 208, 0},   {false, 2, 209, 3},  {false, 2, 271, 126}, {false, 2, 272, 128},
        {false, 2, 273, 128}, {false, 2, 274, 0},   {false, 3, 207, 0},  {false, 3, 208, 1},   {false, 3, 335, 253},
        {false, 3, 336, 255}, {false, 3, 337, 255}, {false, 3, 338, 0},  {true, 2, 208, 254},  {true, 2, 335, 2},
        {true, 2, 336, 0},    {true, 3, 207, 0},    {true, 3, 208, 255}, {true, 3, 209, 252},  {true, 3, 271, 129},
        {true, 3, 272, 128},  {true, 3, 273, 128},  {true, 3, 274, 0},
    };
    const auto peaks = Render(*bmp, 0, 0, false);
    const auto valleys = Render(*bmp, 0, 0, true);
    for (const auto& c : cases) {
        EXPECT_EQ(At(c.depthDown ? *valleys : *peaks, 80 + c.x, c.height), P(c.level))
            << (c.depthDown ? "valleys" : "peaks") << " x " << c.x << " height " << c.height;
    }
}

TEST(MakeRotBmp, TheFrontEdgeHidesTheBackEdgeOfEqualHeight) {
    // Edge-on, levels 200 and 201 both stand 100 high (caps at 308, 309), so
    // whichever edge is visited first keeps its caps in every column.
    struct Case {
        int thetaZ;
        bool rows;  // the two edges are rows 0 and 319, else columns 0 and 383
        int front, points;
    } cases[] = {
        {0, true, 200, 384},                            // y upwards: row 0 is in front
        {180, true, 201, 384},                          // y downwards
        {-180, true, 201, 384}, {90, false, 200, 320},  // x upwards: column 0 is in front
        {-90, false, 201, 320},                         // x downwards
    };
    for (const auto& c : cases) {
        auto bmp = MapOf(0);
        for (int i = 0; i < (c.rows ? kMapWidth : kMapHeight); ++i) {
            if (c.rows) {
                Set(*bmp, i, 0, 200);
                Set(*bmp, i, kMapHeight - 1, 201);
            } else {
                Set(*bmp, 0, i, 200);
                Set(*bmp, kMapWidth - 1, i, 201);
            }
        }
        const auto pixels = Render(*bmp, 0, c.thetaZ, false);
        int front = 0, back = 0;
        for (int col = 0; col < kSide; ++col) {
            front += At(*pixels, col, 308) == P(c.front);
            back += At(*pixels, col, 308) == P(401 - c.front);
        }
        EXPECT_EQ(front, c.points) << c.thetaZ;
        EXPECT_EQ(back, 0) << c.thetaZ;
    }
}

TEST(MakeRotBmp, HandCheckedPointsAt30And30) {
    // A level-0 map with eight raised points near its back edge, seen from
    // thetaX = 30, thetaZ = 30 in the peaks mode.
    //
    // Rad(30) = 0.52359879f; sin gives exactly 0.5f (0.5 + 1.3e-8 rounds to
    // 0.5), cos gives c = 0.866025388f. So sx = sz = 0.5, cx = cz = c.
    // D = nearest(128c = 110.851) = 111.
    // height(m) = 111m div 255: h(2) = 0, h(3) = 1, h(5) = 2, h(10) = h(11) = 4,
    //   h(30) = 13. side(k) = 255(k+1) div 112: k = 0..12 give
    //   2 4 6 9 11 13 15 18 20 22 25 27 29.
    // OX = nearest(-192c + 80 = -86.277) + 272 = 186.
    // OY = 433 div 2 + nearest((-96 - 160c) * 0.5 = -117.282) = 216 - 117 = 99.
    // dx(x) = x*c, dy(x) = x/4 exactly, rx(y) = 186 - y/2, ry(y) = 99 + y*c/2.
    // Visiting order: x up (0 < 30 < 180), y up: rows front to back.
    //
    // A point lands in column p when |186 - y/2 + xc - p| <= 0.5, so
    // x <= (p - 185.5 + y/2) / c and its base is at most
    // 99 + (p - 185.5)/(4c) + 0.57735y: bases grow towards the back, and only
    // the last rows need listing. Points of rows 313..319 in each column used
    // (exact px, py before rounding):
    //
    // column 113: (97,314) 113.004/259.216  (97,315) 112.504/259.649
    //   (98,315) 113.370/259.899  (98,316) 112.870/260.332  (99,317) 113.237/261.015
    //   (99,318) 112.737/261.448  (100,319) 113.103/262.131
    //   rows <= 315 have bases <= 78.07 + 181.87 = 259.94, so the horizon
    //   before (100,319) is 261 < 262: skip 0.
    //   (100,319) level 3: h = 1, skip = h - 1: its one side pixel takes its
    //   own colour: 262, caps 263, 264 -> level 3.
    //
    // column 120: (105,314) 119.933/261.216  (106,315) 120.299/261.899
    //   (106,316) 119.799/262.332  (107,317) 120.165/263.015
    //   (107,318) 119.665/263.448  (108,319) 120.031/264.131
    //   rows <= 315: bases <= 80.09 + 181.87 = 261.96. Horizon 262 before
    //   (107,317) level 2: h = 0, caps at 263, 264, horizon 263. (107,318)
    //   at 263 is hidden; (108,319) level 0 at 264 rises above it and paints
    //   264 in the background colour. Left: 263 -> level 2.
    //
    // column 200: (198,315) 199.973/284.899  (199,316) 200.339/285.582
    //   (199,317) 199.839/286.015  (200,318) 200.205/286.698
    //   (200,319) 199.705/287.131
    //   rows <= 315: bases <= 103.19 + 181.87 = 285.05.
    //   (200,318) level 10: horizon 286 < 287, skip 0: sides k = 0..3 at
    //   287..290 (2 4 6 9), caps 291, 292 (10); horizon 291.
    //   (200,319) level 30: top 300, skip = 291 - 287 + 1 = 5: sides
    //   k = 5..12 at 292..299 (13 15 18 20 22 25 27 29), covering the
    //   upper cap of the point in front, caps 300, 301 (30).
    //
    // column 255: (261,315) 254.533/300.649  (262,315) 255.399/300.899
    //   (262,316) 254.899/301.332  (263,317) 255.265/302.015
    //   (263,318) 254.765/302.448  (264,319) 255.131/303.131
    //   rows <= 315: bases <= 119.06 + 181.87 = 300.93.
    //   (263,318) level 10: horizon 302 (from (263,317)), skip 1: sides
    //   k = 1..3 at 303..305 (4 6 9), caps 306, 307 (10); horizon 306.
    //   (264,319) level 5: top 303 + 2 = 305 <= 306: hidden entirely.
    //
    // column 286: (298,316) 286.076/310.332  (298,317) 285.576/310.765
    //   (299,317) 286.442/311.015  (299,318) 285.942/311.448
    //   (300,319) 286.308/312.131
    //   rows <= 316: bases <= 128.01 + 182.44 = 310.45.
    //   (299,318) level 10: horizon 311, skip 1: sides 312..314 (4 6 9),
    //   caps 315, 316 (10); horizon 315.
    //   (300,319) level 11: h = 4, top 316, skip = 315 - 312 + 1 = 4 = h: no
    //   side, caps 316, 317 (11).
    //
    // Nothing is visited after row 319 and no other point is raised, so every
    // other pixel keeps (or is painted in) the background colour.
    auto bmp = MapOf(0);
    Set(*bmp, 100, 319, 3);
    Set(*bmp, 107, 317, 2);
    Set(*bmp, 200, 318, 10);
    Set(*bmp, 200, 319, 30);
    Set(*bmp, 263, 318, 10);
    Set(*bmp, 264, 319, 5);
    Set(*bmp, 299, 318, 10);
    Set(*bmp, 300, 319, 11);

    struct Column {
        int column, bottom;
        std::vector<int> levels;  // from height `bottom` upwards
    } columns[] = {
        {113, 262, {3, 3, 3}},
        {120, 263, {2}},
        {200, 287, {2, 4, 6, 9, 10, 13, 15, 18, 20, 22, 25, 27, 29, 30, 30}},
        {255, 303, {4, 6, 9, 10, 10}},
        {286, 312, {4, 6, 9, 10, 11, 11}},
    };
    std::vector<std::uint32_t> expected(static_cast<size_t>(kSide) * kSide, P(0));
    for (const auto& col : columns) {
        for (size_t i = 0; i < col.levels.size(); ++i) {
            expected[static_cast<size_t>(kSide - 1 - col.bottom - static_cast<int>(i)) * kSide + col.column] =
                P(col.levels[i]);
        }
    }
    const auto pixels = Render(*bmp, 30, 30, false);
    int wrong = 0;
    for (int v = 0; v < kSide; ++v) {
        for (int c = 0; c < kSide; ++c) {
            const std::uint32_t want = expected[static_cast<size_t>(kSide - 1 - v) * kSide + c];
            if (At(*pixels, c, v) != want && ++wrong <= 10) {
                ADD_FAILURE() << "column " << c << " height " << v << ": " << std::hex << At(*pixels, c, v)
                              << " instead of " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(MakeRotBmp, EveryReachableAngleDrawsInsideThePicture) {
    // The picture sits inside a larger buffer, lines longer than 544 pixels
    // and margins above and below; nothing may reach the margins. Every level
    // is at least 1 and so is every side level, so every drawn pixel differs
    // from the background. A map standing full height everywhere (level 255
    // as peaks, level 1 as valleys) reaches the outermost pixels; a mixed map
    // adds partly hidden columns for the sanitizers to watch.
    constexpr int kMargin = 8, kStride = kSide + 2 * kMargin;
    std::vector<std::uint32_t> buffer(static_cast<size_t>(kStride) * (kSide + 2 * kMargin));
    auto tall = MapOf(255);
    auto low = MapOf(1);
    auto mixed = MapOf(1);
    for (size_t i = 0; i < mixed->Bits.size(); ++i) {
        mixed->Bits[i] = static_cast<std::uint8_t>(1 + (i * 37 + i / 384) % 255);
    }

    int minColumn = kSide, maxColumn = -1, minLine = kSide, maxLine = -1;
    for (int thetaX = 0; thetaX <= 90; thetaX += 10) {
        for (int thetaZ = -180; thetaZ <= 180; thetaZ += 10) {
            for (const auto& [bmp, depthDown] : {std::pair{tall.get(), false}, std::pair{low.get(), true},
                                                 std::pair{mixed.get(), false}, std::pair{mixed.get(), true}}) {
                std::fill(buffer.begin(), buffer.end(), kGarbage);
                std::uint32_t* picture = buffer.data() + kMargin * kStride + kMargin;
                MakeRotBmp(*bmp, thetaX, thetaZ, depthDown, reinterpret_cast<std::uint8_t*>(picture),
                           kStride * static_cast<std::ptrdiff_t>(sizeof(std::uint32_t)));
                for (int line = -kMargin; line < kSide + kMargin; ++line) {
                    const bool lineInside = line >= 0 && line < kSide;
                    for (int col = -kMargin; col < kSide + kMargin; ++col) {
                        if (lineInside && col == 0) col = kSide;  // the margins only
                        ASSERT_EQ(picture[line * kStride + col], kGarbage)
                            << thetaX << "/" << thetaZ << " line " << line << " col " << col;
                    }
                }
                if (bmp == mixed.get()) continue;
                for (int line = 0; line < kSide; ++line) {
                    for (int col = 0; col < kSide; ++col) {
                        if (picture[line * kStride + col] == P(0)) continue;
                        minColumn = std::min(minColumn, col);
                        maxColumn = std::max(maxColumn, col);
                        minLine = std::min(minLine, line);
                        maxLine = std::max(maxLine, line);
                    }
                }
            }
        }
    }
    EXPECT_EQ(minColumn, 22);
    EXPECT_EQ(maxColumn, 522);
    EXPECT_EQ(minLine, 13);
    EXPECT_EQ(maxLine, 528);
}

TEST(MakeRotBmp, ABaseHalfWayBetweenTwoHeightsGoesWhereTheExactSumLies) {
    // thetaX 30, thetaZ 180: sx = 0.5, cz = -1, sz = sin(3.14159274f) =
    // -8.742278e-8, D = 111, OX = nearest(192 - 1.4e-5) + 272 = 464,
    // OY = 216 + nearest((1.68e-5 + 160) * 0.5) = 296.
    // rx(y) = 464 + y * 8.7e-8 (at most 2.8e-5 above 464), dx(x) = -x: output
    // column 364 holds exactly the points (100, y).
    // ry(y) = 296 - y/2, dy(100) = 100 * sz * 0.5 = -4.37e-6, so the base of
    // (100, y) is nearest(296 - y/2 - 4.37e-6): for odd y the sum lies just
    // below a half and goes down. (Rounded to single precision first it would
    // be a half exactly and go to the even neighbour instead.)
    // Both angles run downwards: y = 319 first.
    //   (100,319) level 0: base 136 (136.5 - t), caps 136, 137.
    //   (100,318) level 0: base 137, caps 137, 138; horizon 137.
    //   (100,317) level 255: base 137 (137.5 - t), top 248, skip 1: sides
    //     k = 1..110 at 138..247, side(1) = 4, side(110) = 255*111 div 112
    //     = 252; caps 248, 249; horizon 248.
    //   (100,y) for y = 316 down to 95: bases 138..248, hidden. (100,94):
    //     base 249 above the horizon paints 249, 250 in the background.
    auto bmp = MapOf(0);
    Set(*bmp, 100, 317, 255);
    const auto pixels = Render(*bmp, 30, 180, false);
    const std::pair<int, int> expected[] = {{136, 0}, {137, 0}, {138, 4}, {247, 252}, {248, 255}, {249, 0}};
    for (auto [height, level] : expected) EXPECT_EQ(At(*pixels, 364, height), P(level)) << height;
}

TEST(MakeRotBmp, ElevationOutsideItsRangeIsHeldWithinIt) {
    auto bmp = MapOf(200);
    EXPECT_EQ(*Render(*bmp, -40, 30, false), *Render(*bmp, 0, 30, false));
    EXPECT_EQ(*Render(*bmp, 130, 30, true), *Render(*bmp, 90, 30, true));
}

}  // namespace
}  // namespace vorlune
