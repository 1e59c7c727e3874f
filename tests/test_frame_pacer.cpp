#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A millisecond clock that the pacer's sleeps move on: a sleep oversleeps by
// `oversleep`, and a nap moves the clock on by one ms every `napsPerMs` naps.
class ScriptedTicks : public dw::TickSource {
public:
    std::uint64_t t = 0;
    std::uint64_t oversleep = 0;
    int napsPerMs = 4;
    int naps = 0;
    std::vector<std::uint32_t> sleeps;

    std::uint64_t ticks() override { return t; }
    void sleepMs(std::uint32_t ms) override {
        sleeps.push_back(ms);
        t += ms + oversleep;
    }
    void nap() override {
        if (++naps % napsPerMs == 0) {
            ++t;
        }
    }
};

TEST(FramePacer, EachWaitEndsAtThePreviousEndPlus33) {
    struct Case {
        const char* what;
        std::uint64_t oversleep;
        std::uint64_t work;  // ms the pass itself takes
    };
    const Case cases[] = {
        {"short pass", 0, 5},
        {"sleep oversleeps by a ms", 1, 5},
        {"sleep oversleeps by two ms", 2, 5},
        {"pass of 31 ms", 1, 31},
        {"pass of 32 ms leaves only naps", 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTicks clock;
        clock.oversleep = c.oversleep;
        clock.t = 1000;
        dw::FramePacer pacer(33);
        pacer.start(clock);
        std::uint64_t prev = 1000;
        for (int i = 0; i < 50; ++i) {
            clock.t += c.work;
            const std::uint64_t end = pacer.wait(clock);
            EXPECT_EQ(end - prev, 33U) << "pass " << i;
            prev = end;
        }
    }
}

TEST(FramePacer, AnOverrunGoesOnAtOnceAndCountsFromThere) {
    ScriptedTicks clock;
    dw::FramePacer pacer(33);
    pacer.start(clock);
    clock.t += 50;
    EXPECT_EQ(pacer.wait(clock), 50U);
    EXPECT_TRUE(clock.sleeps.empty());
    // Lost time is not made up: the next deadline is 50 + 33, not 66.
    clock.t += 10;
    EXPECT_EQ(pacer.wait(clock), 83U);
    clock.t += 33;
    EXPECT_EQ(pacer.wait(clock), 116U);
}

}  // namespace
