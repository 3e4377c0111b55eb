/*
 * Puts the text format of map trees through its paces: single numbers first, then whole trees
 * written, read back and compared, then odd, cut, huge and refused input. Trees are built in
 * memory or parsed from text that Lines and Block put together, and ExpectSameTrees compares two
 * of them node by node. FormatMapFile and ParseMapFile work on strings, while SaveMapFile and
 * LoadMapFile add the disk and report through a FileResult. Tests that write to disk do so in a
 * TempDir of their own, so they share no files.
 */
#include "maps/map_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "test_support.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TestData;
using test::WriteFile;

// Each piece gets CR LF, the last one too. A test that wants a file without a final line end has
// to append the rest itself.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The 23 data lines of one map.
std::string Block(const std::string& title, const std::string& mapNo, const std::string& colorL0 = "0") {
    // The order is the format: title, R1, I1, Span, MaxIteration, MapNo, then the colours a byte
    // per line. The first four colour lines make up ColorL from the high byte down, so colorL0 =
    // 300 (0x12C) followed by 0, 0, 128 gives 0x2C000080. Adding or dropping a line here would
    // shift all the values after it.
    return Lines({title, "-2.2", "-1.2", "3", "100", mapNo, colorL0, "0",   "0",   "128", "0", "255",
                  "0",   "0",    "0",    "0", "128", "0",   "0",     "255", "255", "255", "40"});
}

// The example tree: the default root and one child made from the resize box
// at its first place.
void BuildExampleTree(TMapTree& tree) {
    TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", DefaultRootZoomPrm());
    TZoomPrm child = root->Data;
    child.R1 = -1.45L;
    child.I1 = -0.575L;
    child.Span = 1.5L;
    // The copy of root->Data holds the number the root was given, 1. A negative MapNo asks the
    // tree for the next free number instead, so this child becomes 2.
    child.MapNo = -1;
    tree.AddZoomPrm(root, "Map2", child);
}

// Titles, numbers, limits, colours and separators equal; coordinates equal
// to the 15 digits the file keeps.
void ExpectSameTrees(const TMapTree& a, const TMapTree& b) {
    // Both trees are flattened by the same walk, so nodes at equal positions in the lists are
    // partners. Level and Index are compared along with the values, so a node hung under the wrong
    // parent shows up too.
    std::vector<const TMapNode*> na, nb;
    a.ForEach([&](TMapNode* n) { na.push_back(n); });
    b.ForEach([&](TMapNode* n) { nb.push_back(n); });
    // Has to stop here on a mismatch, because the loop below indexes nb by the size of na.
    ASSERT_EQ(na.size(), nb.size());
    for (size_t i = 0; i < na.size(); ++i) {
        EXPECT_EQ(na[i]->Text, nb[i]->Text);
        EXPECT_EQ(na[i]->Level(), nb[i]->Level());
        EXPECT_EQ(na[i]->Index(), nb[i]->Index());
        // Comparing the written forms ignores the bits beyond the 15th digit, which a trip through
        // the file loses.
        EXPECT_EQ(FormatExtended(na[i]->Data.R1), FormatExtended(nb[i]->Data.R1));
        EXPECT_EQ(FormatExtended(na[i]->Data.I1), FormatExtended(nb[i]->Data.I1));
        EXPECT_EQ(FormatExtended(na[i]->Data.Span), FormatExtended(nb[i]->Data.Span));
        TZoomPrm pa = na[i]->Data, pb = nb[i]->Data;
        // With the coordinates zeroed in both copies, the record's own == covers the remaining
        // fields, including ones a later change may add to it.
        pa.R1 = pb.R1 = pa.I1 = pb.I1 = pa.Span = pb.Span = 0;
        EXPECT_EQ(pa, pb) << na[i]->Text;
    }
}

