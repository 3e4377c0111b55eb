// --relief: the map's image as the program would show it (its cache file
// when the program would read it, else computed), turned into the 3D view's
// picture and written in one piece.
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "render/image_cache.h"
#include "render/picture_file.h"
#include "render/png_file.h"
#include "render/relief.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

int ReliefCommand(const TArguments& a, const TMapTree& tree) {
    const std::string cache = ImageFileName(FolderOf(a.mapFile), a.mapNo);
    std::string message;
    const TMapNode* node = MapForOutFile(tree, a.mapFile, a.mapNo, a.out, cache, message);
    if (!node) return Fail(message);

    auto bmp = std::make_unique<TBmp256>();
    bool read = false;
    // a map that got its number on reading has no cache file of its own yet
    if (!node->NumberedNew && FileExists(cache)) {
        // the program shows the same refusal and computes the map instead
        if (FileResult r = bmp->LoadFromFile(cache); r) {
            read = true;
        } else {
            Console().Message(r.message + " (the map is computed instead)");
        }
    }
    if (!read) {
        CatchInterrupts();
        if (!RenderMap(node->Data, *bmp, &Interrupted(), Jobs(a))) return InterruptedNothingWritten();
    }

    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(*bmp, a.thetaX, a.thetaZ, a.valleys, *pixels);
    const std::uint32_t* p = pixels->data();
    const FileResult r =
        EndsWithNoCase(a.out, ".png")
            ? WritePicturePng(p, kReliefSide, kReliefSide, a.out)
            : WriteFileAtomically(a.out, PictureToBmp24(p, kReliefSide, kReliefSide), /*durable=*/true);
    if (!r) return Fail(r.message);
    return 0;
}

}  // namespace vorlune::render_tool
