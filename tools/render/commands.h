// The renderer's commands, each in a file of its own. Each is given the
// parsed arguments and the map file's tree, and returns the exit status.
#pragma once

#include "maps/map_tree.h"
#include "tools/render/arguments.h"

namespace vorlune::render_tool {

// --list: one line a map, in tree order, on the standard output.
int ListCommand(const TMapTree& tree);

// MAPFILE [OUTDIR]: every map into its cache file.
int CacheCommand(const TArguments& arguments, const TMapTree& tree);

// --relief: the 3D view's picture of one map, as a BMP or a PNG.
int ReliefCommand(const TArguments& arguments, const TMapTree& tree);

// --poster: one map W pixels wide, as a PNG.
int PosterCommand(const TArguments& arguments, const TMapTree& tree);

// --flight: a zoom from the root down to one map, as a video or as frames.
int FlightCommand(const TArguments& arguments, const TMapTree& tree);

// --add-map: a new map from a centre and a span, into the map file.
int AddMapCommand(const TArguments& arguments, TMapTree& tree);

}  // namespace vorlune::render_tool
