// The board's secret and the day's key made from it, and the board's clock.
#pragma once

#include "platform/daily.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dw::board {

// The secret in `dataDir`/secret, made there on first use (32 bytes from the
// system's random source, mode 0600). Throws std::runtime_error.
std::vector<std::uint8_t> loadOrMakeSecret(const std::filesystem::path& dataDir);

// HMAC-SHA256 of the date ("YYYY-MM-DD") under the secret, its first 8
// bytes read big-endian: tomorrow's key says nothing about today's.
std::uint64_t boardKey(std::span<const std::uint8_t> secret, const Date& day);

// Unix seconds: the system's, or moved by a fixed offset for tests.
struct BoardClock {
    std::int64_t offset = 0;
    std::int64_t now() const;
    // An offset making now() read `iso` (YYYY-MM-DDTHH:MM:SSZ) at this moment;
    // nothing when `iso` isn't such a time.
    static std::optional<BoardClock> startingAt(const std::string& iso);
};

}  // namespace dw::board
