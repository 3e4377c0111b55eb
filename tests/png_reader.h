// Reads a PNG back with libpng, independently of the writers under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlune::test {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // red, green, blue; top line first

    const std::uint8_t* At(int x, int line) const {
        return &rgb[(static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    }
};

// False when the file is missing or not a PNG libpng can read.
bool ReadPng(const std::string& path, RgbPicture& picture);

}  // namespace vorlune::test
