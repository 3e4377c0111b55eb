// vorlune-render, run as a user runs it.
#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>

#include "maps/map_file.h"
#include "render/image_cache.h"
#include "test_support.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestData;

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun RenderTool(const TempDir& dir, const std::string& args) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string command = std::string(VORLUNE_RENDER_EXE) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(VorluneRender, WritesEveryMapAsTheProgramComputesIt) {
    TempDir dir;
    const std::string mapFile = TestData("mapfile_example/Vrl.map");
    ToolRun run = RenderTool(dir, "--jobs 2 " + Quote(mapFile) + " " + Quote(dir.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Map1.bmp", "Map2.bmp"}));

    TMapTree tree;
    ASSERT_TRUE(LoadMapFile(tree, mapFile));
    tree.ForEach([&](TMapNode* node) {
        auto bmp = std::make_unique<TBmp256>();
        RenderMap(node->Data, *bmp);
        EXPECT_EQ(ReadFile(ImageFileName(dir.path() + "/", node->Data.MapNo)), bmp->ToFileBytes()) << node->Text;
    });

    // existing files are kept unless --force
    test::WriteFile(dir.file("Map1.bmp"), "mine");
    run = RenderTool(dir, Quote(mapFile) + " " + Quote(dir.path()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), "mine");
    run = RenderTool(dir, "--force " + Quote(mapFile) + " " + Quote(dir.path()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")).size(), 123958u);
}

TEST(VorluneRender, ListsTheTreeWithoutRendering) {
    TempDir dir;
    ToolRun run = RenderTool(dir, "--list " + Quote(TestData("mapfile_example/Vrl.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "1  Entire Map  R1 -2.20000000000000E+0000  I1 -1.20000000000000E+0000  Span  3.00000000000000E+0000  "
              "MaxIteration 100\n"
              "  2  Map2  R1 -1.45000000000000E+0000  I1 -5.75000000000000E-0001  Span  1.50000000000000E+0000  "
              "MaxIteration 100\n");
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(VorluneRender, RefusesWhatItCannotUseWithAMessage) {
    TempDir dir;
    test::WriteFile(dir.file("notamap.txt"), "hello\n");
    const std::string good = Quote(TestData("mapfile_example/Vrl.map"));
    const std::pair<std::string, std::string> cases[] = {
        {Quote(dir.file("missing.map")), "missing.map"},
        {Quote(dir.file("notamap.txt")), "no tree of maps"},
        {good + " " + Quote(dir.file("no/such/folder")), "does not exist"},
        {"--jobs 0 " + good, "--jobs"},
        {"--frobnicate " + good, "unknown option"},
        {"", "Usage"},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find(text), std::string::npos) << args << ": " << run.err;
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"notamap.txt"});

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--force"), std::string::npos);
}

}  // namespace
}  // namespace vorlune
