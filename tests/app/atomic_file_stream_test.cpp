/*
 * Checks on real files in a temporary folder that TAtomicFileStream replaces a file wholly or not
 * at all. Each test opens a stream, writes to it and then commits, abandons, drops or breaks it.
 * The outcome is read from the folder itself: the content under the final name, and the list of
 * entries, which would reveal a leftover temporary file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/file_io.h"
#include "test_support.h"

namespace vorlune {
namespace {

using test::TempDir;

// Uses lstat so that a symbolic link reports its own mode; stat would follow it, and the link test
// could not tell a kept link from a replaced one.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(TAtomicFileStream, TheFileAppearsUnderItsNameOnlyAtCommit) {
    TempDir dir;
    const std::string path = dir.file("poster.png");
    test::WriteFile(path, "old");
    // An unusual mode, so that the check after the commit shows the old file's permissions carried
    // over to the new one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("new "));
    ASSERT_TRUE(out.Write("bytes"));
    // meanwhile the old file is whole, the new one beside it
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(FolderOf(out.TempPath()), dir.path() + "/");
    EXPECT_EQ(dir.Entries().size(), 2u);
    ASSERT_TRUE(out.Commit(true));
    EXPECT_EQ(test::ReadFile(path), "new bytes");
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
}

TEST(TAtomicFileStream, AnAbandonedOrForgottenFileLeavesNothing) {
    TempDir dir;
    {
        TAtomicFileStream out;
        ASSERT_TRUE(out.Open(dir.file("a.png")));
        ASSERT_TRUE(out.Write("part"));
        out.Abandon();
        EXPECT_FALSE(out.IsOpen());
    }
    {
        TAtomicFileStream out;
        ASSERT_TRUE(out.Open(dir.file("b.png")));
        // The stream goes out of scope while still open, so its destructor has to do the cleaning
        // up.
        ASSERT_TRUE(out.Write("part"));
    }  // never committed
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(TAtomicFileStream, RefusesAtOpenWhatItCouldNotReplace) {
    TempDir dir;
    test::WriteFile(dir.file("locked.png"), "the user's");
    ASSERT_EQ(::chmod(dir.file("locked.png").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.png").c_str(), 0755), 0);
    // Three separate obstacles: a read-only file, a folder under the wanted name, and a parent
    // folder that does not exist.
    for (const char* name : {"locked.png", "folder.png", "missing/x.png"}) {
        TAtomicFileStream out;
        FileResult r = out.Open(dir.file(name));
        EXPECT_FALSE(r) << name;
        EXPECT_NE(r.message.find(dir.file(name)), std::string::npos) << r.message;
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(test::ReadFile(dir.file("locked.png")), "the user's");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.png", "locked.png"}));
}

TEST(TAtomicFileStream, WritesThroughALinkAndKeepsIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    // The target is relative to the link's folder and does not exist yet, so Open has to resolve a
    // dangling link.
    ASSERT_EQ(::symlink("real/poster.png", dir.file("poster.png").c_str()), 0);
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("poster.png")));
    EXPECT_EQ(FolderOf(out.TempPath()), dir.file("real/"));
    ASSERT_TRUE(out.Write("png"));
    ASSERT_TRUE(out.Commit(false));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("poster.png"))));
    EXPECT_EQ(test::ReadFile(dir.file("real/poster.png")), "png");
}

TEST(TAtomicFileStream, AFailedWriteRemovesTheNewFile) {
    TempDir dir;
    test::WriteFile(dir.file("poster.png"), "old");
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("poster.png")));
    {
        // The 5000 bytes exceed the limit of 1000; the inner scope ends the limit before the
        // checks that follow.
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(out.Write(std::string(5000, 'x')));
    }
    EXPECT_FALSE(out.IsOpen());
    // A commit after the failed write must fail too, or a truncated file could take the old one's
    // place.
    EXPECT_FALSE(out.Commit(true));
    EXPECT_EQ(test::ReadFile(dir.file("poster.png")), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
}

}  // namespace
}  // namespace vorlune
