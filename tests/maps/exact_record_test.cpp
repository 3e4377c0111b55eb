#include "maps/exact_record.h"
#include "maps/deep_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include "maps/map_file.h"
#include "maps/map_files.h"
#include "maps/zoom_geometry.h"
#include "platform/c_format.h"
#include "render/reference/map_levels.h"
#include "test_support.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

void ExpectSameValues(const TZoomPrm& a, const TZoomPrm& b, const std::string& what) {
    EXPECT_TRUE(SameBits(a.R1, b.R1)) << what << ": R1 " << FormatExtended(a.R1);
    EXPECT_TRUE(SameBits(a.I1, b.I1)) << what << ": I1 " << FormatExtended(a.I1);
    EXPECT_TRUE(SameBits(a.Span, b.Span)) << what << ": Span " << FormatExtended(a.Span);
}

std::vector<const TMapNode*> Nodes(const TMapTree& tree) {
    std::vector<const TMapNode*> nodes;
    tree.ForEach([&](TMapNode* n) { nodes.push_back(n); });
    return nodes;
}

std::unique_ptr<TBmp256> Levels(const TZoomPrm& prm) {
    auto bmp = std::make_unique<TBmp256>();
    ComputeMapLevels(prm, *bmp);
    return bmp;
}

int LevelAt(const TBmp256& bmp, int row, int column) { return bmp.Bits[static_cast<size_t>(row * kMapWidth + column)]; }

// The default root and its first child, made from the resize box where it
// first shows: I1 = -1.2 + 80 x 3 / 384 lies one unit in the last place from
// what its 15 digits read back as.
TMapNode* FirstZoomIn(TMapTree& tree) {
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    return tree.AddZoomPrm(root, "Map2", ChildZoomPrm(root->Data, InitialResizeBox(), kMapWidth, kMapHeight, 500));
}

// A zoom from the root towards a point in Seahorse valley, each map an
// eighth as wide as its parent, down to a span of about 1e-15, with a second
// child here and there; the maps from a span of 1e-3 down cannot be held by
// 15 digits. In tree order the root comes first, then the zoom's 17 maps.
void ZoomedTree(TMapTree& tree, std::int32_t limit = 1000) {
    const Extended cr = -0.743643887037151L, ci = 0.131825904205330L;
    TMapNode* node = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    for (int depth = 1; depth <= 17; ++depth) {
        const Extended step = PixelStep(node->Data);
        const int column = static_cast<int>(std::lrint((cr - node->Data.R1) / step));
        const int rowUp = static_cast<int>(std::lrint((ci - node->Data.I1) / step));
        const TBoxRect box{column - 24, kMapHeight - rowUp - 20, 48, 40};
        TMapNode* child = tree.AddZoomPrm(node, "Map", ChildZoomPrm(node->Data, box, kMapWidth, kMapHeight, limit));
        if (depth % 5 == 0) {
            tree.AddZoomPrm(node, "Side", ChildZoomPrm(node->Data, {box.Left + 7, box.Top + 3, 96, 80}, kMapWidth,
                                                       kMapHeight, limit));
        }
        node = child;
    }
}

TEST(ExactRecord, TheFirstZoomBoxComesBackBitForBitAfterARestart) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    const TMapNode* map2 = FirstZoomIn(tree);
    ASSERT_EQ(FormatExtended(map2->Data.I1), "-5.75000000000000E-0001");
    const auto before = Levels(map2->Data);
    ASSERT_EQ(LevelAt(*before, 290, 253), 255);

    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, mapFile));
    const std::vector<const TMapNode*> nodes = Nodes(back);
    ASSERT_EQ(nodes.size(), 2u);
    ExpectSameValues(nodes[1]->Data, map2->Data, "Map2");
    const auto after = Levels(nodes[1]->Data);
    EXPECT_EQ(LevelAt(*after, 290, 253), 255);
    EXPECT_EQ(after->Bits, before->Bits);

    // the map file alone puts the map one unit in the last place away
    TMapTree fileOnly;
    ASSERT_TRUE(LoadMapFile(fileOnly, mapFile));
    EXPECT_EQ(LevelAt(*Levels(Nodes(fileOnly)[1]->Data), 290, 253), 230);
}

