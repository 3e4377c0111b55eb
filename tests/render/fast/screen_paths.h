// Tests that run once for each build of the escape screen: each is forced in
// turn, and those the processor cannot run are skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/fast/escape_screen.h"

namespace vorlune::test {

class TOnEveryScreenPath : public testing::TestWithParam<TScreenPath> {
protected:
    void SetUp() override {
        if (!ForceScreenPath(GetParam())) GTEST_SKIP() << ScreenPathName(GetParam()) << " cannot run on this processor";
    }
    void TearDown() override { UseNativeScreenPath(); }
};

// The path's name in the tests' names.
inline std::string PathName(const testing::TestParamInfo<TScreenPath>& info) {
    switch (info.param) {
        case TScreenPath::V4: return "V4";
        case TScreenPath::Avx2: return "Avx2";
        case TScreenPath::Baseline: return "Baseline";
        case TScreenPath::Off: return "Off";
    }
    return "Unknown";
}

}  // namespace vorlune::test
