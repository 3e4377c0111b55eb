// The renderer's command line: which command it runs, with what. Every
// option, the commands it goes with and the values it takes stand in one
// table (options.cpp); the refusals are all put together from it.
#pragma once

#include <optional>
#include <string>

#include "render/relief.h"

namespace vorlune::render_tool {

// One bit each, so that an option can name the commands it goes with. The
// order matters where two commands are given: the later of the two tells
// that it does not go with the earlier.
enum TCommand : unsigned {
    kCacheCommand = 1,  // MAPFILE [OUTDIR]: every map into its cache file
    kListCommand = 2,
    kReliefCommand = 4,
    kPosterCommand = 8,
    kHelpCommand = 16,
    kFlightCommand = 32,  // a zoom video, or its frames into a folder
    kAddMapCommand = 64,  // a new map from a centre and a span, into the map file
};

inline constexpr int kMaxJobs = 1024;

struct TArguments {
    TCommand command = kCacheCommand;
    bool force = false;
    int jobs = 0;   // 0: not given, one per processor core
    int mapNo = 0;  // --relief, --poster, --flight or --add-map: a 32-bit map number
    int thetaX = kInitialThetaX;
    int thetaZ = kInitialThetaZ;
    bool valleys = false;
    int width = 0;
    int supersample = 1;
    int fps = 30;
    double halvingSeconds = 1.0;
    // --frames A:B, the first and the last frame, counted from 0; -1 for all
    long long firstFrame = -1, lastFrame = -1;
    // --add-map: the centre and the span as given (decimal numbers of any
    // length, read at the new map's precision), and the limit
    std::string centerRe, centerIm, span;
    int limit = 0;
    std::string mapFile;
    std::string out;  // OUTDIR ("" when not given), OUTFILE, or a flight's OUT
};

// The arguments, or the one line that refuses them (exit status 2). The
// first refusal found is told; --help ends the reading where it stands.
struct TParsedArguments {
    std::optional<TArguments> arguments;
    std::string refusal;
};

// Reads argv[1] to argv[argc - 1]. Only the text is looked at: whether the
// files exist is for the command to find out.
TParsedArguments ParseArguments(int argc, const char* const* argv);

// --jobs N, or one job per processor core.
unsigned Jobs(const TArguments& arguments);

}  // namespace vorlune::render_tool
