/*
 * Turns argv into a TArguments or one line of refusal, driven by the option table rather than by
 * code for each option. ParseArguments works in passes: the first reads each argument, looks it up
 * with Find, checks and stores its value and marks the option as given. The second settles the
 * command from those marks and refuses clashes and missing settings, the third refuses settings
 * whose command is absent, and the last checks the paths. The order of the passes decides which
 * refusal is told when several apply. Jobs is separate and turns the parsed job count into a
 * usable one.
 */
#include "tools/render/arguments.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "maps/centred_place.h"
#include "platform/c_format.h"
#include "tools/render/console.h"
#include "tools/render/options.h"
#include "tools/render/shared.h"

namespace vorlune::render_tool {

namespace {

constexpr const char* kSeeHelp = " (vorlune-render --help shows the usage)";

// An option is identified by its place in this table: Find hands out pointers into it, and
// ParseArguments subtracts data() to get an index. Both must therefore use this same span, not a
// copy of a row.
const std::span<const TOption> kOptions = Options();

// The commands chosen by an option, in the order their refusals are checked.
constexpr unsigned kCommandsChosen[] = {kListCommand, kReliefCommand, kPosterCommand, kFlightCommand,
                                        kAddMapCommand};

// The search result is dereferenced unchecked, so a table row must select exactly this command.
// ParseArguments does not ask for kCacheCommand, which is the default when no command option is
// given.
const TOption& OptionOf(unsigned command) {
    return *std::find_if(kOptions.begin(), kOptions.end(),
                         [&](const TOption& o) { return o.selects == command; });
}

// A setting of commands chosen by their options alone: told as "... go with
// --relief only" when it comes without any of them.
bool OwnSetting(const TOption& o) { return o.selects == 0 && !(o.goesWith & (kCacheCommand | kListCommand)); }

// "A", "A and B", "A, B and C".
std::string Join(const std::vector<std::string_view>& names, std::string_view last) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // The joining word stands only before the final name; a single name gets no separator.
        if (i > 0) out += i + 1 == names.size() ? " " + std::string(last) + " " : ", ";
        out += names[i];
    }
    return out;
}

// Decimal digits with an optional point and fraction, nothing else (no
// exponent, no sign), within lo..hi. Read without the process locale.
bool ParseDecimal(const std::string& text, double lo, double hi, double& out) {
    // from_chars alone would accept a minus sign, "inf" and "nan"; the character check keeps them
    // out. "1.2.3" passes it, but the reading stops at the second point, so the end comparison
    // below refuses it.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::fixed);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

// "A:B", whole numbers from 0 to hi, A at most B.
bool ParseRange(const std::string& text, long long hi, long long& first, long long& last) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // With digits alone on both sides, from_chars can fail only by overflow, so the ends need no
    // check. "3:" and "1:2:3" are refused here.
    if (!digits(a) || !digits(b)) return false;
    const auto [endA, ecA] = std::from_chars(a.data(), a.data() + a.size(), first);
    const auto [endB, ecB] = std::from_chars(b.data(), b.data() + b.size(), last);
    // No sign gets this far, so 0 is the lower bound without a test, and first <= last <= hi
    // bounds both. "5:5" is valid, a range of one frame.
    return ecA == std::errc() && ecB == std::errc() && first <= last && last <= hi;
}

// A decimal number (IsDecimalNumber) whose digits are not all 0, without "-".
bool IsPositiveDecimal(const std::string& text) {
    if (!IsDecimalNumber(text) || text[0] == '-') return false;
    // The exponent is cut off first, since its digits say nothing about zero: "0e5" has a 5 but is
    // still 0. Without an exponent, npos makes substr take the whole text.
    const size_t mantissaEnd = text.find_first_of("eE");
    return text.substr(0, mantissaEnd).find_first_of("123456789") != std::string::npos;
}

