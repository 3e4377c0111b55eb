#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "maps/deep_decimal.h"
#include "maps/deep_place.h"
#include "maps/map_file.h"
#include "platform/c_format.h"
#include "tools/render/commands.h"
#include "tools/render/console.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

namespace {

// Deeper maps are listed with this indent and their depth as a number: an
// indent that grows with the depth makes the listing of a file nested
// 100,000 deep ten gigabytes long.
constexpr int kMaxIndentLevels = 40;

// One line a map, in tree order. Writing fails only when stdout does.
bool ListTree(const TMapTree& tree) {
    std::string line;
    tree.ForEach([&](TMapNode* node) {
        const int level = node->Level();
        line.assign(static_cast<size_t>(std::min(level, kMaxIndentLevels)) * 2, ' ');
        if (level > kMaxIndentLevels) line += FormatC("[depth %d]  ", level);
        line += FormatC("%d", node->Data.MapNo);
        line += "  ";
        AppendPrintable(line, node->Text, /*escapeBackslash=*/true);
        if (const TDeepPlace* deep = node->Data.Deep.get()) {
            // a deep map's corners with the digits that set its pixels apart
            const int digits = DeepPixelDigits(*deep);
            line += "  R1 " + DeepDecimalText(*deep, TDeepPlace::TValue::R1, digits);
            line += "  I1 " + DeepDecimalText(*deep, TDeepPlace::TValue::I1, digits);
            line += "  Span " + DeepDecimalText(*deep, TDeepPlace::TValue::Span, 15);
            line += FormatC("  MaxIteration %d  deep (%d bits)", node->Data.MaxIteration, deep->Precision());
        } else {
            line += "  R1 " + FormatExtended(node->Data.R1);
            line += "  I1 " + FormatExtended(node->Data.I1);
            line += "  Span " + FormatExtended(node->Data.Span);
            line += FormatC("  MaxIteration %d", node->Data.MaxIteration);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace

int ListCommand(const TMapTree& tree) {
    if (!ListTree(tree)) {
        Console().Message(std::string("cannot write the list: ") + std::strerror(errno));
        return kExitFailed;
    }
    return 0;
}

}  // namespace vorlune::render_tool
