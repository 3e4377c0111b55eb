// The pixel arithmetic behind the zoom boxes, the position guides and the
// resize box: where one map lies in another map's image, where the guides go,
// how the resize box keeps its 6 : 5 aspect inside the current map, and which
// child map a box on the current map stands for. The windows only place their
// shapes where these functions say.
//
// Hand-edited map files can hold any span and corner, so none of this may go
// wrong on them. GetZoomBoxRect returns no rectangle (the zoom box or guide is
// not shown) when a span is zero, negative or not finite, or when a corner or
// any value on the way is not finite; finite coordinates beyond 2^24 pixels
// either way are clamped to +-2^24, so every rectangle it returns has
// Right >= Left and Bottom >= Top, and widths and heights that fit in 32 bits.
// The resize-box functions work in 64 bits and saturate their results to 32
// bits, so absurd pointer moves give a defined box; for every box the window
// can produce they match the 32-bit arithmetic exactly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "maps/zoom_prm.h"

namespace vorlune {

// A rectangle in pixels of an image control; Right and Bottom are exclusive.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
};

// A shape's place in its panel: left, top, width, height.
struct TBoxRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TBoxRect&) const = default;
};

// Coordinates GetZoomBoxRect clamps to: far outside any image, yet far from
// overflowing when the window subtracts or halves them.
inline constexpr std::int32_t kZoomBoxCoordLimit = 1 << 24;

// The rectangle of map `inner` in the pixels of an imageW x imageH control
// showing map `outer` (384 x 320 for the current map, 192 x 160 for the
// stretched Entire and Wide views). Extended arithmetic in a fixed order,
// rounded to nearest with halves to even; nothing is clipped to the image.
// When either map is deep the same steps are taken on the exact values, at
// the finer precision of the two and 64 bits more: there the 80-bit corners
// of a map and of its children are all one value, and their differences,
// which place the box, exist only in the deep places.
std::optional<TRect> GetZoomBoxRect(const TZoomPrm& outer, const TZoomPrm& inner, int imageW, int imageH);

// Zoom box shapes sit one pixel right of their rectangle; the top is not shifted.
TBoxRect ZoomBoxShapeRect(const TRect& r);

// The cross on the Entire map: a 37 x 1 and a 1 x 37 line crossing at the
// centre of the current map's rectangle (halves truncated toward zero).
inline constexpr int kEntireGuideLineLength = 37;

struct TEntireGuide {
    int HLeft = 0, HTop = 0;  // EntireGuideLineH, 37 wide and 1 high
    int VLeft = 0, VTop = 0;  // EntireGuideLineV, 1 wide and 37 high

    bool operator==(const TEntireGuide&) const = default;
};

TEntireGuide EntireGuidePosition(const TRect& r, int lineHWidth = kEntireGuideLineLength,
                                 int lineVHeight = kEntireGuideLineLength);

// The frame on the Wide map around the current map.
TBoxRect WideGuideFrame(const TRect& r);

// A zoom box or frame too small to see (a map made by hand far smaller than
// the map it lies in) is drawn as a small square marker about its centre:
// each side at least kGuideMarkerSize, grown evenly about the centre (the
// centre as the cross counts it, halves truncated), so the place stays
// visible and a zoom box there can still be pressed.
inline constexpr int kGuideMarkerSize = 5;
TBoxRect VisibleGuide(const TBoxRect& r);

// ---- Resize box ----------------------------------------------------------
// Box values are pixels of the 384 x 320 current map. Left and top edges stop
// at 3; right and bottom edges may reach 382 and 318, and a proposal beyond
// that puts them on the map's edge, 384 or 320. The minimum box is 24 x 20.

// Height for width w and width for height h, truncated: GetAspectH(100) is 83.
int GetAspectH(int w);
int GetAspectW(int h);

// Applies the minimum size, then lets the dimension that asks for the larger
// box win (the width on a tie) and derives the other from the aspect.
void AdjustAspect(int& w, int& h);