TEST(ExactRecord, TheRecordHoldsTheMapsTheMapFileCannotHold) {
    TempDir dir;
    TMapTree tree;
    FirstZoomIn(tree);
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("Vrl.map")));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "Vrl.map.exact"}));
    const std::string record = ReadFile(dir.file("Vrl.map.exact"));
    // only Map2: the root's 15 digits read back to its bits
    const std::string block = "\nMap 2\nLines " + FormatC("%016llx", static_cast<unsigned long long>(
                                                                          MapLinesFingerprint(*Nodes(tree)[1]))) +
                              "\nR1 -0xb.99999999999999ap-3\nI1 -0x9.333333333333334p-4\nSpan 0xcp-3\nEnd\n";
    EXPECT_NE(record.find("\nVorlune exact record 1\n" + block), std::string::npos) << record;
    EXPECT_EQ(record.find("Map 1"), std::string::npos) << record;
    EXPECT_EQ(record.substr(record.size() - block.size()), block);
    for (unsigned char c : record) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
}

TEST(ExactRecord, AMapFileReachedThroughALinkKeepsItsRecordBesideItsTarget) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("program").c_str(), 0755), 0);
    TMapTree tree;
    FirstZoomIn(tree);
    ASSERT_TRUE(SaveMapFiles(tree, dir.file("data/Vrl.map")));
    ASSERT_EQ(symlink("../data/Vrl.map", dir.file("program/Vrl.map").c_str()), 0);
    EXPECT_EQ(std::filesystem::path(ExactRecordFileName(dir.file("program/Vrl.map"))).lexically_normal(),
              std::filesystem::path(dir.file("data/Vrl.map.exact")));
    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, dir.file("program/Vrl.map")));
    ExpectSameValues(Nodes(back)[1]->Data, Nodes(tree)[1]->Data, "through the link");
    ASSERT_TRUE(SaveMapFiles(back, dir.file("program/Vrl.map")));
    EXPECT_FALSE(FileExists(dir.file("program/Vrl.map.exact")));
    EXPECT_TRUE(FileExists(dir.file("data/Vrl.map.exact")));
}

TEST(ExactRecord, AZoomedTreeComesBackBitForBitWithItsPictures) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    ZoomedTree(tree);
    const std::vector<const TMapNode*> made = Nodes(tree);
    int inexact = 0;
    for (const TMapNode* n : made) inexact += NeedsExactBlock(n->Data);
    ASSERT_GE(inexact, 15);
    ASSERT_LT(made[17]->Data.Span, 2e-15L);
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));

    TMapTree back;
    const TMapFilesRead read = LoadMapFiles(back, mapFile);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read.notices.empty());
    EXPECT_TRUE(read.detached.empty());
    const std::vector<const TMapNode*> nodes = Nodes(back);
    ASSERT_EQ(nodes.size(), made.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->Data, made[i]->Data) << nodes[i]->Text << nodes[i]->Data.MapNo;
        ExpectSameValues(nodes[i]->Data, made[i]->Data, std::to_string(nodes[i]->Data.MapNo));
    }
    // a deep one, a middle one and the deepest
    for (size_t i : {9, 16, 17}) {
        EXPECT_EQ(Levels(nodes[i]->Data)->Bits, Levels(made[i]->Data)->Bits) << nodes[i]->Data.MapNo;
    }
    // and a second save of the tree as read writes the same two files
    const std::string mapBytes = ReadFile(mapFile), recordBytes = ReadFile(mapFile + ".exact");
    ASSERT_TRUE(SaveMapFiles(back, mapFile));
    EXPECT_EQ(ReadFile(mapFile), mapBytes);
    EXPECT_EQ(ReadFile(mapFile + ".exact"), recordBytes);
}