// Decimal digits with an optional minus sign, nothing else, within lo..hi.
bool ParseWhole(const std::string& text, long long lo, long long hi, long long& out) {
    // from_chars takes no plus sign and no leading blank, and the end comparison refuses a tail as
    // in "12x".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

// "a number of degrees" / "a whole number of degrees from 0 to 90".
std::string Needs(const TOption& o) {
    if (o.value == TValue::MapNumber) return "a map number";
    if (o.value == TValue::Point) return "two decimal numbers RE IM";
    if (o.value == TValue::Positive) return "a positive decimal number";
    if (o.value == TValue::Range) return "a range A:B of frame numbers";
    return o.unit.empty() ? "a number" : "a number of " + std::string(o.unit);
}

// Needs serves when a value is missing; this one serves when a wrong value was given, and so adds
// the bounds where the option has them to show.
std::string Takes(const TOption& o) {
    if (o.value == TValue::MapNumber) return "a map number";
    if (o.value == TValue::Point || o.value == TValue::Positive) return Needs(o);
    if (o.value == TValue::Range) return FormatC("a range A:B of frame numbers, 0 <= A <= B <= %lld", o.hi);
    if (o.value == TValue::Decimal) {
        return "a number of " + std::string(o.unit) + FormatC(" from %g to %g", o.realLo, o.realHi);
    }
    return (o.unit.empty() ? "a whole number" : "a whole number of " + std::string(o.unit)) +
           FormatC(" from %lld to %lld", o.lo, o.hi);
}

TParsedArguments Refuse(std::string text) { return {std::nullopt, std::move(text)}; }

// "--name VALUE" or "--name=VALUE" at arg: the option, with the value when it
// is in the same argument.
const TOption* Find(std::string_view arg, std::string& value, bool& attached) {
    for (const TOption& o : kOptions) {
        if (arg == o.name || (!o.shortName.empty() && arg == o.shortName)) return &o;
        // The "=" must follow the full name directly, so a longer name that merely begins like
        // this one does not match. An option without a value never matches this form, nor does a
        // short name. "--name=" sets attached with an empty value, which keeps it apart from a
        // value still to be fetched.
        if (o.value != TValue::None && arg.size() > o.name.size() && arg.substr(0, o.name.size()) == o.name &&
            arg[o.name.size()] == '=') {
            value = std::string(arg.substr(o.name.size() + 1));
            attached = true;
            return &o;
        }
    }
    return nullptr;
}

}  // namespace

