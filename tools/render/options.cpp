/*
 * Describes the command line as one constant table. A row either selects a command or, through
 * goesWith, names the commands it may accompany; the rest gives the kind of value, its range and
 * the member of TArguments that receives it. Commands are joined with |, so their constants must
 * be distinct bits. Fields a row leaves out keep their defaults, and those it names must follow
 * the order in which TOption declares them. The rows that select a map's command share mapNo, over
 * the full 32-bit range, negative numbers included.
 */
#include "tools/render/options.h"

#include <cstdint>
#include <limits>

#include "maps/centred_place.h"
#include "render/flight.h"
#include "render/iteration.h"
#include "render/poster.h"

namespace vorlune::render_tool {

namespace {

using A = TArguments;
using Int32 = std::numeric_limits<std::int32_t>;

// --list reads neither --force nor --jobs, and has always let them stand.
// --flight writes a video or a folder of frames, so it takes any OUT.
constexpr TOption kOptionTable[] = {
    {.name = "--help", .shortName = "-h", .selects = kHelpCommand},
    {.name = "--relief",
     .selects = kReliefCommand,
     .value = TValue::MapNumber,
     .lo = Int32::min(),
     .hi = Int32::max(),
     .number = &A::mapNo,
     .paths = 2,
     .endings = {".bmp", ".png"}},
    {.name = "--poster",
     .selects = kPosterCommand,
     .value = TValue::MapNumber,
     .lo = Int32::min(),
     .hi = Int32::max(),
     .number = &A::mapNo,
     .paths = 2,
     .endings = {".png"}},
    {.name = "--flight",
     .selects = kFlightCommand,
     .value = TValue::MapNumber,
     .lo = Int32::min(),
     .hi = Int32::max(),
     .number = &A::mapNo,
     .paths = 2,
     .outRequired = true},
    {.name = "--force", .goesWith = kCacheCommand | kListCommand, .flag = &A::force},
    {.name = "--jobs",
     .goesWith = kCacheCommand | kListCommand | kReliefCommand | kPosterCommand | kFlightCommand,
     .value = TValue::Whole,
     .lo = 1,
     .hi = kMaxJobs,
     .number = &A::jobs},
    {.name = "--list", .selects = kListCommand, .paths = 1},
    {.name = "--theta-x",
     .goesWith = kReliefCommand,
     .value = TValue::Whole,
     .lo = kMinThetaX,
     .hi = kMaxThetaX,
     .unit = "degrees",
     .number = &A::thetaX},
    {.name = "--theta-z",
     .goesWith = kReliefCommand,
     .value = TValue::Whole,
     .lo = kMinThetaZ,
     .hi = kMaxThetaZ,
     .unit = "degrees",
     .number = &A::thetaZ},
    {.name = "--valleys", .goesWith = kReliefCommand, .flag = &A::valleys},
    {.name = "--width",
     .goesWith = kPosterCommand | kFlightCommand,
     .value = TValue::Whole,
     .lo = kMinPosterWidth,
     .hi = kMaxPosterWidth,
     .unit = "pixels",
     .number = &A::width,
     .requiredBy = kPosterCommand | kFlightCommand,
     .placeholder = "W"},
    {.name = "--supersample",
     .goesWith = kPosterCommand,
     .value = TValue::Whole,
     .lo = 1,
     .hi = kMaxSupersample,
     .number = &A::supersample},
    {.name = "--fps",
     .goesWith = kFlightCommand,
     .value = TValue::Whole,
     .lo = kMinFlightFps,
     .hi = kMaxFlightFps,
     .unit = "frames a second",
     .number = &A::fps},
    {.name = "--halving-seconds",
     .goesWith = kFlightCommand,
     .value = TValue::Decimal,
     .unit = "seconds",
     .realLo = kMinHalvingSeconds,
     .realHi = kMaxHalvingSeconds,
     .real = &A::halvingSeconds},
    {.name = "--frames",
     .goesWith = kFlightCommand,
     .value = TValue::Range,
     .hi = kMaxFlightFrames - 1,
     .first = &A::firstFrame,
     .last = &A::lastFrame},
    {.name = "--add-map",
     .selects = kAddMapCommand,
     .value = TValue::MapNumber,
     .lo = Int32::min(),
     .hi = Int32::max(),
     .number = &A::mapNo,
     .paths = 1},
    {.name = "--center",
     .goesWith = kAddMapCommand,
     .value = TValue::Point,
     .text = &A::centerRe,
     .text2 = &A::centerIm,
     .requiredBy = kAddMapCommand,
     .placeholder = "RE IM"},
    {.name = "--span",
     .goesWith = kAddMapCommand,
     .value = TValue::Positive,
     .text = &A::span,
     .requiredBy = kAddMapCommand,
     .placeholder = "SPAN"},
    {.name = "--limit",
     .goesWith = kAddMapCommand,
     .value = TValue::Whole,
     .lo = kMinMaxIteration,
     .hi = kMaxDeepMaxIteration,
     .number = &A::limit,
     .requiredBy = kAddMapCommand,
     .placeholder = "N"},
};

}  // namespace

// The span views a table of static lifetime, so it stays valid for the whole run, and its length
// follows the array: a new row needs no count changed. Rows come in table order. A row with
// requiredBy names there only commands that are also in its goesWith, and carries a placeholder;
// --width, for example, goes with the poster and the flight and is required by both. No row
// selects kCacheCommand; it appears only in goesWith, for --force and --jobs. The upper bound of
// --frames is kMaxFlightFrames - 1 because frames are numbered from 0.
std::span<const TOption> Options() { return kOptionTable; }

}  // namespace vorlune::render_tool
