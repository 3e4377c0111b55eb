/*
 * Runs the file helpers against real files, links and pipes in a temporary folder. Each test
 * builds its situation with POSIX calls or the test support, calls one helper, and then looks at
 * the result, the file's bytes and often the folder's entries, since a leftover or a replaced link
 * would not show in the bytes. Failures are expected to come back as a FileResult that is false
 * and carries a message for the user, with the old file or an empty output buffer left behind.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace vorlune {
namespace {

using test::TempDir;

// The first write proves that replacement works, the second that a failed one changes nothing: the
// bytes stay "new", and the folder lists just the one file, so no partial file is left beside it.
TEST(WriteFileAtomically, ReplacesTheFileOnlyWhenTheWholeWriteSucceeded) {
    TempDir dir;
    const std::string path = dir.file("data.txt");
    test::WriteFile(path, "old contents");

    ASSERT_TRUE(WriteFileAtomically(path, "new", false));
    EXPECT_EQ(test::ReadFile(path), "new");

    {
        // Lives in its own block so that it is gone before the checks below. 5000 bytes against a
        // limit of 1000 make the write fail after it has begun, not when the file is opened.
        test::FileSizeLimit limit(1000);  // the disk "fills up" after 1000 bytes
        FileResult r = WriteFileAtomically(path, std::string(5000, 'x'), true);
        EXPECT_FALSE(r);
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    }
    EXPECT_EQ(test::ReadFile(path), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.txt"});
}

// Uses lstat so that a link is reported as a link and not as its target, which the S_ISLNK checks
// depend on. The result holds the file type as well, so callers mask with 07777 to compare
// permissions. If lstat fails, the zeroed struct makes it return 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(WriteFileAtomically, KeepsThePermissionBitsOfTheFileItReplaces) {
    TempDir dir;
    // A newly created file has its mode cut by the umask; under the common 022, 0664 would come
    // out as 0644. The bits therefore have to be set explicitly on the replacement. Each mode here
    // lets the owner write, since a read-only file is refused.
    for (mode_t mode : {0600, 0640, 0664, 0755}) {
        const std::string path = dir.file("kept");
        test::WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomically(path, "new", true));
        EXPECT_EQ(ModeOf(path) & 07777, mode) << std::oct << mode;
        EXPECT_EQ(test::ReadFile(path), "new");
    }
}

// Replacing a file by rename needs write permission on the folder, not on the file, so the system
// would not stop it. The refusal has to come from a check of the file's own mode.
TEST(WriteFileAtomically, RefusesAReadOnlyFileAndLeavesItAsItWas) {
    TempDir dir;
    const std::string path = dir.file("Vrl.map");
    test::WriteFile(path, "the user's tree");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // even root, who could write it, leaves a file its owner made read-only
    FileResult r = WriteFileAtomically(path, "replaced", true);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("read-only"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    EXPECT_EQ(test::ReadFile(path), "the user's tree");
    EXPECT_EQ(ModeOf(path) & 07777, 0444u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Vrl.map"});
}

// A rename onto a link replaces the link itself, so the chain must be followed to its end before
// anything is written. The relative link is read from the folder it lies in, not from the working
// directory.
TEST(WriteFileAtomically, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    test::WriteFile(dir.file("real/Vrl.map"), "old");
    ASSERT_EQ(::symlink("real/Vrl.map", dir.file("Vrl.map").c_str()), 0);             // relative link
    ASSERT_EQ(::symlink(dir.file("Vrl.map").c_str(), dir.file("chain").c_str()), 0);  // a link to the link

    ASSERT_TRUE(WriteFileAtomically(dir.file("chain"), "new", true));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("Vrl.map"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("chain"))));
    EXPECT_EQ(test::ReadFile(dir.file("real/Vrl.map")), "new");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map", "chain", "real"}));

    // a link whose file does not exist yet: the file is created where it points
    ASSERT_EQ(::symlink("real/Map1.bmp", dir.file("Map1.bmp").c_str()), 0);
    // The last part of the path does not exist here, so following the link must not depend on
    // finding a file at its end.
    ASSERT_TRUE(WriteFileAtomically(dir.file("Map1.bmp"), "bmp", true));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("Map1.bmp"))));
    EXPECT_EQ(test::ReadFile(dir.file("real/Map1.bmp")), "bmp");
}

// The file type has to be checked explicitly, because opening a folder for reading succeeds on
// Linux and so does opening /dev/zero. The limit is inclusive: 1000 bytes pass with a limit of
// 1000, and 1001 are refused.
TEST(ReadRegularFile, RefusesAtOnceWhatIsNoRegularFileOrHoldsMoreThanItsLimit) {
    TempDir dir;
    // no writer ever opens the pipe: a reader that waited for one would hang
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    test::WriteFile(dir.file("limit"), std::string(1000, 'x'));
    test::WriteFile(dir.file("over"), std::string(1001, 'x'));
    struct Case {
        std::string path;
        size_t maxBytes;
        const char* refusal;  // null: read whole
    } cases[] = {
        {dir.file("pipe"), kNoSizeLimit, "It is not a regular file."},
        {dir.file("folder"), kNoSizeLimit, "It is not a regular file."},
        {"/dev/zero", kNoSizeLimit, "It is not a regular file."},  // it would never end
        {dir.file("over"), 1000, "It is larger than 1000 bytes."},
        {dir.file("over"), 1 << 20, nullptr},
        {dir.file("limit"), 1000, nullptr},
        {dir.file("missing"), kNoSizeLimit, "Cannot open file"},
    };
    // Created before the loop so that it covers each read; a helper that blocks on the pipe then
    // ends in a failure instead of a stuck test run.
    test::HangGuard guard;
    for (const Case& c : cases) {
        // Old contents in the buffer show that a refusal clears it and that a successful read
        // replaces it instead of appending.
        std::string bytes = "stale";
        FileResult r = ReadRegularFile(c.path, bytes, c.maxBytes);
        if (!c.refusal) {
            EXPECT_TRUE(r) << c.path << ": " << r.message;
            EXPECT_EQ(bytes, test::ReadFile(c.path));
            continue;
        }
        EXPECT_FALSE(r) << c.path;
        EXPECT_NE(r.message.find(c.path), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.refusal), std::string::npos) << r.message;
        EXPECT_TRUE(bytes.empty()) << c.path;
    }
}

TEST(ReadWholeFile, ReadsAPipeToItsEnd) {
    // a map file handed over through a pipe, as a shell's <(...) does
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Eleven bytes fit into the pipe's buffer, so the write returns with no reader at work. The
    // write end is closed before reading, because a reader sees the end of a pipe only once no
    // writer is left.
    ASSERT_EQ(::write(fds[1], "[MapTree]\r\n", 11), 11);
    ::close(fds[1]);
    std::string bytes;
    // Opening this path reaches the same pipe again, so fds[0] has to stay open until the read is
    // done. Unlike ReadRegularFile, this function accepts a pipe.
    EXPECT_TRUE(ReadWholeFile("/proc/self/fd/" + std::to_string(fds[0]), bytes));
    EXPECT_EQ(bytes, "[MapTree]\r\n");
    ::close(fds[0]);
}

// The text is 11 bytes long, so the limits 10 and 11 lie on either side of the boundary. A pipe
// reports no length in advance, so its limit can be enforced only by counting while reading.
TEST(ReadWholeFile, RefusesMoreBytesThanItsLimitFromAFileOrAPipe) {
    TempDir dir;
    test::WriteFile(dir.file("file"), "[MapTree]\r\n");
    for (const bool pipe : {false, true}) {
        for (const std::size_t limit : {std::size_t{10}, std::size_t{11}}) {
            SCOPED_TRACE(std::string(pipe ? "a pipe" : "a file") + ", limit " + std::to_string(limit));
            int fds[2] = {-1, -1};
            std::string path = dir.file("file");
            if (pipe) {
                ASSERT_EQ(::pipe(fds), 0);
                ASSERT_EQ(::write(fds[1], "[MapTree]\r\n", 11), 11);
                ::close(fds[1]);
                path = "/proc/self/fd/" + std::to_string(fds[0]);
            }
            std::string bytes;
            const FileResult r = ReadWholeFile(path, bytes, limit);
            if (pipe) ::close(fds[0]);
            if (limit == 11) {
                EXPECT_TRUE(r) << r.message;
                EXPECT_EQ(bytes, "[MapTree]\r\n");
            } else {
                EXPECT_FALSE(r);
                EXPECT_NE(r.message.find("It is larger than 10 bytes."), std::string::npos) << r.message;
                EXPECT_TRUE(bytes.empty());
            }
        }
    }
}

// The first move takes the name free, so "first" goes to .bak; the second finds .bak taken and
// goes to .bak2 instead of overwriting it. Each move also removes the original name, which is why
// the folder ends with the two backups alone.
TEST(MoveAside, KeepsTheBytesUnderTheFirstFreeBackupName) {
    TempDir dir;
    const std::string path = dir.file("Vrl.map");
    std::string movedTo;
    for (const char* contents : {"first", "second"}) {
        test::WriteFile(path, contents);
        ASSERT_TRUE(MoveAside(path, movedTo));
    }
    EXPECT_EQ(movedTo, dir.file("Vrl.map.bak2"));
    EXPECT_EQ(test::ReadFile(dir.file("Vrl.map.bak")), "first");
    EXPECT_EQ(test::ReadFile(dir.file("Vrl.map.bak2")), "second");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Vrl.map.bak", "Vrl.map.bak2"}));
}

TEST(SameFile, TellsOneFileHoweverThePathsReachIt) {
    TempDir dir;
    test::WriteFile(dir.file("Vrl.map"), "tree");
    test::WriteFile(dir.file("other"), "tree");
    ASSERT_EQ(::symlink("Vrl.map", dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", dir.file("link2").c_str()), 0);
    // A hard link has no target to follow: its resolved path differs from Vrl.map, so the match
    // has to come from the identity of the file itself.
    ASSERT_EQ(::link(dir.file("Vrl.map").c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink("missing.ini", dir.file("nowhere").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("folder").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir.file("Vrl.map"), dir.file("Vrl.map"), true},
        {dir.file("Vrl.map"), dir.path() + "/./Vrl.map", true},
        {dir.file("link"), dir.file("Vrl.map"), true},
        {dir.file("link2"), dir.file("Vrl.map"), true},  // a link to a link
        {dir.file("hard"), dir.file("Vrl.map"), true},
        {dir.file("folder/Vrl.map"), dir.file("Vrl.map"), true},
        {dir.file("other"), dir.file("Vrl.map"), false},  // the same bytes, another file
        {dir.file("missing"), dir.file("Vrl.map"), false},
        // nothing there yet: the file a write would make
        {dir.file("nowhere"), dir.file("missing.ini"), true},
        {dir.file("nowhere"), dir.file("folder/missing.ini"), true},
        {dir.file("nowhere"), dir.file("missing.map"), false},
        {dir.file("a"), dir.file("b"), false},
        {dir.file("a"), dir.path() + "//a", true},
    };
    // Both orders are checked because the two arguments may differ in kind, such as a link and a
    // plain path, or one that exists and one that does not. Two missing files are compared by
    // where they would be created, so a and b must not match merely because neither can be found.
    for (const auto& c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(FileIdentity, ChangesWhenTheFileIsReplacedOrWrittenAgain) {
    TempDir dir;
    const std::string path = dir.file("Map2.bmp");
    EXPECT_FALSE(FileIdentity(path));
    test::WriteFile(path, "stale");
    const std::optional<TFileIdentity> stale = FileIdentity(path);
    ASSERT_TRUE(stale);
    EXPECT_EQ(FileIdentity(path), stale);
    ASSERT_EQ(::symlink("Map2.bmp", dir.file("link").c_str()), 0);
    EXPECT_EQ(FileIdentity(dir.file("link")), stale);  // the file at the end of the link

    // written in place with the same size, a second later
    test::WriteFile(path, "fresh");
    // Two quick writes can fall into the same tick of the file system's clock, so the test moves
    // the modification time itself. The first element is the access time, left alone by
    // UTIME_OMIT; the second is the modification time.
    struct timespec later[2] = {{0, UTIME_OMIT}, {stale->ModifiedSeconds + 1, stale->ModifiedNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    const std::optional<TFileIdentity> inPlace = FileIdentity(path);
    ASSERT_TRUE(inPlace);
    EXPECT_EQ(inPlace->Inode, stale->Inode);
    EXPECT_NE(inPlace, stale);

    // replaced through a new file with the old time: another inode
    ASSERT_TRUE(WriteFileAtomically(path, "fresh", false));
    struct timespec same[2] = {{0, UTIME_OMIT}, {inPlace->ModifiedSeconds, inPlace->ModifiedNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), same, 0), 0);
    EXPECT_NE(FileIdentity(path), inPlace);
}

// With the separator kept, folder plus file name gives the path back without a special case: "" +
// "Vrl.map" stays relative to the working directory, and "/" + "Vrl.map" stays in the root.
TEST(FolderOf, KeepsTheTrailingSeparator) {
    EXPECT_EQ(FolderOf("/a/b/Vrl.map"), "/a/b/");
    EXPECT_EQ(FolderOf("Vrl.map"), "");
    EXPECT_EQ(FolderOf("/Vrl.map"), "/");
}

}  // namespace
}  // namespace vorlune
