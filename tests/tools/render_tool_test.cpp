// vorlune-render, run as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "maps/map_file.h"
#include "maps/deep_place.h"
#include "maps/map_files.h"
#include "maps/zoom_geometry.h"
#include "platform/c_format.h"
#include "platform/folder_lock.h"
#include "png_reader.h"
#include "render/flight.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/palette.h"
#include "render/poster.h"
#include "render/relief.h"
#include "test_support.h"
#include "tools/render/arguments.h"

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
    for (const char* line :
         {"0", "0", "0", "128", "0", "255", "0", "0", "0", "0", "128", "0", "0", "255", "255", "255", "40"}) {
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

// A refusal: exit status 2 and one line of its own that says `text`.
void ExpectRefusal(const ToolRun& run, const std::string& text, const std::string& context) {
    EXPECT_EQ(run.status, 2) << context;
    EXPECT_NE(run.err.find(text), std::string::npos) << context << ": " << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << context << ": " << run.err;
    ExpectOneLineMessages(run.err, context);
}

TEST(VorluneRender, ReadsTheExactRecordBesideTheMapFile) {
    // the root's first zoom box: its I1 lies one unit in the last place from
    // what the map file's 15 digits read back as
    TempDir dir;
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    const TMapNode* map2 =
        tree.AddZoomPrm(root, "Map2", ChildZoomPrm(root->Data, InitialResizeBox(), kMapWidth, kMapHeight, 500));
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")));
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    ToolRun run = RenderTool(dir, "--jobs 1 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("out")));
    ASSERT_EQ(run.status, 0) << run.err;
    auto bmp = std::make_unique<TBmp256>();
    RenderMap(map2->Data, *bmp);
    EXPECT_EQ(bmp->Bits[290 * kMapWidth + 253], 255);
    EXPECT_EQ(ReadFile(dir.file("out/Map2.bmp")), bmp->ToFileBytes());
}

// The example tree (the root and Map2) and a third map under the root: a
// place as users share it, added to Map2.
TEST(VorluneRender, AddsAMapFromACentreAndASpan) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    test::WriteFile(mapFile, ReadFile(TestData("mapfile_example/Vrl.map")));
    struct Case {
        const char *re, *im, *span;
        int limit;
        // the corner and span as decimal numbers, each rounded once from its exact value
        const char *r1, *i1;
    };
    const Case cases[] = {
        {"-0.5", "0", "0.75", 100, "-0.875", "-0.3125"},
        {"-0.743643887037158704752191506114774", "0.1", "1.2e-10", 1000,
         "-0.743643887097158704752191506114774", "0.09999999995"},
        {"0.25", "-0.1", "0.0012", 5000, "0.2494", "-0.1005"},
        // where the 80-bit arithmetic on the rounded numbers would miss by a unit in the last place
        {"-0.469588189546311528", "0.516265689700432462", "247e-3", 200, "-0.593088189546311528",
         "0.413349023033765795333333333333333333333333"},  // and 3 for ever
        {"-0.472927700900931384", "0.811588669333006409", "666e-11", 300, "-0.472927704230931384",
         "0.811588666558006409"},
    };
    std::int32_t expected = 3;
    for (const Case& c : cases) {
        ToolRun run = RenderTool(dir, FormatC("--add-map 2 --center %s %s --span %s --limit %d ", c.re, c.im, c.span,
                                              c.limit) + Quote(mapFile));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> out = Lines(run.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), std::to_string(expected));
        TMapTree tree;
        ASSERT_TRUE(LoadMapFiles(tree, mapFile));
        const TMapNode* map2 = tree.Root()->Child(0);
        ASSERT_EQ(map2->ChildCount(), expected - 2);
        const TMapNode* added = map2->Child(map2->ChildCount() - 1);
        EXPECT_EQ(added->Text, "Map" + std::to_string(expected));
        EXPECT_EQ(added->Data.MapNo, expected);
        EXPECT_EQ(added->Data.MaxIteration, c.limit);
        EXPECT_FALSE(added->Data.Deep);
        const Extended r1 = ParseExtended(c.r1), i1 = ParseExtended(c.i1), span = ParseExtended(c.span);
        EXPECT_EQ(std::memcmp(&added->Data.R1, &r1, 10), 0) << c.re << ": " << FormatC("%La", added->Data.R1);
        EXPECT_EQ(std::memcmp(&added->Data.I1, &i1, 10), 0) << c.im << ": " << FormatC("%La", added->Data.I1);
        EXPECT_EQ(std::memcmp(&added->Data.Span, &span, 10), 0) << c.span;
        TZoomPrm colours = added->Data, parent = map2->Data;
        colours.R1 = colours.I1 = colours.Span = parent.R1 = parent.I1 = parent.Span = 0;
        colours.MaxIteration = parent.MaxIteration;
        colours.MapNo = parent.MapNo;
        EXPECT_EQ(colours, parent);  // the parent's colours and separator
        ++expected;
    }
    // the second place cannot be held by 15 digits: the record holds it
    EXPECT_TRUE(vorlune::FileExists(mapFile + ".exact"));

    // deep: the place at its own precision, from the decimal text
    const char* re = "-0.743643887037158704752191506114774";
    const char* im = "0.131825904205311970493132056385139";
    ToolRun run = RenderTool(dir, std::string("--add-map 4 --center ") + re + " " + im +
                                      " --span 1e-40 --limit 1000000 " + Quote(mapFile));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "8");
    TMapTree tree;
    ASSERT_TRUE(LoadMapFiles(tree, mapFile));
    const TMapNode* deep = tree.Root()->Child(0)->Child(1)->Child(0);
    ASSERT_TRUE(deep->Data.Deep);
    EXPECT_EQ(*deep->Data.Deep, *TDeepPlace::FromCentre(re, im, "1e-40"));
    EXPECT_EQ(deep->Data.MaxIteration, 1000000);
}

