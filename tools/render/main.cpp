// vorlune-render: computes every map of a map file into its image cache file,
// so that the program later reads the maps instead of computing them; or
// lists the maps; or writes the 3D view's relief of one map as a picture
// file; or computes one map as a poster, a PNG of up to 16384 pixels across,
// on every core; or flies from the entire map down to one map as a video.
//
// Every number it prints is formatted by FormatC (platform/c_format.h), as
// the program formats its map file: under the "C" locale, whatever locale
// anything in the process sets, so no decimal comma ever shows up.

#include <cstdio>
#include <string>

#include "maps/map_tree.h"
#include "tools/render/arguments.h"
#include "tools/render/commands.h"
#include "tools/render/shared.h"
#include "tools/render/usage.h"

using namespace vorlune;
using namespace vorlune::render_tool;

int main(int argc, char** argv) {
    const TParsedArguments parsed = ParseArguments(argc, argv);
    if (!parsed.arguments) return Fail(parsed.refusal);
    const TArguments& arguments = *parsed.arguments;
    if (arguments.command == kHelpCommand) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    TMapTree tree;
    if (std::string message; !LoadMapTree(arguments.mapFile, tree, message)) return Fail(message);
    switch (arguments.command) {
        case kListCommand: return ListCommand(tree);
        case kReliefCommand: return ReliefCommand(arguments, tree);
        case kPosterCommand: return PosterCommand(arguments, tree);
        case kFlightCommand: return FlightCommand(arguments, tree);
        case kAddMapCommand: return AddMapCommand(arguments, tree);
        case kCacheCommand:
        case kHelpCommand: break;
    }
    return CacheCommand(arguments, tree);
}
