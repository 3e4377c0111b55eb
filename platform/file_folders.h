// Where the program keeps the user's files - the map file, the image cache
// files and the settings file - and where it finds its help text file.
//
// A program run from a folder of the user's (the clone's program/, an
// unpacked archive) keeps them in its own folder, its help text file beside
// it. An installed program cannot: /usr/bin is no place for a user's maps.
// It keeps them in the user's data folder, $XDG_DATA_HOME/vorlune, and reads
// the help text file its package installed in <prefix>/share/vorlune/.
#pragma once

#include <optional>
#include <string>

#include "platform/file_io.h"

namespace vorlune {

struct TFileFolders {
    std::string Folder;    // the user's files, with its trailing "/"
    std::string HelpFile;  // the help text file's full path
    bool DataFolder = false;  // Folder is the user's data folder, made at start if missing
};

// What the choice depends on, read from the system by FindFileFolders.
struct TFolderFacts {
    std::string ProgramFile;            // the program file's absolute path
    bool ProgramFolderWritable = true;  // the user may make files in its folder
    bool HelpBesideProgram = false;     // HelpFileBeside(ProgramFile) exists
    bool HelpInstalled = false;         // InstalledHelpFile(ProgramFile) exists
    std::string UserDataFolder;         // UserDataFolder(...), "" when there is no home
};

// The help text file beside the program: "/a/vorlune" -> "/a/vorlune.hlp".
std::string HelpFileBeside(const std::string& programFile);

// The help text file an installation puts beside bin/ in share/:
// "/usr/bin/vorlune" -> "/usr/share/vorlune/vorlune.hlp", for any prefix.
std::string InstalledHelpFile(const std::string& programFile);

// $XDG_DATA_HOME/vorlune/, or HOME/.local/share/vorlune/ when XDG_DATA_HOME
// is unset, empty or not an absolute path (as the XDG base directory rules
// say). "" when neither gives an absolute path.
std::string UserDataFolder(const std::optional<std::string>& xdgDataHome, const std::string& home);

// The rule:
//  1. An installed program - no help text file beside it, but one in
//     ../share/vorlune/ - keeps the user's files in the data folder. This
//     holds whoever runs it, root included, for whom every folder is
//     writable.
//  2. Otherwise a program whose folder the user may write keeps them in its
//     own folder, the help text file beside it.
//  3. Otherwise (a folder the user may not write: another user's, a
//     read-only file system) the files go to the data folder; the help text
//     file is the one beside the program when there is one, else the
//     installed one.
TFileFolders ChooseFileFolders(const TFolderFacts& facts);

// The facts from the system: the folder's writability by access(2) for the
// real user (which a read-only file system denies even to root), the help
// files' existence, XDG_DATA_HOME and HOME (the password database's home
// folder when HOME is unset or relative).
TFolderFacts ReadFolderFacts(const std::string& programFile);

inline TFileFolders FindFileFolders(const std::string& programFile) {
    return ChooseFileFolders(ReadFolderFacts(programFile));
}

// Makes `folder` and every missing folder above it, each with mode 0700 (the
// XDG rule for a data folder: the user's alone); an existing folder is left
// as it is. Fails with a message naming the folder that could not be made.
FileResult MakeFolders(const std::string& folder);

}  // namespace vorlune
