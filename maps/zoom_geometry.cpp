#include "maps/zoom_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "maps/deep_place.h"
#include "maps/deep_place_mpfr.h"

namespace vorlune {

namespace {

using i64 = std::int64_t;

constexpr i64 IW = kMapWidth;
constexpr i64 IH = kMapHeight;
constexpr i64 kMinW = IW / 16;  // 24
constexpr i64 kMinH = IH / 16;  // 20
constexpr i64 kNearEdge = 3;    // the left and top edges stop here
constexpr i64 kFarSlack = 2;    // the right and bottom edges may reach IW - 2, IH - 2

int Sat32(i64 v) {
    return static_cast<int>(std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int32_t ClampCoord(i64 v) {
    return static_cast<std::int32_t>(std::clamp<i64>(v, -kZoomBoxCoordLimit, kZoomBoxCoordLimit));
}

// Nearest integer, a half to the even neighbour (the default rounding mode).
// The finite value is held to the coordinate limit first, an integer, so the
// result is the same as clamping after rounding and the conversion is always
// in range.
i64 RoundCoord(Extended x) {
    const Extended limit = kZoomBoxCoordLimit;
    return std::llrint(std::clamp(x, -limit, limit));
}

bool UsableSpan(Extended span) { return std::isfinite(span) && span > 0; }

// The resize box in 64 bits: sums of two 32-bit values times 384 stay far
// from overflow, so silly pointer travel cannot wrap.
struct TBox64 {
    i64 L, T, W, H;
};

TBox64 Widen(const TBoxRect& b) { return {b.Left, b.Top, b.Width, b.Height}; }

TBoxRect Narrow(i64 left, i64 top, i64 w, i64 h) { return {Sat32(left), Sat32(top), Sat32(w), Sat32(h)}; }

i64 AspectH(i64 w) { return w * IH / IW; }
i64 AspectW(i64 h) { return h * IW / IH; }

void Adjust(i64& w, i64& h) {
    if (w < kMinW && h < kMinH) {
        w = kMinW;
        h = kMinH;
        return;
    }
    if (w * IH < h * IW) {
        w = AspectW(h);  // the height wins
    } else {
        h = AspectH(w);  // the width wins, also on a tie
    }
}

void ClipT(const TBox64& b, i64& w, i64& h) {
    if ((b.T + b.H) - h < kNearEdge) {
        h = b.T + b.H - kNearEdge;
        w = AspectW(h);
    }
}

void ClipL(const TBox64& b, i64& w, i64& h) {
    if ((b.L + b.W) - w < kNearEdge) {
        w = b.L + b.W - kNearEdge;
        h = AspectH(w);
    }
}

// A proposal past IW - 2 lands on IW itself, not on IW - 2.
void ClipR(const TBox64& b, i64& w, i64& h) {
    if (b.L + w > IW - kFarSlack) {
        w = IW - b.L;
        h = AspectH(w);
    }
}

void ClipB(const TBox64& b, i64& w, i64& h) {
    if (b.T + h > IH - kFarSlack) {
        h = IH - b.T;
        w = AspectW(h);
    }
}

using TClip = void (*)(const TBox64&, i64&, i64&);

// Corner drags: aspect first, then the two edges that move; the corner
// opposite the handle stays where it was.
TBoxRect DragCorner(const TBoxRect& box, i64 w, i64 h, TClip clipX, TClip clipY, bool movesLeft, bool movesTop) {
    const TBox64 b = Widen(box);
    Adjust(w, h);
    clipX(b, w, h);
    clipY(b, w, h);
    return Narrow(movesLeft ? b.L + b.W - w : b.L, movesTop ? b.T + b.H - h : b.T, w, h);
}

// Top and bottom handles: the height follows the pointer, the width grows or
// shrinks evenly about the old centre. s is the distance from the old left
// edge to the new right edge (and from the new left edge to the old right
// one), so clipping s as a width keeps both new side edges inside the map.
TBoxRect DragTopOrBottom(const TBoxRect& box, i64 h, bool top) {
    const TBox64 b = Widen(box);
    i64 w = 0;
    Adjust(w, h);
    (top ? ClipT : ClipB)(b, w, h);
    i64 s = b.W + (w - b.W) / 2;
    ClipL(b, s, h);
    ClipR(b, s, h);
    const i64 newW = 2 * s - b.W;
    const i64 newH = AspectH(newW);  // what the clips made of h is dropped
    return Narrow(b.L + b.W - s, top ? b.T + b.H - newH : b.T, newW, newH);
}

// Left and right handles: the same turned by a quarter.
TBoxRect DragLeftOrRight(const TBoxRect& box, i64 w, bool left) {
    const TBox64 b = Widen(box);
    i64 h = 0;
    Adjust(w, h);
    (left ? ClipL : ClipR)(b, w, h);
    i64 s = b.H + (h - b.H) / 2;
    ClipT(b, w, s);
    ClipB(b, w, s);
    const i64 newH = 2 * s - b.H;
    const i64 newW = AspectW(newH);
    return Narrow(left ? b.L + b.W - newW : b.L, b.T + b.H - s, newW, newH);
}

// A map's three values exactly (the numbers' precision holds them): the deep place's own,
// or the 80-bit values (64 bits hold them exactly).
void ExactValues(const TZoomPrm& p, TMpfr& r1, TMpfr& i1, TMpfr& span) {
    if (p.Deep) {
        const TDeepNumbers& n = p.Deep->Numbers();
        mpfr_set(r1, n.R1, MPFR_RNDN);
        mpfr_set(i1, n.I1, MPFR_RNDN);
        mpfr_set(span, n.Span, MPFR_RNDN);
    } else {
        mpfr_set_ld(r1, p.R1, MPFR_RNDN);
        mpfr_set_ld(i1, p.I1, MPFR_RNDN);
        mpfr_set_ld(span, p.Span, MPFR_RNDN);
    }
}

// GetZoomBoxRect's steps on exact values. The differences of the corners are
// correctly rounded from exact operands, so they keep their leading bits
// however much of the corners cancels; every later quotient is a handful of
// pixels, which 80 bits then hold to far below one.
std::optional<TRect> DeepZoomBoxRect(const TZoomPrm& outer, const TZoomPrm& inner, int imageW, int imageH) {
    const mpfr_prec_t precision =
        std::max(outer.Deep ? outer.Deep->Precision() : 64, inner.Deep ? inner.Deep->Precision() : 64) + 64;
    TMpfr oR1(precision), oI1(precision), oSpan(precision), iR1(precision), iI1(precision), iSpan(precision);
    ExactValues(outer, oR1, oI1, oSpan);
    ExactValues(inner, iR1, iI1, iSpan);
    if (!mpfr_regular_p(oSpan) || mpfr_sgn(oSpan) <= 0 || !mpfr_regular_p(iSpan) || mpfr_sgn(iSpan) <= 0) {
        return std::nullopt;
    }
    TMpfr k(precision), left(precision), rows(precision), top(precision), t(precision);
    mpfr_div(k, iSpan, oSpan, MPFR_RNDN);
    mpfr_sub(left, iR1, oR1, MPFR_RNDN);
    mpfr_mul_si(left, left, imageW, MPFR_RNDN);
    mpfr_div(left, left, oSpan, MPFR_RNDN);
    mpfr_mul_si(rows, oSpan, imageH, MPFR_RNDN);
    mpfr_div_si(rows, rows, imageW, MPFR_RNDN);
    // the height of inner's top edge above outer's bottom edge, in pixels
    mpfr_sub(t, iI1, oI1, MPFR_RNDN);
    mpfr_mul_si(t, t, imageH, MPFR_RNDN);
    mpfr_div(t, t, rows, MPFR_RNDN);
    mpfr_mul_si(top, k, imageH, MPFR_RNDN);
    mpfr_add(top, top, t, MPFR_RNDN);
    const Extended leftPx = mpfr_get_ld(left, MPFR_RNDN);
    const Extended topAbove = mpfr_get_ld(top, MPFR_RNDN);
    const Extended width = mpfr_get_ld(k, MPFR_RNDN) * static_cast<Extended>(imageW);
    const Extended height = mpfr_get_ld(k, MPFR_RNDN) * static_cast<Extended>(imageH);
    for (Extended v : {leftPx, topAbove, width, height}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    const i64 l = RoundCoord(leftPx);
    const i64 tp = imageH - RoundCoord(topAbove);
    return TRect{ClampCoord(l), ClampCoord(tp), ClampCoord(l + RoundCoord(width)), ClampCoord(tp + RoundCoord(height))};
}

}  // namespace

std::optional<TRect> GetZoomBoxRect(const TZoomPrm& outer, const TZoomPrm& inner, int imageW, int imageH) {
    if (imageW <= 0 || imageH <= 0 || !UsableSpan(outer.Span) || !UsableSpan(inner.Span)) return std::nullopt;
    if (outer.Deep || inner.Deep) return DeepZoomBoxRect(outer, inner, imageW, imageH);
    const Extended W = imageW;
    const Extended H = imageH;
    // Every step in the written order and each rounded to extended; the
    // zoom boxes must land on the same pixels as the maps they stand for.
    const Extended k = inner.Span / outer.Span;
    const Extended left = W * (inner.R1 - outer.R1) / outer.Span;
    const Extended outerHeightInRows = H * outer.Span / W;
    // the height of inner's top edge above outer's bottom edge, in pixels
    const Extended topAbove = H * k + H * (inner.I1 - outer.I1) / outerHeightInRows;
    const Extended width = W * k;
    const Extended height = H * k;
    for (Extended v : {k, left, outerHeightInRows, topAbove, width, height}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    const i64 l = RoundCoord(left);
    const i64 t = imageH - RoundCoord(topAbove);  // rows grow downwards
    return TRect{ClampCoord(l), ClampCoord(t), ClampCoord(l + RoundCoord(width)), ClampCoord(t + RoundCoord(height))};
}

TBoxRect ZoomBoxShapeRect(const TRect& r) {
    return Narrow(i64{r.Left} + 1, r.Top, i64{r.Right} - r.Left, i64{r.Bottom} - r.Top);
}

TEntireGuide EntireGuidePosition(const TRect& r, int lineHWidth, int lineVHeight) {
    // halving in 64 bits: the centre of any 32-bit rectangle lies inside it
    const i64 hTop = r.Top + (i64{r.Bottom} - r.Top) / 2;
    const i64 vLeft = r.Left + (i64{r.Right} - r.Left) / 2;
    TEntireGuide g;
    g.HTop = Sat32(hTop);
    g.VLeft = Sat32(vLeft);
    g.HLeft = Sat32(vLeft - lineHWidth / 2);
    g.VTop = Sat32(hTop - lineVHeight / 2);
    return g;
}

TBoxRect WideGuideFrame(const TRect& r) { return Narrow(r.Left, r.Top, i64{r.Right} - r.Left, i64{r.Bottom} - r.Top); }

TBoxRect VisibleGuide(const TBoxRect& r) {
    if (r.Width >= kGuideMarkerSize && r.Height >= kGuideMarkerSize) return r;
    const i64 w = std::max<i64>(r.Width, kGuideMarkerSize);
    const i64 h = std::max<i64>(r.Height, kGuideMarkerSize);
    const i64 cx = r.Left + i64{r.Width} / 2;
    const i64 cy = r.Top + i64{r.Height} / 2;
    return Narrow(cx - w / 2, cy - h / 2, w, h);
}

int GetAspectH(int w) { return Sat32(AspectH(w)); }

int GetAspectW(int h) { return Sat32(AspectW(h)); }

void AdjustAspect(int& w, int& h) {
    i64 w64 = w, h64 = h;
    Adjust(w64, h64);
    w = Sat32(w64);
    h = Sat32(h64);
}

namespace {

void ClipInt(TClip clip, const TBoxRect& box, int& w, int& h) {
    i64 w64 = w, h64 = h;
    clip(Widen(box), w64, h64);
    w = Sat32(w64);
    h = Sat32(h64);
}

}  // namespace

void ResizeBoxClipT(const TBoxRect& box, int& w, int& h) { ClipInt(ClipT, box, w, h); }
void ResizeBoxClipL(const TBoxRect& box, int& w, int& h) { ClipInt(ClipL, box, w, h); }
void ResizeBoxClipR(const TBoxRect& box, int& w, int& h) { ClipInt(ClipR, box, w, h); }
void ResizeBoxClipB(const TBoxRect& box, int& w, int& h) { ClipInt(ClipB, box, w, h); }

TBoxRect InitialResizeBox() { return Narrow(IW / 4, IH / 4, IW / 2, IH / 2); }

TResizeBoxHandles ResizeResizeBox(const TBoxRect& box) {
    const TBox64 b = Widen(box);
    const i64 h = kResizeHandleSize / 2;
    // The right column counts from the box's last column inside (L + W0 - 1),
    // the bottom row from the first row below it (T + H0).
    const int left = Sat32(b.L - h);
    const int middle = Sat32(b.L + b.W / 2 - h);
    const int right = Sat32(b.L + b.W - h - 1);
    const int top = Sat32(b.T - h);
    const int centre = Sat32(b.T + b.H / 2 - h);
    const int bottom = Sat32(b.T + b.H - h);
    TResizeBoxHandles r;
    r.T = {middle, top};
    r.L = {left, centre};
    r.R = {right, centre};
    r.B = {middle, bottom};
    r.LT = {left, top};
    r.RT = {right, top};
    r.LB = {left, bottom};
    r.RB = {right, bottom};
    return r;
}

TBoxRect MoveResizeBox(const TBoxRect& box, int dx, int dy) {
    const TBox64 b = Widen(box);
    i64 left = b.L + dx;
    i64 top = b.T + dy;
    if (left < kNearEdge) left = kNearEdge;
    if (left + b.W > IW - kFarSlack) left = IW - b.W;
    if (top < kNearEdge) top = kNearEdge;
    if (top + b.H > IH - kFarSlack) top = IH - b.H;
    return Narrow(left, top, b.W, b.H);
}

TBoxRect CentreResizeBox(int x, int y, int w, int h) {
    const TBoxRect box = Narrow(i64{x} - w / 2, i64{y} - h / 2, w, h);
    return MoveResizeBox(box, 0, 0);
}

TBoxRect WheelResizeBox(const TBoxRect& box, int notches) {
    if (notches == 0) return box;
    // past a few dozen notches either way the box sits at its minimum or
    // maximum; the rest would change nothing
    constexpr int kMostNotches = 64;
    const int steps = std::clamp(notches, -kMostNotches, kMostNotches);
    const TBox64 b = Widen(box);
    i64 w = b.W;
    for (int i = 0; i < std::abs(steps); ++i) {
        w = steps > 0 ? std::max(w + 1, (w * 9 + 4) / 8) : std::min(w - 1, (w * 8 + 4) / 9);
        if (w > IW - kNearEdge) w = IW - kNearEdge;
        if (w < kMinW) w = kMinW;
    }
    i64 h = AspectH(w);
    if (h > IH - kNearEdge) {
        h = IH - kNearEdge;
        w = AspectW(h);
    }
    Adjust(w, h);
    // about the centre as the handles count it: left + width div 2
    return MoveResizeBox(Narrow(b.L + b.W / 2 - w / 2, b.T + b.H / 2 - h / 2, w, h), 0, 0);
}

TBoxRect DragResizeBoxLT(const TBoxRect& box, int dx, int dy) {
    return DragCorner(box, i64{box.Width} - dx, i64{box.Height} - dy, ClipL, ClipT, true, true);
}

TBoxRect DragResizeBoxLB(const TBoxRect& box, int dx, int dy) {
    return DragCorner(box, i64{box.Width} - dx, i64{box.Height} + dy, ClipL, ClipB, true, false);
}

TBoxRect DragResizeBoxRT(const TBoxRect& box, int dx, int dy) {
    return DragCorner(box, i64{box.Width} + dx, i64{box.Height} - dy, ClipR, ClipT, false, true);
}

TBoxRect DragResizeBoxRB(const TBoxRect& box, int dx, int dy) {
    return DragCorner(box, i64{box.Width} + dx, i64{box.Height} + dy, ClipR, ClipB, false, false);
}

TBoxRect DragResizeBoxT(const TBoxRect& box, int /*dx*/, int dy) {
    return DragTopOrBottom(box, i64{box.Height} - dy, true);
}

TBoxRect DragResizeBoxB(const TBoxRect& box, int /*dx*/, int dy) {
    return DragTopOrBottom(box, i64{box.Height} + dy, false);
}

TBoxRect DragResizeBoxL(const TBoxRect& box, int dx, int /*dy*/) {
    return DragLeftOrRight(box, i64{box.Width} - dx, true);
}

TBoxRect DragResizeBoxR(const TBoxRect& box, int dx, int /*dy*/) {
    return DragLeftOrRight(box, i64{box.Width} + dx, false);
}

std::span<const std::int32_t> MaxIterationChoices(bool deep) {
    if (deep) return DeepMaxIterationTable;
    return MaxIterationTable;
}

int MaxIterationIndex(std::int32_t limit) { return MaxIterationIndex(limit, MaxIterationTable); }

int MaxIterationIndex(std::int32_t limit, std::span<const std::int32_t> table) {
    int index = 0;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        if (limit >= table[static_cast<size_t>(i)]) index = i;
    }
    return index;
}

std::int32_t MaxIterationAt(int row, std::span<const std::int32_t> table) {
    return table[row >= 0 && row < static_cast<int>(table.size()) ? static_cast<size_t>(row) : 0];
}

TZoomPrm ChildZoomPrm(const TZoomPrm& parent, const TBoxRect& box, int imageW, int imageH, std::int32_t maxIteration) {
    const Extended W = imageW;
    // rows run downwards, the imaginary axis upwards: measure from the bottom row
    const Extended rowsBelow = static_cast<Extended>(i64{imageH} - (i64{box.Top} + box.Height));
    TZoomPrm child = parent;
    child.R1 = (static_cast<Extended>(box.Left) * parent.Span) / W + parent.R1;
    child.I1 = (rowsBelow * parent.Span) / W + parent.I1;
    child.Span = (static_cast<Extended>(box.Width) * parent.Span) / W;
    child.MaxIteration = maxIteration;
    child.MapNo = -1;
    // the parent's least count is not the child's
    child.LevelBase = 0;
    child.LevelBaseLimit = 0;
    return child;
}

}  // namespace vorlune
