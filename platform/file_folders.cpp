/*
 * Decides where the program's own files live and which help file it reads, and creates the chosen
 * folder. ReadFolderFacts gathers everything that depends on the environment and the disk;
 * ChooseFileFolders then decides from those facts alone. MakeFolders stands apart and turns an
 * empty or relative folder into a failure message.
 */
#include "platform/file_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vorlune {

namespace {

constexpr const char* kFolderName = "vorlune";  // in share/ and in the data folder

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && IsAbsolute(home)) return home;
    // sysconf may give -1 when there is no fixed limit, hence the fallback size.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "";
}

}  // namespace

std::string HelpFileBeside(const std::string& programFile) {
    const std::string folder = FolderOf(programFile);
    std::string name = programFile.substr(folder.size());
    // A dot in first place is part of the name, not an extension: "prog.bin" gives "prog.hlp",
    // ".prog" gives ".prog.hlp".
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return folder + name + ".hlp";
}

std::string InstalledHelpFile(const std::string& programFile) {
    // the program's path as the kernel tells it has no links in it, so this
    // is the share/ beside the bin/ the program file really lies in
    const std::filesystem::path bin = std::filesystem::path(FolderOf(programFile)).lexically_normal();
    // The path ends in a slash, so the first parent_path only drops that: "/usr/bin/" becomes
    // "/usr/bin", then "/usr".
    const std::filesystem::path prefix = bin.parent_path().parent_path();
    return (prefix / "share" / kFolderName / (std::string(kFolderName) + ".hlp")).string();
}

std::string UserDataFolder(const std::optional<std::string>& xdgDataHome, const std::string& home) {
    // A relative XDG_DATA_HOME counts as unset. With no absolute home either, the result is empty,
    // which MakeFolders reports.
    if (xdgDataHome && IsAbsolute(*xdgDataHome)) return WithSlash(WithSlash(*xdgDataHome) + kFolderName);
    if (!IsAbsolute(home)) return "";
    return WithSlash(home) + ".local/share/" + kFolderName + "/";
}

TFileFolders ChooseFileFolders(const TFolderFacts& facts) {
    // A help file beside the program outranks an installed one, so such a copy keeps its files in
    // its own folder if that is writable.
    const bool installed = !facts.HelpBesideProgram && facts.HelpInstalled;
    if (!installed && facts.ProgramFolderWritable)
        return {FolderOf(facts.ProgramFile), HelpFileBeside(facts.ProgramFile), false};
    const std::string help =
        facts.HelpBesideProgram ? HelpFileBeside(facts.ProgramFile) : InstalledHelpFile(facts.ProgramFile);
    return {facts.UserDataFolder, help, true};
}

TFolderFacts ReadFolderFacts(const std::string& programFile) {
    TFolderFacts facts;
    facts.ProgramFile = programFile;
    const std::string folder = FolderOf(programFile);
    // Creating files in a folder takes both write and search permission.
    facts.ProgramFolderWritable = ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
    facts.HelpBesideProgram = FileExists(HelpFileBeside(programFile));
    facts.HelpInstalled = FileExists(InstalledHelpFile(programFile));
    std::optional<std::string> xdg;
    if (const char* value = std::getenv("XDG_DATA_HOME")) xdg = value;
    facts.UserDataFolder = UserDataFolder(xdg, HomeFolder());
    return facts;
}

FileResult MakeFolders(const std::string& folder) {
    if (!IsAbsolute(folder))
        return FileResult::Failure("Cannot find the home folder: HOME is not set to an absolute path.");
    // each folder from the top down; one that exists is passed as it is
    std::string::size_type end = 0;
    // For "/a/b/" the parts are "/a", "/a/b" and "/a/b/"; the last ends in a slash and is skipped,
    // as are doubled slashes.
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string part = folder.substr(0, end);
        if (part.empty() || part.back() == '/') continue;
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        // Saved at once, because the stat below may overwrite errno.
        const int err = errno;
        struct stat st {};
        // stat follows links, so a link to a folder passes as a folder.
        if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        const std::string why = err == EEXIST ? "It is not a folder." : std::strerror(err);
        return FileResult::Failure("Cannot create folder \"" + part + "\". " + why);
    }
    return FileResult::Success();
}

}  // namespace vorlune