// The width adds up as a minus or blank, one digit, the point, 14 decimals, E, the exponent's sign
// and four exponent digits: 1 + 1 + 1 + 14 + 1 + 1 + 4 = 23.
TEST(MapFileValues, ExtendedFormIsTwentyThreeCharacters) {
    // Values without a form of their own are replaced: infinity by the largest finite value, NaN
    // and negative zero by plain zero. 9.999999999999996 rounds up to ten at 15 digits, so the
    // exponent has to move from 0 to 1 rather than print two digits before the point.
    const std::pair<Extended, const char*> cases[] = {
        {3.0L, " 3.00000000000000E+0000"},
        {-2.2L, "-2.20000000000000E+0000"},
        {0.0075L, " 7.50000000000000E-0003"},
        {0.0L, " 0.00000000000000E+0000"},
        {-0.0L, " 0.00000000000000E+0000"},
        {-0.575L, "-5.75000000000000E-0001"},
        {1.5L, " 1.50000000000000E+0000"},
        {-0.7436438870372L, "-7.43643887037200E-0001"},
        {1.2e-11L, " 1.20000000000000E-0011"},
        {123456789012345678.0L, " 1.23456789012346E+0017"},
        {9.999999999999996L, " 1.00000000000000E+0001"},
        {1e-4940L, " 9.99999999996053E-4941"},  // subnormal: fewer bits,
        {std::numeric_limits<Extended>::max(), " 1.18973149535723E+4932"},
        {-std::numeric_limits<Extended>::infinity(), "-1.18973149535723E+4932"},
        {std::numeric_limits<Extended>::quiet_NaN(), " 0.00000000000000E+0000"},
    };
    for (auto [value, text] : cases) {
        EXPECT_EQ(FormatExtended(value), text);
        EXPECT_EQ(FormatExtended(value).size(), 23u);
    }
}

