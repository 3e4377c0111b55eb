// Where the user's files live: the program's folder for a program in a folder
// of the user's, the data folder for an installed one.
#include "platform/file_folders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "test_support.h"

namespace vorlune {
namespace {

using test::TempDir;

// While it lives, the environment variable has the value given (unset for
// nullopt); the old value comes back afterwards.
class EnvVar {
public:
    // Saves the old value as a string before the change, since setenv may invalidate the pointer
    // getenv returned. The name is kept as a bare pointer and must outlive the object, as a
    // literal does.
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Objects for the same variable must end in the reverse order of their making, as nested
    // scopes ensure, for the first value to come back. A variable that was unset is unset again,
    // not left empty.
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

constexpr const char* kProgram = "/opt/v/bin/vorlune";
// The folder expected for the home folder /home/u when XDG_DATA_HOME gives no usable path.
constexpr const char* kData = "/home/u/.local/share/vorlune/";

// The table amounts to two rules. The data folder is used when the program's folder is not
// writable, or when help is installed and none lies beside the program. The help file is the one
// beside the program if it exists there or the program's folder is used, and the installed one
// otherwise.
TEST(FileFolders, TheRuleChoosesByTheHelpFilesAndTheFoldersWritability) {
    const std::string beside = "/opt/v/bin/vorlune.hlp";
    const std::string installed = "/opt/v/share/vorlune/vorlune.hlp";
    struct Case {
        const char* what;
        bool helpBeside, helpInstalled, writable;
        bool dataFolder;
        std::string help;
    } cases[] = {
        {"a clone's program/", true, false, true, false, beside},
        {"its own help beside it wins over an installed one", true, true, true, false, beside},
        {"a copy of the bare program in a folder of the user's", false, false, true, false, beside},
        {"installed, run by root (every folder writable)", false, true, true, true, installed},
        {"installed, run by a user", false, true, false, true, installed},
        {"unpacked in a folder the user may not write", true, false, false, true, beside},
        {"neither help file, a folder the user may not write", false, false, false, true, installed},
    };
    for (const Case& c : cases) {
        // The facts are filled in by hand, so none of these paths has to exist and the root case
        // needs no root.
        TFolderFacts facts;
        facts.ProgramFile = kProgram;
        facts.HelpBesideProgram = c.helpBeside;
        facts.HelpInstalled = c.helpInstalled;
        facts.ProgramFolderWritable = c.writable;
        facts.UserDataFolder = kData;
        const TFileFolders f = ChooseFileFolders(facts);
        EXPECT_EQ(f.DataFolder, c.dataFolder) << c.what;
        EXPECT_EQ(f.Folder, c.dataFolder ? kData : "/opt/v/bin/") << c.what;
        EXPECT_EQ(f.HelpFile, c.help) << c.what;
    }
}

TEST(FileFolders, HelpFilePaths) {
    EXPECT_EQ(HelpFileBeside("/a/b/vorlune"), "/a/b/vorlune.hlp");
    // Only the extension of the last path component is replaced; the dot in the folder b.d stays.
    EXPECT_EQ(HelpFileBeside("/a/b.d/vorlune.bin"), "/a/b.d/vorlune.hlp");
    EXPECT_EQ(InstalledHelpFile("/usr/bin/vorlune"), "/usr/share/vorlune/vorlune.hlp");
    EXPECT_EQ(InstalledHelpFile("/home/u/opt/bin/vorlune"), "/home/u/opt/share/vorlune/vorlune.hlp");
    // The "." has to be dropped before going up from bin to its parent, or it would stay in the
    // result.
    EXPECT_EQ(InstalledHelpFile("/usr/local/./bin/vorlune"), "/usr/local/share/vorlune/vorlune.hlp");
}

TEST(FileFolders, TheDataFolderFollowsXdgDataHomeOnlyWhenItIsAnAbsolutePath) {
    const std::string home = "/home/u";
    // The home folder matters only when the XDG value is unset, empty or not absolute. "~/data"
    // counts as relative, because expanding "~" is a shell's work. With no absolute path from
    // either, the result is empty, which stands for no data folder.
    struct Case {
        std::optional<std::string> xdg;
        std::string home, expected;
    } cases[] = {
        {"/data/x", home, "/data/x/vorlune/"},
        {"/data/x/", home, "/data/x/vorlune/"},
        {std::nullopt, home, kData},
        {"", home, kData},
        {"relative/data", home, kData},
        {"~/data", home, kData},
        {"/data/x", "", "/data/x/vorlune/"},
        {std::nullopt, "", ""},
        {std::nullopt, "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserDataFolder(c.xdg, c.home), c.expected) << c.xdg.value_or("(unset)") << " " << c.home;
}

// Follows links and drops the file type bits, so the result compares directly with a mode such as
// 0700.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Lays out a program folder with empty files, which is enough for tests that ask only which
// folders and which help file are chosen. Parent folders are made as needed.
void MakeProgram(const std::string& folder, bool helpBeside) {
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/vorlune", "");
    if (helpBeside) test::WriteFile(folder + "/vorlune.hlp", "");
}

TEST(FileFolders, AProgramInAWritableFolderKeepsItsFilesThere) {
    TempDir dir;
    MakeProgram(dir.file("program"), true);
    const TFileFolders f = FindFileFolders(dir.file("program/vorlune"));
    EXPECT_FALSE(f.DataFolder);
    EXPECT_EQ(f.Folder, dir.file("program/"));
    EXPECT_EQ(f.HelpFile, dir.file("program/vorlune.hlp"));
}

TEST(FileFolders, AnInstalledProgramKeepsThemInTheDataFolderItMakes) {
    TempDir dir;
    // No help beside the program, but one under the sibling share folder: this is what makes it
    // count as installed, although usr/bin is writable here.
    MakeProgram(dir.file("usr/bin"), false);
    std::filesystem::create_directories(dir.file("usr/share/vorlune"));
    test::WriteFile(dir.file("usr/share/vorlune/vorlune.hlp"), "");
    std::filesystem::create_directories(dir.file("home"));
    EnvVar home("HOME", dir.file("home"));
    // An unset and a relative XDG_DATA_HOME must both lead to the folder under HOME.
    for (const std::optional<std::string>& xdg : std::vector<std::optional<std::string>>{std::nullopt, "relative/data"}) {
        EnvVar data("XDG_DATA_HOME", xdg);
        const TFileFolders f = FindFileFolders(dir.file("usr/bin/vorlune"));
        EXPECT_TRUE(f.DataFolder);
        EXPECT_EQ(f.Folder, dir.file("home/.local/share/vorlune/"));
        EXPECT_EQ(f.HelpFile, dir.file("usr/share/vorlune/vorlune.hlp"));
    }
    // The loop's own setting has been undone at the end of each turn; this one lasts until the
    // test ends.
    EnvVar data("XDG_DATA_HOME", dir.file("data"));
    const TFileFolders f = FindFileFolders(dir.file("usr/bin/vorlune"));
    EXPECT_EQ(f.Folder, dir.file("data/vorlune/"));

    // made with every folder above it, the user's alone; made again, as it is
    ASSERT_TRUE(MakeFolders(f.Folder));
    ASSERT_TRUE(MakeFolders(dir.file("home/.local/share/vorlune/")));
    // The folder home is not in the list, as create_directories made it earlier with the usual
    // mode; only folders that MakeFolders itself created must be 0700.
    for (const char* made : {"data", "data/vorlune", "home/.local", "home/.local/share", "home/.local/share/vorlune"})
        EXPECT_EQ(ModeOf(dir.file(made)), 0700u) << made;
    ::chmod(dir.file("data/vorlune").c_str(), 0755);
    // The folder exists now with mode 0755, and a second call must succeed without putting it back
    // to 0700.
    EXPECT_TRUE(MakeFolders(f.Folder));
    EXPECT_EQ(ModeOf(dir.file("data/vorlune")), 0755u);
}

// HOME unset, empty or relative: the home folder is the one the password
// database names for the user, as a login shell would have set HOME.
TEST(FileFolders, WithoutAnAbsoluteHomeTheDataFolderIsInThePasswordDatabasesHome) {
    // The lookup gives null for a user id without an entry, and an entry may lack an absolute
    // home; either way there is nothing to compare with.
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "the user has no home folder here";
    const std::string expected = std::string(entry->pw_dir) + "/.local/share/vorlune/";
    TempDir dir;
    MakeProgram(dir.file("usr/bin"), false);
    std::filesystem::create_directories(dir.file("usr/share/vorlune"));
    test::WriteFile(dir.file("usr/share/vorlune/vorlune.hlp"), "");
    // XDG_DATA_HOME has to be out of the way, since an absolute value there would win before any
    // home folder was looked up.
    EnvVar data("XDG_DATA_HOME", std::nullopt);
    for (const std::optional<std::string>& home : std::vector<std::optional<std::string>>{std::nullopt, "", "relative"}) {
        EnvVar set("HOME", home);
        const TFileFolders f = FindFileFolders(dir.file("usr/bin/vorlune"));
        EXPECT_TRUE(f.DataFolder) << home.value_or("(unset)");
        EXPECT_EQ(f.Folder, expected) << home.value_or("(unset)");
    }
}

TEST(FileFolders, ADataFolderThatCannotBeMadeIsNamedInTheMessage) {
    TempDir dir;
    // a file where the home folder or the data folder itself should be
    struct Case {
        // The first path is the file in the way, the second the folder asked for. In the first
        // case the obstacle lies three levels above the folder wanted, and the message must name
        // the obstacle, without a trailing slash.
        const char* file;
        const char* folder;
    } cases[] = {{"home", "home/.local/share/vorlune/"}, {"data/vorlune", "data/vorlune/"}};
    for (const Case& c : cases) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(c.file)).parent_path());
        test::WriteFile(dir.file(c.file), "not a folder");
        const FileResult r = MakeFolders(dir.file(c.folder));
        ASSERT_FALSE(r) << c.folder;
        EXPECT_EQ(r.message, "Cannot create folder \"" + dir.file(c.file) + "\". It is not a folder.");
    }
    EXPECT_FALSE(MakeFolders(""));  // no home folder
}

// A folder the user may not write: mode 0555 for a user; for root, whom no
// mode stops, a read-only bind mount in a mount namespace of its own (in a
// child process, so that the test's own namespace stays as it was).
TEST(FileFolders, AProgramInAFolderTheUserMayNotWriteKeepsItsFilesInTheDataFolder) {
    TempDir dir;
    const std::string folder = dir.file("program");
    MakeProgram(folder, true);
    // This home folder is never created: FindFileFolders has to name the data folder inside it all
    // the same.
    EnvVar home("HOME", dir.file("home"));
    EnvVar data("XDG_DATA_HOME", std::nullopt);
    // The child answers through its exit code, because a failed expectation inside it would not
    // reach the parent's test result: 0 for the right folders, 1 for wrong ones, 3 when the folder
    // could not be made read-only.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // For root the order of the calls matters. The new namespace comes first, then private
        // propagation, so that later mounts do not spread back. Binding the folder onto itself
        // makes it a mount point, and only the remount makes it read-only, since the first bind
        // ignores that flag.
        if (::geteuid() != 0) {
            if (::chmod(folder.c_str(), 0555) != 0) ::_exit(3);
        } else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                   ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::_exit(3);
        }
        const TFileFolders f = FindFileFolders(folder + "/vorlune");
        const bool ok = f.DataFolder && f.Folder == dir.file("home/.local/share/vorlune/") &&
                        f.HelpFile == folder + "/vorlune.hlp";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // The parent waits before it sets the mode back to 0755, so the child sees the folder
    // read-only throughout. Without write permission on the folder a user could not delete the
    // files in it afterwards. The root case needs no undoing, as its mounts end with the child's
    // namespace.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    // A child ended by a signal has no exit code to read, so this comes before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot make a folder read-only here (no mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's read-only folder was chosen";
}

}  // namespace
}  // namespace vorlune
