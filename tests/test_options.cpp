#include "platform/options.h"

#include <gtest/gtest.h>

namespace {

using dw::parseOptions;

TEST(Options, NoArgumentsLeaveEverythingUnset) {
    const auto p = parseOptions({});
    EXPECT_EQ(p.error, "");
    EXPECT_FALSE(p.options.fullscreen.has_value());
    EXPECT_FALSE(p.options.scale.has_value());
    EXPECT_FALSE(p.options.record || p.options.replay || p.options.data || p.options.headless ||
                 p.options.help || p.options.version);
}

TEST(Options, GoodCommandLines) {
    auto p = parseOptions({"--fullscreen", "--scale", "3"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.fullscreen, true);
    EXPECT_EQ(p.options.scale, 3);
    // The last of --window and --fullscreen wins.
    p = parseOptions({"--fullscreen", "--window"});
    EXPECT_EQ(p.options.fullscreen, false);
    p = parseOptions({"--replay", "a b.dwr", "--headless"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.replay, "a b.dwr");
    EXPECT_TRUE(p.options.headless);
    p = parseOptions({"--data", "/opt/dw res"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.data, "/opt/dw res");
    p = parseOptions({"--record", "--help"});
    EXPECT_EQ(p.options.record, "--help") << "a value is taken as it stands";
}

TEST(Options, BadCommandLinesAreRefused) {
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
    struct Row {
        std::vector<std::string> args;
        const char* shown;
    };
    const Row rows[] = {
        {{"--fullscreen"}, "--fullscreen"},   {{"--window"}, "--window"},
        {{"--scale", "2"}, "--scale N"},      {{"--record", "f"}, "--record FILE"},
        {{"--replay", "f"}, "--replay FILE"}, {{"--replay", "f", "--headless"}, "--headless"},
        {{"--data", "d"}, "--data DIR"},      {{"-h"}, "-h, --help"},
        {{"--help"}, "-h, --help"},           {{"--version"}, "--version"},
    };
    const std::string text = dw::usage();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown);
        EXPECT_EQ(parseOptions(r.args).error, "");
        EXPECT_NE(text.find(r.shown), std::string::npos) << text;
    }
}

}  // namespace
