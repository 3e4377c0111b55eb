// vorlune-render, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <sstream>

#include "maps/map_file.h"
#include "render/image_cache.h"
#include "render/picture_file.h"
#include "render/relief.h"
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

// Runs the tool through the shell; `environment` ("NAME=value ...") goes in front.
ToolRun RenderTool(const TempDir& dir, const std::string& args, const std::string& environment = "") {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    const std::string command =
        environment + std::string(VORLUNE_RENDER_EXE) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The 23 lines of one map's block as a hand-edited file may hold them, the
// title as raw bytes (code page 932).
std::string Block(const std::string& title, int mapNo) {
    std::string b = title + "\r\n-2.2\r\n-1.2\r\n3.0\r\n100\r\n" + std::to_string(mapNo) + "\r\n";
    for (const char* line : {"0", "0", "0", "128", "0", "255", "0", "0", "0", "0", "128", "0", "0", "255", "255", "255", "40"}) {
        b += line;
        b += "\r\n";
    }
    return b;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every message of the tool is one line of its own: no blank line, no line
// break or control character inside, nothing glued to a progress line.
void ExpectOneLineMessages(const std::string& err, const std::string& context) {
    EXPECT_FALSE(err.empty()) << context;
    EXPECT_EQ(err.back(), '\n') << context;
    for (const std::string& line : Lines(err)) {
        EXPECT_FALSE(line.empty()) << context << ": a blank line in\n" << err;
        for (unsigned char c : line) EXPECT_GE(c, 0x20) << context << ": " << line;
    }
}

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

// The tool takes no locale from the environment today. Should it ever call
// setlocale (for translated system messages, say), its numbers must still
// read the same under a locale with a decimal comma.
TEST(VorluneRender, PrintsNumbersTheSameUnderEveryLocale) {
    TempDir dir;
    const std::string mapFile = Quote(TestData("mapfile_example/Vrl.map"));
    const std::string german = "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LOCPATH=" + Quote(test::TestLocalePath()) + " ";
    ToolRun plain = RenderTool(dir, "--list " + mapFile);
    ToolRun comma = RenderTool(dir, "--list " + mapFile, german);
    ASSERT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out, plain.out);

    comma = RenderTool(dir, mapFile + " " + Quote(dir.path()), german);
    ASSERT_EQ(comma.status, 0) << comma.err;
    // "2 maps computed, 0 kept, of 2 in the map file, in 0.4 s"
    const size_t in = comma.err.rfind(", in ");
    ASSERT_NE(in, std::string::npos) << comma.err;
    const std::string seconds = comma.err.substr(in + 5);
    EXPECT_NE(seconds.find('.'), std::string::npos) << comma.err;
    EXPECT_EQ(seconds.find(','), std::string::npos) << comma.err;
}

TEST(VorluneRender, ListsADeepTreeInTimeAndSpaceLinearInItsSize) {
    // 100,000 levels: with an indent growing by two blanks a level the listing
    // would be 10 GB; with the indent held at 40 levels it is a few MB
    constexpr int kDepth = 100000;
    TempDir dir;
    std::string file = "[MapTree]\r\n" + Block("Entire Map", 1);
    for (int level = 1; level <= kDepth; ++level) file += "\r\nGotoChild\r\n" + Block("Deep", level + 1);
    for (int level = 1; level <= kDepth; ++level) file += "GotoParent\r\n";
    file += "[EndSection]\r\n";
    test::WriteFile(dir.file("deep.map"), file);

    ToolRun run = RenderTool(dir, "--list " + Quote(dir.file("deep.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDepth) + 1);
    EXPECT_LT(run.out.size(), lines.size() * 250);  // 80 blanks of indent at most, and the rest
    const std::string tail = "  Deep  R1 -2.20000000000000E+0000  I1 -1.20000000000000E+0000  Span  "
                             "3.00000000000000E+0000  MaxIteration 100";
    EXPECT_EQ(lines[1], "  2" + tail);
    EXPECT_EQ(lines[40], std::string(80, ' ') + "41" + tail);
    EXPECT_EQ(lines[41], std::string(80, ' ') + "[depth 41]  42" + tail);
    EXPECT_EQ(lines[kDepth], std::string(80, ' ') + "[depth 100000]  100001" + tail);
}

TEST(VorluneRender, ListsTitlesWithTheirControlCharactersEscaped) {
    TempDir dir;
    // titles as raw bytes of the file: an escape sequence with a bell, a NUL
    // inside, a tab, a lone CR, DEL, a backslash and Japanese (code page 932)
    const std::pair<std::string, std::string> titles[] = {
        {"\x1b]0;owned\x07\x1b[31mred", "\\x1b]0;owned\\x07\\x1b[31mred"},
        {std::string("A\0B", 3), "A\\x00B"},
        {"tab\there", "tab\\x09here"},
        {"cr\rinside", "cr\\x0dinside"},
        {"del\x7f", "del\\x7f"},
        {"C:\\maps\\x1b", "C:\\\\maps\\\\x1b"},
        {"\x83\x7d\x83\x62\x83\x76 1", "\xe3\x83\x9e\xe3\x83\x83\xe3\x83\x97 1"},  // "マップ 1"
    };
    std::string file = "[MapTree]\r\n" + Block("root", 1);
    int no = 2;
    for (const auto& [raw, shown] : titles) file += "\r\nGotoChild\r\n" + Block(raw, no++) + "GotoParent\r\n";
    file += "[EndSection]\r\n";
    test::WriteFile(dir.file("titles.map"), file);

    ToolRun run = RenderTool(dir, "--list " + Quote(dir.file("titles.map")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), std::size(titles) + 1);
    for (size_t i = 0; i < std::size(titles); ++i) {
        const std::string expected = "  " + std::to_string(i + 2) + "  " + titles[i].second + "  R1 ";
        EXPECT_EQ(lines[i + 1].substr(0, expected.size()), expected) << i;
        for (unsigned char c : lines[i + 1]) EXPECT_GE(c, 0x20) << i;
        EXPECT_EQ(lines[i + 1].find('\x7f'), std::string::npos) << i;
    }
}

TEST(VorluneRender, RefusesWhatItCannotUseWithAMessage) {
    TempDir dir;
    test::WriteFile(dir.file("notamap.txt"), "hello\n");
    ASSERT_EQ(::mkdir(dir.file("folder.map").c_str(), 0755), 0);
    const std::string good = Quote(TestData("mapfile_example/Vrl.map"));
    const std::pair<std::string, std::string> cases[] = {
        {Quote(dir.file("missing.map")), "missing.map\": no such file"},
        {Quote(dir.file("folder.map")), "folder.map\": it is a folder, not a file"},
        {"--list " + Quote(dir.file("folder.map")), "it is a folder"},
        {Quote(dir.file("notamap.txt")), "no tree of maps"},
        {good + " " + Quote(dir.file("no/such/folder")), "no/such/folder\" does not exist"},
        {good + " " + Quote(dir.file("notamap.txt")), "notamap.txt\" is a file, not a folder"},
        {good + " " + Quote(dir.file("notamap.txt/sub")), "does not exist"},
        {Quote(dir.file("two\nlines\x1b.map")), "two\\x0alines\\x1b.map\": no such file"},
        // a byte that is not UTF-8 and a C1 control (CSI) in UTF-8 form
        {Quote(dir.file("a\xff\xc2\x9b.map")), "a\\xff\\u009b.map\": no such file"},
        {"--jobs 0 " + good, "--jobs takes a whole number from 1 to 1024, not \"0\""},
        {good + " --jobs", "--jobs needs a number"},
        {"--jobs=x " + good, "--jobs takes a whole number from 1 to 1024, not \"x\""},
        {"--frobnicate " + good, "unknown option \"--frobnicate\""},
        {"", "no MAPFILE given"},
        {good + " a b", "too many arguments from \"b\""},
        {"--list " + good + " a", "too many arguments from \"a\""},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err.rfind("vorlune-render: ", 0), 0u) << args << ": " << run.err;
        EXPECT_NE(run.err.find(text), std::string::npos) << args << ": " << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << args << ": " << run.err;
        ExpectOneLineMessages(run.err, args);
        EXPECT_TRUE(run.out.empty()) << args;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.map", "notamap.txt"}));

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--force"), std::string::npos);
}

// The relief as the 3D view draws it, from `bmp`.
std::unique_ptr<TReliefPixels> Relief(const TBmp256& bmp, int thetaX, int thetaZ, bool valleys) {
    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(bmp, thetaX, thetaZ, valleys, *pixels);
    return pixels;
}

// Whether `file` is a 544 x 544 24-bit BMP showing `pixels`, read byte by
// byte: lines bottom-up, blue, green, red.
::testing::AssertionResult IsBmpOf(const std::string& file, const TReliefPixels& pixels) {
    constexpr size_t kLine = kReliefSide * 3;
    if (file.size() != 54 + kLine * kReliefSide) return ::testing::AssertionFailure() << "size " << file.size();
    if (file.substr(0, 2) != "BM" || file[28] != 24) return ::testing::AssertionFailure() << "not a 24-bit BMP";
    for (int line = 0; line < kReliefSide; ++line) {
        for (int c = 0; c < kReliefSide; ++c) {
            const size_t at = 54 + static_cast<size_t>(kReliefSide - 1 - line) * kLine + static_cast<size_t>(c) * 3;
            const std::uint32_t shown = static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8 |
                                        static_cast<unsigned char>(file[at + 2]) << 16;
            if (shown != pixels[static_cast<size_t>(line) * kReliefSide + c]) {
                return ::testing::AssertionFailure() << "pixel " << c << ", " << line;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(VorluneRender, WritesAMapsReliefAsThe3DViewDrawsIt) {
    TempDir dir;
    test::WriteFile(dir.file("Vrl.map"), ReadFile(TestData("mapfile_example/Vrl.map")));
    TMapTree tree;
    ASSERT_TRUE(LoadMapFile(tree, dir.file("Vrl.map")));
    auto map2 = std::make_unique<TBmp256>();
    RenderMap(tree.Root()->Child(0)->Data, *map2);
    ASSERT_EQ(tree.Root()->Child(0)->Data.MapNo, 2);

    // no cache file: computed; the window's start: 30, 30, peaks
    ToolRun run = RenderTool(dir, "--relief 2 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsBmpOf(ReadFile(dir.file("relief.bmp")), *Relief(*map2, 30, 30, false)));

    run = RenderTool(dir, "--relief=2 --theta-x 0 --theta-z=-180 --valleys " + Quote(dir.file("Vrl.map")) + " " +
                              Quote(dir.file("relief.PNG")));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto valleys = Relief(*map2, 0, -180, true);
    EXPECT_EQ(ReadFile(dir.file("relief.PNG")), PictureToPng(valleys->data(), kReliefSide, kReliefSide));

    // a cache file beside the map file is used as the program would use it
    auto cached = std::make_unique<TBmp256>();
    RenderMap(tree.Root()->Data, *cached);
    ASSERT_TRUE(cached->SaveToFile(dir.file("Map2.bmp")));
    run = RenderTool(dir, "--relief 2 --theta-x 90 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsBmpOf(ReadFile(dir.file("relief.bmp")), *Relief(*cached, 90, 30, false)));

    // one the program refuses is told of, and the map computed
    test::WriteFile(dir.file("Map2.bmp"), "not an image");
    run = RenderTool(dir, "--relief 2 --theta-x 90 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectOneLineMessages(run.err, "refused cache file");
    EXPECT_TRUE(IsBmpOf(ReadFile(dir.file("relief.bmp")), *Relief(*map2, 90, 30, false)));
}

TEST(VorluneRender, RefusesAReliefItCannotMakeAndWritesNothing) {
    TempDir dir;
    test::WriteFile(dir.file("Vrl.map"), ReadFile(TestData("mapfile_example/Vrl.map")));
    ASSERT_EQ(::mkdir(dir.file("taken.bmp").c_str(), 0755), 0);
    const std::string map = " " + Quote(dir.file("Vrl.map")) + " ";
    const std::string out = Quote(dir.file("out.bmp"));
    const std::pair<std::string, std::string> cases[] = {
        {"--relief 1 --theta-x 91" + map + out, "--theta-x takes a whole number of degrees from 0 to 90, not \"91\""},
        {"--relief 1 --theta-x -10" + map + out, "from 0 to 90, not \"-10\""},
        {"--relief 1 --theta-x 1.5" + map + out, "not \"1.5\""},
        {"--relief 1 --theta-z 181" + map + out, "--theta-z takes a whole number of degrees from -180 to 180, not \"181\""},
        {"--relief 1 --theta-z=-190" + map + out, "not \"-190\""},
        {"--relief 1 --theta-z=" + map + out, "not \"\""},
        {"--relief 1" + map + out + " --theta-x", "--theta-x needs a number of degrees"},
        {"--relief 7" + map + out, "holds no map numbered 7"},
        {"--relief seven" + map + out, "--relief takes a map number, not \"seven\""},
        {"--relief 1 " + Quote(dir.file("missing.map")) + " " + out, "missing.map\": no such file"},
        {"--relief 1" + map + Quote(dir.file("no/such/out.bmp")), "does not exist"},
        {"--relief 1" + map + Quote(dir.file("taken.bmp")), "taken.bmp"},
        {"--relief 1" + map + Quote(dir.file("out.jpg")), "must end in .bmp or .png"},
        {"--relief 1" + map, "--relief needs an OUTFILE"},
        {"--relief 1 --force" + map + out, "--relief does not go with --force, --jobs or --list"},
        {"--theta-x 10" + map, "go with --relief only"},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find(text), std::string::npos) << args << ": " << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << args << ": " << run.err;
        ExpectOneLineMessages(run.err, args);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "taken.bmp"}));

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_NE(help.out.find("--relief MAPNO"), std::string::npos);
}

TEST(VorluneRender, PutsEachMessageOnALineOfItsOwn) {
    TempDir dir;
    // two maps share a number (one message each) and the cache files of the
    // others cannot be written, as folders stand in their place
    std::string file = "[MapTree]\r\n" + Block("root", 1);
    file += "\r\nGotoChild\r\n" + Block("first\x1b", 1) + "GotoParent\r\n";
    file += "\r\nGotoChild\r\n" + Block("second", 1) + "GotoParent\r\n";
    file += "\r\nGotoChild\r\n" + Block("third", 3) + "GotoParent\r\n";
    file += "[EndSection]\r\n";
    test::WriteFile(dir.file("Vrl.map"), file);
    const std::string out = dir.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((out + "/Map1.bmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((out + "/Map3.bmp").c_str(), 0755), 0);

    ToolRun run = RenderTool(dir, "--force --jobs 2 " + Quote(dir.file("Vrl.map")) + " " + Quote(out));
    EXPECT_EQ(run.status, 1) << run.err;
    ExpectOneLineMessages(run.err, "--force");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 5u) << run.err;
    EXPECT_EQ(lines[0], "vorlune-render: map \"first\\x1b\" shares the number 1 with an earlier map; skipped");
    EXPECT_EQ(lines[1], "vorlune-render: map \"second\" shares the number 1 with an earlier map; skipped");
    for (int i : {2, 3}) {
        EXPECT_EQ(lines[i].rfind("vorlune-render: ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find("/Map"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines[4].rfind("0 maps computed, 0 kept, of 4 in the map file, in ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[4].substr(lines[4].size() - 2), " s");
}

}  // namespace
}  // namespace vorlune
