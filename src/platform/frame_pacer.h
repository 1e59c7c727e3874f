// The frame wait: sleeps to an absolute deadline one frame period after the
// previous wait ended, on the same millisecond clock the points rule reads.
// A relative sleep of the remainder oversleeps by about a millisecond, which
// turns 33 ms passes into 34 and halves or zeroes the points.
#pragma once

#include <cstdint>

namespace dw {

class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint64_t ticks() = 0;  // whole milliseconds, monotonic
    virtual void sleepMs(std::uint32_t ms) = 0;
    virtual void nap() = 0;  // a fraction of a millisecond
};

class FramePacer {
public:
    explicit FramePacer(std::uint32_t periodMs) : period_(periodMs) {}

    void start(TickSource& t) { lastEnd_ = t.ticks(); }

    // Returns the tick at which the wait ended.
    std::uint64_t wait(TickSource& t) {
        const std::uint64_t deadline = lastEnd_ + period_;
        std::uint64_t now = t.ticks();
        if (now < deadline) {
            // Sleep short of the deadline, since a sleep can overrun by a
            // millisecond or so, then nap across the last stretch.
            if (deadline - now > kNapMs) {
                t.sleepMs(static_cast<std::uint32_t>(deadline - now - kNapMs));
            }
            while ((now = t.ticks()) < deadline) {
                t.nap();
            }
        }
        // An overrun goes on at once and counts the next period from here.
        lastEnd_ = now;
        return now;
    }

private:
    static constexpr std::uint64_t kNapMs = 2;
    std::uint32_t period_;
    std::uint64_t lastEnd_ = 0;
};

}  // namespace dw
