// The frame wait for a page, which must never block: a browser paints, plays
// sound and delivers keys only between calls into the game. Instead of
// sleeping, a wait moves a wake-up tick on, the clock reads as that tick
// until the wait is over, and the page's timer brings the next pass when the
// real clock gets there. The frame pacer and the replay's pace keep their
// loops, so a pass still starts 33 ms after the previous wait ended.
#pragma once

#include "platform/frame_pacer.h"
#include "platform/platform.h"
#include "platform/steady_now.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace dw {

class DeferredTicks : public TickSource {
public:
    // Milliseconds, fractional and monotonic; whole ticks count from construction.
    using Source = std::function<double()>;
    explicit DeferredTicks(Source ms) : ms_(std::move(ms)), origin_(ms_()) {}

    std::uint64_t ticks() override { return wake_ ? std::max(*wake_, real()) : real(); }
    void sleepMs(std::uint32_t ms) override { wake_ = ticks() + ms; }
    // A nap is shorter than a tick; one tick is the least the clock can show.
    void nap() override { wake_ = ticks() + 1; }

    // How long the page waits before the next pass: until the real clock
    // shows the wake-up tick; zero or less when it already does or no wait
    // is pending.
    double msUntilWake() const { return wake_ ? origin_ + static_cast<double>(*wake_) - ms_() : 0.0; }
    // The wait is over: the clock reads the real time again.
    void resume() { wake_.reset(); }

private:
    std::uint64_t real() const { return static_cast<std::uint64_t>(std::floor(ms_() - origin_)); }

    Source ms_;
    double origin_;
    std::optional<std::uint64_t> wake_;
};

// The game's clock in a page: the wall clock moved on by the monotonic one,
// ticks and the frame wait from the deferred ticks.
class DeferredClock : public Clock {
public:
    DeferredClock(DeferredTicks& ticks, const SteadyNow::Source& wall, SteadyNow::Source monotonic)
        : ticks_(ticks), now_(wall, std::move(monotonic)) {}
    double now() override { return now_.now(); }
    std::uint64_t ticks() override { return ticks_.ticks(); }
    void startFrameClock() override { pacer_.start(ticks_); }
    void waitFrame() override { pacer_.wait(ticks_); }

    // The page's wait is over. A timer that woke a tick or more late ended
    // the wait late, and as on the desktop the next period counts from there.
    void resume() {
        const bool late = ticks_.msUntilWake() <= -1.0;
        ticks_.resume();
        if (late) {
            pacer_.start(ticks_);
        }
    }

private:
    DeferredTicks& ticks_;
    SteadyNow now_;
    FramePacer pacer_{1000 / 30};
};

}  // namespace dw