TEST(VorluneRender, RefusesAMapItCannotAddAndWritesNothing) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    {
        // Map2 with ten children already
        TMapTree tree;
        ParseMapFile(tree, ReadFile(TestData("mapfile_example/Vrl.map")));
        TMapNode* map2 = tree.Root()->Child(0);
        for (int i = 0; i < 10; ++i) {
            TZoomPrm child = ChildZoomPrm(map2->Data, {10 * i + 3, 40, 48, 40}, kMapWidth, kMapHeight, 100);
            child.I1 = std::nextafter(child.I1, 2.0L);  // one its 15 digits cannot hold
            tree.AddZoomPrm(map2, "Map", child);
        }
        ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    }
    const std::vector<std::string> entries = dir.Entries();
    const std::string mapBytes = ReadFile(mapFile), recordBytes = ReadFile(mapFile + ".exact");
    const std::string place = "--center -0.75 0.1 ";
    struct Case {
        std::string args;
        const char* text;
    };
    const Case cases[] = {
        {"--add-map 99 " + place + "--span 0.1 --limit 100", "holds no map numbered 99"},
        {"--add-map 2 " + place + "--span 0.1 --limit 100", "map 2 already has 10 child maps"},
        {"--add-map 1 " + place + "--span 0 --limit 100", "--span takes a positive decimal number, not \"0\""},
        {"--add-map 1 " + place + "--span -0.1 --limit 100", "not \"-0.1\""},
        {"--add-map 1 " + place + "--span 1e-99999999 --limit 100", "the span is not a decimal number of a size"},
        {"--add-map 1 " + place + "--span 1e-5000 --limit 100", "beyond the range of 80-bit numbers"},
        {"--add-map 1 --center 1e4940 0 --span 1 --limit 100", "beyond the range of 80-bit numbers"},
        {"--add-map 1 " + place + "--span 0.1 --limit 2500", "an ordinary map takes 100, 200, 300, 500, 1000, 2000"},
        {"--add-map 1 " + place + "--span 0.1 --limit 0", "--limit takes a whole number from 1 to 1000000"},
        {"--add-map 1 " + place + "--span 1e-30 --limit 1000001", "not \"1000001\""},
        {"--add-map 1 " + place + "--span 0.1", "--add-map needs --limit N"},
    };
    for (const Case& c : cases) {
        ToolRun run = RenderTool(dir, c.args + " " + Quote(mapFile));
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_EQ(Lines(run.err).size(), 1u) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << c.args << ": " << run.err;
        ExpectOneLineMessages(run.err, c.args);
        EXPECT_EQ(dir.Entries(), entries) << c.args;
        EXPECT_EQ(ReadFile(mapFile), mapBytes) << c.args;
        EXPECT_EQ(ReadFile(mapFile + ".exact"), recordBytes) << c.args;
    }
    // the program running in the folder would drop the map at its next save
    TFolderLock program;
    if (program.Acquire(dir.path()) == TFolderLock::TResult::Acquired) {
        ToolRun run = RenderTool(dir, "--add-map 1 " + place + "--span 0.1 --limit 100 " + Quote(mapFile));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Vorlune is running in"), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(mapFile), mapBytes);
        EXPECT_EQ(dir.Entries(), entries);
        program.Release();
        EXPECT_EQ(RenderTool(dir, "--add-map 1 " + place + "--span 0.1 --limit 100 " + Quote(mapFile)).status, 0);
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

// A hand-made map file whose child has no number: it gets 2 on reading, and
// a Map2.bmp already there was never its picture.
TEST(VorluneRender, NeverTakesAStaleFileForAMapNumberedOnReading) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    test::WriteFile(mapFile, "[MapTree]\r\n" + Block("Entire Map", 1) + "\r\nGotoChild\r\n" + Block("new", -1) +
                                 "GotoParent\r\n[EndSection]\r\n");
    test::WriteFile(dir.file("Map2.bmp"), "stale");
    ToolRun run = RenderTool(dir, "--relief 2 " + Quote(mapFile) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Map2.bmp"), std::string::npos) << run.err;  // not even tried
    run = RenderTool(dir, Quote(mapFile));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.file("Map2.bmp")).size(), 123958u);  // computed, not kept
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
    const std::string tail =
        "  Deep  R1 -2.20000000000000E+0000  I1 -1.20000000000000E+0000  Span  "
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
    // a map file under the name of the cache file of its map 1
    const std::string mapBytes = ReadFile(TestData("mapfile_example/Vrl.map"));
    test::WriteFile(dir.file("Map1.bmp"), mapBytes);
    test::WriteFile(dir.file("section.map"), "[MapTree]\r\n");
    test::WriteFile(dir.file("huge.map"), "");
    std::filesystem::resize_file(dir.file("huge.map"), std::uintmax_t{3} << 30);  // sparse: takes no disk
    const std::pair<std::string, std::string> cases[] = {
        {Quote(dir.file("missing.map")), "missing.map\": no such file"},
        {Quote(dir.file("folder.map")), "folder.map\": it is a folder, not a file"},
        {"--list " + Quote(dir.file("folder.map")), "it is a folder"},
        {Quote(dir.file("notamap.txt")), "no tree of maps: no line begins with \"[MapTree]\""},
        {"--list " + Quote(dir.file("section.map")), "ends right after its \"[MapTree]\" line"},
        {Quote(dir.file("huge.map")), "huge.map\". It is larger than 64 MiB."},
        {"--list " + Quote(dir.file("huge.map")), "It is larger than 64 MiB."},
        {good + " " + Quote(dir.file("no/such/folder")), "no/such/folder\" does not exist"},
        {good + " " + Quote(dir.file("notamap.txt")), "notamap.txt\" is a file, not a folder"},
        {good + " " + Quote(dir.file("notamap.txt/sub")), "does not exist"},
        {Quote(dir.file("two\nlines\x1b.map")), "two\\x0alines\\x1b.map\": no such file"},
        // a byte that is not UTF-8 and a C1 control (CSI) in UTF-8 form
        {Quote(dir.file("a\xff\xc2\x9b.map")), "a\\xff\\u009b.map\": no such file"},
        {"--force " + Quote(dir.file("Map1.bmp")) + " " + Quote(dir.path()), "Map1.bmp\": it is the map file"},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        ExpectRefusal(run, text, args);
        EXPECT_EQ(run.err.rfind("vorlune-render: ", 0), 0u) << args << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << args;
    }
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Map1.bmp", "folder.map", "huge.map", "notamap.txt", "section.map"}));
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), mapBytes);

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--force"), std::string::npos);
}

// A cache file that is, through a link, the map file's exact record is
// refused as the map file itself is: a run never writes over what it reads.
TEST(VorluneRender, NeverWritesACacheFileOverTheExactRecord) {
    TempDir dir;
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    tree.AddZoomPrm(root, "Map2", ChildZoomPrm(root->Data, InitialResizeBox(), kMapWidth, kMapHeight, 100));
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")));
    const std::string record = ReadFile(dir.file("Vrl.map.exact"));
    ASSERT_EQ(::symlink("Vrl.map.exact", dir.file("Map2.bmp").c_str()), 0);
    ToolRun run = RenderTool(dir, "--force " + Quote(dir.file("Vrl.map")));
    ExpectRefusal(run, "Map2.bmp\": it is the exact record", "a link to the record");
    EXPECT_EQ(ReadFile(dir.file("Vrl.map.exact")), record);
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map1.bmp")));
}

