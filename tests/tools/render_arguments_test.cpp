// vorlune-render's command line and console text, in-process: what each
// command is given, every refusal of the arguments alone, the progress bar.
// What needs the running program (exit statuses, files, the terminal) is in
// render_tool_test.cpp.
#include "tools/render/arguments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/render/console.h"
#include "tools/render/usage.h"

namespace vorlune::render_tool {
namespace {

// Builds the argument vector main would get, with the program name first, so that tests can call
// ParseArguments in this process. The pointers borrow from `args` and hold only while `args` lives
// and is unchanged, so nothing here may modify it before the call.
TParsedArguments Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"vorlune-render"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // By the C++ rules for main, argv[argc] is a null pointer, so one is added here.
    argv.push_back(nullptr);
    // The count takes in the program name but not the closing null: for {"Vrl.map"} argc is 2
    // while argv holds three pointers.
    return ParseArguments(static_cast<int>(args.size()) + 1, argv.data());
}

// Joins the arguments with single spaces for failure messages only. Nothing is quoted, so an empty
// argument leaves no visible mark, and an empty list gives an empty string.
std::string Shown(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args) shown += (shown.empty() ? "" : " ") + a;
    return shown;
}

// One command line and what its refusal must say. The text may be any part of the message, so once
// one case of a table has the full wording, its neighbours can give just the tail that differs,
// such as not "181".
struct RefusalCase {
    std::vector<std::string> args;
    std::string text;  // found in the refusal
};

// A refusal is one line of printable text, so that it stands on a line of
// its own after "vorlune-render: ".
void ExpectRefused(const RefusalCase& c) {
    const TParsedArguments parsed = Parse(c.args);
    EXPECT_FALSE(parsed.arguments) << Shown(c.args);
    // A search rather than a comparison, so extra text around the expected part passes here;
    // RefusalsReadInFull below checks whole messages.
    EXPECT_NE(parsed.refusal.find(c.text), std::string::npos) << Shown(c.args) << ": " << parsed.refusal;
    // An empty `text` in a case would be found at position 0 of any string, even an empty one.
    // This keeps such a case from passing without a message.
    EXPECT_FALSE(parsed.refusal.empty()) << Shown(c.args);
    // The unsigned type matters: with a signed char, bytes of 0x80 and up would be negative and
    // fail as if they were control characters. A newline (0x0a) or an escape (0x1b) fails, as it
    // should.
    for (unsigned char ch : parsed.refusal) EXPECT_GE(ch, 0x20) << Shown(c.args) << ": " << parsed.refusal;
}

