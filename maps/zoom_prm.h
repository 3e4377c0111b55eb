// The parameters of one map: a rectangle of the complex plane with its own
// iteration limit and two-ramp palette. The title belongs to the tree node.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/extended.h"

namespace vorlune {

class TDeepPlace;  // maps/deep_place.h

// Equal values, or both null.
bool SameDeepPlace(const TDeepPlace* a, const TDeepPlace* b);

inline constexpr int kMapWidth = 384;
inline constexpr int kMapHeight = 320;

// Colour word: 0x00RRGGBB, in memory blue, green, red, 0 - the layout of a
// palette entry, copied into it unchanged.
using ColorWord = std::uint32_t;

struct TZoomPrm {
    Extended R1 = 0;    // real coordinate of the left edge
    Extended I1 = 0;    // imaginary coordinate of the bottom edge
    Extended Span = 0;  // width along the real axis
    std::int32_t MaxIteration = 0;
    std::int32_t MapNo = 0;      // negative: numbered when added to the tree
    std::int32_t Separator = 0;  // first level of the second colour ramp
    ColorWord ColorL = 0;
    ColorWord ColorS1L = 0;
    ColorWord ColorS1U = 0;
    ColorWord ColorU = 0;
    // A deep map's place at its own precision, null for an ordinary map.
    // Shared by copies and never changed in place; R1, I1 and Span then hold
    // its nearest 80-bit values (maps/deep_place.h).
    std::shared_ptr<const TDeepPlace> Deep;
    // A deep map's level base (render/map_rows.h), known while
    // LevelBaseLimit equals MaxIteration: the least count of the map at that
    // limit. A new limit leaves it unknown, to be computed again.
    std::int32_t LevelBase = 0;
    std::int32_t LevelBaseLimit = 0;

    bool operator==(const TZoomPrm& o) const {
        return R1 == o.R1 && I1 == o.I1 && Span == o.Span && MaxIteration == o.MaxIteration && MapNo == o.MapNo &&
               Separator == o.Separator && ColorL == o.ColorL && ColorS1L == o.ColorS1L && ColorS1U == o.ColorS1U &&
               ColorU == o.ColorU && SameDeepPlace(Deep.get(), o.Deep.get()) && KnownBase() == o.KnownBase() &&
               (!KnownBase() || LevelBase == o.LevelBase);
    }
    // HasLevelBase below; a base for another limit is as good as none.
    bool KnownBase() const { return LevelBaseLimit != 0 && LevelBaseLimit == MaxIteration; }
};

// The level base is known for the map's present limit.
inline bool HasLevelBase(const TZoomPrm& p) { return p.KnownBase(); }

// Takes `base` as the level base for the map's present limit.
inline void SetLevelBase(TZoomPrm& p, std::int32_t base) {
    p.LevelBase = base;
    p.LevelBaseLimit = p.MaxIteration;
}

inline constexpr const char* kDefaultRootTitle = "Entire Map";

// The root made when there is no map file: real -2.2 to 0.8, imaginary -1.2 to 1.3.
inline TZoomPrm DefaultRootZoomPrm() {
    TZoomPrm p;
    p.R1 = -2.2L;
    p.I1 = -1.2L;
    p.Span = 3.0L;
    p.MaxIteration = 100;
    p.MapNo = -1;
    p.ColorL = 0x000080;
    p.ColorS1L = 0xFF0000;
    p.ColorS1U = 0x008000;
    p.ColorU = 0xFFFFFF;
    p.Separator = 40;
    return p;
}

// Pixel step along both axes; one extended division.
inline Extended PixelStep(const TZoomPrm& p) { return p.Span / kMapWidth; }

// Top edge: divide first, then multiply, as the readouts do.
inline Extended TopEdge(const TZoomPrm& p) { return p.I1 + p.Span / kMapWidth * kMapHeight; }

inline Extended RightEdge(const TZoomPrm& p) { return p.R1 + p.Span; }

}  // namespace vorlune
