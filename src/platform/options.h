// The command line. Every option is an addition: with none, the game starts
// as it always has.
#pragma once

#include "daily.h"

#include <optional>
#include <string>
#include <vector>

namespace dw {

struct Options {
    // Set only when given; otherwise the remembered setting (or the default) holds.
    std::optional<bool> fullscreen;
    std::optional<int> scale;
    // --scale fill: the largest window that fits, and filling in fullscreen.
    bool fill = false;
    std::optional<std::string> record;
    std::optional<std::string> replay;
    // The folder to read the game's files from, instead of looking for them.
    std::optional<std::string> data;
    // Today's rain instead of the described game; of this day when given.
    bool daily = false;
    std::optional<Date> dailyDate;
    bool headless = false;
    // Print the kept runs and exit.
    bool runs = false;
    bool help = false;
    bool version = false;
};

inline constexpr int kMaxScale = 16;

struct ParsedOptions {
    Options options;
    // Empty when the command line was understood.
    std::string error;
};

ParsedOptions parseOptions(const std::vector<std::string>& args);

// The usage text, ending in a newline.
std::string usage();

}  // namespace dw
