// The renderer's options, one table: the commands each goes with, the value
// it takes and where in TArguments that lands. The parser (arguments.cpp)
// reads the command line and puts its refusals together from it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "tools/render/arguments.h"

namespace vorlune::render_tool {

enum class TValue {
    None,       // a switch
    Whole,      // decimal digits with an optional minus sign, from lo to hi
    MapNumber,  // the same, any 32-bit number
    Decimal,    // digits with an optional point and fraction, from realLo to realHi
    Range,      // A:B, two whole numbers from 0 with A at most B
    Point,      // two decimal numbers of any length, kept as text
    Positive,   // one decimal number above 0, kept as text
};

// One option. A command's own option (--list, --relief, --poster) chooses the
// command; every other one is a setting of the commands it goes with.
struct TOption {
    std::string_view name;
    std::string_view shortName = {};
    unsigned selects = 0;   // the command it chooses, or 0 for a setting
    unsigned goesWith = 0;  // the commands a setting goes with
    TValue value = TValue::None;
    long long lo = 0, hi = 0;
    std::string_view unit = {};  // "degrees": "a whole number of degrees"
    bool TArguments::*flag = nullptr;
    int TArguments::*number = nullptr;
    double realLo = 0, realHi = 0;
    double TArguments::*real = nullptr;
    long long TArguments::*first = nullptr;
    long long TArguments::*last = nullptr;
    std::string TArguments::*text = nullptr;   // Point and Positive: the number (a Point's first)
    std::string TArguments::*text2 = nullptr;  // a Point's second number
    // The commands that cannot do without the setting, and its value's name
    // in the refusal ("--poster needs --width W, from 384 to 16384 pixels").
    unsigned requiredBy = 0;
    std::string_view placeholder = {};
    // A command's paths after the options: MAPFILE and at most `paths` in
    // all; with `endings` the second is the one file it writes, which must
    // end in one of them; with `outRequired` the second must be given.
    size_t paths = 0;
    bool outRequired = false;
    std::array<std::string_view, 2> endings = {};
};

// Without a command's option: MAPFILE [OUTDIR].
constexpr size_t kCachePaths = 2;

// Every option the renderer knows, in the order the refusals name them.
std::span<const TOption> Options();

}  // namespace vorlune::render_tool
