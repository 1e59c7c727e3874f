/*
 * Counts calls per key under one lock, starting over whenever the minute passed in changes.
 */
#include "board/rate_limit.h"

namespace dw::board {

bool RateLimit::allow(const std::string& key, std::int64_t minute) {
    const std::lock_guard lock(mutex_);
    if (minute != minute_) {
        counts_.clear();
        minute_ = minute;
    }
    return ++counts_[key] <= perMinute_;
}

}  // namespace dw::board
