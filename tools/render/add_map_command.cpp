// --add-map: a place shared as a centre and a span becomes a map of the tree,
// the last child of the map it is given, written into the map file and its
// exact record as the program writes them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "maps/centred_place.h"
#include "maps/deep_place.h"
#include "maps/map_files.h"
#include "maps/zoom_geometry.h"
#include "platform/c_format.h"
#include "platform/folder_lock.h"
#include "render/image_cache.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

namespace {

// The program offers at most ten zoom boxes on a map.
constexpr int kMaxChildren = 10;

TMapNode* FindParent(const TMapTree& tree, std::int32_t mapNo) {
    TMapNode* found = nullptr;
    tree.ForEach([&](TMapNode* n) {
        if (!found && n->Data.MapNo == mapNo) found = n;
    });
    return found;
}

// "100, 200, ... and 5000".
std::string TableText() {
    std::string text;
    for (size_t i = 0; i < MaxIterationTable.size(); ++i) {
        if (i > 0) text += i + 1 == MaxIterationTable.size() ? " or " : ", ";
        text += FormatC("%d", MaxIterationTable[i]);
    }
    return text;
}

}  // namespace

int AddMapCommand(const TArguments& arguments, TMapTree& tree) {
    const std::string& mapFile = arguments.mapFile;
    TMapNode* parent = FindParent(tree, arguments.mapNo);
    if (!parent) return Fail(NoSuchMap(mapFile, arguments.mapNo));
    if (parent->ChildCount() >= kMaxChildren) {
        return Fail(FormatC("map %d already has %d child maps, the most a map can have", arguments.mapNo, kMaxChildren));
    }
    const TCentredPlace place = ZoomPrmFromCentre(parent->Data, arguments.centerRe, arguments.centerIm, arguments.span);
    if (!place.prm) return Fail("cannot add the map: " + place.refusal);
    TZoomPrm prm = *place.prm;
    const bool deep = static_cast<bool>(prm.Deep);
    // An ordinary map takes the limits the program offers, so that its limit
    // list shows the one it has; a deep map any limit up to a million.
    const bool limitFits =
        deep ? arguments.limit <= kMaxDeepMaxIteration
             : std::find(MaxIterationTable.begin(), MaxIterationTable.end(), arguments.limit) != MaxIterationTable.end();
    if (!limitFits) {
        return Fail(FormatC("--limit %d does not fit the map: ", arguments.limit) +
                    (deep ? FormatC("a deep map takes 1 to %d", kMaxDeepMaxIteration)
                          : "an ordinary map takes " + TableText() + FormatC(" (a deep map 1 to %d)", kMaxDeepMaxIteration)));
    }
    prm.MaxIteration = arguments.limit;

    // The program writes the whole tree at its next save: a map added beside
    // it would be gone then.
    const std::string folder = FolderOf(mapFile).empty() ? std::string(".") : FolderOf(mapFile);
    TFolderLock lock;
    if (lock.Acquire(folder) == TFolderLock::TResult::Busy) {
        return Fail("Vorlune is running in " + Quoted(folder) +
                    ": its next save would drop the new map; end it and add the map again");
    }

    const std::int32_t number = tree.NextMapNo();
    // a picture under the new number was not made for this map (the program
    // deletes it too when it makes a map)
    const std::string stale = ImageFileName(FolderOf(mapFile), number);
    if (std::remove(stale.c_str()) != 0 && errno != ENOENT) {
        Console().Message("cannot remove " + Quoted(stale) + ", left from another map numbered " +
                          FormatC("%d", number) + ": " + std::strerror(errno) + "; nothing written");
        return kExitFailed;
    }
    TMapNode* node = tree.AddZoomPrm(parent, FormatC("Map%d", number), prm);
    // the program's own map file names its full path in its header
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(mapFile, ec);
    if (FileResult saved = SaveMapFiles(tree, ec ? mapFile : absolute.string()); !saved) {
        Console().Message(saved.message);
        return kExitFailed;
    }
    Console().Plain(FormatC("added map %d \"Map%d\" as the last child of map %d", node->Data.MapNo, number,
                            parent->Data.MapNo) +
                    (deep ? FormatC(", a deep map (%d bits)", node->Data.Deep->Precision()) : std::string()));
    std::printf("%d\n", node->Data.MapNo);
    return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}

}  // namespace vorlune::render_tool
