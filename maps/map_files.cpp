#include "maps/map_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>

#include <sys/stat.h>

#include "maps/exact_record.h"
#include "maps/map_file.h"

namespace vorlune {

namespace {

// A block is smaller than its map's lines in the map file, so a record
// holding a tree the map file can hold is never larger than the map file's
// bound; anything larger put in its place is not read into memory.
constexpr std::size_t kMaxRecordBytes = kMaxMapFileSize;

// One line for all of them: "Maps 7, 9 and 12 of ...".
std::string DeepPlacesLost(const std::vector<const TMapNode*>& maps, const std::string& mapFile,
                           const std::string& record) {
    constexpr size_t kNamed = 10;
    std::string numbers;
    const size_t named = std::min(maps.size(), kNamed);
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) numbers += i + 1 == named && maps.size() <= kNamed ? " and " : ", ";
        numbers += std::to_string(maps[i]->Data.MapNo);
    }
    if (maps.size() > kNamed) numbers += " and " + std::to_string(maps.size() - kNamed) + " more";
    const bool one = maps.size() == 1;
    return std::string(one ? "Map " : "Maps ") + numbers + " of \"" + mapFile + "\" " + (one ? "is a deep map" : "are deep maps") +
           " whose exact place \"" + record + "\" does not hold (" + (one ? "its" : "their") +
           " lines were changed, or the record is missing or from another tree): " + (one ? "it is" : "they are") +
           " now at the place the 15 digits of the map file give.";
}

}  // namespace

FileResult SaveMapFiles(const TMapTree& tree, const std::string& mapFileName) {
    if (mapFileName.empty()) return FileResult::Success();
    if (!tree.Root()) return SaveMapFile(tree, mapFileName);  // refused there, with its message
    const std::string recordName = ExactRecordFileName(mapFileName);
    // The record and the map file on disk: until the new map file is in
    // place, the old one needs its blocks.
    std::string previous;
    std::set<TMapKey> onDisk;
    if (FileExists(recordName)) {
        if (!ReadRegularFile(recordName, previous, kMaxRecordBytes) || !IsExactRecordText(previous)) {
            // not a record this program reads: kept as it is, never replaced
            std::string movedTo;
            if (FileResult moved = MoveAside(recordName, movedTo); !moved) return moved;
            previous.clear();
        } else {
            TMapTree disk;
            if (LoadMapFile(disk, mapFileName)) {
                disk.ForEach([&](TMapNode* n) {
                    if (!n->NumberedNew) onDisk.emplace(n->Data.MapNo, MapLinesFingerprint(*n));
                });
            }
        }
    }
    const std::string record = FormatExactRecord(tree, mapFileName, previous, onDisk);
    if (record.empty()) {
        FileResult saved = SaveMapFile(tree, mapFileName);
        if (!saved) return saved;
        if (std::remove(recordName.c_str()) != 0 && errno != ENOENT) {
            return FileResult::Failure("Cannot remove the old exact record \"" + recordName +
                                       "\": " + std::strerror(errno));
        }
        return saved;
    }
    const FileResult recordSaved = WriteFileAtomically(recordName, record, /*durable=*/true);
    FileResult saved = SaveMapFile(tree, mapFileName);
    if (!saved) return saved;
    return recordSaved;
}

FileResult MoveMapFilesAside(const std::string& mapFileName, std::string& movedTo) {
    // the record's name comes from the map file's, links followed: take it
    // before the map file moves
    const std::string recordName = ExactRecordFileName(mapFileName);
    FileResult moved = MoveAside(mapFileName, movedTo, kExactRecordSuffix);
    if (!moved) return moved;
    struct stat st {};
    if (::lstat(recordName.c_str(), &st) != 0) return moved;  // no record
    const std::string recordMovedTo = ExactRecordFileName(movedTo);
    if (::rename(recordName.c_str(), recordMovedTo.c_str()) != 0) {
        return FileResult::Failure("Cannot rename file \"" + recordName + "\" to \"" + recordMovedTo +
                                   "\": " + std::strerror(errno));
    }
    return moved;
}

TMapFilesRead LoadMapFiles(TMapTree& tree, const std::string& mapFileName) {
    TMapFilesRead read;
    read.result = LoadMapFile(tree, mapFileName);
    if (!read.result || tree.Empty()) return read;
    const std::string recordName = ExactRecordFileName(mapFileName);
    std::string bytes;
    if (FileExists(recordName)) {
        if (FileResult r = ReadRegularFile(recordName, bytes, kMaxRecordBytes); !r) {
            read.notices.push_back(r.message + " The maps keep the values of the map file.");
            bytes.clear();
        }
    }
    TExactRecordApplied applied = ApplyExactRecord(tree, bytes);
    read.detached = std::move(applied.detached);
    if (!applied.deepLost.empty()) read.notices.push_back(DeepPlacesLost(applied.deepLost, mapFileName, recordName));
    return read;
}

}  // namespace vorlune
