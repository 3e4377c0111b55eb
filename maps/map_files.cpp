#include "maps/map_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "maps/exact_record.h"
#include "maps/map_file.h"

namespace vorlune {

namespace {

// Far above any tree a person makes (a block is about 120 bytes), low enough
// that something else put in the record's place is not read into memory.
constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 30;

}  // namespace

FileResult SaveMapFiles(const TMapTree& tree, const std::string& mapFileName) {
    if (mapFileName.empty()) return FileResult::Success();
    if (!tree.Root()) return SaveMapFile(tree, mapFileName);  // refused there, with its message
    const std::string recordName = ExactRecordFileName(mapFileName);
    const std::string record = FormatExactRecord(tree, mapFileName);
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

TMapFilesRead LoadMapFiles(TMapTree& tree, const std::string& mapFileName) {
    TMapFilesRead read;
    read.result = LoadMapFile(tree, mapFileName);
    if (!read.result || tree.Empty()) return read;
    const std::string recordName = ExactRecordFileName(mapFileName);
    if (!FileExists(recordName)) return read;
    std::string bytes;
    if (FileResult r = ReadRegularFile(recordName, bytes, kMaxRecordBytes); !r) {
        read.notices.push_back(r.message + " The maps keep the values of the map file.");
        return read;
    }
    TExactRecordApplied applied = ApplyExactRecord(tree, bytes);
    read.detached = std::move(applied.detached);
    read.notices = std::move(applied.notices);
    return read;
}

}  // namespace vorlune
