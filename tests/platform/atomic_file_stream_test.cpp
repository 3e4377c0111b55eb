/*
 * Drives TAtomicFileStream over real files in a temporary folder: Open, then Writes, then Commit,
 * Abandon or plain destruction. What counts is the target's bytes together with the folder's
 * listing, so that a stray temporary shows up as well as wrong contents. While a stream is open,
 * an empty TempPath means that the new file has no name yet; otherwise it is a named neighbour of
 * the target, and the tests allow for both. Two tests fork a child, one to get the id of a process
 * that is gone, the other to have a writer die halfway.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

#include "platform/file_io.h"
#include "test_support.h"

namespace vorlune {
namespace {

using test::TempDir;

// Uses lstat so that a link reports itself rather than its target; the S_ISLNK check below depends
// on it. The file type bits stay in the result, so permission checks mask with 07777.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(TAtomicFileStream, TheFileAppearsUnderItsNameOnlyAtCommit) {
    TempDir dir;
    const std::string path = dir.file("poster.png");
    test::WriteFile(path, "old");
    // Under the common umask 022 a new file would get 0644 or 0600, so finding 0640 after the
    // commit shows that the mode was taken over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("new "));
    ASSERT_TRUE(out.Write("bytes"));
    // meanwhile the old file is whole, the new one beside it (listed only
    // where the file system cannot make it unnamed)
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(dir.Entries().size(), out.TempPath().empty() ? 1u : 2u);
    if (!out.TempPath().empty()) {
        // A rename cannot cross file systems, so a named temporary has to lie in the target's own
        // folder.
        EXPECT_EQ(FolderOf(out.TempPath()), dir.path() + "/");
    }
    ASSERT_TRUE(out.Commit(true));
    EXPECT_EQ(test::ReadFile(path), "new bytes");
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
        // Here only the destructor, at the closing brace, can clean up: neither Commit nor Abandon
        // is called.
        TAtomicFileStream out;
        ASSERT_TRUE(out.Open(dir.file("b.png")));
        ASSERT_TRUE(out.Write("part"));
    }  // never committed
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(TAtomicFileStream, RefusesAtOpenWhatItCouldNotReplace) {
    TempDir dir;
    test::WriteFile(dir.file("locked.png"), "the user's");
    // Replacing by rename needs write permission on the folder alone, so mode 0444 would not stop
    // it; the refusal has to come from a check made in Open.
    ASSERT_EQ(::chmod(dir.file("locked.png").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.png").c_str(), 0755), 0);
    for (const char* name : {"locked.png", "folder.png", "missing/x.png"}) {
        TAtomicFileStream out;
        FileResult r = out.Open(dir.file(name));
        EXPECT_FALSE(r) << name;
        // The message must name the path that was asked for, in all three cases.
        EXPECT_NE(r.message.find(dir.file(name)), std::string::npos) << r.message;
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(test::ReadFile(dir.file("locked.png")), "the user's");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.png", "locked.png"}));
}

TEST(TAtomicFileStream, WritesThroughALinkAndKeepsIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    // The link is relative to its own folder, and real/poster.png does not exist yet, so the
    // commit creates the file where the link points.
    ASSERT_EQ(::symlink("real/poster.png", dir.file("poster.png").c_str()), 0);
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("poster.png")));
    // The temporary belongs beside the file the link leads to, not beside the link.
    if (!out.TempPath().empty()) {
        EXPECT_EQ(FolderOf(out.TempPath()), dir.file("real/"));
    }
    ASSERT_TRUE(out.Write("png"));
    ASSERT_TRUE(out.Commit(false));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("poster.png"))));
    EXPECT_EQ(test::ReadFile(dir.file("real/poster.png")), "png");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"poster.png", "real"}));
}

TEST(TAtomicFileStream, AFailedWriteRemovesTheNewFile) {
    TempDir dir;
    test::WriteFile(dir.file("poster.png"), "old");
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("poster.png")));
    {
        // The limit lasts only for this block; 5000 bytes cross it partway, so the write fails
        // after some data may already be on disk.
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(out.Write(std::string(5000, 'x')));
    }
    // The failed Write has closed the stream itself. A Commit after it must fail too, or half a
    // file would replace the old one.
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Commit(true));
    EXPECT_EQ(test::ReadFile(dir.file("poster.png")), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
}

TEST(TAtomicFileStream, WhileWrittenTheNewFileHasNoNameInTheFolder) {
    TempDir dir;
    // Asks this very folder's file system for an unnamed file, since support for O_TMPFILE differs
    // between file systems.
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
    ::close(probe);
    test::WriteFile(dir.file("poster.png"), "old");
    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("poster.png")));
    ASSERT_TRUE(out.Write(std::string(100000, 'x')));
    EXPECT_TRUE(out.TempPath().empty()) << out.TempPath();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
    ASSERT_TRUE(out.Commit(true));
    EXPECT_EQ(test::ReadFile(dir.file("poster.png")), std::string(100000, 'x'));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
}

TEST(TAtomicFileStream, OpenRemovesTheTargetsTemporariesOfProcessesThatAreGoneAndNothingElse) {
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Until it is waited for, an exited child is a zombie that still holds its process id; only
    // afterwards does the id count as gone.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), own = std::to_string(::getpid());
    // A removable name is the target, ".tmp", a process id, "-" and a number, both numbers decimal
    // without leading zeros. If the dead id is 4321, "X.tmp4321-0" and "X.tmp4321-12" go, while
    // "X.tmp4321-01" and "X.tmp04321-0" stay.
    const std::vector<std::string> kept = {
        "X",
        "X.tmp" + own + "-7",   // this process runs
        "X.tmp1-0",             // so does init
        "Y.tmp" + dead + "-0",  // another target's
        "XX.tmp" + dead + "-0",
        "X.tmp" + dead,
        "X.tmp" + dead + "-",
        "X.tmp" + dead + "-0.png",
        "X.tmp0" + dead + "-0",
        "X.tmp" + dead + "-01",
        "X.tmp-" + dead + "-0",
        "X.tmp0-0",
    };
    for (const std::string& name : kept) test::WriteFile(dir.file(name), "bytes");
    test::WriteFile(dir.file("X.tmp" + dead + "-0"), "left by a killed writer");
    test::WriteFile(dir.file("X.tmp" + dead + "-12"), "left by a killed writer");

    TAtomicFileStream out;
    ASSERT_TRUE(out.Open(dir.file("X")));
    out.Abandon();
    std::vector<std::string> expected = kept;
    // The folder's entries are compared in sorted order, and the list above is not sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);

    // the program's start sweeps its folder for every name's dead temporaries
    RemoveStaleTemporaries(dir.path() + "/");
    // The Y and XX names are well formed and their process is dead; they outlived Open only
    // because it looks at its own target's temporaries. Malformed names and those of running
    // processes stay even now.
    std::erase_if(expected, [&](const std::string& name) {
        return name == "Y.tmp" + dead + "-0" || name == "XX.tmp" + dead + "-0";
    });
    EXPECT_EQ(dir.Entries(), expected);
}

TEST(TAtomicFileStream, AWriterKilledOutrightLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const std::string path = dir.file("poster.png");
    test::WriteFile(path, "old");
    // Through this pipe the child says that its data is written, and whether its temporary is
    // unnamed ('u') or named ('n').
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child leaves by _exit or SIGKILL, neither of which runs this object's destructor, so
        // nothing tidies up after it.
        TAtomicFileStream out;
        if (!out.Open(path) || !out.Write(std::string(1 << 20, 'x'))) ::_exit(1);
        const char named = out.TempPath().empty() ? 'u' : 'n';
        if (::write(ready[1], &named, 1) != 1) ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ::close(ready[1]);
    char named = 0;
    // The parent has closed its own write end, so if the child ends early this read returns 0
    // instead of waiting forever.
    const ssize_t got = ::read(ready[0], &named, 1);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the writer ended before it had written";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(test::ReadFile(path), "old");
    // The kernel frees an unnamed file with its last descriptor, so nothing can be left. A named
    // one may still be listed here, and is left to the next Open.
    if (named == 'u') {
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
    }

    // a named temporary (where no unnamed file can be made) goes with the next writer
    TAtomicFileStream next;
    ASSERT_TRUE(next.Open(path));
    next.Abandon();
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"poster.png"});
}

}  // namespace
}  // namespace vorlune