TEST(RenderArguments, RefusesWhatNoCommandTakes) {
    // Both spellings of a value, "--jobs 0" and "--jobs=x", must meet the same check. The number
    // of plain arguments depends on the command: without an option naming one, a second is taken
    // as the output and "b" is the first too many, while --list already refuses the second.
    const RefusalCase cases[] = {
        {{"--jobs", "0", "Vrl.map"}, "--jobs takes a whole number from 1 to 1024, not \"0\""},
        {{"Vrl.map", "--jobs"}, "--jobs needs a number"},
        {{"--jobs=x", "Vrl.map"}, "--jobs takes a whole number from 1 to 1024, not \"x\""},
        {{"--frobnicate", "Vrl.map"}, "unknown option \"--frobnicate\""},
        {{}, "no MAPFILE given"},
        {{"Vrl.map", "a", "b"}, "too many arguments from \"b\""},
        {{"--list", "Vrl.map", "a"}, "too many arguments from \"a\""},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

TEST(RenderArguments, RefusesAReliefItCannotMake) {
    const std::string map = "Vrl.map", out = "out.bmp";
    // The numbers lie beyond the limits, 91 above 90 and 181 above 180. "-10" after --theta-x must
    // be read as its value and refused for its range, not taken for an unknown option.
    // "--theta-z=" has a value, the empty one, whereas --theta-x at the very end has none; the two
    // get different messages.
    const RefusalCase cases[] = {
        {{"--relief", "1", "--theta-x", "91", map, out},
         "--theta-x takes a whole number of degrees from 0 to 90, not \"91\""},
        {{"--relief", "1", "--theta-x", "-10", map, out}, "from 0 to 90, not \"-10\""},
        {{"--relief", "1", "--theta-x", "1.5", map, out}, "not \"1.5\""},
        {{"--relief", "1", "--theta-z", "181", map, out},
         "--theta-z takes a whole number of degrees from -180 to 180, not \"181\""},
        {{"--relief", "1", "--theta-z=-190", map, out}, "not \"-190\""},
        {{"--relief", "1", "--theta-z=", map, out}, "not \"\""},
        {{"--relief", "1", map, out, "--theta-x"}, "--theta-x needs a number of degrees"},
        {{"--relief", "seven", map, out}, "--relief takes a map number, not \"seven\""},
        {{"--relief", "1", map, "out.jpg"}, "must end in .bmp or .png"},
        {{"--relief", "1", map}, "--relief needs an OUTFILE"},
        {{"--relief", "1", "--force", map, out}, "--relief does not go with --force or --list"},
        {{"--theta-x", "10", map}, "go with --relief only"},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

TEST(RenderArguments, RefusesAPosterItCannotMake) {
    const std::string map = "Vrl.map", out = "out.png";
    // A valid start for a poster, so that a case built on it is refused for what it adds and not
    // for a missing width.
    const std::vector<std::string> p = {"--poster", "1", "--width", "384"};
    // Puts the additions after a copy of `p`, so `p` stays the same for each case. The file names
    // are not part of `p`: a case has to pass them itself, which lets with({map}) test a missing
    // OUTFILE.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = p;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // 383 and 16385 are the nearest whole numbers outside 384 to 16384. "2e3" would be 2000 and in
    // range, but is refused because --width takes plain digits. The out.jpg case expects .png
    // alone, where a relief may also end in .bmp.
    const RefusalCase cases[] = {
        {{"--poster", "nine", "--width", "384", map, out}, "--poster takes a map number, not \"nine\""},
        {{"--poster", "1", "--width", "383", map, out},
         "--width takes a whole number of pixels from 384 to 16384, not \"383\""},
        {{"--poster", "1", "--width", "16385", map, out}, "not \"16385\""},
        {{"--poster", "1", "--width=2e3", map, out}, "not \"2e3\""},
        {{"--poster", "1", map, out, "--width"}, "--width needs a number of pixels"},
        {{"--poster", "1", map, out}, "--poster needs --width W, from 384 to 16384 pixels"},
        {with({"--supersample", "0", map, out}), "--supersample takes a whole number from 1 to 4, not \"0\""},
        {with({"--supersample=5", map, out}), "not \"5\""},
        {with({"--jobs", "0", map, out}), "--jobs takes a whole number from 1 to 1024, not \"0\""},
        {{"--width", "500", map, out}, "--width goes with --poster or --flight only"},
        {{"--supersample", "2", "--relief", "1", map, out}, "--supersample goes with --poster only"},
        {with({"--relief", "1", map, out}), "--poster does not go with --relief, --force or --list"},
        {with({"--force", map, out}), "does not go with"},
        {with({map, "out.jpg"}), "must end in .png"},
        {with({map}), "--poster needs an OUTFILE after MAPFILE"},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

TEST(RenderArguments, RefusesAFlightItCannotMake) {
    const std::string map = "Vrl.map", out = "frames";
    const std::vector<std::string> f = {"--flight", "3", "--width", "384"};
    // Works as in the poster test: the case's own arguments follow a valid start, and the map and
    // output names must be among them.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = f;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // "1e0" equals 1 and would be in range, but --halving-seconds takes no exponent, unlike --span
    // of --add-map. "1,5" guards against a decimal comma. For --frames, "5:4" fails on order,
    // "-1:4" on sign, and "4", "1:2:3" and ":3" on form. The last two cases give flight settings
    // without --flight, once with no command option and once with --poster.
    const RefusalCase cases[] = {
        {{"--flight", "x", "--width", "384", map, out}, "--flight takes a map number, not \"x\""},
        {{"--flight", "3", map, out}, "--flight needs --width W, from 384 to 16384 pixels"},
        {{"--flight", "3", "--width", "200", map, out}, "--width takes a whole number of pixels from 384 to 16384"},
        {with({map}), "--flight needs an OUT after MAPFILE"},
        {with({"--fps", "0", map, out}), "--fps takes a whole number of frames a second from 1 to 120, not \"0\""},
        {with({"--fps=121", map, out}), "not \"121\""},
        {with({"--halving-seconds", "0.05", map, out}), "--halving-seconds takes a number of seconds from 0.1 to 60"},
        {with({"--halving-seconds", "61", map, out}), "not \"61\""},
        {with({"--halving-seconds", "1e0", map, out}), "not \"1e0\""},
        {with({"--halving-seconds", "-1", map, out}), "not \"-1\""},
        {with({"--halving-seconds", "nan", map, out}), "not \"nan\""},
        {with({"--halving-seconds", "1,5", map, out}), "not \"1,5\""},
        {with({"--frames", "5:4", map, out}), "--frames takes a range A:B of frame numbers, 0 <= A <= B"},
        {with({"--frames", "-1:4", map, out}), "not \"-1:4\""},
        {with({"--frames", "4", map, out}), "not \"4\""},
        {with({"--frames", "1:2:3", map, out}), "not \"1:2:3\""},
        {with({"--frames=:3", map, out}), "not \":3\""},
        {with({map, out, "--frames"}), "--frames needs a range A:B of frame numbers"},
        {with({"--supersample", "2", map, out}), "--supersample goes with --poster only"},
        {with({"--force", map, out}), "--flight does not go with --relief, --poster, --force or --list"},
        {with({"--poster", "2", map, out}), "--flight does not go with"},
        {{"--fps", "30", map}, "--fps, --halving-seconds and --frames go with --flight only"},
        {{"--poster", "1", "--width", "400", "--frames", "0:1", map, "p.png"}, "go with --flight only"},
    };
    for (const RefusalCase& c : cases) ExpectRefused(c);
}

// The whole text of refusals put together from the option table, where two
// commands or a command's settings meet.
TEST(RenderArguments, RefusesAMapItCannotAdd) {
    const std::string map = "Vrl.map";
    // The three settings --add-map requires, each valid by itself. A case that joins two of them
    // tests the message for the third, and a case that replaces one tests that one's value.
    const std::vector<std::string> c = {"--center", "-0.75", "0.1"}, sp = {"--span", "1e-3"}, l = {"--limit", "500"};
    // Puts the command first and the map file last. Cases that need another order or an extra
    // argument, such as the map before an unfinished --center, are built with `join` alone.
    const auto add = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--add-map", "2"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(map);
        return all;
    };
    // Flattens the groups in the order given, which matters since an option's values must directly
    // follow it.
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // With {"--center", "."} the next argument is "--span", yet the refusal must name ".", so the
    // first number is judged before the lack of a second matters. "0.000e5" is zero whatever its
    // exponent and so not positive; "1e" has no exponent digits. The limits 0 and 1000001 are the
    // nearest values outside 1 to 1000000.
    const RefusalCase cases[] = {
        {{"--add-map", "two", "--center", "0", "0", "--span", "1", "--limit", "100", map},
         "--add-map takes a map number, not \"two\""},
        {add(join({sp, l})), "--add-map needs --center RE IM"},
        {add(join({c, l})), "--add-map needs --span SPAN"},
        {add(join({c, sp})), "--add-map needs --limit N, from 1 to 1000000"},
        {add(join({{"--center", "0", "1,5"}, sp, l})), "--center takes two decimal numbers RE IM, not \"1,5\""},
        {add(join({{"--center", "0x1p3", "0"}, sp, l})), "not \"0x1p3\""},
        {add(join({{"--center", "0", "1e"}, sp, l})), "not \"1e\""},
        {add(join({{"--center", "0", "nan"}, sp, l})), "not \"nan\""},
        {add(join({{"--center", "."}, sp, l})), "not \".\""},
        {join({{"--add-map", "2"}, {map, "--center", "0"}}), "--center needs two decimal numbers RE IM"},
        {add(join({c, {"--span", "0"}, l})), "--span takes a positive decimal number, not \"0\""},
        {add(join({c, {"--span", "-1e-3"}, l})), "not \"-1e-3\""},
        {add(join({c, {"--span", "0.000e5"}, l})), "not \"0.000e5\""},
        {add(join({c, {"--span", "inf"}, l})), "not \"inf\""},
        {add(join({c, sp, {"--limit", "0"}})), "--limit takes a whole number from 1 to 1000000, not \"0\""},
        {add(join({c, sp, {"--limit", "1000001"}})), "not \"1000001\""},
        {add(join({c, sp, l, {"--jobs", "2"}})), "--add-map does not go with"},
        {join({{"--add-map", "2"}, c, sp, l, {map, "out"}}), "too many arguments from \"out\""},
        {join({c, sp, l, {map}}), "--center, --span and --limit go with --add-map only"},
        {join({{"--poster", "1", "--width", "384"}, sp, {map, "p.png"}}), "go with --add-map only"},
    };
    // Named `rc` because `c` already holds the --center arguments in this test.
    for (const RefusalCase& rc : cases) ExpectRefused(rc);
}

// Compares whole messages, which also fixes the refusal that wins when several could apply:
// --width and --theta-x both stray in one case, and the message must be the one about --theta-x.
TEST(RenderArguments, RefusalsReadInFull) {
    // The hint that ends the refusals in this table, except the one about the ending of OUTFILE,
    // which must come without it.
    const std::string help = " (vorlune-render --help shows the usage)";
    // "--force=1" counts as unknown because --force takes no value, and "--" is no end-of-options
    // mark here. The escape byte in "--x\x1b" must come back as four visible characters. In the
    // last case --help does not help, because the unknown option stands before it;
    // GivesEachCommandWhatItTakes has the opposite order.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--relief", "1", "--poster", "2", "Vrl.map", "o.png"},
         "--poster does not go with --relief, --force or --list" + help},
        {{"--list", "--relief", "1", "Vrl.map", "o.bmp"}, "--relief does not go with --force or --list" + help},
        {{"--list", "--poster", "1", "--width", "400", "Vrl.map", "o.png"},
         "--poster does not go with --relief, --force or --list" + help},
        {{"--valleys", "Vrl.map"}, "--theta-x, --theta-z and --valleys go with --relief only" + help},
        {{"--width", "400", "--theta-x", "3", "Vrl.map"},
         "--theta-x, --theta-z and --valleys go with --relief only" + help},
        {{"--relief", "1", "--width", "400", "Vrl.map", "o.png"}, "--width goes with --poster or --flight only" + help},
        {{"--poster", "1", "--width", "400", "Vrl.map", "o.png", "x"}, "too many arguments from \"x\" on" + help},
        {{"--poster", "1", "--width", "384", "--supersample", "2", "--jobs", "3", "Vrl.map"},
         "--poster needs an OUTFILE after MAPFILE" + help},
        {{"--relief", "1", "Vrl.map", "o.gif"}, "OUTFILE \"o.gif\" must end in .bmp or .png"},
        {{"--jobs"}, "--jobs needs a number" + help},
        {{"--supersample"}, "--supersample needs a number" + help},
        {{"--relief"}, "--relief needs a map number" + help},
        {{"--theta-z"}, "--theta-z needs a number of degrees" + help},
        {{"--relief", "1", "--theta-x", "3", "--theta-x"}, "--theta-x needs a number of degrees" + help},
        {{"--force=1", "Vrl.map"}, "unknown option \"--force=1\"" + help},
        {{"--"}, "unknown option \"--\"" + help},
        {{"--x\x1b"}, "unknown option \"--x\\x1b\"" + help},
        {{"--frobnicate", "--help"}, "unknown option \"--frobnicate\"" + help},
    };
    for (const auto& [args, refusal] : cases) {
        const TParsedArguments parsed = Parse(args);
        EXPECT_FALSE(parsed.arguments) << Shown(args);
        EXPECT_EQ(parsed.refusal, refusal) << Shown(args);
    }
}

TEST(RenderArguments, GivesEachCommandWhatItTakes) {
    // `parsed` is reused for each command line below. The ASSERT after each Parse must come before
    // the fields are read, since a refused line leaves no arguments to look into.
    TParsedArguments parsed = Parse({"Vrl.map"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kCacheCommand);
    EXPECT_EQ(parsed.arguments->mapFile, "Vrl.map");
    EXPECT_EQ(parsed.arguments->out, "");
    EXPECT_FALSE(parsed.arguments->force);
    // 0 stands for "not given", a value --jobs itself refuses, so the two cannot be confused.
    // Jobs() must turn it into a usable count, and the test asks only that it be at least 1.
    EXPECT_EQ(parsed.arguments->jobs, 0);
    EXPECT_GE(Jobs(*parsed.arguments), 1u);

    parsed = Parse({"--force", "--jobs", "3", "Vrl.map", "out"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kCacheCommand);
    EXPECT_TRUE(parsed.arguments->force);
    EXPECT_EQ(Jobs(*parsed.arguments), 3u);
    EXPECT_EQ(parsed.arguments->out, "out");

    // --list lets --force and --jobs stand, as it always has
    parsed = Parse({"--list", "--force", "--jobs=2", "-"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kListCommand);
    // A lone "-" must pass as the MAPFILE although it starts with a dash.
    EXPECT_EQ(parsed.arguments->mapFile, "-");

    // Mixes both spellings of a value and uses the lowest angles allowed, 0 and -180. The ending
    // .PNG shows that case does not count in the check of OUTFILE.
    parsed = Parse({"--relief=2", "--theta-x", "0", "--theta-z=-180", "--valleys", "Vrl.map", "relief.PNG"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kReliefCommand);
    EXPECT_EQ(parsed.arguments->mapNo, 2);
    EXPECT_EQ(parsed.arguments->thetaX, 0);
    EXPECT_EQ(parsed.arguments->thetaZ, -180);
    EXPECT_TRUE(parsed.arguments->valleys);
    EXPECT_EQ(parsed.arguments->out, "relief.PNG");

    parsed = Parse({"--relief", "-2147483648", "Vrl.map", "r.bmp"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so -2147483648 would
    // be the negation of a wider type. The map number covers the whole int range: this is its
    // lowest value, and the line with 2147483648 below is one past its highest.
    EXPECT_EQ(parsed.arguments->mapNo, -2147483647 - 1);
    EXPECT_EQ(parsed.arguments->thetaX, kInitialThetaX);
    EXPECT_EQ(parsed.arguments->thetaZ, kInitialThetaZ);
    EXPECT_FALSE(parsed.arguments->valleys);
    EXPECT_FALSE(Parse({"--relief", "2147483648", "Vrl.map", "r.bmp"}).arguments);

    parsed = Parse({"--poster", "5", "--width", "1000", "--supersample", "4", "--jobs", "2", "Vrl.map", "p.png"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kPosterCommand);
    EXPECT_EQ(parsed.arguments->mapNo, 5);
    EXPECT_EQ(parsed.arguments->width, 1000);
    EXPECT_EQ(parsed.arguments->supersample, 4);
    EXPECT_EQ(Jobs(*parsed.arguments), 2u);

    parsed = Parse({"--flight", "7", "--width", "1280", "--fps=24", "--halving-seconds", "2.5", "--frames", "10:19",
                    "--jobs", "2", "Vrl.map", "out"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kFlightCommand);
    EXPECT_EQ(parsed.arguments->mapNo, 7);
    EXPECT_EQ(parsed.arguments->width, 1280);
    EXPECT_EQ(parsed.arguments->fps, 24);
    // An exact comparison is sound here, as 2.5 has an exact binary form.
    EXPECT_EQ(parsed.arguments->halvingSeconds, 2.5);
    EXPECT_EQ(parsed.arguments->firstFrame, 10);
    EXPECT_EQ(parsed.arguments->lastFrame, 19);
    EXPECT_EQ(parsed.arguments->out, "out");
    parsed = Parse({"--flight", "7", "--width", "384", "Vrl.map", "v.mp4"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->fps, 30);
    EXPECT_EQ(parsed.arguments->halvingSeconds, 1.0);
    // -1 marks that no --frames was given. A range cannot produce it, since a negative start is
    // refused.
    EXPECT_EQ(parsed.arguments->firstFrame, -1);

    parsed = Parse({"--add-map", "3", "--center", "-0.743643887037158704752191506114774", "+1.318e-1", "--span=2.5E-300",
                    "--limit=100000", "Vrl.map"});
    ASSERT_TRUE(parsed.arguments) << parsed.refusal;
    EXPECT_EQ(parsed.arguments->command, kAddMapCommand);
    EXPECT_EQ(parsed.arguments->mapNo, 3);
    // Centre and span are compared as text, so each digit must survive as typed. A double keeps
    // about 17 significant digits and would lose the end of this number. The other values show
    // that a leading "+" and a capital E are accepted.
    EXPECT_EQ(parsed.arguments->centerRe, "-0.743643887037158704752191506114774");
    EXPECT_EQ(parsed.arguments->centerIm, "+1.318e-1");
    EXPECT_EQ(parsed.arguments->span, "2.5E-300");
    EXPECT_EQ(parsed.arguments->limit, 100000);
    EXPECT_EQ(parsed.arguments->mapFile, "Vrl.map");

    // --help ends the reading: nothing after it is looked at
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--help", "--frobnicate"}, {"--jobs", "2", "-h", "a", "b", "c"}}) {
        // In the last case --jobs 2 is read before -h, while the three names after it would be too
        // many if they were looked at.
        parsed = Parse(args);
        ASSERT_TRUE(parsed.arguments) << Shown(args) << ": " << parsed.refusal;
        EXPECT_EQ(parsed.arguments->command, kHelpCommand) << Shown(args);
    }
}

// The man page is written by hand beside the usage text: every option the
// usage names has an entry of its own there (a line "*--option*" in OPTIONS),
// and the escapes of --list read as the usage says, not with the source's
// formatting marks left in (an underscore inside a word is no underline).
TEST(RenderManPage, HasAnEntryForEveryOptionOfTheUsage) {
    std::ifstream in(std::string(VORLUNE_DOCS_DIR) + "/man/vorlune-render.1.scd");
    ASSERT_TRUE(in) << "docs/man/vorlune-render.1.scd";
    std::stringstream text;
    text << in.rdbuf();
    const std::string man = text.str();

    // every "--word" of the usage text: two dashes, then letters and inner dashes
    std::set<std::string> options;
    const std::string usage = kUsage;
    const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
    // Resumes two characters on, past the dashes just found, so the scan moves forward even when
    // no name follows them.
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        size_t end = at + 2;
        // A dash belongs to the name only if a letter follows: "--theta-x," gives "--theta-x", and
        // a dash at the end of a word is left out. The test of end + 1 keeps the look ahead inside
        // the text.
        while (end < usage.size() && (letter(usage[end]) || (usage[end] == '-' && end + 1 < usage.size() &&
                                                              letter(usage[end + 1])))) {
            ++end;
        }
        // The first condition drops a bare "--". The second drops a match that directly follows
        // another dash, such as the second pair in "----word", so that a ruled line does not pass
        // for an option.
        if (end > at + 2 && (at == 0 || usage[at - 1] != '-')) options.insert(usage.substr(at, end - at));
    }
    // Without a lower bound, a scan that found nothing would leave the loop over `options` empty
    // and the test would pass having checked nothing.
    ASSERT_GE(options.size(), 12u) << "the usage text names the options";
    const size_t synopsisAt = man.find("# SYNOPSIS");
    const size_t descriptionAt = man.find("# DESCRIPTION");
    // A missing SYNOPSIS heading gives npos, the largest value, which fails here before substr
    // would throw on it.
    ASSERT_LT(synopsisAt, descriptionAt);
    const std::string synopsis = man.substr(synopsisAt, descriptionAt - synopsisAt);
    // each command's line of the synopsis stands apart, or man runs them together
    for (size_t at = synopsis.find("\n*vorlune-render*"); at != std::string::npos;
         at = synopsis.find("\n*vorlune-render*", at + 1)) {
        // `at` is the newline that ends the previous line, so the character before it must be a
        // newline too, which makes a blank line between them. at - 1 is valid because the section
        // starts with its heading, not with a newline.
        EXPECT_EQ(synopsis.substr(at - 1, 1), "\n") << "a synopsis line follows another: " << synopsis.substr(at + 1, 40);
    }
    for (const std::string& o : options) {
        // an entry is a paragraph of its own: a line after a blank one
        EXPECT_NE(man.find("\n\n*" + o + "*"), std::string::npos) << o << " has no entry of its own in the man page";
        EXPECT_NE(synopsis.find("*" + o + "*"), std::string::npos) << o << " is not in the man page's synopsis";
    }
    EXPECT_EQ(man.find("x_HH_"), std::string::npos) << "an underscore inside a word shows as it is";
    // The literal stands for two backslashes in the man page source, where a backslash escapes the
    // next character, so the reader sees one.
    EXPECT_NE(man.find("\\\\x*HH*"), std::string::npos) << "the --list paragraph names the \\xHH escape";
}

TEST(RenderConsole, APostersProgressBarCountsInIntegers) {
    struct Case {
        int done, total;
        long long ms;
        const char* shown;
    };
    // For 400 of 1600 rows in 3 s: 25 % fills 6 of 24 cells, the rate is 133.3, and the other 1200
    // rows need 9 s. Percent and cells round down, so 99 of 100 fills 23 cells (23.76). Time left
    // rounds up, so a fraction of a millisecond shows as 0:01. With no row done or no time passed
    // there is no rate, and dashes stand for both figures, even at 100 %.
    const Case cases[] = {
        {0, 1600, 0, "[........................]   0%  -- rows/s  --:-- left"},
        {400, 1600, 3000, "[######..................]  25%  133.3 rows/s  0:09 left"},
        {1600, 1600, 100000, "[########################] 100%  16.0 rows/s  0:00 left"},
        {1, 10000, 1000, "[........................]   0%  1.0 rows/s  2:46:39 left"},
        {5, 320, 999, "[........................]   1%  5.0 rows/s  1:03 left"},
        {99, 100, 7, "[#######################.]  99%  14142.9 rows/s  0:01 left"},
        {1000, 1000, 0, "[########################] 100%  -- rows/s  --:-- left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PosterProgress(c.done, c.total, std::chrono::milliseconds(c.ms)), c.shown) << c.done << " " << c.ms;
    }
}

TEST(RenderConsole, AFlightsProgressBarCountsFramesByTheirLines) {
    struct Case {
        long long lines;
        int frameLines;
        long long frames, ms;
        const char* shown;
    };
    // The second case has 30 whole frames and 500 lines of the next, 32510 of 96030 lines. The
    // count shows whole frames, but the time left goes by lines: 63520 lines at 32510 a minute
    // take 117.2 s, shown as 1:58. Reckoned from the 30 whole frames it would be 2:00.
    const Case cases[] = {
        {0, 1067, 90, 0, "[........................]   0%  0/90 frames  -- frames/s  --:-- left"},
        {1067 * 30 + 500, 1067, 90, 60000, "[########................]  33%  30/90 frames  0.5 frames/s  1:58 left"},
        {320 * 10, 320, 10, 4000, "[########################] 100%  10/10 frames  2.5 frames/s  0:00 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlightProgress(c.lines, c.frameLines, c.frames, std::chrono::milliseconds(c.ms)), c.shown) << c.lines;
    }
}

TEST(RenderConsole, TextIsEscapedForATerminal) {
    // Quoted adds the quotation marks and doubles a backslash, so a real backslash cannot be
    // mistaken for the start of an escape such as \x1b.
    EXPECT_EQ(Quoted("a\x1b[31m\\b"), "\"a\\x1b[31m\\\\b\"");
    // A printable character beyond ASCII stays as it is. The control character U+009B is valid
    // UTF-8 and is shown by its code point, while bytes that form no valid UTF-8, a lone 0xff or
    // the overlong pair 0xc0 0x80, are shown one by one.
    EXPECT_EQ(Printable("\xe3\x83\x9e \xc2\x9b \xff \xc0\x80"), "\xe3\x83\x9e \\u009b \\xff \\xc0\\x80");
    std::string message;
    // With escapeBackslash off, the backslash of a path stays single, but the newline is still
    // escaped, so the message keeps to one line.
    AppendPrintable(message, "C:\\maps\n", /*escapeBackslash=*/false);
    EXPECT_EQ(message, "C:\\maps\\x0a");
}

}  // namespace
}  // namespace vorlune::render_tool