// A command line refused as it stands ends the run before the map file is
// read: exit status 2, ParseArguments' refusal the one line of the error
// output, nothing on the standard output, no file. (The refusals themselves
// are tested in-process, in render_arguments_test.cpp.)
TEST(VorluneRender, RefusesACommandLineWithStatus2AndOneLine) {
    TempDir dir;
    const std::vector<std::string> cases[] = {
        {"--jobs", "0", "Vrl.map"},
        {},
        {"Vrl.map", "a", "b"},
        {"--frobnicate\x1b", "Vrl.map"},
        {"--relief", "1", "--force", "Vrl.map", "out.bmp"},
        {"--relief", "1", "--theta-x", "91", "Vrl.map", "out.bmp"},
        {"--poster", "1", "--width", "383", "Vrl.map", "out.png"},
        {"--poster", "1", "--width", "384", "Vrl.map", "out.jpg"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shell;
        std::vector<const char*> argv = {"vorlune-render"};
        for (const std::string& a : args) {
            shell += " " + Quote(a);
            argv.push_back(a.c_str());
        }
        const render_tool::TParsedArguments parsed =
            render_tool::ParseArguments(static_cast<int>(argv.size()), argv.data());
        ASSERT_FALSE(parsed.arguments) << shell;
        ToolRun run = RenderTool(dir, shell);
        EXPECT_EQ(run.status, 2) << shell;
        EXPECT_EQ(run.err, "vorlune-render: " + parsed.refusal + "\n") << shell;
        ExpectOneLineMessages(run.err, shell);
        EXPECT_TRUE(run.out.empty()) << shell;
    }
    EXPECT_TRUE(dir.Entries().empty());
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
            const std::uint32_t shown = static_cast<unsigned char>(file[at]) |
                                        static_cast<unsigned char>(file[at + 1]) << 8 |
                                        static_cast<unsigned char>(file[at + 2]) << 16;
            if (shown != pixels[static_cast<size_t>(line) * kReliefSide + c]) {
                return ::testing::AssertionFailure() << "pixel " << c << ", " << line;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether the PNG at `path` is 544 x 544 and shows `pixels`, decoded.
::testing::AssertionResult IsPngOf(const std::string& path, const TReliefPixels& pixels) {
    test::RgbPicture png;
    if (!test::ReadPng(path, png)) return ::testing::AssertionFailure() << "not a PNG";
    if (png.width != kReliefSide || png.height != kReliefSide) {
        return ::testing::AssertionFailure() << png.width << " x " << png.height;
    }
    for (int line = 0; line < kReliefSide; ++line) {
        for (int c = 0; c < kReliefSide; ++c) {
            const std::uint8_t* rgb = png.At(c, line);
            const std::uint32_t shown = static_cast<std::uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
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
    EXPECT_TRUE(IsPngOf(dir.file("relief.PNG"), *valleys));

    // a cache file beside the map file is used as the program would use it
    auto cached = std::make_unique<TBmp256>();
    RenderMap(tree.Root()->Data, *cached);
    ASSERT_TRUE(cached->SaveToFile(dir.file("Map2.bmp")));
    run =
        RenderTool(dir, "--relief 2 --theta-x 90 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsBmpOf(ReadFile(dir.file("relief.bmp")), *Relief(*cached, 90, 30, false)));

    // one the program refuses is told of, and the map computed
    test::WriteFile(dir.file("Map2.bmp"), "not an image");
    run =
        RenderTool(dir, "--relief 2 --theta-x 90 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("relief.bmp")));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectOneLineMessages(run.err, "refused cache file");
    EXPECT_TRUE(IsBmpOf(ReadFile(dir.file("relief.bmp")), *Relief(*map2, 90, 30, false)));
}

TEST(VorluneRender, RefusesAReliefItCannotMakeAndWritesNothing) {
    TempDir dir;
    const std::string mapBytes = ReadFile(TestData("mapfile_example/Vrl.map"));
    test::WriteFile(dir.file("Vrl.map"), mapBytes);
    test::WriteFile(dir.file("m.bmp"), mapBytes);
    test::WriteFile(dir.file("Map2.bmp"), "the cache file of map 2");
    ASSERT_EQ(::symlink("Map2.bmp", dir.file("cache-link.bmp").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("taken.bmp").c_str(), 0755), 0);
    const std::string map = " " + Quote(dir.file("Vrl.map")) + " ";
    const std::string out = Quote(dir.file("out.bmp"));
    const std::pair<std::string, std::string> cases[] = {
        {"--relief 7" + map + out, "holds no map numbered 7"},
        {"--relief 1 " + Quote(dir.file("missing.map")) + " " + out, "missing.map\": no such file"},
        {"--relief 1" + map + Quote(dir.file("no/such/out.bmp")), "does not exist"},
        {"--relief 1" + map + Quote(dir.file("taken.bmp")), "taken.bmp"},
        {"--relief 1 " + Quote(dir.file("m.bmp")) + " " + Quote(dir.file("m.bmp")), "m.bmp\": it is the map file"},
        {"--relief 1 " + Quote(dir.file("m.bmp")) + " " + Quote(dir.path() + "/./m.bmp"), "it is the map file"},
        {"--relief 2" + map + Quote(dir.file("Map2.bmp")), "Map2.bmp\": it is the cache file"},
        {"--relief 2" + map + Quote(dir.file("cache-link.bmp")), "it is the cache file"},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        ExpectRefusal(run, text, args);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Map2.bmp", "Vrl.map", "cache-link.bmp", "m.bmp", "taken.bmp"}));
    EXPECT_EQ(ReadFile(dir.file("m.bmp")), mapBytes);
    EXPECT_EQ(ReadFile(dir.file("Map2.bmp")), "the cache file of map 2");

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

// ---- Posters ----

// The circle |c| = 10 at the limit 2 (see the core's poster tests): points
// on or outside it have level 127, coloured 0x65B367 by a one-colour ramp,
// points inside are black; the points lie on exact binary fractions.
TZoomPrm CircleOfTen() {
    TZoomPrm p = ZoomPrmAt(8.0L + 1.0L / 256, 0.0L, 3.0L, 2);
    p.ColorS1U = p.ColorU = 0x65B367;
    return p;
}

// Seahorse valley in blue and gold: a map whose every row crosses the
// boundary's filaments. The example of the README.
TZoomPrm SeahorseValley() {
    TZoomPrm p = ZoomPrmAt(-0.75L, 0.109L, 0.01L, 1000);
    p.ColorL = 0x000030;
    p.ColorS1L = 0x3070FF;
    p.ColorS1U = 0xFFD040;
    p.ColorU = 0x400000;
    p.Separator = 30;
    return p;
}

// A map file of five maps, numbered 1 to 5: the entire map, a shallow zoom
// at the limit 1000 whose step is no short binary fraction, a hand-edited
// map (limit 9000, computed at 5000; separator 300, built with 253), the
// circle of ten, and Seahorse valley. Returns the maps as read back, since
// the file keeps 15 digits of each coordinate.
std::vector<TZoomPrm> WritePosterMaps(const std::string& path) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    TZoomPrm shallow = ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000);
    shallow.ColorL = 0x102030;
    TZoomPrm edited = ZoomPrmAt(-2.0L, -1.1L, 2.7L, 9000);
    edited.Separator = 300;
    for (const TZoomPrm& p : {shallow, edited, CircleOfTen(), SeahorseValley()}) tree.AddZoomPrm(root, "Map", p);
    EXPECT_TRUE(SaveMapFile(tree, path));
    TMapTree back;
    EXPECT_TRUE(LoadMapFile(back, path));
    std::vector<TZoomPrm> maps;
    back.ForEach([&](TMapNode* node) { maps.push_back(node->Data); });
    EXPECT_EQ(maps.size(), 5u);
    for (size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(maps[i].MapNo, static_cast<std::int32_t>(i + 1));
    return maps;
}

// Red, green, blue of level `level` in a map image's palette.
std::array<std::uint8_t, 3> PaletteRgb(const TBmp256& bmp, int level) {
    const std::uint8_t* e = &bmp.Palette[static_cast<size_t>(level) * 4];
    return {e[2], e[1], e[0]};
}

std::array<int, 3> PixelOf(const test::RgbPicture& p, int x, int line) {
    const std::uint8_t* rgb = p.At(x, line);
    return {rgb[0], rgb[1], rgb[2]};
}

// Whether `png` shows the map image `bmp` (row 0 at the bottom) through its
// palette, pixel for pixel.
::testing::AssertionResult ShowsMapImage(const test::RgbPicture& png, const TBmp256& bmp) {
    if (png.width != kMapWidth || png.height != kMapHeight) {
        return ::testing::AssertionFailure() << png.width << " x " << png.height;
    }
    int differing = 0;
    for (int line = 0; line < kMapHeight; ++line) {
        for (int x = 0; x < kMapWidth; ++x) {
            const auto want = PaletteRgb(bmp, bmp.Bits[static_cast<size_t>(kMapHeight - 1 - line) * kMapWidth + x]);
            const std::uint8_t* got = png.At(x, line);
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++differing;
        }
    }
    if (differing > 0) return ::testing::AssertionFailure() << differing << " pixels differ";
    return ::testing::AssertionSuccess();
}

TEST(VorluneRenderPoster, At384PixelsItHasExactlyTheColoursOfTheCacheFiles) {
    TempDir dir;
    const std::vector<TZoomPrm> maps = WritePosterMaps(dir.file("Vrl.map"));
    ASSERT_EQ(::mkdir(dir.file("cache").c_str(), 0755), 0);
    ToolRun run = RenderTool(dir, Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("cache")));
    ASSERT_EQ(run.status, 0) << run.err;

    for (const TZoomPrm& prm : maps) {
        const std::string no = std::to_string(prm.MapNo);
        const std::string out = dir.file("poster" + no + ".png");
        run = RenderTool(dir,
                         "--poster " + no + " --width 384 --jobs 2 " + Quote(dir.file("Vrl.map")) + " " + Quote(out));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "map " + no + " written to \"" + out + "\", 384 x 320 pixels, in " +
                               run.err.substr(run.err.rfind(", in ") + 5));
        test::RgbPicture png;
        ASSERT_TRUE(test::ReadPng(out, png)) << no;
        auto cached = std::make_unique<TBmp256>();
        ASSERT_TRUE(cached->LoadFromFile(ImageFileName(dir.file("cache/"), prm.MapNo)));
        EXPECT_TRUE(ShowsMapImage(png, *cached)) << "map " << no;
        auto computed = std::make_unique<TBmp256>();
        RenderMap(prm, *computed);
        EXPECT_TRUE(ShowsMapImage(png, *computed)) << "map " << no;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "cache", "poster1.png", "poster2.png", "poster3.png",
                                                       "poster4.png", "poster5.png"}));
}

TEST(VorluneRenderPoster, AWiderPostersRowsAreThePlainLoopAtTheFinerStep) {
    TempDir dir;
    const TZoomPrm prm = WritePosterMaps(dir.file("Vrl.map"))[4];
    ToolRun run = RenderTool(
        dir, "--poster 5 --width=1000 --jobs 2 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("wide.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1000 x 833 pixels"), std::string::npos) << run.err;
    test::RgbPicture png;
    ASSERT_TRUE(test::ReadPng(dir.file("wide.png"), png));
    ASSERT_EQ(png.width, 1000);
    ASSERT_EQ(png.height, 833);  // 833.33

    // the rows computed here: the step Span / 1000, coordinates summed from
    // the left edge and the bottom row, the plain loop, the map's own level
    // table (limit 1000) and palette
    const Extended step = prm.Span / 1000;
    auto palette = std::make_unique<TBmp256>();
    SetPalette(*palette, prm);
    for (int line : {0, 1, 416, 831, 832}) {
        const int row = 832 - line;
        Extended ci = prm.I1;
        for (int i = 0; i < row; ++i) ci = ci + step;
        Extended cr = prm.R1;
        int differing = 0;
        for (int x = 0; x < 1000; ++x) {
            const int level = CalcPixel(cr, ci, 1000) * 255 / 1000;
            const auto want = PaletteRgb(*palette, level);
            if (PixelOf(png, x, line) != std::array<int, 3>{want[0], want[1], want[2]}) ++differing;
            cr = cr + step;
        }
        EXPECT_EQ(differing, 0) << "line " << line;
    }
}

TEST(VorluneRenderPoster, SupersamplingAveragesTheFinerPointsOfEachPixel) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    ToolRun run = RenderTool(dir, "--poster 4 --width 384 --supersample 2 " + Quote(dir.file("Vrl.map")) + " " +
                                      Quote(dir.file("circle.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    test::RgbPicture png;
    ASSERT_TRUE(test::ReadPng(dir.file("circle.png"), png));
    ASSERT_EQ(png.width, 384);
    ASSERT_EQ(png.height, 320);
    // by hand: the bottom row's pixel 255 holds 8 + 510/256 and 8 + 511/256
    // = 10 at the imaginary parts 0 and 1/256; the two at 10 are on the
    // circle and stop at once, so the pixel is half 0x65B367, half black:
    // 101 / 2 = 50.5 -> 50, 179 / 2 = 89.5 -> 90, 103 / 2 = 51.5 -> 52
    EXPECT_EQ(PixelOf(png, 255, 319), (std::array<int, 3>{50, 90, 52}));
    EXPECT_EQ(PixelOf(png, 254, 319), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(PixelOf(png, 256, 319), (std::array<int, 3>{0x65, 0xB3, 0x67}));
    // every pixel: its four points counted with the plain loop
    int differing = 0;
    for (int line = 0; line < 320; ++line) {
        for (int x = 0; x < 384; ++x) {
            unsigned outside = 0;
            for (int s = 0; s < 2; ++s) {
                for (int t = 0; t < 2; ++t) {
                    const Extended cr = 8.0L + (2 * x + t + 1) / 256.0L, ci = (2 * (319 - line) + s) / 256.0L;
                    outside += CalcPixel(cr, ci, 2) == 1;
                }
            }
            const std::array<int, 3> want = {AverageByte(0x65 * outside, 4), AverageByte(0xB3 * outside, 4),
                                             AverageByte(0x67 * outside, 4)};
            if (PixelOf(png, x, line) != want) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

// --supersample K at width W takes the points of the poster K W wide, so it
// is that poster shrunk: each pixel the mean of a K x K block of its pixels.
// With VORLUNE_POSTER_EXAMPLE=path it also writes the README's example there:
// the 1920-wide poster of Seahorse valley shrunk to 480 (--supersample 4).
TEST(VorluneRenderPoster, ASupersampledPosterIsTheWiderOneShrunk) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    const std::string map = " " + Quote(dir.file("Vrl.map")) + " ";
    ToolRun run = RenderTool(dir, "--poster 5 --width 384 --supersample 2" + map + Quote(dir.file("small.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    run = RenderTool(dir, "--poster 5 --width 768" + map + Quote(dir.file("wide.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    test::RgbPicture small, wide;
    ASSERT_TRUE(test::ReadPng(dir.file("small.png"), small));
    ASSERT_TRUE(test::ReadPng(dir.file("wide.png"), wide));
    ASSERT_EQ(wide.height, 2 * small.height);
    int differing = 0, blended = 0;
    for (int line = 0; line < small.height; ++line) {
        for (int x = 0; x < small.width; ++x) {
            bool uniform = true;
            for (int k = 0; k < 3; ++k) {
                const unsigned a = wide.At(2 * x, 2 * line)[k], b = wide.At(2 * x + 1, 2 * line)[k],
                               c = wide.At(2 * x, 2 * line + 1)[k], d = wide.At(2 * x + 1, 2 * line + 1)[k];
                if (small.At(x, line)[k] != AverageByte(a + b + c + d, 4)) ++differing;
                uniform = uniform && a == b && b == c && c == d;
            }
            blended += !uniform;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blended, 10000);  // the valley's filaments give most pixels several colours

    if (const char* path = std::getenv("VORLUNE_POSTER_EXAMPLE")) {
        run = RenderTool(dir, "--poster 5 --width 480 --supersample 4" + map + Quote(path));
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// The folder `path` made unwritable for the tool: read and search only, and
// for root (who writes anywhere) the tool runs without the capabilities that
// override file permissions. Empty when that cannot be arranged.
std::string WithoutWriteRights(const std::string& path) {
    if (::chmod(path.c_str(), 0555) != 0) return "";
    if (::geteuid() != 0) return " ";
    if (::access("/usr/bin/setpriv", X_OK) != 0) return "";
    return "/usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- ";
}

TEST(VorluneRenderPoster, RefusesWhatItCannotDoWithAMessageAndNoFile) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    ASSERT_EQ(::mkdir(dir.file("taken.png").c_str(), 0755), 0);
    test::WriteFile(dir.file("locked.png"), "the user's");
    ASSERT_EQ(::chmod(dir.file("locked.png").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
    const std::string mapBytes = ReadFile(dir.file("Vrl.map"));
    test::WriteFile(dir.file("m.png"), mapBytes);
    ASSERT_EQ(::symlink("Vrl.map", dir.file("link.png").c_str()), 0);
    ASSERT_EQ(::link(dir.file("Vrl.map").c_str(), dir.file("hard.png").c_str()), 0);
    const std::string map = " " + Quote(dir.file("Vrl.map")) + " ";
    const std::string out = Quote(dir.file("out.png"));
    const std::string p = "--poster 1 --width 384";
    const std::pair<std::string, std::string> cases[] = {
        {"--poster 9 --width 384" + map + out, "holds no map numbered 9 (--list shows the numbers)"},
        {p + map + Quote(dir.file("no/such/out.png")), "does not exist"},
        {p + map + Quote(dir.file("taken.png")), "taken.png"},
        {p + map + Quote(dir.file("locked.png")), "locked.png\". The file is read-only."},
        {p + " " + Quote(dir.file("missing.map")) + " " + out, "missing.map\": no such file"},
        {p + " " + Quote(dir.file("m.png")) + " " + Quote(dir.file("m.png")), "m.png\": it is the map file"},
        {p + map + Quote(dir.file("link.png")), "link.png\": it is the map file"},
        {p + map + Quote(dir.file("hard.png")), "hard.png\": it is the map file"},
    };
    for (const auto& [args, text] : cases) {
        ToolRun run = RenderTool(dir, args);
        ExpectRefusal(run, text, args);
        EXPECT_TRUE(run.out.empty()) << args;
    }
    EXPECT_EQ(ReadFile(dir.file("locked.png")), "the user's");
    for (const char* name : {"Vrl.map", "m.png", "link.png"}) EXPECT_EQ(ReadFile(dir.file(name)), mapBytes) << name;

    // a folder the tool may not write into
    if (const std::string as = WithoutWriteRights(dir.file("ro")); !as.empty()) {
        ToolRun run = RenderTool(dir, p + map + Quote(dir.file("ro/out.png")), as);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        ExpectOneLineMessages(run.err, "read-only folder");
        ::chmod(dir.file("ro").c_str(), 0755);
    }
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Vrl.map", "hard.png", "link.png", "locked.png", "m.png", "ro", "taken.png"}));
    EXPECT_EQ(::rmdir(dir.file("ro").c_str()), 0);  // nothing was left in it

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_NE(help.out.find("--poster MAPNO --width W [--supersample K] [--jobs N]"), std::string::npos);
    EXPECT_NE(help.out.find("a half going to the even one"), std::string::npos);
}

TEST(VorluneRenderPoster, ReplacesAnOldPictureKeepingItsRightsAndLeavesNoTemporary) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    test::WriteFile(dir.file("poster.png"), "an older picture");
    ASSERT_EQ(::chmod(dir.file("poster.png").c_str(), 0640), 0);
    ToolRun run =
        RenderTool(dir, "--poster 1 --width 400 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("poster.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    test::RgbPicture png;
    ASSERT_TRUE(test::ReadPng(dir.file("poster.png"), png));
    EXPECT_EQ(png.width, 400);
    EXPECT_EQ(png.height, 333);  // 333.33
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("poster.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "poster.png"}));
}

// Starts the tool with `args` (no shell), its output into files in `dir`.
pid_t StartTool(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {VORLUNE_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir.file("stdout.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether process `pid` holds a file in `dir` open other than its output
// and the map file: the new picture, which may have no name there yet.
bool WritesInto(pid_t pid, const TempDir& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (ec || target.rfind(dir.path() + "/", 0) != 0) continue;
        const std::string name = target.substr(dir.path().size() + 1);
        if (name != "stdout.txt" && name != "stderr.txt" && name != "Vrl.map") return true;
    }
    return false;
}

TEST(VorluneRenderPoster, CtrlCStopsItCleanlyAndLeavesNoFile) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    // hours of work: it can only end by the interrupt
    const pid_t pid = StartTool(dir, {"--poster", "3", "--width", "16384", "--supersample", "4", "--jobs", "2",
                                      dir.file("Vrl.map"), dir.file("big.png")});
    ASSERT_GT(pid, 0);
    // the new file is open once the computation has begun
    const auto start = std::chrono::steady_clock::now();
    while (!WritesInto(pid, dir) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WritesInto(pid, dir));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadFile(dir.file("stderr.txt")), "vorlune-render: interrupted; nothing written\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "stderr.txt", "stdout.txt"}));
}

// Runs the tool with its error output on a terminal (a pseudo-terminal);
// returns what the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, int& status) {
    std::vector<std::string> all = {VORLUNE_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string text;
    if (pid < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the tool has closed the terminal
        }
    }
    ::close(master);
    ::waitpid(pid, &status, 0);
    return text;
}

TEST(VorluneRenderPoster, ShowsAProgressBarOnATerminalOnly) {
    TempDir dir;
    WritePosterMaps(dir.file("Vrl.map"));
    int status = -1;
    const std::string shown = RunOnTerminal(
        {"--poster", "1", "--width", "1920", "--jobs", "1", dir.file("Vrl.map"), dir.file("p.png")}, status);
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    // "\r[#####...]  21%  123.4 rows/s  0:03 left\033[K", redrawn in place,
    // then wiped for the closing line
    const size_t bar = shown.find("\r[");
    ASSERT_NE(bar, std::string::npos) << shown;
    const std::string first = shown.substr(bar + 1, shown.find("\033[K", bar) - bar - 1);
    ASSERT_GT(first.size(), 30u) << first;
    EXPECT_EQ(first[0], '[');
    EXPECT_EQ(first[25], ']') << first;
    EXPECT_EQ(first.find_first_not_of("#.", 1), 25u) << first;
    EXPECT_EQ(first[30], '%') << first;  // four places for the percentage
    EXPECT_NE(first.find(" rows/s  "), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - 5), " left") << first;
    const size_t closing = shown.rfind("\r\033[Kmap 1 written to ");
    EXPECT_NE(closing, std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;  // one line, at the end

    // into a file: no progress, the closing line alone
    ToolRun run =
        RenderTool(dir, "--poster 5 --width 400 " + Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("p.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

// A map file whose map 3 lies two zooms deep: the entire map, a shallow map
// of Seahorse valley at the limit 1000 and, inside it, a deeper one at 1500
// in blue and gold. Returns the path's maps as read back.
std::vector<TZoomPrm> WriteFlightMaps(const std::string& path) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    TZoomPrm shallow = ZoomPrmAt(-0.7522L, 0.0958L, 0.0048L, 1000);
    shallow.ColorL = 0x102030;
    TMapNode* valley = tree.AddZoomPrm(root, "Seahorse valley", shallow);
    TZoomPrm deep = SeahorseValley();
    deep.R1 = -0.7512L;
    deep.I1 = 0.0975L;
    deep.Span = 0.0006L;
    deep.MaxIteration = 1500;
    tree.AddZoomPrm(valley, "Seahorse", deep);
    tree.AddZoomPrm(root, "Elsewhere", CircleOfTen());
    EXPECT_TRUE(SaveMapFile(tree, path));
    TMapTree back;
    EXPECT_TRUE(LoadMapFile(back, path));
    std::vector<TZoomPrm> maps;
    back.ForEach([&](TMapNode* node) { maps.push_back(node->Data); });
    EXPECT_EQ(maps.size(), 4u);
    maps.resize(3);
    for (size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(maps[i].MapNo, static_cast<std::int32_t>(i + 1));
    return maps;
}

// The test flight to map 3 at one frame a second: 13 frames, 9 and 3 halvings
// after the first.
constexpr int kFlightFps = 1;

std::string FlightArgs(const TempDir& dir, const std::string& more, const std::string& out) {
    return "--flight 3 --fps 1 --jobs 2 " + more + " " + Quote(dir.file("Vrl.map")) + " " + Quote(out);
}

std::vector<std::string> FrameNames(long long first, long long last) {
    std::vector<std::string> names;
    for (long long k = first; k <= last; ++k) names.push_back(FlightFrameName(k));
    return names;
}

TEST(VorluneRenderFlight, AtEachMapOfThePathAFrameHasExactlyTheCacheFilesColours) {
    TempDir dir;
    const std::vector<TZoomPrm> path = WriteFlightMaps(dir.file("Vrl.map"));
    const TFlightPlan plan(path, kFlightFps, 1.0);
    ASSERT_EQ(plan.FrameCount(), 13);  // 9.3 halvings, then 3
    ASSERT_EQ(::mkdir(dir.file("cache").c_str(), 0755), 0);
    ToolRun run = RenderTool(dir, Quote(dir.file("Vrl.map")) + " " + Quote(dir.file("cache")));
    ASSERT_EQ(run.status, 0) << run.err;

    run = RenderTool(dir, FlightArgs(dir, "--width 384", dir.file("frames")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "flight to map 3: frames 0 to 12 in \"" + dir.file("frames") +
                           "\", 384 x 320 pixels; 13 written, in " + run.err.substr(run.err.rfind(", in ") + 5));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("frames"))) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, FrameNames(0, 12));
    for (size_t i = 0; i < path.size(); ++i) {
        test::RgbPicture png;
        const std::string frame = dir.file("frames/" + FlightFrameName(plan.MapFrame(i)));
        ASSERT_TRUE(test::ReadPng(frame, png)) << frame;
        auto cached = std::make_unique<TBmp256>();
        ASSERT_TRUE(cached->LoadFromFile(ImageFileName(dir.file("cache/"), path[i].MapNo)));
        EXPECT_TRUE(ShowsMapImage(png, *cached)) << "map " << path[i].MapNo << " at frame " << plan.MapFrame(i);
    }
    // between the maps the frames are neither map
    test::RgbPicture between;
    ASSERT_TRUE(test::ReadPng(dir.file("frames/" + FlightFrameName(plan.MapFrame(1) + 2)), between));
    auto second = std::make_unique<TBmp256>();
    ASSERT_TRUE(second->LoadFromFile(ImageFileName(dir.file("cache/"), 2)));
    EXPECT_FALSE(ShowsMapImage(between, *second));
}

TEST(VorluneRenderFlight, ASecondRunKeepsTheFramesThereAndFramesAToBAreTheWholeRunsFrames) {
    TempDir dir;
    WriteFlightMaps(dir.file("Vrl.map"));
    ToolRun run = RenderTool(dir, FlightArgs(dir, "--width 400", dir.file("whole")));
    ASSERT_EQ(run.status, 0) << run.err;

    // frames 3 to 6 only, into a folder that is made
    run = RenderTool(dir, FlightArgs(dir, "--width 400 --frames 3:6", dir.file("part")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("frames 3 to 6 in"), std::string::npos) << run.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("part"))) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, FrameNames(3, 6));

    // a frame that is there is kept as it is, whatever it holds; the rest
    // are computed
    test::WriteFile(dir.file("part/" + FlightFrameName(4)), "kept");
    ASSERT_EQ(std::remove(dir.file("part/" + FlightFrameName(5)).c_str()), 0);
    run = RenderTool(dir, FlightArgs(dir, "--width 400", dir.file("part")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("; 10 written, 3 already there, in "), std::string::npos) << run.err;
    for (long long k = 0; k < 13; ++k) {
        const std::string name = FlightFrameName(k);
        if (k == 4) {
            EXPECT_EQ(ReadFile(dir.file("part/" + name)), "kept");
        } else {
            EXPECT_EQ(ReadFile(dir.file("part/" + name)), ReadFile(dir.file("whole/" + name))) << name;
        }
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "part", "whole"}));
}

// The codec, size, pixel format and frame count of a video as ffprobe reads
// them: "h264,390,324,yuv420p,13".
std::string Probe(const TempDir& dir, const std::string& video) {
    const std::string out = dir.file("probe.txt");
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames,width,height,pix_fmt,codec_name -of csv=p=0 " +
        Quote(video) + " >" + Quote(out) + " 2>&1";
    std::system(command.c_str());
    std::string text = ReadFile(out);
    std::remove(out.c_str());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(VorluneRenderFlight, MakesAnH264VideoOfEveryFrameThroughFfmpeg) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it)";
    }
    TempDir dir;
    WriteFlightMaps(dir.file("Vrl.map"));
    // 390 x 325: the odd last line is left out of the video
    ToolRun run = RenderTool(dir, FlightArgs(dir, "--width 390", dir.file("flight.mp4")));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "flight to map 3 written to \"" + dir.file("flight.mp4") +
                           "\", 13 frames of 390 x 324 pixels, in " + run.err.substr(run.err.rfind(", in ") + 5));
    EXPECT_EQ(Probe(dir, dir.file("flight.mp4")), "h264,390,324,yuv420p,13");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "flight.mp4"}));

    // an ffmpeg that fails: its last word, exit status 1, no video
    TempDir bin;
    test::WriteFile(bin.file("ffmpeg"),
                    "#!/bin/sh\necho 'Unknown encoder' >&2\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n");
    ASSERT_EQ(::chmod(bin.file("ffmpeg").c_str(), 0755), 0);
    run = RenderTool(dir, FlightArgs(dir, "--width 390", dir.file("failed.mp4")), "PATH=" + bin.path() + ":$PATH ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "vorlune-render: ffmpeg could not write the video: Unknown encoder 'libx264'\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "flight.mp4"}));

    // a run whose standard output and input are closed still makes the video
    // (the new file must not take a number ffmpeg's own streams are set on)
    const std::string closed = std::string(VORLUNE_RENDER_EXE) + " " +
                               FlightArgs(dir, "--width 390", dir.file("closed.mp4")) + " <&- >&- 2>/dev/null";
    EXPECT_EQ(std::system(closed.c_str()), 0);
    EXPECT_EQ(Probe(dir, dir.file("closed.mp4")), "h264,390,324,yuv420p,13");
}

TEST(VorluneRenderFlight, RefusesWhatItCannotDoWithOneLineAndNoFile) {
    TempDir dir;
    WriteFlightMaps(dir.file("Vrl.map"));
    test::WriteFile(dir.file("file"), "the user's");
    test::WriteFile(dir.file("locked.mp4"), "the user's");
    ASSERT_EQ(::chmod(dir.file("locked.mp4").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("Vrl.map", dir.file("link.mp4").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
    const std::string map = " " + Quote(dir.file("Vrl.map")) + " ";
    const std::string w = "--width 384 --fps 1 ";
    const std::string video = Quote(dir.file("v.mp4")), frames = Quote(dir.file("frames"));
    struct Case {
        std::string args, text, environment = {};
    };
    const Case cases[] = {
        {"--flight 9 " + w + map + frames, "holds no map numbered 9 (--list shows the numbers)"},
        {"--flight 3 " + w + "--frames 12:13" + map + frames,
         "--frames 12:13 goes beyond the flight, whose frames are 0 to 12"},
        {"--flight 3 " + w + "--frames 0:1" + map + video, "--frames writes frames into a folder, not into the video"},
        {"--flight 3 " + w + map + video, "ffmpeg is not installed (Debian's package ffmpeg", "PATH=/nonexistent "},
        {"--flight 3 " + w + map + Quote(dir.file("file")), "file\": it is a file, not a folder"},
        {"--flight 3 " + w + map + Quote(dir.file("no/such/frames")), "the folder it lies in does not exist"},
        {"--flight 3 " + w + map + Quote(dir.file("no/such.mp4")), "does not exist"},
        {"--flight 3 " + w + map + Quote(dir.file("link.mp4")), "link.mp4\": it is the map file"},
        {"--flight 3 " + w + map + Quote(dir.file("locked.mp4")), "locked.mp4\". The file is read-only."},
        {"--flight 3 --width 383" + map + video, "--width takes a whole number of pixels from 384 to 16384"},
        {"--flight 3 " + w + "--fps 500" + map + video, "--fps takes a whole number of frames a second from 1 to 120"},
        {"--flight 3 " + w + "--halving-seconds 0" + map + video, "--halving-seconds takes a number of seconds"},
    };
    for (const Case& c : cases) {
        ToolRun run = RenderTool(dir, c.args, c.environment);
        ExpectRefusal(run, c.text, c.args);
    }
    if (const std::string as = WithoutWriteRights(dir.file("ro")); !as.empty()) {
        ToolRun run = RenderTool(dir, "--flight 3 " + w + map + Quote(dir.file("ro")), as);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        ExpectOneLineMessages(run.err, "read-only folder");
        ::chmod(dir.file("ro").c_str(), 0755);
    }
    EXPECT_EQ(ReadFile(dir.file("locked.mp4")), "the user's");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "file", "link.mp4", "locked.mp4", "ro"}));
    EXPECT_EQ(::rmdir(dir.file("ro").c_str()), 0);  // nothing was left in it

    ToolRun help = RenderTool(dir, "--help");
    EXPECT_NE(help.out.find("--flight MAPNO --width W [--fps F] [--halving-seconds H]\n"
                            "                      [--frames A:B] [--jobs N] MAPFILE OUT"),
              std::string::npos);
}

// Ctrl+C in the middle of a frame: into a folder the frames done stay, each
// complete; into a video nothing is left.
TEST(VorluneRenderFlight, CtrlCStopsAtOnceLeavingOnlyCompleteFrames) {
    const bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null") == 0;
    for (const std::string out : {"frames", "flight.mp4"}) {
        if (out == "flight.mp4" && !haveFfmpeg) continue;
        TempDir dir;
        WriteFlightMaps(dir.file("Vrl.map"));
        // the first frames take a moment, the deep ones far longer
        const pid_t pid = StartTool(dir, {"--flight", "3", "--width", "4096", "--fps", "30", "--jobs", "2",
                                          dir.file("Vrl.map"), dir.file(out)});
        ASSERT_GT(pid, 0);
        const auto start = std::chrono::steady_clock::now();
        const auto begun = [&]() {
            return out == "frames" ? FileExists(dir.file("frames/" + FlightFrameName(0))) : WritesInto(pid, dir);
        };
        while (!begun() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(begun()) << out;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto interrupted = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5)) << out;
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 130) << out;
        const std::string err = ReadFile(dir.file("stderr.txt"));
        if (out == "flight.mp4") {
            EXPECT_EQ(err, "vorlune-render: interrupted; nothing written\n");
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "stderr.txt", "stdout.txt"}));
            continue;
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("frames"))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names, FrameNames(0, static_cast<long long>(names.size()) - 1));
        EXPECT_EQ(err, "vorlune-render: interrupted; " + std::to_string(names.size()) +
                           (names.size() == 1 ? " frame" : " frames") +
                           " written, each complete (run it again to go on)\n");
        for (const std::string& name : names) {
            test::RgbPicture png;
            EXPECT_TRUE(test::ReadPng(dir.file("frames/" + name), png)) << name;
            EXPECT_EQ(png.width, 4096);
        }
    }
}

// Ctrl+C while ffmpeg is busy: one that reads nothing more (the renderer
// waits to write a line) and one that read every frame and is still finishing
// the video (the renderer waits for it to end). Either way the renderer ends
// ffmpeg and itself at once, not when ffmpeg is done, and leaves no video.
TEST(VorluneRenderFlight, CtrlCDoesNotWaitForABusyFfmpeg) {
    struct Case {
        const char* name;
        const char* reads;  // what the stand-in ffmpeg reads before it stalls
    };
    const Case cases[] = {{"stops reading", ""}, {"finishing", "cat >/dev/null\n"}};
    for (const Case& c : cases) {
        TempDir dir, bin;
        WriteFlightMaps(dir.file("Vrl.map"));
        const std::string stalled = bin.file("stalled");
        // `exec`: the process the renderer ends is the one that stalls
        test::WriteFile(bin.file("ffmpeg"),
                        std::string("#!/bin/sh\n") + c.reads + ": >" + Quote(stalled) + "\nexec sleep 60\n");
        ASSERT_EQ(::chmod(bin.file("ffmpeg").c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        const std::string oldPath = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);
        const pid_t pid =
            StartTool(dir, {"--flight", "3", "--width", "384", "--fps", "1", dir.file("Vrl.map"), dir.file("v.mp4")});
        ::setenv("PATH", oldPath.c_str(), 1);
        ASSERT_GT(pid, 0);
        const auto start = std::chrono::steady_clock::now();
        while (!FileExists(stalled) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(FileExists(stalled)) << c.name;
        // time to fill the pipe (a few hundred lines of 384 pixels)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto interrupted = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(10)) << c.name;
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 130) << c.name;
        EXPECT_EQ(ReadFile(dir.file("stderr.txt")), "vorlune-render: interrupted; nothing written\n") << c.name;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "stderr.txt", "stdout.txt"})) << c.name;
    }
}

