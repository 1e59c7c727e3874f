// Counts what each key (an address, a player) did in the current minute.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dw::board {

class RateLimit {
public:
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Counts one more for `key` in `minute`; false once it is over the limit.
    bool allow(const std::string& key, std::int64_t minute);

private:
    int perMinute_;
    std::mutex mutex_;
    std::int64_t minute_ = -1;
    // Only this minute's keys: the map is as large as one minute's callers.
    std::unordered_map<std::string, int> counts_;
};

}  // namespace dw::board