TEST(ExactRecord, AMapEditedByHandKeepsTheValuesOfTheMapFile) {
    TMapTree tree;
    ZoomedTree(tree, 500);
    const std::vector<const TMapNode*> made = Nodes(tree);
    const TMapNode* edited = made[6];  // one of the inexact ones
    ASSERT_TRUE(NeedsExactBlock(edited->Data));
    const std::string no = std::to_string(edited->Data.MapNo);
    const std::string r1 = FormatExtended(edited->Data.R1);
    std::string r1Changed = r1;
    r1Changed[16] = r1Changed[16] == '9' ? '8' : static_cast<char>(r1Changed[16] + 1);
    struct Case {
        const char* what;
        std::string from, to;
    };
    const Case cases[] = {
        {"title", "Map", "Renamed"},
        {"last digit of R1", r1, r1Changed},
        {"limit", "500", "1000"},
        {"a colour", "128", "64"},
        {"the number", no, "900"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string mapFile = dir.file("Vrl.map");
        ASSERT_TRUE(SaveMapFiles(tree, mapFile));
        // the edited map's block: its number line, then the lines after it
        const std::string text = ReadFile(mapFile);
        const size_t blockAt = text.rfind("Map\r\n", text.find(r1 + "\r\n"));
        ASSERT_NE(blockAt, std::string::npos);
        std::string head = text.substr(0, blockAt), rest = text.substr(blockAt);
        const size_t at = rest.find(c.from + "\r\n");
        ASSERT_NE(at, std::string::npos) << c.what;
        rest.replace(at, c.from.size(), c.to);
        WriteFile(mapFile, head + rest);

        TMapTree back;
        const TMapFilesRead read = LoadMapFiles(back, mapFile);
        ASSERT_TRUE(read) << c.what;
        const std::vector<const TMapNode*> nodes = Nodes(back);
        ASSERT_EQ(nodes.size(), made.size()) << c.what;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (made[i] == edited) {
                // the map file's values stand
                TMapTree fileOnly;
                ParseMapFile(fileOnly, head + rest);
                ExpectSameValues(nodes[i]->Data, Nodes(fileOnly)[i]->Data, c.what);
                EXPECT_FALSE(SameBits(nodes[i]->Data.I1, edited->Data.I1) && SameBits(nodes[i]->Data.R1, edited->Data.R1) &&
                             SameBits(nodes[i]->Data.Span, edited->Data.Span))
                    << c.what;
                if (std::string(c.what) != "the number") {
                    EXPECT_EQ(read.detached, std::vector<const TMapNode*>{nodes[i]}) << c.what;
                }
            } else {
                ExpectSameValues(nodes[i]->Data, made[i]->Data, std::string(c.what) + ", another map");
            }
        }
    }
}