TEST(VorluneRenderFlight, ShowsFramesDoneAndFramesASecondOnATerminal) {
    TempDir dir;
    WriteFlightMaps(dir.file("Vrl.map"));
    int status = -1;
    const std::string shown = RunOnTerminal(
        {"--flight", "3", "--width", "384", "--fps", "1", "--frames", "0:3", dir.file("Vrl.map"), dir.file("frames")},
        status);
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    // "\r[#####...]  21%  1/4 frames  3.5 frames/s  0:01 left\033[K"
    const size_t bar = shown.find("\r[");
    ASSERT_NE(bar, std::string::npos) << shown;
    const std::string first = shown.substr(bar + 1, shown.find("\033[K", bar) - bar - 1);
    EXPECT_NE(first.find("/4 frames  "), std::string::npos) << first;
    EXPECT_NE(first.find(" frames/s  "), std::string::npos) << first;
    EXPECT_NE(shown.rfind("\r\033[Kflight to map 3: frames 0 to 3 in "), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
}

// The README's picture of a deep map: a place 1e-40 wide on the edge of a
// small copy of the set in Seahorse valley, added to the example tree as
// users add a shared place, and its poster at 384. VORLUNE_WRITE_DOCS=1
// writes it into docs/ instead.
TEST(VorluneRenderDeep, TheReadmesPictureIsThePosterOfAPlaceAdded1eMinus40Wide) {
    TempDir dir;
    const std::string map = dir.file("Vrl.map");
    test::WriteFile(map, ReadFile(TestData("mapfile_example/Vrl.map")));
    ToolRun added = RenderTool(dir, "--add-map 1 --center "
                                    "-7.4364388703715870475459153028277399991700259166669583333333333e-01 "
                                    "1.3182590420531197049418748014388903320500037500000000000000000e-01 "
                                    "--span 1e-40 --limit 20000 " + Quote(map));
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_EQ(Lines(added.out).back(), "3");
    ToolRun run = RenderTool(dir, "--poster 3 --width 384 " + Quote(map) + " " + Quote(dir.file("deep.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string shown = std::string(VORLUNE_DOCS_DIR) + "/deep-map-poster.png";
    if (std::getenv("VORLUNE_WRITE_DOCS") != nullptr) {
        ASSERT_TRUE(WriteFileAtomically(shown, ReadFile(dir.file("deep.png")), false)) << shown;
    }
    test::RgbPicture a, b;
    ASSERT_TRUE(test::ReadPng(shown, a)) << shown;
    ASSERT_TRUE(test::ReadPng(dir.file("deep.png"), b));
    EXPECT_EQ(a.width, 384);
    EXPECT_EQ(a.height, 320);
    EXPECT_TRUE(a.width == b.width && a.height == b.height && a.rgb == b.rgb);
}

// The README's pictures of a flight are the first, the middle and the last
// frame of the example flight, pixel for pixel. VORLUNE_WRITE_DOCS=1 writes
// them into docs/ instead.
TEST(VorluneRenderFlight, TheReadmesPicturesAreTheFirstMiddleAndLastFrames) {
    TempDir dir;
    const std::string map = TestData("flight_example/Vrl.map");
    ToolRun run = RenderTool(dir, "--flight 4 --width 384 --fps 1 " + Quote(map) + " " + Quote(dir.file("frames")));
    ASSERT_EQ(run.status, 0) << run.err;
    long long frames = 0;
    while (FileExists(dir.file("frames/" + FlightFrameName(frames)))) ++frames;
    ASSERT_EQ(frames, 16);
    const bool write = std::getenv("VORLUNE_WRITE_DOCS") != nullptr;
    const std::pair<const char*, long long> pictures[] = {
        {"flight-first.png", 0}, {"flight-middle.png", frames / 2}, {"flight-last.png", frames - 1}};
    for (const auto& [name, frame] : pictures) {
        const std::string shown = std::string(VORLUNE_DOCS_DIR) + "/" + name;
        const std::string made = dir.file("frames/" + FlightFrameName(frame));
        if (write) {
            ASSERT_TRUE(WriteFileAtomically(shown, ReadFile(made), false)) << shown;
        }
        test::RgbPicture a, b;
        ASSERT_TRUE(test::ReadPng(shown, a)) << shown;
        ASSERT_TRUE(test::ReadPng(made, b)) << made;
        EXPECT_EQ(a.width, 384);
        EXPECT_EQ(a.height, 320);
        EXPECT_TRUE(a.width == b.width && a.height == b.height && a.rgb == b.rgb) << name;
    }
}

}  // namespace
}  // namespace vorlune
