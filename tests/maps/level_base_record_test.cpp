// A deep map's level base in the exact record: written with the map, read
// back with it, and only for the limit it was found at.
#include <gtest/gtest.h>

#include <string>

#include "maps/deep_place.h"
#include "maps/exact_record.h"
#include "maps/map_files.h"
#include "test_support.h"
#include "tests/deep_maps.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The root and a deep child of it.
TMapNode* DeepTree(TMapTree& tree, const TZoomPrm& deep) {
    TMapNode* root = tree.AddZoomPrm(nullptr, kDefaultRootTitle, DefaultRootZoomPrm());
    return tree.AddZoomPrm(root, "Deep", deep);
}

TEST(LevelBaseRecord, ADeepMapsBaseComesBackWithItsPlace) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TZoomPrm deep = testmaps::DeepSpiral();
    SetLevelBase(deep, 73);
    TMapTree tree;
    DeepTree(tree, deep);
    ASSERT_TRUE(SaveMapFiles(tree, mapFile).ok);
    EXPECT_NE(ReadFile(mapFile + ".exact").find("\nLevelBase 73\nEnd\n"), std::string::npos);

    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, mapFile));
    const TZoomPrm& read = back.Root()->Child(0)->Data;
    ASSERT_TRUE(read.Deep);
    EXPECT_TRUE(HasLevelBase(read));
    EXPECT_EQ(read.LevelBase, 73);
    EXPECT_EQ(read, tree.Root()->Child(0)->Data);
}

TEST(LevelBaseRecord, ABaseThatIsNotKnownForTheLimitIsNotWritten) {
    TempDir dir;
    const std::string mapFile = dir.file("Vrl.map");
    TZoomPrm deep = testmaps::DeepSpiral();
    SetLevelBase(deep, 73);
    deep.MaxIteration = 300;  // a new limit: the base is to be found again
    TMapTree tree;
    DeepTree(tree, deep);
    ASSERT_TRUE(SaveMapFiles(tree, mapFile).ok);
    EXPECT_EQ(ReadFile(mapFile + ".exact").find("LevelBase"), std::string::npos);
    TMapTree back;
    ASSERT_TRUE(LoadMapFiles(back, mapFile));
    EXPECT_FALSE(HasLevelBase(back.Root()->Child(0)->Data));
}

// Lines a hand may have put in: the base then is unknown, the place stands.
TEST(LevelBaseRecord, AnIllFormedBaseIsPassedOver) {
    struct TCase {
        const char* line;
        bool known;
        std::int32_t base;
    };
    const TCase cases[] = {
        {"LevelBase 73", true, 73}, {"LevelBase 0", true, 0},      {"LevelBase 200", true, 200},
        {"LevelBase 201", false, 0}, {"LevelBase -1", false, 0},    {"LevelBase 08", false, 0},
        {"LevelBase x", false, 0},    {"LevelBase 87 3", false, 0},  {"LevelBase", false, 0},
    };
    for (const TCase& c : cases) {
        TempDir dir;
        const std::string mapFile = dir.file("Vrl.map");
        TMapTree tree;
        DeepTree(tree, testmaps::DeepSpiral());
        ASSERT_TRUE(SaveMapFiles(tree, mapFile).ok);
        std::string record = ReadFile(mapFile + ".exact");
        const size_t end = record.rfind("End\n");
        ASSERT_NE(end, std::string::npos);
        record.insert(end, std::string(c.line) + "\n");
        WriteFile(mapFile + ".exact", record);
        TMapTree back;
        ASSERT_TRUE(LoadMapFiles(back, mapFile));
        const TZoomPrm& read = back.Root()->Child(0)->Data;
        EXPECT_TRUE(read.Deep) << c.line;
        EXPECT_EQ(HasLevelBase(read), c.known) << c.line;
        if (c.known) {
            EXPECT_EQ(read.LevelBase, c.base) << c.line;
        }
    }
}

}  // namespace
}  // namespace vorlune
