#include "render/flight.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "maps/deep_place.h"
#include "platform/c_format.h"
#include "render/deep/deep_path.h"
#include "render/iteration.h"
#include "render/map_rows.h"
#include "render/palette.h"

namespace vorlune {

namespace {

// The frames from map a to map b: F x H for each halving (or doubling) of the
// span, rounded, at least one; a shift without a zoom takes F x H.
long long SegmentFrames(const TZoomPrm& a, const TZoomPrm& b, int fps, double halvingSeconds) {
    const Extended perHalving = static_cast<Extended>(fps) * static_cast<Extended>(halvingSeconds);
    const Extended halvings = a.Span == b.Span ? 1.0L : std::fabs(std::log2(a.Span / b.Span));
    const Extended frames = std::round(perHalving * halvings);
    if (!(frames < static_cast<Extended>(kMaxFlightFrames))) return kMaxFlightFrames;
    return std::max(1LL, static_cast<long long>(frames));
}

}  // namespace

TFlightPlan::TFlightPlan(std::vector<TZoomPrm> path, int fps, double halvingSeconds) : FPath(std::move(path)) {
    fps = std::clamp(fps, kMinFlightFps, kMaxFlightFps);
    halvingSeconds = std::clamp(halvingSeconds, kMinHalvingSeconds, kMaxHalvingSeconds);
    for (const TZoomPrm& map : FPath) {
        if (!(map.Span > 0) || !std::isfinite(map.Span) || !std::isfinite(map.R1) || !std::isfinite(map.I1)) {
            FRefusal =
                FormatC("map %d has no rectangle a flight can show (its span must be a positive number)", map.MapNo);
            return;
        }
    }
    long long frame = 0;
    for (size_t i = 0; i < FPath.size(); ++i) {
        if (i > 0) frame += SegmentFrames(FPath[i - 1], FPath[i], fps, halvingSeconds);
        if (frame >= kMaxFlightFrames) {
            FRefusal = FormatC("the flight would have more than %lld frames", kMaxFlightFrames);
            FMapFrames.clear();
            return;
        }
        FMapFrames.push_back(frame);
    }
}

TFlightFrame TFlightPlan::Frame(long long frame, const std::atomic<bool>* stop) const {
    TFlightFrame out;
    // the last map shown at or before the frame
    const size_t i =
        static_cast<size_t>(std::upper_bound(FMapFrames.begin(), FMapFrames.end(), frame) - FMapFrames.begin() - 1);
    const TZoomPrm& a = FPath[i];
    if (frame == FMapFrames[i] || i + 1 == FPath.size()) {
        out.prm = a;
        if (a.Deep && !HasLevelBase(a)) {
            if (const std::int32_t base = LevelBaseOf(i, stop); base >= 0) SetLevelBase(out.prm, base);
        }
        out.rgb = MapPaletteRgb(a);
        return out;
    }
    const TZoomPrm& b = FPath[i + 1];
    const long long n = FMapFrames[i + 1] - FMapFrames[i];
    const long long k = frame - FMapFrames[i];
    const Extended u = static_cast<Extended>(k) / static_cast<Extended>(n);

    out.prm = a;
    const double limitA = MapLimit(a);
    const double limitB = MapLimit(b);
    const double ud = static_cast<double>(u);
    const auto limit = static_cast<std::int32_t>(std::round(std::exp((1.0 - ud) * std::log(limitA) + ud * std::log(limitB))));
    const bool deepWay = a.Deep || b.Deep;
    if (deepWay) {
        // The zoom in MPFR at the places' precision. A frame past the wall is
        // a deep frame, and so is one whose limit is above an ordinary map's,
        // so that the limit grows on evenly towards a deep map's; the others
        // are ordinary frames at their nearest 80-bit values.
        const auto placeOf = [](const TZoomPrm& m) {
            return m.Deep ? *m.Deep : TDeepPlace::FromExtended(m.R1, m.I1, m.Span);
        };
        const TDeepPlace place = DeepPathFrame(placeOf(a), placeOf(b), k, n);
        if (place.IsDeep() || limit > kMaxMaxIteration) {
            out.prm = WithDeepPlace(a, place);
        } else {
            out.prm.Deep.reset();
            out.prm.R1 = place.NearestR1();
            out.prm.I1 = place.NearestI1();
            out.prm.Span = place.NearestSpan();
        }
    } else if (a.Span == b.Span) {
        // no zoom takes a onto b: the corner moves straight across
        out.prm.R1 = a.R1 + (b.R1 - a.R1) * u;
        out.prm.I1 = a.I1 + (b.I1 - a.I1) * u;
    } else {
        // The zoom z -> P + (z - P) r with r = b's span / a's span takes a's
        // corner onto b's: P = (b's corner - r a's corner) / (1 - r).
        const Extended r = b.Span / a.Span;
        const Extended pR = (b.R1 - r * a.R1) / (1.0L - r);
        const Extended pI = (b.I1 - r * a.I1) / (1.0L - r);
        out.prm.Span = a.Span * std::pow(r, u);
        const Extended scale = out.prm.Span / a.Span;
        out.prm.R1 = pR + (a.R1 - pR) * scale;
        out.prm.I1 = pI + (a.I1 - pI) * scale;
    }

    out.prm.MaxIteration = limit;
    out.prm.MaxIteration = MapLimit(out.prm);
    if (deepWay) {
        // The ramp's base moves from A's to B's (an ordinary map's is 0), so
        // that the colours flow on over the wall as they do elsewhere.
        const std::int32_t baseA = LevelBaseOf(i, stop), baseB = LevelBaseOf(i + 1, stop);
        if (baseA >= 0 && baseB >= 0) {
            SetLevelBase(out.prm, static_cast<std::int32_t>(std::lround((1.0 - ud) * baseA + ud * baseB)));
        }
    }

    const auto rgbA = MapPaletteRgb(a), rgbB = MapPaletteRgb(b);
    for (size_t c = 0; c < out.rgb.size(); ++c) {
        const double mixed = (1.0 - ud) * rgbA[c] + ud * rgbB[c];
        out.rgb[c] = static_cast<std::uint8_t>(std::clamp(std::lround(mixed), 0L, 255L));
    }
    return out;
}

std::int32_t TFlightPlan::LevelBaseOf(size_t index, const std::atomic<bool>* stop) const {
    const TZoomPrm& map = FPath[index];
    if (!map.Deep) return 0;
    const std::lock_guard<std::mutex> guard(FBasesLock);
    if (FBases.empty()) FBases.assign(FPath.size(), -1);
    if (FBases[index] < 0) FBases[index] = MapLevelBase(map, stop);  // -1 again when stopped
    return FBases[index];
}

std::string FlightFrameName(long long frame) { return FormatC("frame_%05lld.png", frame); }

}  // namespace vorlune