TEST(ExactRecord, AnEditedOrBrokenRecordNeverMovesAMapAwayFromItsLines) {
    TMapTree tree;
    FirstZoomIn(tree);
    const TZoomPrm exact = Nodes(tree)[1]->Data;
    TMapTree plain;
    TempDir ref;
    ASSERT_TRUE(SaveMapFile(tree, ref.file("Vrl.map")));
    ASSERT_TRUE(LoadMapFile(plain, ref.file("Vrl.map")));
    const TZoomPrm fromFile = Nodes(plain)[1]->Data;
    const std::string good = FormatExactRecord(tree, "Vrl.map");
    struct Case {
        const char* what;
        std::string record;
        bool attaches;
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string r = good;
        r.replace(r.find(from), from.size(), to);
        return r;
    };
    const Case cases[] = {
        {"as written", good, true},
        {"with CR LF", [&] {
             std::string r;
             for (char ch : good) r += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return r;
         }(), true},
        {"an unknown line in the block", replaced("End\n", "Colour 3\nEnd\n"), true},
        {"I1 far from its 15 digits", replaced("I1 -0x9.333333333333334p-4", "I1 -0x9.4p-4"), false},
        {"R1 not a number", replaced("R1 -0xb.99999999999999ap-3", "R1 -1.45"), false},
        {"Span infinite", replaced("Span 0xcp-3", "Span inf"), false},
        {"the fingerprint changed", replaced("Lines ", "Lines 0"), false},
        {"no End", replaced("End\n", ""), false},
        {"no Span", replaced("Span 0xcp-3\n", ""), false},
        {"another version", replaced("record 1", "record 2"), false},
        {"empty", "", false},
        {"binary junk", std::string("\0\xff\n\nMap 2\n", 10), false},
        {"the number of another map", replaced("Map 2", "Map 3"), false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(SaveMapFile(tree, dir.file("Vrl.map")));
        WriteFile(dir.file("Vrl.map.exact"), c.record);
        TMapTree back;
        ASSERT_TRUE(LoadMapFiles(back, dir.file("Vrl.map"))) << c.what;
        ExpectSameValues(Nodes(back)[1]->Data, c.attaches ? exact : fromFile, c.what);
    }
}

TEST(ExactRecord, ARecordBesideAnotherTreeAttachesToNoneOfItsMaps) {
    // Tree A's record beside tree B's map file: the same numbers, other places.
    TempDir dir;
    TMapTree a, b;
    ZoomedTree(a);
    {
        TMapNode* root = b.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
        TMapNode* node = root;
        for (int i = 0; i < 12; ++i) {
            node = b.AddZoomPrm(node, "Map", ChildZoomPrm(node->Data, {100 + i, 90, 96, 80}, kMapWidth, kMapHeight, 1000));
        }
    }
    ASSERT_TRUE(SaveMapFiles(a, dir.file("A.map")));
    ASSERT_TRUE(SaveMapFiles(b, dir.file("Vrl.map")));
    WriteFile(dir.file("Vrl.map.exact"), ReadFile(dir.file("A.map.exact")));
    TMapTree back, fileOnly;
    const TMapFilesRead read = LoadMapFiles(back, dir.file("Vrl.map"));
    ASSERT_TRUE(read);
    ASSERT_TRUE(LoadMapFile(fileOnly, dir.file("Vrl.map")));
    const std::vector<const TMapNode*> nodes = Nodes(back), plain = Nodes(fileOnly);
    ASSERT_EQ(nodes.size(), plain.size());
    for (size_t i = 0; i < nodes.size(); ++i) ExpectSameValues(nodes[i]->Data, plain[i]->Data, nodes[i]->Text);
    // each map of B under the number of one of A's blocks was told as detached
    size_t underANumber = 0;
    for (const TMapNode* n : nodes) {
        for (const TMapNode* m : Nodes(a)) {
            if (m->Data.MapNo == n->Data.MapNo && NeedsExactBlock(m->Data)) {
                ++underANumber;
                break;
            }
        }
    }
    EXPECT_GE(underANumber, 10u);
    EXPECT_EQ(read.detached.size(), underANumber);
}

TEST(ExactRecord, ATreeWithoutInexactMapsKeepsItsFileAndGetsNoRecord) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    // every value of a map file read back without a record reads back again
    TMapTree tree;
    ParseMapFile(tree, ReadFile(test::TestData("mapfile_example/Vrl.map")));
    ASSERT_EQ(tree.Count(), 2u);
    tree.ForEach([](TMapNode* n) { EXPECT_FALSE(NeedsExactBlock(n->Data)) << n->Text; });
    // a record left by an earlier save is removed with the save that needs none
    WriteFile(mapFile + ".exact", "Vorlune exact record 1\n");
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    EXPECT_EQ(ReadFile(mapFile), FormatMapFile(tree, mapFile));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Vrl.map"});
    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, mapFile));
    ASSERT_TRUE(SaveMapFiles(back, mapFile));
    EXPECT_EQ(ReadFile(mapFile), FormatMapFile(tree, mapFile));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Vrl.map"});
}

// A map file the program could not read is renamed aside before the tree on
// screen is written: its record goes with it, so that the backup, renamed
// back by the user, comes back with every exact value.
TEST(ExactRecord, AMapFileMovedAsideTakesItsRecordWithIt) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    const TZoomPrm exact = FirstZoomIn(tree)->Data;
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    const std::string mapBytes = ReadFile(mapFile), recordBytes = ReadFile(mapFile + ".exact");
    WriteFile(dir.file("Vrl.map.bak.exact"), "an older backup's record");  // of a backup since removed

    std::string movedTo;
    ASSERT_TRUE(MoveMapFilesAside(mapFile, movedTo));
    EXPECT_EQ(movedTo, dir.file("Vrl.map.bak2"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map.bak.exact", "Vrl.map.bak2", "Vrl.map.bak2.exact"}));
    EXPECT_EQ(ReadFile(movedTo), mapBytes);
    EXPECT_EQ(ReadFile(movedTo + ".exact"), recordBytes);
    EXPECT_EQ(ReadFile(dir.file("Vrl.map.bak.exact")), "an older backup's record");
    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, movedTo));
    ExpectSameValues(back.Root()->Child(0)->Data, exact, "the backup");

    // without a record only the map file moves
    ASSERT_TRUE(SaveMapFiles(back, mapFile));
    std::remove((mapFile + ".exact").c_str());
    ASSERT_TRUE(MoveMapFilesAside(mapFile, movedTo));
    EXPECT_EQ(movedTo, dir.file("Vrl.map.bak3"));
    EXPECT_FALSE(FileExists(movedTo + ".exact"));
}

