/*
 * Checks how command lines become options: what good ones set, which ones are refused and in what
 * words, and that the usage text names what the parser takes. Each test passes arguments to
 * parseOptions and looks first at the error, which is empty for an accepted line.
 */
#include "platform/options.h"

#include <gtest/gtest.h>

namespace {

using dw::parseOptions;

TEST(Options, NoArgumentsLeaveEverythingUnset) {
    const auto p = parseOptions({});
    EXPECT_EQ(p.error, "");
    EXPECT_FALSE(p.options.fullscreen.has_value());
    EXPECT_FALSE(p.options.scale.has_value());
    // Joined into one check, so a failure does not say which of them was set.
    EXPECT_FALSE(p.options.record || p.options.replay || p.options.data || p.options.headless ||
                 p.options.help || p.options.version);
}

TEST(Options, GoodCommandLines) {
    auto p = parseOptions({"--fullscreen", "--scale", "3"});
    ASSERT_EQ(p.error, "");
    // Comparing an optional with a value also fails when it is unset, so this tells all three
    // states apart: not given, --fullscreen (true) and --window (false).
    EXPECT_EQ(p.options.fullscreen, true);
    EXPECT_EQ(p.options.scale, 3);
    EXPECT_FALSE(p.options.fill);
    p = parseOptions({"--scale", "fill"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.fill);
    // Filling the window is a setting of its own, so the number stays unset.
    EXPECT_FALSE(p.options.scale.has_value());
    p = parseOptions({"--window"});
    EXPECT_EQ(p.options.fullscreen, false);
    // An argument with a space in it is one value and is not split. --headless is accepted here
    // because --replay comes with it; alone it is refused below.
    p = parseOptions({"--replay", "a b.dwr", "--headless"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.replay, "a b.dwr");
    EXPECT_TRUE(p.options.headless);
    p = parseOptions({"--data", "/opt/dw res"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.data, "/opt/dw res");
    // A file whose name looks like an option is given with its folder.
    p = parseOptions({"--record", "./--help", "--data", "./--res"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.record, "./--help");
    EXPECT_EQ(p.options.data, "./--res");
    p = parseOptions({"--replay", "-x.dwr"});
    EXPECT_EQ(p.options.replay, "-x.dwr") << "only a value beginning with -- is taken for an option";
}

// What the player meant is unclear, so nothing is guessed: an option that
// takes the next one for its value, one given twice, two that contradict.
TEST(Options, OptionsSwallowedRepeatedOrContradictingAreRefusedByName) {
    // The messages are compared word for word, so rewording one in the parser means changing its
    // row here. Repeating an option is refused even when the value is the same, -h counts as
    // --help, and --scale fill clashes with --scale 2 as a repeat. The last two rows give
    // --fullscreen and --window in either order and expect the same message.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } rows[] = {
        {{"--record", "--fullscreen"},
         "--record needs a file name, not the option --fullscreen (a file of that name is ./--fullscreen)"},
        {{"--replay", "--headless"},
         "--replay needs a file name, not the option --headless (a file of that name is ./--headless)"},
        {{"--data", "--window"},
         "--data needs a folder name, not the option --window (a folder of that name is ./--window)"},
        {{"--record", "--"}, "--record needs a file name, not the option -- (a file of that name is ./--)"},
        {{"--record", "a", "--record", "b"}, "--record is given twice"},
        {{"--replay", "a", "--headless", "--replay", "a"}, "--replay is given twice"},
        {{"--scale", "2", "--scale", "2"}, "--scale is given twice"},
        {{"--scale", "fill", "--scale", "2"}, "--scale is given twice"},
        {{"--data", "a", "--data", "b"}, "--data is given twice"},
        {{"--headless", "--replay", "a", "--headless"}, "--headless is given twice"},
        {{"--fullscreen", "--fullscreen"}, "--fullscreen is given twice"},
        {{"-h", "--help"}, "--help is given twice"},
        {{"--version", "--version"}, "--version is given twice"},
        {{"--fullscreen", "--window"}, "--fullscreen and --window cannot be used together"},
        {{"--window", "--scale", "2", "--fullscreen"}, "--fullscreen and --window cannot be used together"},
    };
    for (const auto& r : rows) {
        std::string line;
        for (const auto& a : r.args) {
            line += a + " ";
        }
        EXPECT_EQ(parseOptions(r.args).error, r.error) << line;
    }
}

TEST(Options, BadCommandLinesAreRefused) {
    // Only the refusal is checked here, not its wording. The scale rows try a missing value, an
    // empty one, numbers on either side of the accepted range (0 and 17), a negative one and a
    // number with a letter after it. Recording and replaying at once is refused, as is a bare word
    // without its dashes.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},       {"fullscreen"},    {"--scale"},     {"--scale", "0"},
        {"--scale", "17"}, {"--scale", "2x"}, {"--scale", ""}, {"--scale", "-1"},
        {"--record"},      {"--replay", ""},  {"--headless"},  {"--record", "a", "--replay", "b"},
        {"--data"},        {"--data", ""},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args) {
            line += a + " ";
        }
        EXPECT_NE(parseOptions(args).error, "") << line;
    }
}

// Every option the parser takes is in the usage text.
TEST(Options, EveryOptionTakenIsInTheUsage) {
    // The text to find holds the usage's own placeholder, such as FILE or DIR, while the arguments
    // carry a real value. A new option needs a row of its own here, because the test knows only
    // the options listed.
    struct Row {
        std::vector<std::string> args;
        const char* shown;
    };
    const Row rows[] = {
        {{"--fullscreen"}, "--fullscreen"},
        {{"--window"}, "--window"},
        {{"--scale", "2"}, "--scale N"},
        {{"--scale", "fill"}, "--scale fill"},
        {{"--record", "f"}, "--record FILE"},
        {{"--replay", "f"}, "--replay FILE"},
        {{"--replay", "f", "--headless"}, "--headless"},
        {{"--data", "d"}, "--data DIR"},
        {{"-h"}, "-h, --help"},
        {{"--help"}, "-h, --help"},
        {{"--version"}, "--version"},
    };
    const std::string text = dw::usage();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        // Proves that the parser still takes the option; without this a row could go on passing
        // for one that is in the usage text but no longer accepted.
        EXPECT_EQ(parseOptions(r.args).error, "");
        EXPECT_NE(text.find(r.shown), std::string::npos) << text;
    }
}

}  // namespace
