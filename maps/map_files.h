// The tree on disk: the map file and, beside it, its exact record
// (exact_record.h). Every program saves and reads the tree through this pair,
// so that neither file is ever written or read without the other.
#pragma once

#include <string>
#include <vector>

#include "maps/map_tree.h"
#include "platform/file_io.h"

namespace vorlune {

// Writes the map file and its record, each through the safe replacement; an
// empty name writes nothing, a tree without a root is refused. The record
// goes first: a save that is killed between the two leaves the old map file
// beside the new record, whose blocks fit only the maps that file still holds
// unchanged (their lines and values are the same in both trees). When no map
// needs a record, the map file is written first and a record left from an
// earlier save is removed afterwards; a kill between the two leaves that old
// record beside a map file none of whose maps it fits. A record that cannot
// be written does not keep the map file from being written; its failure is
// told all the same.
FileResult SaveMapFiles(const TMapTree& tree, const std::string& mapFileName);

// Renames a map file that could not be read out of the way, with its exact
// record: "X.bak" (or "X.bak2", ... as MoveAside picks) and "X.bak.exact"
// beside it, so that the backup, read as a map file, finds its own record.
// A name is taken only where both are free: an older backup's record is
// never overwritten, nor paired with this map file. `movedTo` gets the map
// file's new name.
FileResult MoveMapFilesAside(const std::string& mapFileName, std::string& movedTo);

struct TMapFilesRead {
    FileResult result;  // the map file's reading; a record that cannot be read is only a notice
    // Texts for the user, one line each, to be shown once (a record that could
    // not be read; the deep maps that found no place in it, which from now on
    // are where their map file values put them); empty when all is well.
    std::vector<std::string> notices;
    // Maps that had a block in the record which no longer fits them: their
    // values are the map file's (a cache file made for the exact values is
    // not quite theirs).
    std::vector<const TMapNode*> detached;

    explicit operator bool() const { return result.ok; }
};

// Reads the map file into the tree and sharpens it with the record beside it
// when there is one. A missing map file changes nothing.
TMapFilesRead LoadMapFiles(TMapTree& tree, const std::string& mapFileName);

}  // namespace vorlune