TEST(ExactRecord, AKillBetweenTheTwoWritesAttachesNoStaleBlock) {
    // The tree of the run before ends in an inexact map numbered 18. Say a
    // run deleted it and, its number being the largest, gave 18 again to a
    // map one pixel of its parent beside it, whose 15 digits are the same,
    // titled otherwise; it added a child and saved, and the save was killed
    // between the two replacements.
    TMapTree before, now;
    ZoomedTree(before);
    ZoomedTree(now);
    const auto last = [](TMapTree& t) {
        TMapNode* n = t.Root();
        while (n->ChildCount() > 0) n = n->Child(0);
        return n;
    };
    TMapNode* parent = last(now)->Parent();
    const TZoomPrm gone = last(now)->Data;
    now.Delete(last(now));
    const Extended step = PixelStep(parent->Data);
    const int rowsBelow = static_cast<int>(std::lrint((gone.I1 - parent->Data.I1) / step));
    const TBoxRect beside{static_cast<int>(std::lrint((gone.R1 - parent->Data.R1) / step)) + 1,
                          kMapHeight - rowsBelow - 40, 48, 40};
    TZoomPrm again = ChildZoomPrm(parent->Data, beside, kMapWidth, kMapHeight, 1000);
    again.MapNo = gone.MapNo;
    ASSERT_EQ(FormatExtended(again.R1), FormatExtended(gone.R1));
    ASSERT_EQ(FormatExtended(again.I1), FormatExtended(gone.I1));
    ASSERT_EQ(FormatExtended(again.Span), FormatExtended(gone.Span));
    ASSERT_FALSE(SameBits(again.R1, gone.R1));
    TMapNode* moved = now.AddZoomPrm(parent, "Again", again);
    now.AddZoomPrm(moved, "Map", ChildZoomPrm(moved->Data, {10, 10, 48, 40}, kMapWidth, kMapHeight, 1000));
    const std::int32_t reused = gone.MapNo;

    struct Case {
        const char* what;
        bool newRecord;  // which record stands beside which map file
        bool newMapFile;
    };
    for (const Case c : {Case{"new record, old map file", true, false}, Case{"old record, new map file", false, true}}) {
        TempDir dir, oldFiles, newFiles;
        ASSERT_TRUE(SaveMapFiles(before, oldFiles.file("Vrl.map")));
        ASSERT_TRUE(SaveMapFiles(now, newFiles.file("Vrl.map")));
        const std::string mapFile = dir.file("Vrl.map");
        WriteFile(mapFile, ReadFile((c.newMapFile ? newFiles : oldFiles).file("Vrl.map")));
        WriteFile(mapFile + ".exact", ReadFile((c.newRecord ? newFiles : oldFiles).file("Vrl.map.exact")));
        TMapTree& written = c.newMapFile ? now : before;

        TMapTree back, fileOnly;
        ASSERT_TRUE(LoadMapFiles(back, mapFile));
        ASSERT_TRUE(LoadMapFile(fileOnly, mapFile));
        const std::vector<const TMapNode*> nodes = Nodes(back), plain = Nodes(fileOnly), exact = Nodes(written);
        ASSERT_EQ(nodes.size(), exact.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const TZoomPrm& got = nodes[i]->Data;
            // every map either exactly where its own tree had it, or where the
            // map file's digits put it: never another tree's map
            const bool own = SameBits(got.R1, exact[i]->Data.R1) && SameBits(got.I1, exact[i]->Data.I1) &&
                             SameBits(got.Span, exact[i]->Data.Span);
            const bool file = SameBits(got.R1, plain[i]->Data.R1) && SameBits(got.I1, plain[i]->Data.I1) &&
                              SameBits(got.Span, plain[i]->Data.Span);
            EXPECT_TRUE(own || file) << c.what << ": map " << got.MapNo;
            // the maps both trees hold unchanged keep their exact values
            if (got.MapNo < reused) {
                EXPECT_TRUE(own) << c.what << ": map " << got.MapNo;
            }
        }
    }
}

}  // namespace
}  // namespace vorlune

