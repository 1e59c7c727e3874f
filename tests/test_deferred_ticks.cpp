#include "platform/recorded_platform.h"
#include "platform/recording/format.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"
#include "web/deferred_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The page's side of the loop, driven by hand: a pass takes `work` ms, then
// the page sleeps as long as the clock asks and wakes `late` ms after that.
struct PageLoop {
    // The browser's clock, fractional like performance.now(); the test's
    // numbers are exact in binary, so no rounding blurs a tick's edge.
    double ms = 1000.375;
    dw::DeferredTicks ticks{[this] { return ms; }};

    // Runs the wait of one pass and the page's sleep after it; the tick the
    // next pass starts at. `resume` ends the page's wait.
    template <class Wait, class Resume>
    std::uint64_t afterPass(double work, double late, Wait wait, Resume resume) {
        ms += work;
        const double before = ms;
        wait();
        // A wait in a page returns at once.
        EXPECT_EQ(ms, before);
        const double sleep = ticks.msUntilWake();
        if (sleep > 0) {
            ms += sleep + late;
        }
        resume();
        return ticks.ticks();
    }
};

TEST(DeferredClock, PassesStart33msApartWithoutTheWaitBlocking) {
    struct Case {
        const char* what;
        double work;
        double late;  // how late the page's timer fires
        std::uint64_t spacing;
    };
    const Case cases[] = {
        {"short pass, timer on time", 4.25, 0.0, 33},
        {"timer late by half a ms", 4.25, 0.5, 33},
        {"pass of 32.5 ms", 32.5, 0.125, 33},
        // As on the desktop, time lost to a late wake-up is not made up.
        {"timer late by one and a half ms", 4.25, 1.5, 34},
        {"pass of 50 ms goes on at once", 50.0, 0.0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageLoop page;
        dw::DeferredClock clock(
            page.ticks, [] { return 1.7e9; }, [&page] { return page.ms / 1000; });
        clock.startFrameClock();
        std::uint64_t start = page.ticks.ticks();
        for (int i = 0; i < 40; ++i) {
            const std::uint64_t next = page.afterPass(
                c.work, c.late, [&clock] { clock.waitFrame(); }, [&clock] { clock.resume(); });
            EXPECT_EQ(next - start, c.spacing) << "pass " << i;
            start = next;
        }
    }
}

TEST(DeferredClock, ReadsTheWaitsEndUntilThePageResumes) {
    PageLoop page;
    dw::DeferredClock clock(
        page.ticks, [] { return 1.7e9; }, [&page] { return page.ms / 1000; });
    clock.startFrameClock();
    page.ms += 10;
    clock.waitFrame();
    // As on the desktop, the wait ended 33 ms after the frame clock started,
    // which is what a recording keeps.
    EXPECT_EQ(clock.ticks(), 33U);
    EXPECT_EQ(page.ticks.msUntilWake(), 23.0);
    page.ms += 5;
    EXPECT_EQ(clock.ticks(), 33U);
    page.ticks.resume();
    EXPECT_EQ(clock.ticks(), 15U);
    EXPECT_LE(page.ticks.msUntilWake(), 0.0);
}

TEST(DeferredClock, AReplayInViewKeepsTheRecordedPace) {
    // Each recorded wait's end, from a frame clock started at 1000.
    const std::vector<std::uint64_t> recorded{1033, 1066, 1100, 1200, 1201};
    dw::RecordingEncoder enc;
    enc.startFrameClock(1000);
    for (const std::uint64_t r : recorded) {
        enc.waitFrame(r);
    }
    enc.end();
    std::vector<std::uint8_t> file = dw::recordingHeader(0);
    dw::ChunkPacker packer;
    const std::vector<std::uint8_t> chunk = packer.pack(enc.take());
    file.insert(file.end(), chunk.begin(), chunk.end());

    dw::ReplayCursor cursor(std::make_unique<dw::MemorySource>(file), "f");
    PageLoop page;
    dw::ReplayClock clock(cursor, &page.ticks);
    clock.startFrameClock();
    const std::uint64_t origin = page.ticks.ticks();
    for (const std::uint64_t r : recorded) {
        const std::uint64_t next = page.afterPass(
            0.5, 0.25, [&clock] { clock.waitFrame(); }, [&page] { page.ticks.resume(); });
        EXPECT_EQ(next - origin, r - 1000);
    }
}

}  // namespace