// Leading blanks and a sign are accepted, and whatever follows the number is ignored. An exponent
// mark without digits is not part of the number, so "1e+" is 1. Text with no number gives 0,
// overflow stops at the largest finite value and underflow gives 0.
TEST(MapFileValues, ReadingTakesTheLongestNumberAtTheStart) {
    const std::pair<const char*, Extended> cases[] = {
        {"-2.20000000000000E+0000", -2.2L},  // the nearest extended value, like the default root
        {" 3.00000000000000E+0000", 3.0L},
        {"   7.5e-3", 0.0075L},
        {"+1.5E1", 15.0L},
        {".5", 0.5L},
        {"5.", 5.0L},
        {"12abc", 12.0L},
        {"1e", 1.0L},
        {"1e+", 1.0L},
        {"abc", 0.0L},
        {"", 0.0L},
        {"-", 0.0L},
        {"0.000000000000000000000000000000000001", 1e-36L},
        {"1e99999", std::numeric_limits<Extended>::max()},
        {"-1e99999999999999", -std::numeric_limits<Extended>::max()},
        {"1e-99999", 0.0L},
    };
    for (auto [text, value] : cases) EXPECT_EQ(ParseExtended(text), value) << text;
    // a digit far beyond the first 20000 still decides the rounding
    const std::string half =
        "1." + std::string(19, '0') + "542101086242752217003726400434970855712890625";  // 1 + 2^-64
    EXPECT_EQ(ParseExtended(half), 1.0L);  // a tie goes to the even neighbour
    // The final 1 lifts the value just above the half, so it must round up. A reader that drops
    // digits after some length would see the tie again and return 1.
    EXPECT_EQ(ParseExtended(half + std::string(30000, '0') + "1"), 1.0L + 0x1p-63L);

    // Integers follow the same rules as the extended values: longest number at the start, 0 if
    // there is none, and a stop at the limit on overflow. The lower stop is -INT64_MAX, one above
    // INT64_MIN.
    const std::pair<const char*, std::int64_t> ints[] = {
        {"300", 300},
        {" -1", -1},
        {"+7", 7},
        {"x", 0},
        {"", 0},
        {"12x", 12},
        {"-", 0},
        {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", -INT64_MAX},
    };
    for (auto [text, value] : ints) EXPECT_EQ(ParseInteger(text), value) << text;
    // The value is clamped, not cut to its low 32 bits, which would turn 99999999999 into
    // 1215752191.
    EXPECT_EQ(ParseInt32("99999999999"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ParseInt32("-99999999999"), std::numeric_limits<std::int32_t>::min());
}

TEST(MapFile, WritesTheExampleFileByteForByte) {
    TMapTree tree;
    BuildExampleTree(tree);
    const std::string golden = ReadFile(TestData("mapfile_example/Vrl.map"));
    // The second argument is the path that the written text names. It is passed in, so the
    // expected file can hold a fixed path whatever the machine.
    EXPECT_EQ(FormatMapFile(tree, "C:\\Maps\\Vrl.map"), golden);

    TempDir dir;
    const std::string path = dir.file("Vrl.map");
    ASSERT_TRUE(SaveMapFile(tree, path));
    std::string expected = golden;
    // A saved file names the place it was saved to. Only those 15 characters differ from the
    // example, so they are swapped for the temporary path before comparing.
    expected.replace(expected.find("C:\\Maps\\Vrl.map"), 15, path);
    EXPECT_EQ(ReadFile(path), expected);
    // The directory listing shows that saving leaves no helper file beside the result.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Vrl.map"});
}

TEST(MapFile, NumbersIgnoreTheProcessLocale) {
    // Under a German locale printf would write "-2,20000000000000E+0000",
    // which reads back as -2: the whole tree would move at the next start.
    test::DecimalCommaLocale german;
    // Without the locale the numbers would be written with a point anyway and the test would pass
    // while proving nothing, so a missing locale is a failure.
    ASSERT_TRUE(german.ok()) << "the test locale de_DE.UTF-8 was not built";
    TMapTree tree;
    BuildExampleTree(tree);
    const std::string golden = ReadFile(TestData("mapfile_example/Vrl.map"));
    EXPECT_EQ(FormatMapFile(tree, "C:\\Maps\\Vrl.map"), golden);
    TMapTree read;
    ParseMapFile(read, golden);
    ExpectSameTrees(read, tree);
    // ExpectSameTrees goes through FormatExtended, which runs under the same locale on both sides.
    // Comparing with a literal checks the value without that detour.
    EXPECT_EQ(read.Root()->Child(0)->Data.R1, -1.45L);
}

TEST(MapFile, ReadsTheExampleFile) {
    TMapTree read;
    ASSERT_TRUE(LoadMapFile(read, TestData("mapfile_example/Vrl.map")));
    TMapTree built;
    BuildExampleTree(built);
    ExpectSameTrees(read, built);
    TZoomPrm root = DefaultRootZoomPrm();
    // The default record asks for a number, while the file states the one the root was given, so
    // the expected record needs 1 filled in.
    root.MapNo = 1;
    EXPECT_EQ(read.Root()->Data, root);  // -2.2 and -1.2 read back as their nearest extended values
    // The root is 1 and its child 2, so reading has brought the counter along with the nodes.
    EXPECT_EQ(read.MaxMapNo(), 2);
    EXPECT_TRUE(read.Root()->Expanded);
}

TEST(MapFile, ATreeSurvivesWritingAndReading) {
    TMapTree tree;
    TZoomPrm p = DefaultRootZoomPrm();
    TMapNode* root = tree.AddZoomPrm(nullptr, "全体マップ", p);
    for (int i = 0; i < 5; ++i) {
        p.MapNo = -1;
        // At this size the file keeps 15 decimals, so steps of 1e-13 stay distinct after rounding
        // and swapped children would be noticed.
        p.R1 = -0.7436438870372L + i * 1e-13L;
        p.Span = 1.2e-11L / (i + 1);
        p.MaxIteration = 5000;
        p.ColorU = 0x00A0B0C0u + i;
        p.Separator = 2 + i * 50;
        TMapNode* child = tree.AddZoomPrm(root, "子マップ " + std::to_string(i), p);
        if (i == 2) {
            // An explicit number above the counter raises it: the node below this one gets 78 and
            // the last two children 79 and 80, which is the maximum checked after reading back.
            p.MapNo = 77;
            TMapNode* grandchild = tree.AddZoomPrm(child, "孫", p);
            p.MapNo = -1;
            tree.AddZoomPrm(grandchild, "ひ孫", p);
        }
    }
    TempDir dir;
    ASSERT_TRUE(SaveMapFile(tree, dir.file("Vrl.map")));
    TMapTree back;
    ASSERT_TRUE(LoadMapFile(back, dir.file("Vrl.map")));
    ExpectSameTrees(tree, back);
    EXPECT_EQ(back.MaxMapNo(), 80);
}

TEST(MapFile, BlankAndCommentLinesBetweenDataLinesChangeNothing) {
    const std::string plain = Lines({"[MapTree]"}) + Block("Root", "1") + Lines({"", "GotoChild"}) +
                              Block("Child", "2") + Lines({"GotoParent", "[EndSection]"});
    // The section line and GotoParent below carry trailing words, since such lines are recognised
    // by how they begin. The blanks in front of the map number are skipped by the number reader.
    std::string noisy = Lines({"garbage before the section", "[MapTree] trailing words", "", "// note"}) +
                        Block("Root", "  1") + Lines({"", "", "//", "GotoChild", "//x"});
    std::string childBlock = Block("Child", "2");
    // The insertion point is the MaxIteration line, so the blank and comment lines fall in the
    // middle of the data block and must not be counted as values.
    childBlock.insert(childBlock.find("100\r\n"), "\r\n// comment\r\n\r\n");
    noisy += childBlock + Lines({"GotoParent and more", "[EndSection]"});
    TMapTree a, b;
    ParseMapFile(a, plain);
    ParseMapFile(b, noisy);
    ASSERT_EQ(a.Count(), 2u);
    ExpectSameTrees(a, b);
    // LF alone ends a line too
    std::string lf = plain;
    // Removes the CRs one at a time until find reports none, leaving LF as the sole line end.
    for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
    TMapTree c;
    ParseMapFile(c, lf);
    ExpectSameTrees(a, c);
}

TEST(MapFile, OddLinesAreReadAsTheFormatSays) {
    struct Case {
        const char* what;
        std::string file;
        // The checks are lambdas without captures, so they convert to a plain function pointer. An
        // ASSERT inside one leaves that lambda only, and the loop goes on to the next case.
        void (*check)(const TMapTree&);
    } cases[] = {
        {"a blank before GotoChild makes it an ignored line",
         Lines({"[MapTree]"}) + Block("Root", "1") + Lines({" GotoChild"}) + Block("Child", "2") +
             Lines({"GotoParent", "[EndSection]"}),
         [](const TMapTree& t) { EXPECT_EQ(t.Count(), 1u); }},
        {"a colour line 300 keeps its low 8 bits",
         Lines({"[MapTree]"}) + Block("Root", "1", "300") + Lines({"[EndSection]"}),
         [](const TMapTree& t) { EXPECT_EQ(t.Root()->Data.ColorL, 0x2C000080u); }},
        {"MapNo -1 gets the next free number",
         Lines({"[MapTree]"}) + Block("Root", "4") + Lines({"GotoChild"}) + Block("Child", "-1") +
             Lines({"GotoParent", "[EndSection]"}),
         [](const TMapTree& t) { EXPECT_EQ(t.Root()->Child(0)->Data.MapNo, 5); }},
        {"the end inside a block adds the node with zeros",
         Lines({"[MapTree]"}) + Block("Root", "1") + Lines({"GotoChild", "Cut", "0.5", "0.25"}),
         [](const TMapTree& t) {
             // The file ends after R1 and I1, so Span and MapNo stay 0. A MapNo of 0 is kept as it
             // stands, since only a negative one asks for a number.
             ASSERT_EQ(t.Count(), 2u);
             const TMapNode* c = t.Root()->Child(0);
             EXPECT_EQ(c->Text, "Cut");
             EXPECT_EQ(c->Data.R1, 0.5L);
             EXPECT_EQ(c->Data.Span, 0.0L);
             EXPECT_EQ(c->Data.MapNo, 0);
         }},
        {"GotoChild as the last line adds an empty map",
         Lines({"[MapTree]"}) + Block("Root", "1") + Lines({"GotoChild"}),
         [](const TMapTree& t) {
             // GotoChild alone creates the node. With no lines left its title stays empty in
             // memory; the "Map" plus number form belongs to writing.
             ASSERT_EQ(t.Count(), 2u);
             EXPECT_EQ(t.Root()->Child(0)->Text, "");
         }},
        {"no [MapTree] line adds nothing", Block("Root", "1"), [](const TMapTree& t) { EXPECT_TRUE(t.Empty()); }},
        {"[MapTree] as the last line adds nothing", Lines({"//", "[MapTree]"}),
         [](const TMapTree& t) { EXPECT_TRUE(t.Empty()); }},
        {"the root reads on to the end, passing over a second section",
         Lines({"[MapTree]"}) + Block("First", "1") + Lines({"[EndSection]", "[MapTree]"}) + Block("Second", "2") +
             Lines({"[EndSection]"}),
         [](const TMapTree& t) {
             // While the root is being read, [EndSection] and [MapTree] are lines without meaning.
             // The second block has no GotoChild before it, so it adds no node.
             ASSERT_EQ(t.Count(), 1u);
             EXPECT_EQ(t.Root()->Text, "First");
         }},
        {"after a stray GotoParent of the root a second section replaces it",
         Lines({"[MapTree]"}) + Block("First", "1") + Lines({"GotoParent", "[EndSection]", "[MapTree]"}) +
             Block("Second", "2") + Lines({"[EndSection]"}),
         [](const TMapTree& t) {
             // GotoParent ends the reading of the root, so the search for a section line starts
             // again and finds the second one. Its root takes the place of the first instead of
             // becoming a sibling.
             ASSERT_EQ(t.Count(), 1u);
             EXPECT_EQ(t.Root()->Text, "Second");
         }},
        {"a Japanese title is read from code page 932",
         Lines({"[MapTree]"}) + Block("\x91\x53\x91\xcc\x83\x7d\x83\x62\x83\x76", "1") + Lines({"[EndSection]"}),
         [](const TMapTree& t) { EXPECT_EQ(t.Root()->Text, "全体マップ"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMapTree tree;
        // A fresh tree for each case keeps nodes and the number counter from carrying over.
        ParseMapFile(tree, c.file);
        c.check(tree);
    }
}

TEST(MapFile, HostileFilesNeverCrashTheReader) {
    {  // a hundred thousand levels deep, written back without recursion too
        std::string file = Lines({"[MapTree]"});
        // Each round opens one more level and none is closed, so the file ends 100000 levels below
        // the root; with the deepest block that makes 100001 nodes.
        for (int i = 0; i < 100000; ++i) file += Block("m", "-1") + Lines({"GotoChild"});
        file += Block("deepest", "-1");
        TMapTree tree;
        ParseMapFile(tree, file);
        EXPECT_EQ(tree.Count(), 100001u);
        const std::string written = FormatMapFile(tree, "x");
        TMapTree again;
        ParseMapFile(again, written);
        EXPECT_EQ(again.Count(), 100001u);
    }
    {  // a five-megabyte line as title and as number
        std::string huge(5 << 20, '7');
        TMapTree tree;
        // The long line serves as title, as R1, as the decimals of I1 and as the exponent of Span.
        // R1 and Span overflow and stop at the largest finite value. The last line, "1", has no
        // line end and is read as MaxIteration.
        ParseMapFile(tree, Lines({"[MapTree]", huge, huge, "0." + huge, "1e" + huge}) + "1");
        ASSERT_EQ(tree.Count(), 1u);
        EXPECT_EQ(tree.Root()->Text.size(), huge.size());
        EXPECT_EQ(tree.Root()->Data.R1, std::numeric_limits<Extended>::max());
        EXPECT_EQ(tree.Root()->Data.Span, std::numeric_limits<Extended>::max());
    }
    {  // binary garbage, and every cut of a good file
        // The seed is fixed and the generator's sequence is set by the standard, so a failing
        // round can be repeated.
        std::mt19937 random(12345);
        for (int round = 0; round < 200; ++round) {
            std::string junk(static_cast<size_t>(random() % 4000), '\0');
            // About one character in five is a line end or the first character of a comment, a
            // Goto line or a section line. Evenly random bytes would seldom reach those branches.
            for (char& ch : junk) ch = static_cast<char>(random() % 5 == 0 ? "\n\r/G["[random() % 5] : random());
            // Odd rounds plant a real section line a third of the way in, so the bytes after it go
            // through the block reader instead of the search for a section.
            if (round % 2) junk.insert(junk.size() / 3, "\r\n[MapTree]\r\n");
            TMapTree tree;
            ParseMapFile(tree, junk);
            if (!tree.Empty()) FormatMapFile(tree, "x");
        }
        const std::string golden = ReadFile(TestData("mapfile_example/Vrl.map"));
        for (size_t cut = 0; cut < golden.size(); ++cut) {
            TMapTree tree;
            ParseMapFile(tree, golden.substr(0, cut));
            // A cut can lose nodes or leave one half filled, but it must not make more than the
            // two the whole file holds.
            EXPECT_LE(tree.Count(), 2u);
        }
    }
}

TEST(MapFile, TitlesTheFormatCannotHoldDoNotShiftTheFile) {
    EXPECT_EQ(TitleProblem("Map2"), std::nullopt);
    EXPECT_EQ(TitleProblem("全体マップ"), std::nullopt);
    EXPECT_EQ(TitleProblem(""), std::nullopt);  // accepted; the file writes "Map" + its number
    // The first would be read as a comment line, the next two would break the title into further
    // lines, and the last holds a character that code page 932 lacks.
    for (const char* bad : {"//x", "a\nb", "a\r", "smile \xF0\x9F\x98\x80"}) {
        EXPECT_NE(TitleProblem(bad), std::nullopt) << bad;
    }

    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "", DefaultRootZoomPrm());
    for (const char* title : {"//comment-like", "two\r\nlines", "smile \xF0\x9F\x98\x80", "", "fine"}) {
        TZoomPrm p = DefaultRootZoomPrm();
        // Differs from the default limit of 100, so a block read one line off would not pass the
        // check by chance.
        p.MaxIteration = 300;
        tree.AddZoomPrm(root, title, p);
    }
    TMapTree back;
    ParseMapFile(back, FormatMapFile(tree, "x"));
    ASSERT_EQ(back.Count(), 6u);
    // A blank in front hides the "//", CR and LF become a blank each, and the character outside
    // the code page becomes a single "?". The empty title belongs to the fourth child, which has
    // number 5 because the root took 1.
    const char* expected[] = {" //comment-like", "two  lines", "smile ?", "Map5", "fine"};
    EXPECT_EQ(back.Root()->Text, "Map1");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.Root()->Child(i)->Text, expected[i]);
        EXPECT_EQ(back.Root()->Child(i)->Data.MaxIteration, 300);
        EXPECT_EQ(back.Root()->Child(i)->Data.MapNo, i + 2);
    }
}

TEST(MapFile, AFailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file("Vrl.map");
    TMapTree small;
    BuildExampleTree(small);
    ASSERT_TRUE(SaveMapFile(small, path));
    const std::string before = ReadFile(path);

    TMapTree big;
    TMapNode* root = big.AddZoomPrm(nullptr, "root", DefaultRootZoomPrm());
    // 201 blocks of 23 lines, each ending in two bytes, come to far more than the 4096 bytes
    // allowed below.
    for (int i = 0; i < 200; ++i) big.AddZoomPrm(root, "child", DefaultRootZoomPrm());
    {
        // The limit lives in this inner block, so it is gone again before the old file is checked.
        test::FileSizeLimit limit(4096);
        FileResult r = SaveMapFile(big, path);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(ReadFile(path), before);
    // A half-written file must not stay behind next to the kept one.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Vrl.map"});

    TMapTree empty;
    EXPECT_FALSE(SaveMapFile(empty, path));  // a tree without a root is not written over a good file
    EXPECT_EQ(ReadFile(path), before);
}

TEST(MapFile, AFileWithoutATreeIsRefusedWithAMessageThatSaysWhy) {
    const std::string good = Lines({"[MapTree]"}) + Block("Root", "1");
    std::string typo = good;
    // Nine characters, the whole section mark, are exchanged for a misspelt one; the block after
    // it stays intact.
    typo.replace(0, 9, "[MapTre]");
    const struct {
        const char* what;
        std::string file;
        const char* says;  // in the message; empty: read without one
    } cases[] = {
        {"a good file", good, ""},
        {"the [MapTree] line with a typo", typo, "no line begins with \"[MapTree]\""},
        {"a file of zeros", std::string(4096, '\0'), "no line begins with \"[MapTree]\""},
        {"an empty file", "", "no line begins with \"[MapTree]\""},
        {"[MapTree] its only line", Lines({"[MapTree]"}), "ends right after its \"[MapTree]\" line"},
        {"[MapTree] without a line end", "[MapTree]", "ends right after its \"[MapTree]\" line"},
        {"[MapTree] after the header", Lines({"//", "//  Orvandel : Map File", "", "[MapTree]"}),
         "ends right after its \"[MapTree]\" line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.file("Vrl.map"), c.file);
        TMapTree tree;
        const FileResult read = LoadMapFile(tree, dir.file("Vrl.map"));
        EXPECT_EQ(static_cast<bool>(read), *c.says == '\0') << read.message;
        // For the good file says is empty, and find of an empty string succeeds at 0, so this line
        // holds for both outcomes.
        EXPECT_NE(read.message.find(c.says), std::string::npos) << read.message;
        // A refused file must leave the tree empty, and an accepted one must fill it.
        EXPECT_EQ(tree.Empty(), !read);
        if (!read) {
            // The message has to name the file as well as the reason, so that the user knows which
            // one to look at.
            EXPECT_NE(read.message.find(dir.file("Vrl.map")), std::string::npos) << read.message;
            EXPECT_NE(read.message.find("holds no tree of maps"), std::string::npos) << read.message;
        }
    }
}

// The limit itself is still accepted: exactly kMaxMapFileSize bytes are read and refused for their
// content, one byte more is refused for the size. The 3 GiB case exceeds what a signed 32-bit size
// can hold.
TEST(MapFile, AFileBeyondAnyTreesSizeIsRefusedBeforeItIsRead) {
    // sparse files: no disk space is taken, and nothing is read
    const std::pair<std::uintmax_t, const char*> cases[] = {
        {std::uintmax_t{3} << 30, "It is larger than 64 MiB."},
        {kMaxMapFileSize + 1, "It is larger than 64 MiB."},
        {kMaxMapFileSize, "no line begins with"},  // read, and holds zeros only
    };
    for (const auto& [size, says] : cases) {
        SCOPED_TRACE(size);
        TempDir dir;
        WriteFile(dir.file("Vrl.map"), "");
        std::filesystem::resize_file(dir.file("Vrl.map"), size);
        TMapTree tree;
        const FileResult read = LoadMapFile(tree, dir.file("Vrl.map"));
        EXPECT_FALSE(read);
        EXPECT_NE(read.message.find(says), std::string::npos) << read.message;
        EXPECT_TRUE(tree.Empty());
    }
}

TEST(MapFile, AnEmptyNameWritesNothingAndAMissingFileReadsNothing) {
    TempDir dir;
    char oldCwd[4096];
    ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
    // The test moves into the empty directory so that a file created under a relative name would
    // appear in the listing.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    TMapTree tree;
    BuildExampleTree(tree);
    // An empty name counts as success with nothing to do. This check and the next are EXPECTs, so
    // a failure still reaches the line that restores the working directory for later tests.
    EXPECT_TRUE(SaveMapFile(tree, ""));
    EXPECT_TRUE(dir.Entries().empty());
    ASSERT_EQ(::chdir(oldCwd), 0);

    TMapTree none;
    // A file that does not exist is no error and leaves the tree empty, unlike an existing file
    // without a tree, which is refused.
    EXPECT_TRUE(LoadMapFile(none, dir.file("Vrl.map")));
    EXPECT_TRUE(none.Empty());
}

}  // namespace
}  // namespace vorlune