namespace vorlune {
namespace {

// A zoom towards the same point, each map a sixteenth as wide as its parent,
// from the root down to a span of about 1e-40: from a span of about 1e-15
// on the maps are deep, each child made from its parent's place.
TMapNode* DeepZoom(TMapTree& tree) {
    const Extended cr = -0.743643887037151L, ci = 0.131825904205330L;
    TMapNode* node = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    for (int depth = 1; node->Data.Span > 1e-40L; ++depth) {
        const Extended step = PixelStep(node->Data);
        const int column = static_cast<int>(std::lrint((cr - node->Data.R1) / step));
        const int rowUp = static_cast<int>(std::lrint((ci - node->Data.I1) / step));
        const TBoxRect box{std::clamp(column - 12, 3, 350), std::clamp(kMapHeight - rowUp - 10, 3, 290), 24, 20};
        node = tree.AddZoomPrm(node, "Map", ChildZoomPrmAnyDepth(node->Data, box, kMapWidth, kMapHeight, 5000));
    }
    return node;
}

TEST(ExactRecord, DeepMapsComeBackWithTheirPlacesAtFullPrecision) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    const TMapNode* deepest = DeepZoom(tree);
    ASSERT_TRUE(deepest->Data.Deep);
    ASSERT_GT(deepest->Data.Deep->Precision(), 128);
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    EXPECT_NE(ReadFile(mapFile + ".exact").find("\nDeep " + deepest->Data.Deep->ToText() + "\nEnd\n"),
              std::string::npos);

    TMapTree back;
    const TMapFilesRead read = LoadMapFiles(back, mapFile);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read.notices.empty()) << read.notices.front();
    const std::vector<const TMapNode*> made = Nodes(tree), nodes = Nodes(back);
    ASSERT_EQ(nodes.size(), made.size());
    int deep = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->Data, made[i]->Data) << nodes[i]->Data.MapNo;  // the place included
        ExpectSameValues(nodes[i]->Data, made[i]->Data, std::to_string(nodes[i]->Data.MapNo));
        EXPECT_EQ(static_cast<bool>(nodes[i]->Data.Deep), static_cast<bool>(made[i]->Data.Deep));
        deep += static_cast<bool>(nodes[i]->Data.Deep);
    }
    EXPECT_GE(deep, 15);
}

// A save writes the record, then the map file. Killed in between, it leaves
// the old map file beside the new record: a deep map renamed in that save
// must still find its place there, and the save after it keeps no block
// that fits nothing.
TEST(ExactRecord, ASaveKilledAfterItsRecordKeepsTheOldMapFilesPlaces) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    TMapNode* deepest = DeepZoom(tree);
    const TZoomPrm place = deepest->Data;
    const std::string block = "\nMap " + std::to_string(place.MapNo) + "\n";
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    const std::string oldMapFile = ReadFile(mapFile);

    deepest->Text = "Renamed";
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    WriteFile(mapFile, oldMapFile);  // the kill came before the map file's rename
    const std::string record = ReadFile(mapFile + ".exact");
    EXPECT_NE(record.find(block), record.rfind(block)) << "a block for the old lines and one for the new";
    TMapTree back;
    const TMapFilesRead read = LoadMapFiles(back, mapFile);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read.notices.empty()) << read.notices.front();
    const TMapNode* found = Nodes(back).back();
    EXPECT_EQ(found->Text, "Map");
    ASSERT_TRUE(found->Data.Deep);
    EXPECT_EQ(found->Data, place);

    // the next save finds the old map file still there and keeps its block
    // again; once a save has put the new map file in place, the one after
    // it keeps one block a map, the new lines'
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    const std::string next = ReadFile(mapFile + ".exact");
    EXPECT_NE(next.find(block), next.rfind(block));
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    const std::string after = ReadFile(mapFile + ".exact");
    EXPECT_EQ(after.find(block), after.rfind(block));
    TMapTree again;
    ASSERT_TRUE(LoadMapFiles(again, mapFile));
    EXPECT_EQ(Nodes(again).back()->Text, "Renamed");
    EXPECT_EQ(Nodes(again).back()->Data, place);
}

