/*
 * Checks the geometry that ties a zoom map to the box drawn on its parent, mostly with tables of
 * inputs and results worked out by hand. GetZoomBoxRect turns a child's corner and span into
 * pixels, ChildZoomPrm and ChildZoomPrmAnyDepth turn a box into a child, and some tests chain the
 * two to see that the pixels agree. Between them lie the edits of the box by drag, wheel and
 * centring, which share the 6:5 aspect, the 24 x 20 minimum and the edge rules. TRect holds left,
 * top, right, bottom; TBoxRect holds left, top, width, height.
 */
#include "maps/zoom_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "maps/deep_place.h"
#include "zoom_prm_at.h"

namespace vorlune {
namespace {

// Fed in as coordinates, pointer travel and notch counts: a sum of two such values overflows int,
// which is undefined behaviour, so the code under test has to widen or saturate before it adds.
constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr int kMinInt = std::numeric_limits<int>::min();
// A position that is finite but far outside the map is held at this limit. One that cannot be
// computed at all gives nullopt instead.
constexpr std::int32_t kFar = kZoomBoxCoordLimit;
const Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();
const Extended kInf = std::numeric_limits<Extended>::infinity();

// The child the resize box makes at its initial place on the default root.
const TZoomPrm kRoot = DefaultRootZoomPrm();
// Worked from the box 96, 80, 192 x 160 on a 384 x 320 map with span 3, where a pixel is 3 / 384:
// R1 = -2.2 + 96 x 3 / 384 = -1.45, I1 = -1.2 + (320 - 240) x 3 / 384 = -0.575, and the span is 3
// x 192 / 384 = 1.5.
const TZoomPrm kChild = ZoomPrmAt(-1.45L, -0.575L, 1.5L);

// Uses the child written as literals and the one computed from the box; the two may differ in
// their last bits, and rounding to pixels has to hide that.
TEST(ZoomGeometry, TheFirstChildLiesInTheMiddleQuarter) {
    const TZoomPrm fromBox = ChildZoomPrm(kRoot, InitialResizeBox(), kMapWidth, kMapHeight, 100);
    for (const TZoomPrm& child : {kChild, fromBox}) {
        // I1 is the lower edge, while pixel rows count downwards: (-0.575 + 1.2) x 128 = 80 rows
        // above the bottom puts Bottom at 320 - 80 = 240, and the height of 160 puts Top at 80.
        EXPECT_EQ(GetZoomBoxRect(kRoot, child, 384, 320), (TRect{96, 80, 288, 240}));  // the current map
        EXPECT_EQ(GetZoomBoxRect(kRoot, child, 192, 160), (TRect{48, 40, 144, 120}));  // Entire and Wide
    }
    // The shape starts one pixel right of the rectangle, at 97, yet keeps the full size 288 - 96 =
    // 192 by 240 - 80 = 160.
    EXPECT_EQ(ZoomBoxShapeRect({96, 80, 288, 240}), (TBoxRect{97, 80, 192, 160}));
}

// Separates two outcomes. A zero, negative, NaN or infinite span, a corner that is not finite, or
// an image without width gives nullopt; a valid map that is merely far away or of extreme size
// gives a rectangle with its coordinates held at the limit. So 1e4000 still lands on kFar, while
// 1e4932 x 128 exceeds the 80-bit range, becomes infinite and is refused.
TEST(ZoomGeometry, BoxRectOfBadOrExtremeMaps) {
    const TZoomPrm unit = ZoomPrmAt(0, 0, 1);
    // Left, top and the size are rounded on their own, and right and bottom are added from the
    // rounded values. In the first case the left is 0.5 -> 0 and the width 2.5 -> 2, so Right is 2
    // although 0.5 + 2.5 is 3; Top is 256 - 4 = 252 and Bottom 252 + 2 = 254.
    struct Case {
        const char* what;
        TZoomPrm outer, inner;
        int w, h;
        std::optional<TRect> rect;
    } cases[] = {
        // 0.5 -> 0, 3.5 -> 4, 2.5 -> 2: never a truncation, never halves up
        {"halves go to the even neighbour", unit, ZoomPrmAt(0.5L / 256, 1.0L / 256, 2.5L / 256), 256, 256,
         TRect{0, 252, 2, 254}},
        {"a tiny map is a point at its corner", kRoot, ZoomPrmAt(-1.45L, -0.575L, 1e-4000L), 384, 320,
         TRect{96, 240, 96, 240}},
        {"far to the right", kRoot, ZoomPrmAt(1e4000L, -0.575L, 1.5L), 384, 320, TRect{kFar, 80, kFar, 240}},
        {"far below", kRoot, ZoomPrmAt(-1.45L, -1e4000L, 1.5L), 384, 320, TRect{96, kFar, 288, kFar}},
        {"a tiny outer map", ZoomPrmAt(-2.2L, -1.2L, 1e-4000L), kChild, 384, 320, TRect{kFar, 320 - kFar, kFar, 320}},
        {"a huge outer map", ZoomPrmAt(-2.2L, -1.2L, 1e4000L), kChild, 384, 320, TRect{0, 320, 0, 320}},
        {"inner span 0", kRoot, ZoomPrmAt(-1.45L, -0.575L, 0), 384, 320, std::nullopt},
        {"inner span negative", kRoot, ZoomPrmAt(-1.45L, -0.575L, -1.5L), 384, 320, std::nullopt},
        {"inner span NaN", kRoot, ZoomPrmAt(-1.45L, -0.575L, kNaN), 384, 320, std::nullopt},
        {"inner span infinite", kRoot, ZoomPrmAt(-1.45L, -0.575L, kInf), 384, 320, std::nullopt},
        {"outer span 0", ZoomPrmAt(-2.2L, -1.2L, 0), kChild, 384, 320, std::nullopt},
        {"outer span negative", ZoomPrmAt(-2.2L, -1.2L, -3), kChild, 384, 320, std::nullopt},
        {"corner NaN", kRoot, ZoomPrmAt(kNaN, -0.575L, 1.5L), 384, 320, std::nullopt},
        {"corner infinite", kRoot, ZoomPrmAt(-1.45L, -kInf, 1.5L), 384, 320, std::nullopt},
        {"pixel position overflows", kRoot, ZoomPrmAt(1e4932L, -0.575L, 1.5L), 384, 320, std::nullopt},
        {"no image", kRoot, kChild, 0, 320, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GetZoomBoxRect(c.outer, c.inner, c.w, c.h), c.rect) << c.what;
}

// The cross is centred on the rectangle: for 48, 40, 144, 120 the centre is 96, 80, and each bar
// starts 18 pixels before it, at 78 and at 62. With the extreme edges the sum is -1 and its half
// is rounded down to -1, not towards zero, which gives -19; the frame's width saturates at
// kMaxInt.
TEST(ZoomGeometry, GuidesMarkTheCurrentMap) {
    struct Case {
        TRect r;
        TEntireGuide cross;  // H left, top; V left, top
        TBoxRect frame;
    } cases[] = {
        {{48, 40, 144, 120}, {78, 80, 96, 62}, {48, 40, 96, 80}},
        {{96, 240, 96, 240}, {78, 240, 96, 222}, {96, 240, 0, 0}},  // a point still gets its cross
        {{kMinInt, kMinInt, kMaxInt, kMaxInt}, {-19, -1, -1, -19}, {kMinInt, kMinInt, kMaxInt, kMaxInt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntireGuidePosition(c.r), c.cross) << c.r.Left;
        EXPECT_EQ(WideGuideFrame(c.r), c.frame) << c.r.Left;
    }
}

// The handles at the left and top edges start 2 pixels before the edge, as in 96 - 2 = 94. At the
// bottom it is also 2, 240 - 2 = 238, but at the right it is 3, 288 - 3 = 285. The middle handles
// start 2 before the centre 192, 160.
TEST(ZoomGeometry, ResizeBoxStartsInTheMiddleWithItsHandles) {
    const TBoxRect box = InitialResizeBox();
    EXPECT_EQ(box, (TBoxRect{96, 80, 192, 160}));
    TResizeBoxHandles expected;
    expected.T = {190, 78};
    expected.B = {190, 238};
    expected.L = {94, 158};
    expected.R = {285, 158};
    expected.LT = {94, 78};
    expected.RT = {285, 78};
    expected.LB = {94, 238};
    expected.RB = {285, 238};
    EXPECT_EQ(ResizeResizeBox(box), expected);
}

// The side that asks for the larger box decides: for 100 x 100 the width would give a height of
// 83, less than 100, so the height wins and the width becomes 120. Negative sizes, which a drag
// past the opposite edge produces, end at the minimum through the same path.
TEST(ZoomGeometry, AdjustAspectKeepsSixToFiveAndTheMinimum) {
    struct Case {
        int w, h, adjustedW, adjustedH;
    } cases[] = {
        {100, 100, 120, 100},
        {120, 50, 120, 100},
        {10, 10, 24, 20},
        {100, 0, 100, 83},
        {0, 100, 120, 100},
        {10, 30, 36, 30},
        {-500, 5, 24, 20},
        {-5, 20, 24, 20},
        {384, 320, 384, 320},  // a tie: the width wins and keeps the height
        {kMaxInt, 0, kMaxInt, 1789569705},
        {0, kMaxInt, kMaxInt, kMaxInt},  // saturated, not wrapped
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        AdjustAspect(w, h);
        EXPECT_EQ(w, c.adjustedW) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.adjustedH) << c.w << " x " << c.h;
    }
    // Both conversions truncate, so they are not inverses: 100 gives 83.3 -> 83, and 83 gives 99.6
    // -> 99. Converting back and forth would shrink a box.
    EXPECT_EQ(GetAspectH(100), 83);
    EXPECT_EQ(GetAspectW(83), 99);
}

// Each clip takes a trial size and keeps the opposite edge fixed. At the left, 288 - 286 = 2 is
// too near, so the width falls to 285 and the height is set from it, 237. At the right, 96 + 287 =
// 383 leaves one pixel, so the width grows to 288 and the edge lands on 384. If no clip is needed,
// both sizes stay untouched, even a height of 1 that does not fit the aspect.
TEST(ZoomGeometry, ClipsStopTheNearEdgesAtThreeAndTheFarOnesOnTheMapEdge) {
    using TClipFn = void (*)(const TBoxRect&, int&, int&);
    struct Case {
        const char* what;
        TClipFn clip;
        int w, h, clippedW, clippedH;
    } cases[] = {
        {"left at 3", ResizeBoxClipL, 285, 1, 285, 1},     {"left at 2", ResizeBoxClipL, 286, 1, 285, 237},
        {"top at 3", ResizeBoxClipT, 1, 237, 1, 237},      {"top at 2", ResizeBoxClipT, 1, 238, 284, 237},
        {"right at 382", ResizeBoxClipR, 286, 1, 286, 1},  {"right at 383", ResizeBoxClipR, 287, 1, 288, 240},
        {"bottom at 318", ResizeBoxClipB, 1, 238, 1, 238}, {"bottom at 319", ResizeBoxClipB, 1, 239, 288, 240},
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        c.clip(InitialResizeBox(), w, h);
        EXPECT_EQ((TBoxRect{0, 0, w, h}), (TBoxRect{0, 0, c.clippedW, c.clippedH})) << c.what;
    }
}

// A drag computes a trial size, clips it, restores aspect and minimum, then places the box from
// its fixed corner or edge. In "T far up" the height 360 is clipped to 237, the width becomes 284,
// and the height of that width is 236, so Top is 240 - 236 = 4 and Left 192 - 142 = 50. The side
// handles ignore travel along their own edge: T does not use dx, nor L dy.
TEST(ZoomGeometry, EveryMouseMoveOfTheInitialBox) {
    using TDragFn = TBoxRect (*)(const TBoxRect&, int, int);
    struct Case {
        const char* what;
        TDragFn drag;
        int dx, dy;
        TBoxRect box;  // left, top, width, height
    } cases[] = {
        {"move far left and up", MoveResizeBox, -1000, -1000, {3, 3, 192, 160}},
        {"move: right edge 382 stays", MoveResizeBox, 94, 78, {190, 158, 192, 160}},
        {"move: right edge 383 goes to 384", MoveResizeBox, 95, 79, {192, 160, 192, 160}},
        {"move by the extremes", MoveResizeBox, kMaxInt, kMinInt, {192, 3, 192, 160}},
        {"RB to the far corner", DragResizeBoxRB, 200, 200, {96, 80, 288, 240}},
        {"LT to the near corner", DragResizeBoxLT, -200, -200, {3, 3, 285, 237}},
        {"T up: bottom and centre stay", DragResizeBoxT, 37, -40, {72, 40, 240, 200}},
        {"L left: right and centre stay", DragResizeBoxL, -48, 25, {48, 60, 240, 200}},
        // the clip stops the top at 3, then the aspect of the new width takes a row
        {"T far up", DragResizeBoxT, 0, -200, {50, 4, 284, 236}},
        {"LT: a negative height takes the width's aspect", DragResizeBoxLT, -40, 500, {56, 47, 232, 193}},
        // past the opposite edge: the minimum, with the fixed corner or edge kept
        {"LT past", DragResizeBoxLT, 500, 500, {264, 220, 24, 20}},
        {"LB past", DragResizeBoxLB, 500, -500, {264, 80, 24, 20}},
        {"RT past", DragResizeBoxRT, -500, 500, {96, 220, 24, 20}},
        {"RB past", DragResizeBoxRB, -500, -500, {96, 80, 24, 20}},
        {"T past", DragResizeBoxT, 0, 500, {180, 220, 24, 20}},
        {"B past", DragResizeBoxB, 0, -500, {180, 80, 24, 20}},
        {"L past", DragResizeBoxL, 500, 0, {264, 150, 24, 20}},
        {"R past", DragResizeBoxR, -500, 0, {96, 150, 24, 20}},
        // pointer travel no screen can give: still a box inside the map
        {"RB by the extremes", DragResizeBoxRB, kMaxInt, kMaxInt, {96, 80, 288, 240}},
        {"LT by the extremes", DragResizeBoxLT, kMinInt, kMinInt, {3, 3, 285, 237}},
        {"LT past by the extremes", DragResizeBoxLT, kMaxInt, kMaxInt, {264, 220, 24, 20}},
        {"T by the extremes", DragResizeBoxT, kMinInt, kMinInt, {50, 4, 284, 236}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.drag(InitialResizeBox(), c.dx, c.dy), c.box) << c.what;
}

// The half size is truncated before it is subtracted: 100 - 27 / 2 = 87 and 100 - 22 / 2 = 89. The
// edge rules then shift the box without resizing it, so the largest size, 381 x 317, has one
// possible place: 3 + 381 = 384 and 3 + 317 = 320.
TEST(ZoomGeometry, ABoxCentredOnAPointStaysInsideAsAMovedBox) {
    struct Case {
        const char* what;
        int x, y, w, h;
        TBoxRect box;
    } cases[] = {
        {"the middle: the initial box", 192, 160, 192, 160, {96, 80, 192, 160}},
        {"odd sizes: the centre is left + w div 2", 100, 100, 27, 22, {87, 89, 27, 22}},
        {"top-left corner: the near edges stop at 3", 10, 10, 192, 160, {3, 3, 192, 160}},
        {"bottom-right corner: the far edges go onto the map's edges", 383, 319, 192, 160, {192, 160, 192, 160}},
        {"the minimum at the origin", 0, 0, 24, 20, {3, 3, 24, 20}},
        {"right edge 382 stays", 370, 100, 24, 20, {358, 90, 24, 20}},
        {"right edge 383 goes to 384", 371, 100, 24, 20, {360, 90, 24, 20}},
        {"bottom edge 318 stays", 100, 308, 24, 20, {88, 298, 24, 20}},
        {"bottom edge 319 goes to 320", 100, 309, 24, 20, {88, 300, 24, 20}},
        {"the largest box anywhere", 0, 319, 381, 317, {3, 3, 381, 317}},
        {"far outside", kMinInt, kMaxInt, 24, 20, {3, 300, 24, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(CentreResizeBox(c.x, c.y, c.w, c.h), c.box) << c.what;
}

// Each notch scales the width, derives the height from it and centres the result anew. One down
// from 192 gives 170.67, rounded to 171, and 171 x 5 / 6 = 142.5, truncated to 142; the box then
// starts at 192 - 85 = 107 and 160 - 71 = 89. Extreme counts must settle at the same limits as 100
// notches, and kMinInt cannot be negated in an int.
TEST(ZoomGeometry, TheWheelScalesTheBoxAboutItsCentre) {
    const TBoxRect initial = InitialResizeBox();
    const TBoxRect smallest{180, 150, 24, 20};  // centred where the initial box is
    const TBoxRect largest{3, 3, 381, 317};
    struct Case {
        const char* what;
        TBoxRect from;
        int notches;
        TBoxRect box;
    } cases[] = {
        {"no notch, no change, even off the aspect", {10, 10, 100, 100}, 0, {10, 10, 100, 100}},
        {"one notch up: 9/8", initial, 1, {84, 70, 216, 180}},
        {"one notch down: 8/9, the height truncated", initial, -1, {107, 89, 171, 142}},
        {"two notches are two steps", initial, 2, {71, 59, 243, 202}},
        {"up from the minimum", smallest, 1, {179, 149, 27, 22}},
        {"down at the minimum stays", smallest, -1, smallest},
        {"far down ends at the minimum", initial, -100, smallest},
        {"far up ends at the largest box", initial, 100, largest},
        {"up at the largest stays", largest, 1, largest},
        {"down from the largest", largest, -1, {24, 20, 339, 282}},
        {"growing at the top-left corner stops at 3", {3, 3, 192, 160}, 1, {3, 3, 216, 180}},
        {"growing at the bottom-right corner shifts it inside", {192, 160, 192, 160}, 1, {168, 140, 216, 180}},
        {"a box off the aspect takes the width's", {72, 40, 240, 200}, 1, {57, 28, 270, 225}},
        {"an empty box grows to the minimum", {100, 100, 0, 0}, 1, {88, 90, 24, 20}},
        {"notches no wheel gives", initial, kMaxInt, largest},
        {"notches no wheel gives, down", initial, kMinInt, smallest},
    };
    for (const Case& c : cases) EXPECT_EQ(WheelResizeBox(c.from, c.notches), c.box) << c.what;
    // a notch up and a notch down give the box back
    for (const TBoxRect& b : {initial, smallest, TBoxRect{50, 60, 120, 100}}) {
        EXPECT_EQ(WheelResizeBox(WheelResizeBox(b, 1), -1), b);
    }
}

// The fields beyond place, span, limit and map number are given distinct values, so that one lost
// or swapped on the way to the child shows up.
TEST(ZoomGeometry, ChildParametersFromABox) {
    TZoomPrm parent = DefaultRootZoomPrm();
    parent.MapNo = 7;
    parent.Separator = 17;
    parent.ColorL = 0x010203;
    parent.ColorS1L = 0x040506;
    parent.ColorS1U = 0x070809;
    parent.ColorU = 0x0A0B0C;

    // left edge on the image's left edge, bottom edge on its bottom row, half as wide
    const TZoomPrm c = ChildZoomPrm(parent, {0, 160, 192, 160}, 384, 320, 500);
    EXPECT_EQ(c.R1, parent.R1);
    EXPECT_EQ(c.I1, parent.I1);
    EXPECT_EQ(c.Span, parent.Span / 2);
    // Starts from the parent and changes just the fields a child may differ in, so the comparison
    // also covers each remaining field that equality looks at. The new map's number is -1, not the
    // parent's 7.
    TZoomPrm rest = parent;
    rest.R1 = c.R1;
    rest.I1 = c.I1;
    rest.Span = c.Span;
    rest.MaxIteration = 500;
    rest.MapNo = -1;
    EXPECT_EQ(c, rest);

    // The corner is a sum of decimals with no exact binary form, hence the tolerance; 3 x 192 /
    // 384 is exact and is compared exactly.
    const TZoomPrm first = ChildZoomPrm(parent, InitialResizeBox(), 384, 320, 100);
    EXPECT_NEAR(static_cast<double>(first.R1), -1.45, 1e-15);
    EXPECT_NEAR(static_cast<double>(first.I1), -0.575, 1e-15);
    EXPECT_EQ(first.Span, 1.5L);

    // a broken parent gives a broken child, and the child no box
    const TZoomPrm broken =
        ChildZoomPrm(ZoomPrmAt(-2.2L, -1.2L, kNaN), {kMinInt, kMaxInt, kMaxInt, kMaxInt}, 384, 320, 100);
    // ChildZoomPrm reports no error itself: the NaN travels through the span, and GetZoomBoxRect
    // is where it turns into nullopt.
    EXPECT_TRUE(std::isnan(broken.Span));
    EXPECT_EQ(GetZoomBoxRect(parent, broken, 384, 320), std::nullopt);
}

// A limit below the first entry selects the first and one above the last selects the last, so the
// result is a valid index for any of these inputs.
TEST(ZoomGeometry, MaxIterationPreselection) {
    const std::pair<std::int32_t, int> cases[] = {
        {50, 0}, {100, 0}, {250, 1}, {5000, 7}, {10000, 7}, {std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (auto [limit, index] : cases) EXPECT_EQ(MaxIterationIndex(limit), index) << limit;
    // Each entry has to find itself again, which a duplicate or an entry out of order would break.
    for (int i = 0; i < static_cast<int>(MaxIterationTable.size()); ++i) {
        EXPECT_EQ(MaxIterationIndex(MaxIterationTable[static_cast<size_t>(i)]), i);
    }
}

TEST(ZoomGeometry, DeepLimitsFollowTheEightAndGoOnToAMillion) {
    const auto ordinary = MaxIterationChoices(false);
    const auto deep = MaxIterationChoices(true);
    ASSERT_EQ(ordinary.size(), 8u);
    ASSERT_EQ(deep.size(), 15u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(deep[i], ordinary[i]);  // the eight come first
    EXPECT_EQ(deep.back(), 1000000);
    // A limit between two entries selects the lower one: 7000 stays at index 7, and 10000 reaches
    // 8.
    const std::pair<std::int32_t, int> cases[] = {
        {50, 0}, {5000, 7}, {7000, 7}, {10000, 8}, {250000, 12}, {1000000, 14}, {5000000, 14},
    };
    for (auto [limit, index] : cases) EXPECT_EQ(MaxIterationIndex(limit, deep), index) << limit;
    EXPECT_EQ(MaxIterationAt(10, deep), 50000);
    EXPECT_EQ(MaxIterationAt(-1, deep), 100);  // no selection: the first
    // Index 8 is one past the end of the eight ordinary choices and falls back to the first entry,
    // just as -1 does.
    EXPECT_EQ(MaxIterationAt(8, ordinary), 100);
}

TEST(ZoomGeometry, ChildrenOfDeepMapsLieWhereTheirBoxesWere) {
    // every box the resize box can give lands on its own pixels again, at
    // depths where the 80-bit corners of the map and its children are one value
    const TBoxRect boxes[] = {{96, 80, 192, 160}, {3, 3, 24, 20}, {360, 300, 24, 20}, {200, 150, 48, 40}, {6, 5, 378, 315}};
    // An 80-bit value near 1.75 resolves steps of about 1e-19, so at these spans a pixel's offset
    // vanishes when added to the corner. The positions have to come from the deep place instead;
    // 1e-1000 is also below the range of a double.
    for (const char* span : {"1e-30", "3e-100", "1e-1000"}) {
        const auto place = TDeepPlace::FromCentre("-1.7497591451303665", "0.0000000000000123", span);
        ASSERT_TRUE(place);
        const TZoomPrm parent = WithDeepPlace(DefaultRootZoomPrm(), *place);
        for (const TBoxRect& box : boxes) {
            const TZoomPrm child = ChildZoomPrmAnyDepth(parent, box, 384, 320, 100);
            ASSERT_TRUE(child.Deep);
            const auto r = GetZoomBoxRect(parent, child, 384, 320);
            ASSERT_TRUE(r) << span;
            EXPECT_EQ(*r, (TRect{box.Left, box.Top, box.Left + box.Width, box.Top + box.Height}))
                << span << " " << box.Left << "," << box.Top;
            // on the stretched Wide view: half of it, as for any other map
            const auto half = GetZoomBoxRect(parent, child, 192, 160);
            ASSERT_TRUE(half);
            // Rounding to whole pixels may miss the exact half by 0.5, as with 3 / 2 = 1.5; the
            // rest of the tolerance is slack for the comparison.
            EXPECT_NEAR(half->Left, box.Left / 2.0, 0.51) << span;
            EXPECT_NEAR(half->Top, box.Top / 2.0, 0.51) << span;
        }
    }
}

// Separator and colours pass from parent to child, but the level base must not, whichever of the
// two functions makes the child.
TEST(ZoomGeometry, AChildNeverTakesItsParentsLevelBase) {
    const auto place = TDeepPlace::FromCentre("0", "1", "1e-30");
    ASSERT_TRUE(place);
    TZoomPrm parent = WithDeepPlace(DefaultRootZoomPrm(), *place);
    parent.MaxIteration = 300;
    SetLevelBase(parent, 84);
    // Without this the checks below would also pass if SetLevelBase had done nothing.
    ASSERT_TRUE(HasLevelBase(parent));
    for (const TZoomPrm& child : {ChildZoomPrm(parent, {96, 80, 192, 160}, 384, 320, 300),
                                  ChildZoomPrmAnyDepth(parent, {96, 80, 192, 160}, 384, 320, 300)}) {
        EXPECT_FALSE(HasLevelBase(child));
    }
}

// Here the outer map has no deep place and the inner one does. The span of 1e-40 rounds to a width
// and height of 0, so the rectangle collapses to the rounded corner.
TEST(ZoomGeometry, ADeepMapOnTheEntireMapIsAPointAtItsPlace) {
    const auto place = TDeepPlace::FromCentre("-1.7497591451303665", "0.0000000000000123", "1e-40");
    ASSERT_TRUE(place);
    const TZoomPrm deep = WithDeepPlace(DefaultRootZoomPrm(), *place);
    // (-1.74976 + 2.2) x 192 / 3 = 28.8; 160 - (0 + 1.2) x 64 = 83.2
    const auto r = GetZoomBoxRect(kRoot, deep, 192, 160);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (TRect{29, 83, 29, 83}));
}

// A side shorter than 5 is widened to 5 about its centre, each side on its own: height 2 at top 10
// has its centre at 11 and becomes 9 to 14, while the width of 40 stays. In the last case the
// right edge would be kMaxInt + 3, so it must not be computed in int.
TEST(ZoomGeometry, AGuideTooSmallToSeeBecomesAMarker) {
    struct Case {
        TBoxRect r, shown;
    } cases[] = {
        {{48, 40, 96, 80}, {48, 40, 96, 80}},    // seen as it is
        {{48, 40, 5, 5}, {48, 40, 5, 5}},        // just large enough
        {{97, 240, 0, 0}, {95, 238, 5, 5}},      // a point: a square about it
        {{100, 100, 3, 2}, {99, 99, 5, 5}},      // about the centre 101, 101
        {{10, 10, 40, 2}, {10, 9, 40, 5}},       // only the thin side grows
        {{kMaxInt, kMaxInt, 0, 0}, {kMaxInt - 2, kMaxInt - 2, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(VisibleGuide(c.r), c.shown) << c.r.Left;
}

}  // namespace
}  // namespace vorlune
