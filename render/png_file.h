// PNG files, all written through libpng by one line writer: a whole picture
// (the 3D view's relief), or any picture line by line as its lines come (a
// poster, render/poster_file.h). Either goes into a TAtomicFileStream, so the
// file appears under its name, flushed to disk, only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_io.h"

namespace vorlune {

// An 8-bit PNG, RGB or indexed, streamed into a TAtomicFileStream: libpng
// compresses each line as it comes, so only a line and zlib's window are ever
// held. Calls must come one at a time, but may come from different threads.
class TPngLineWriter {
public:
    // `path` names the file in messages.
    TPngLineWriter(TAtomicFileStream& out, std::string path);
    ~TPngLineWriter();
    TPngLineWriter(const TPngLineWriter&) = delete;
    TPngLineWriter& operator=(const TPngLineWriter&) = delete;

    // Writes the signature and the header; with `palette` (256 x red, green,
    // blue) an indexed PNG, whose lines are a byte a pixel, else an RGB one.
    FileResult Begin(int width, int height, const std::uint8_t* palette);
    // One line, top line first. False once anything failed; Error() then
    // tells what.
    bool WriteLine(const std::uint8_t* line);
    // The last compressed data and the end chunk.
    FileResult Finish();
    const std::string& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// A 32-bit picture (`width` x `height` colour words 0x00RRGGBB, top line
// first, as the relief is) as an 8-bit RGB PNG at `path`. On failure no file
// is left and the message says why.
FileResult WritePicturePng(const std::uint32_t* pixels, int width, int height, const std::string& path);

}  // namespace vorlune
