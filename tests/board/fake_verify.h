// A stand-in for the replay, for the board's own tests: a "recording" here
// is the mark and a line saying what its verdict is,
//   DWREPLAY run DAY KEY POINTS SECONDS HASH   or   DWREPLAY bad WHY
// so the board's handling of each verdict is tested apart from replaying.
#pragma once

#include "board/board.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace dw::board::test {

inline std::vector<std::uint8_t> fakeRun(std::int64_t day, std::uint64_t key, int points, int seconds,
                                         const std::string& hash) {
    char keyText[20];
    std::snprintf(keyText, sizeof keyText, "%016llx", static_cast<unsigned long long>(key));
    const std::string text = "DWREPLAY run " + std::to_string(day) + " " + keyText + " " +
                             std::to_string(points) + " " + std::to_string(seconds) + " " + hash;
    return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> fakeBad(const std::string& why) {
    const std::string text = "DWREPLAY bad " + why;
    return {text.begin(), text.end()};
}

inline Check fakeVerify(std::span<const std::uint8_t> bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string mark;
    std::string kind;
    in >> mark >> kind;
    Check c;
    if (kind == "run") {
        std::string key;
        DailyRain rain;
        in >> rain.day >> key >> c.points >> c.seconds >> c.inputsHash;
        rain.key = std::stoull(key, nullptr, 16);
        c.rain = rain;
        c.ok = !in.fail();
        return c;
    }
    std::getline(in >> std::ws, c.reason);
    return c;
}

}  // namespace dw::board::test