TParsedArguments ParseArguments(int argc, const char* const* argv) {
    TArguments a;
    std::vector<bool> given(kOptions.size());
    const auto isGiven = [&](const TOption& o) { return given[static_cast<size_t>(&o - kOptions.data())]; };
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        bool attached = false;
        const TOption* o = Find(arg, value, attached);
        if (!o) {
            // A lone "-" counts as a path. A negative number after its option does not come here,
            // because the option has already consumed it.
            if (arg.size() > 1 && arg[0] == '-') return Refuse("unknown option " + Quoted(arg) + kSeeHelp);
            paths.emplace_back(arg);
            continue;
        }
        // Returns before the later passes, so help needs no MAPFILE and ignores clashes, but a bad
        // argument before it has already been refused.
        if (o->selects == kHelpCommand) {
            a.command = kHelpCommand;
            return {a, ""};
        }
        // Giving an option twice is not an error: a later value overwrites the earlier one.
        given[static_cast<size_t>(o - kOptions.data())] = true;
        if (o->value == TValue::None) {
            if (o->flag) a.*(o->flag) = true;
            continue;
        }
        if (!attached) {
            if (i + 1 >= argc) return Refuse(std::string(o->name) + " needs " + Needs(*o) + kSeeHelp);
            value = argv[++i];
        }
        // The second number is always the next argument, even when the first was attached with
        // "=". It is taken as it stands, so a leading minus does not make it an option.
        if (o->value == TValue::Point) {
            if (i + 1 >= argc) return Refuse(std::string(o->name) + " needs " + Needs(*o) + kSeeHelp);
            const std::string second = argv[++i];
            for (const std::string& number : {value, second}) {
                if (!IsDecimalNumber(number)) {
                    return Refuse(std::string(o->name) + " takes " + Takes(*o) + ", not " + Quoted(number));
                }
            }
            a.*(o->text) = value;
            a.*(o->text2) = second;
            continue;
        }
        if (o->value == TValue::Positive) {
            if (!IsPositiveDecimal(value)) return Refuse(std::string(o->name) + " takes " + Takes(*o) + ", not " + Quoted(value));
            a.*(o->text) = value;
            continue;
        }
        long long n = 0;
        // Decimal and Range write straight into a, even when the bounds then fail; that does no
        // harm, as a refusal drops a. Only ParseWhole fills n.
        const bool parsed = o->value == TValue::Decimal ? ParseDecimal(value, o->realLo, o->realHi, a.*(o->real))
                            : o->value == TValue::Range ? ParseRange(value, o->hi, a.*(o->first), a.*(o->last))
                                                        : ParseWhole(value, o->lo, o->hi, n);
        if (!parsed) return Refuse(std::string(o->name) + " takes " + Takes(*o) + ", not " + Quoted(value));
        // For Decimal and Range n is still 0, so their rows must leave number null. The cast keeps
        // the value only if the row's lo and hi fit an int.
        if (o->number) a.*(o->number) = static_cast<int>(n);
    }

    // What goes with what, command by command. Of two commands given, the
    // later in TCommand's order tells that it does not go with the earlier.
    for (const unsigned command : kCommandsChosen) {
        const TOption& self = OptionOf(command);
        if (!isGiven(self)) continue;
        std::vector<std::string_view> refused;
        bool clash = false;
        for (const TOption& o : kOptions) {
            if (&o == &self || o.selects == kHelpCommand) continue;
            // Another command clashes only if its bit is lower: with --relief (4) and --poster
            // (8), the poster's turn finds 4 < 8 and refuses. Own settings are left to the stray
            // check below, which words them better.
            if (o.selects != 0 ? o.selects < command : !(o.goesWith & command) && !OwnSetting(o)) {
                refused.push_back(o.name);
                // The refusal lists all options that do not fit, but it is raised only if at least
                // one of them was given.
                clash = clash || isGiven(o);
            }
        }
        if (clash) return Refuse(std::string(self.name) + " does not go with " + Join(refused, "or") + kSeeHelp);
        for (const TOption& o : kOptions) {
            if ((o.requiredBy & command) && !isGiven(o)) {
                const std::string range = o.value == TValue::Whole
                                              ? FormatC(", from %lld to %lld", o.lo, o.hi) +
                                                    (o.unit.empty() ? "" : " " + std::string(o.unit))
                                              : std::string();
                return Refuse(std::string(self.name) + " needs " + std::string(o.name) + " " +
                              std::string(o.placeholder) + range + kSeeHelp);
            }
        }
        // A second command would have been refused above, so this is set at most once; with none
        // given, kCacheCommand stays.
        a.command = static_cast<TCommand>(command);
    }
    // A setting given without any command it goes with is told with the
    // settings of the same commands: "--theta-x, --theta-z and --valleys go
    // with --relief only".
    for (const TOption& stray : kOptions) {
        if (!OwnSetting(stray) || !isGiven(stray) || (stray.goesWith & a.command)) continue;
        std::vector<std::string_view> settings, commands;
        for (const TOption& o : kOptions) {
            // Settings are grouped by an equal goesWith mask; one that shares only some of the
            // commands is not named, since the sentence would be false for it.
            if (OwnSetting(o) && o.goesWith == stray.goesWith) settings.push_back(o.name);
            if (o.selects & stray.goesWith) commands.push_back(o.name);
        }
        return Refuse(Join(settings, "and") + (settings.size() == 1 ? " goes" : " go") + " with " +
                      Join(commands, "or") + " only" + kSeeHelp);
    }

    if (paths.empty()) return Refuse(std::string("no MAPFILE given") + kSeeHelp);
    const TOption* chosen = a.command == kCacheCommand ? nullptr : &OptionOf(a.command);
    const size_t most = chosen ? chosen->paths : kCachePaths;
    // Paths count from 0, so paths[most] is the first one too many: with two allowed, the third is
    // quoted.
    if (paths.size() > most) return Refuse("too many arguments from " + Quoted(paths[most]) + " on" + kSeeHelp);
    if (chosen && chosen->outRequired && paths.size() < 2) {
        return Refuse(std::string(chosen->name) + " needs an OUT after MAPFILE" + kSeeHelp);
    }
    // An empty first ending means that the command sets no rule for the file name; other empty
    // slots are skipped below. The size check must come before paths[1] is read.
    if (chosen && !chosen->endings[0].empty()) {
        if (paths.size() < 2) return Refuse(std::string(chosen->name) + " needs an OUTFILE after MAPFILE" + kSeeHelp);
        std::vector<std::string_view> endings;
        bool fits = false;
        for (std::string_view ending : chosen->endings) {
            if (ending.empty()) continue;
            endings.push_back(ending);
            fits = fits || EndsWithNoCase(paths[1], ending);
        }
        if (!fits) return Refuse("OUTFILE " + Quoted(paths[1]) + " must end in " + Join(endings, "or"));
    }
    a.mapFile = paths[0];
    if (paths.size() > 1) a.out = paths[1];
    return {a, ""};
}

unsigned Jobs(const TArguments& arguments) {
    if (arguments.jobs > 0) return static_cast<unsigned>(arguments.jobs);
    // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
    // job.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vorlune::render_tool
