/*
 * Checks that a replacing write ends with either the whole new contents or the previous file
 * untouched, and that a folder is cut from a path with its separator kept.
 */
#include "app/file_io.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vorlune {
namespace {

using test::TempDir;

TEST(WriteFileAtomically, ReplacesTheFileOnlyWhenTheWholeWriteSucceeded) {
    TempDir dir;
    const std::string path = dir.file("data.txt");
    test::WriteFile(path, "old contents");

    ASSERT_TRUE(WriteFileAtomically(path, "new", false));
    EXPECT_EQ(test::ReadFile(path), "new");

    {
        test::FileSizeLimit limit(1000);  // the disk "fills up" after 1000 bytes
        FileResult r = WriteFileAtomically(path, std::string(5000, 'x'), true);
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    }
    EXPECT_EQ(test::ReadFile(path), "new");
    // The failed write must also clean up after itself: a partly written helper file would show
    // here as a second entry.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.txt"});
}

TEST(FolderOf, KeepsTheTrailingSeparator) {
    EXPECT_EQ(FolderOf("/a/b/Vrl.map"), "/a/b/");
    EXPECT_EQ(FolderOf("Vrl.map"), "");
    EXPECT_EQ(FolderOf("/Vrl.map"), "/");
}

}  // namespace
}  // namespace vorlune