// Each keeps one edge of the proposed w x h box inside the map, measured from
// `box`, the box as it stands before this move: ClipT keeps the top edge
// (the bottom is fixed), ClipL the left, ClipR the right, ClipB the bottom.
void ResizeBoxClipT(const TBoxRect& box, int& w, int& h);
void ResizeBoxClipL(const TBoxRect& box, int& w, int& h);
void ResizeBoxClipR(const TBoxRect& box, int& w, int& h);
void ResizeBoxClipB(const TBoxRect& box, int& w, int& h);

// Where every showing starts: 192 x 160 at 96, 80, the middle quarter.
TBoxRect InitialResizeBox();

// The eight handles are 5 x 5, the three on the right side 6 x 5; their
// positions are computed from the 5-pixel width.
inline constexpr int kResizeHandleSize = 5;

struct THandlePos {
    int Left = 0;
    int Top = 0;

    bool operator==(const THandlePos&) const = default;
};

struct TResizeBoxHandles {
    THandlePos T, L, R, B, LT, RT, LB, RB;

    bool operator==(const TResizeBoxHandles&) const = default;
};

TResizeBoxHandles ResizeResizeBox(const TBoxRect& box);

// The box after one mouse move, from the box as it stands before the move and
// the pointer's travel (dx, dy) measured in the pressed shape's coordinates:
// the shape follows the pointer, so each move starts where the last ended. Moving keeps the size; a corner keeps the
// opposite corner; an edge handle keeps the opposite edge and the centre
// along it, and ignores the travel along the dragged edge.
TBoxRect MoveResizeBox(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxLT(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxLB(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxRT(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxRB(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxT(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxB(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxL(const TBoxRect& box, int dx, int dy);
TBoxRect DragResizeBoxR(const TBoxRect& box, int dx, int dy);

// The box of size w x h centred on the pixel (x, y) of the map (the centre is
// left + w div 2, top + h div 2, as the handles count it), then held inside
// the map as a moved box is.
TBoxRect CentreResizeBox(int x, int y, int w, int h);

// One notch of the mouse wheel scales the box's width by 9/8 (growing) or
// 8/9 (shrinking), rounded to the nearest pixel and by one pixel at least;
// the height follows from the width. Positive `notches` grow the box. Its
// centre stays, up to a pixel, unless the grown box would leave the map: then
// it is shifted inside as a moved box is. The box never goes below the
// minimum 24 x 20 nor beyond the largest a drag allows (381 x 317, from 3, 3
// to the map's right and bottom edges).
TBoxRect WheelResizeBox(const TBoxRect& box, int notches);

// ---- New maps --------------------------------------------------------------

// The iteration limits a map can be given, in the order the lists show them.
inline constexpr std::array<std::int32_t, 8> MaxIterationTable = {100, 200, 300, 500, 1000, 2000, 3000, 5000};

// A deep map may be given more: the eight, then limits up to the deep
// engine's. The ordinary loop counts in 16 bits and stops at 5000; deep
// maps' counts are 32-bit.
inline constexpr std::array<std::int32_t, 15> DeepMaxIterationTable = {
    100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000};

// The limits a list offers for a map: the deep table for a deep map.
std::span<const std::int32_t> MaxIterationChoices(bool deep);

// The entry a list preselects for a map with this limit: the last one not
// above it, the first when the limit is below every entry.
int MaxIterationIndex(std::int32_t limit);
int MaxIterationIndex(std::int32_t limit, std::span<const std::int32_t> table);

// The limit at entry `row` of such a list; the first entry for a row that
// is none (no selection).
std::int32_t MaxIterationAt(int row, std::span<const std::int32_t> table);

// The child map that `box` (pixels of an imageW x imageH control showing
// `parent`, rows counted downwards) stands for. Each product is formed before
// its division, in extended precision; the child's height in the plane
// follows from its span, so the box's height enters only through its bottom
// edge. MapNo is -1 so the tree numbers it; separator and colours are the
// parent's.
TZoomPrm ChildZoomPrm(const TZoomPrm& parent, const TBoxRect& box, int imageW, int imageH, std::int32_t maxIteration);

}  // namespace vorlune