// Something under the record's name that this program cannot read (a later
// version, a file too large, anything else) is never written over: the save
// moves it aside first.
TEST(ExactRecord, ARecordThisProgramCannotReadIsKeptAside) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    FirstZoomIn(tree);
    const std::string later = "Vorlune exact record 2\nMap 2\nEnd\n";
    WriteFile(mapFile + ".exact", later);
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "Vrl.map.exact", "Vrl.map.exact.bak"}));
    EXPECT_EQ(ReadFile(mapFile + ".exact.bak"), later);
    EXPECT_NE(ReadFile(mapFile + ".exact").find("\nVorlune exact record 1\n"), std::string::npos);
    // also when the tree needs no record, which would remove it
    TMapTree plain;
    plain.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    WriteFile(mapFile + ".exact", later);
    ASSERT_TRUE(SaveMapFiles(plain, mapFile));
    EXPECT_EQ(ReadFile(mapFile + ".exact.bak2"), later);
    EXPECT_FALSE(FileExists(mapFile + ".exact"));
}

TEST(ExactRecord, ADeepMapThatLosesItsPlaceIsNamedOnce) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TMapTree tree;
    const TMapNode* deepest = DeepZoom(tree);
    const std::int32_t no = deepest->Data.MapNo;
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    // its title edited by hand: the last map's block is the last in the file
    std::string text = ReadFile(mapFile);
    const size_t at = text.rfind("GotoChild\r\nMap\r\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 11, 3, "Renamed");
    WriteFile(mapFile, text);

    TMapTree back;
    const TMapFilesRead read = LoadMapFiles(back, mapFile);
    ASSERT_TRUE(read);
    ASSERT_EQ(read.notices.size(), 1u);
    EXPECT_NE(read.notices[0].find("Map " + std::to_string(no) + " of "), std::string::npos) << read.notices[0];
    EXPECT_EQ(read.notices[0].find('\n'), std::string::npos);
    const TMapNode* lost = Nodes(back).back();
    ASSERT_EQ(lost->Text, "Renamed");
    // where the map file's digits put it, without a place of its own
    TMapTree fileOnly;
    ParseMapFile(fileOnly, text);
    EXPECT_EQ(lost->Data, Nodes(fileOnly).back()->Data);
    EXPECT_FALSE(lost->Data.Deep);
    // every other map keeps its place
    const std::vector<const TMapNode*> made = Nodes(tree), nodes = Nodes(back);
    for (size_t i = 0; i + 1 < nodes.size(); ++i) EXPECT_EQ(nodes[i]->Data, made[i]->Data) << i;

    // said once: the next save keeps it where it is now
    ASSERT_TRUE(SaveMapFiles(back, mapFile));
    TMapTree again;
    const TMapFilesRead second = LoadMapFiles(again, mapFile);
    EXPECT_TRUE(second.notices.empty());
    EXPECT_EQ(Nodes(again).back()->Data, lost->Data);

    // the record of the first save beside another edit: every deep map
    // named, in one line
    ASSERT_TRUE(SaveMapFiles(tree, mapFile));
    const std::string record = ReadFile(mapFile + ".exact");
    std::string renamedAll = ReadFile(mapFile);
    for (size_t p = 0; (p = renamedAll.find("\r\nMap\r\n", p)) != std::string::npos;) renamedAll.replace(p + 2, 3, "Other");
    WriteFile(mapFile, renamedAll);
    TMapTree other;
    const TMapFilesRead many = LoadMapFiles(other, mapFile);
    ASSERT_EQ(many.notices.size(), 1u);
    EXPECT_NE(many.notices[0].find(" more of "), std::string::npos) << many.notices[0];
    EXPECT_EQ(many.notices[0].find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vorlune
