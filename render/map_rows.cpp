#include "render/map_rows.h"

#include <algorithm>

#include "maps/deep_place.h"
#include "render/deep/deep_engine.h"
#include "render/fast/fast_iteration.h"
#include "render/iteration.h"

namespace vorlune {

namespace {

// Points computed between two looks at the stop flag on the fast path: a
// 16384-wide line of 4 x 4 points at the limit 5000 is over a billion
// iterations, far too long to leave Ctrl+C unanswered, while a piece of this
// size takes at most a few tenths of a second. The counts do not depend on
// how a row is cut.
constexpr int kPiecePoints = 4096;

bool StopSet(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

std::int32_t MapLimit(const TZoomPrm& prm) {
    if (prm.Deep) return std::clamp(prm.MaxIteration, std::int32_t{1}, kMaxDeepLimit);
    return EffectiveMaxIteration(prm.MaxIteration);
}

std::int32_t MapLevelBase(const TZoomPrm& prm, const std::atomic<bool>* stop) {
    const std::int32_t limit = MapLimit(prm);
    if (HasLevelBase(prm)) return std::clamp(prm.LevelBase, std::int32_t{0}, limit);
    if (!prm.Deep || !DeepEngineReaches(*prm.Deep, kMapWidth)) return 0;
    return DeepLevelBase(*prm.Deep, limit, stop);
}

bool EnsureLevelBase(TZoomPrm& prm, const std::atomic<bool>* stop) {
    if (!prm.Deep || HasLevelBase(prm)) return false;
    const std::int32_t base = MapLevelBase(prm, stop);
    if (base < 0) return false;
    SetLevelBase(prm, base);
    return true;
}

std::uint8_t MapLevel(std::int32_t count, std::int32_t base, std::int32_t limit) {
    return DeepLevel(count, base, limit);
}

bool TMapRows::Computable(const TZoomPrm& prm, int width, int supersample) {
    return !prm.Deep || DeepEngineReaches(*prm.Deep, width * std::clamp(supersample, 1, 4));
}

TMapRows::TMapRows(const TZoomPrm& prm, int width, int height, int supersample, const std::atomic<bool>* stop)
    : FWidth(std::max(width, 1)),
      FHeight(std::max(height, 1)),
      FSupersample(std::clamp(supersample, 1, 4)),
      FLimit(MapLimit(prm)),
      FIsDeep(prm.Deep != nullptr) {
    const bool reaches = FIsDeep && DeepEngineReaches(*prm.Deep, PointColumns());
    // The map's own frame is the one whose border the base is the least
    // count of: then the base comes from it, and its reference is computed
    // once. Other frames have their base from a frame of the map's, built
    // and given back before their own.
    const bool baseOfFrame = reaches && !HasLevelBase(prm) && PointColumns() == kMapWidth &&
                             PointRows() == kMapHeight;
    FBase = baseOfFrame ? 0 : MapLevelBase(prm, stop);
    if (FBase >= 0 && reaches) {
        FDeep = std::make_unique<const TDeepFrame>(*prm.Deep, PointColumns(), PointRows(), FLimit, TDeepFaults{},
                                                   stop);
        if (baseOfFrame) FBase = DeepLevelBase(*FDeep, stop);
    }
    if (FBase < 0 || (FDeep && FDeep->Stopped())) {
        FDeep.reset();
        FStopped = true;
        FBase = 0;
        return;
    }
    if (!FIsDeep) {
        // Both chains start at the map's corner and add one rounded step a
        // point, exactly as a map's row and column do: at 384 pixels without
        // supersampling these are the map's own coordinates bit for bit.
        FStep = prm.Span / static_cast<Extended>(PointColumns());
        FPointR.resize(static_cast<size_t>(PointColumns()));
        AxisPoints(prm.R1, FStep, FPointR.data(), FPointR.size());
        FPointI.resize(static_cast<size_t>(PointRows()));
        AxisPoints(prm.I1, FStep, FPointI.data(), FPointI.size());
    }
    FLevels.resize(static_cast<size_t>(FLimit) + 1);
    for (std::int32_t c = 0; c <= FLimit; ++c) FLevels[static_cast<size_t>(c)] = MapLevel(c, FBase, FLimit);
}

TMapRows::~TMapRows() = default;

bool TMapRows::PointRowCounts(int pointRow, std::int32_t* counts, const std::atomic<bool>* stop,
                              TFastRowCounter* counter) const {
    const int n = PointColumns();
    if (FStopped) return false;
    if (FIsDeep) {
        if (!FDeep) {
            if (StopSet(stop)) return false;
            std::fill(counts, counts + n, 0);
            return true;
        }
        return CalcDeepRowCounts(*FDeep, pointRow, counts, nullptr, stop);
    }
    // The fast path takes limits of 16 bits; an ordinary map's are at most 5000.
    const auto limit = static_cast<std::uint16_t>(std::min<std::int32_t>(FLimit, 0xFFFF));
    for (int start = 0; start < n; start += kPiecePoints) {
        if (StopSet(stop)) return false;
        const Extended* cr = &FPointR[static_cast<size_t>(start)];
        const int m = std::min(kPiecePoints, n - start);
        const Extended& ci = FPointI[static_cast<size_t>(pointRow)];
        if (counter) {
            counter->Count(cr, m, ci, limit, counts + start);
        } else {
            CalcRowCounts(cr, m, ci, limit, counts + start);
        }
    }
    return true;
}

bool TMapRows::Row(int row, std::uint8_t* levels, const std::atomic<bool>* stop) const {
    static thread_local std::vector<std::int32_t> counts;
    counts.resize(static_cast<size_t>(PointColumns()));
    if (!PointRowCounts(row * FSupersample, counts.data(), stop)) return false;
    for (int c = 0; c < FWidth; ++c) levels[c] = Level(counts[static_cast<size_t>(c * FSupersample)]);
    return true;
}

}  // namespace vorlune
