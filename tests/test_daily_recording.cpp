// Recordings of today's rain: the day and the keys, no clock readings, the
// same bytes for the same keys however the machine paced the passes, and a
// replay that makes its clock again from the day.
#include "dwgame/game.h"
#include "fakes/fake_platform.h"
#include "helpers.h"
#include "platform/daily.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using dw::Key;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A pace clock whose passes are as uneven as a busy machine's, and whose
// readings, were they recorded, would differ from run to run.
class UnevenPace : public dwtest::FakeClock {
public:
    // This replaces the base wait, so it has to count waits itself, and the count also picks the
    // length. Passes one to six take 33, 34, 33, 61, 33 and 40 ms, 234 in all or 39 on average,
    // and the seventh starts again at 33.
    void waitFrame() override {
        static constexpr std::uint64_t lengths[] = {33, 34, 33, 61, 33, 40};
        advanceMs(lengths[static_cast<std::size_t>(waits++) % std::size(lengths)]);
    }
};

// What one recorded run left: the finished file, and the score and ending read from the live game,
// which the replayed summary is then held against.
struct Recorded {
    Bytes file;
    int points = 0;
    bool over = false;
};

// A short title, Start, a walk with umbrellas, standing in the rain until
// the game is over, then Escape: recorded into `path` on `pace`.
Recorded recordDaily(const fs::path& path, const dw::DailyRain& rain, dw::Clock& pace) {
    // Declared outside the inner block, so it outlives the window and the game, which are
    // destroyed at that block's end.
    const dw::SdlLibrary library;
    dwtest::FakeInput input;
    dwtest::FakeClock cueClock;
    Recorded out;
    {
        dw::RecordingWriter writer(path.string(), dw::assetPackHash("res"));
        dw::RecordingClock recording(pace, writer, rain);
        // The game reads its time from the DailyClock alone, while each wait goes down through the
        // recording clock to the pace clock. That order is what lets the pass ends reach the file
        // without the pace's own times.
        dw::DailyClock clock(rain, recording);
        dw::RecordingInput rinput(input, writer);
        dwtest::FakeMixer mixer(cueClock);
        dw::SdlWindow window;
        dw::Platform platform{clock, rinput, mixer, window};
        dw::Game g(platform);
        dw::startup(g);
        const struct {
            std::vector<Key> press;
            std::vector<Key> hold;
            int passes;
        } steps[] = {
            {{}, {}, 20},   {{Key::Z}, {Key::Right}, 30}, {{}, {Key::Up, Key::Left}, 40}, {{Key::Z}, {}, 200},
            {{}, {}, 4000}, {{Key::Escape}, {}, 1},
        };
        // The keys of a step are queued once, ahead of its first pass, while the held keys stay
        // down for all of its passes.
        for (const auto& s : steps) {
            input.held = {};
            for (const Key k : s.hold) {
                input.held.set(k, true);
            }
            for (const Key k : s.press) {
                input.queue.push_back(dw::Event::keyDown(k));
            }
            for (int i = 0; i < s.passes && g.gameOn; ++i) {
                dw::pass(g);
                // Only the step of 4000 passes is long enough to end at game over. The break
                // leaves just the inner loop, so the Escape step still runs and ends the game.
                if (s.passes > 1000 && g.gameState == dw::Scene::gameOver) {
                    break;
                }
            }
        }
        EXPECT_FALSE(g.gameOn);
        writer.finish();
        // Read after Escape, so the scene must still be the game-over one for the run to count as
        // over.
        out.points = g.player1.points;
        out.over = g.gameState == dw::Scene::gameOver;
    }
    const std::string bytes = dwtest::slurp(path);
    out.file.assign(bytes.begin(), bytes.end());
    return out;
}

TEST(DailyRecording, HoldsTheDayAndTheKeysAndTheSameBytesWhateverThePace) {
    dwtest::ScratchDir scratch("daily-rec");
    const dw::DailyRain rain = dw::publicRain({2026, 1, 1});
    dwtest::FakeClock even;
    UnevenPace uneven;
    // Starting the second pace at another wall time as well means that a stray reading of it would
    // make the two files differ.
    uneven.nowValue = 1'900'000'000.5;
    const Recorded a = recordDaily(scratch / "even.dwr", rain, even);
    const Recorded b = recordDaily(scratch / "uneven.dwr", rain, uneven);
    ASSERT_TRUE(a.over) << "the run reaches the game-over screen";
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two whole files.
    EXPECT_TRUE(a.file == b.file) << "the same day and keys make another file on another pace";
    EXPECT_EQ(a.points, b.points);

    dw::ReplayCursor cursor(std::make_unique<dw::MemorySource>(a.file), "even.dwr");
    ASSERT_TRUE(cursor.rain().has_value());
    EXPECT_EQ(*cursor.rain(), rain);
    dw::RecordingReader reader(std::make_unique<dw::MemorySource>(a.file));
    dw::ChunkReadings chunk;
    std::size_t passes = 0;
    while (reader.next(chunk)) {
        for (const dw::Reading& r : chunk.readings) {
            // This lists the kinds that are allowed, so a kind added later fails here until
            // someone decides it holds no clock.
            const bool noClock = r.kind == dw::Reading::Kind::Events ||
                                 r.kind == dw::Reading::Kind::Keyboard ||
                                 r.kind == dw::Reading::Kind::WaitFrame || r.kind == dw::Reading::Kind::End;
            ASSERT_TRUE(noClock) << "a recording of today's rain holds " << dw::readingName(r.kind);
            passes += r.kind == dw::Reading::Kind::WaitFrame;
        }
    }
    EXPECT_TRUE(reader.ended());
    EXPECT_GT(passes, 300U);

    const Recorded other = recordDaily(scratch / "other.dwr", dw::publicRain({2026, 1, 2}), even);
    EXPECT_NE(other.points, a.points) << "another day, the same keys: another game";

#ifndef _WIN32
    // The real binary makes the clock again from the day alone; the summary
    // is the same for the same file, and another day's differs.
    std::vector<std::string> summaries;
    // The order matters, as the checks below index the summaries by it. A failed ASSERT leaves the
    // test, so they are not reached with fewer than three.
    for (const char* name : {"even.dwr", "uneven.dwr", "other.dwr"}) {
        SCOPED_TRACE(name);
        const dwtest::GameRun r = dwtest::runGame({"--replay", (scratch / name).string(), "--headless"});
        ASSERT_TRUE(r.exited(0)) << r.describe();
        EXPECT_EQ(r.err, "");
        summaries.push_back(r.out);
    }
    // The newline closes the number, so 12 points would not be found in 120.
    EXPECT_NE(summaries[0].find("final points: " + std::to_string(a.points) + "\n"), std::string::npos)
        << summaries[0];
    // Played time is the pass count at 33 ms each, cut to whole seconds: 400 passes give 13200 /
    // 1000 = 13. At the uneven pace's average of 39 ms they would give 15, yet both files must
    // print the same summary.
    EXPECT_NE(summaries[0].find("time played: " + std::to_string(passes * 33 / 1000) + "."),
              std::string::npos)
        << summaries[0];
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_NE(summaries[0], summaries[2]);
#endif
}

TEST(DailyRecording, FilesThatMixTheTwoKindsAreRefusedWhereTheyDo) {
    // Day 20454 is 2026-01-01, but 77 is not its public key; the errors expected below concern the
    // readings and the day, not the key.
    const dw::DailyRain rain{20454, 77};
    // Builds a file in memory from a header and one packed chunk holding whatever the callback
    // encodes. With a single chunk, each row's error names the same file byte, and the unpacked
    // byte tells where inside it the reading was refused.
    const auto file = [](const std::function<void(dw::RecordingEncoder&)>& write) {
        dw::RecordingEncoder enc;
        write(enc);
        Bytes out = dw::recordingHeader(0);
        dw::ChunkPacker packer;
        const Bytes c = packer.pack(enc.take());
        out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } rows[] = {
        {"a clock reading in a daily recording", file([&](auto& e) {
             e.rain(rain);
             e.passEnds();
             e.now(1.5);
         }),
         "f: byte 22: unpacked byte 3: a clock reading in a recording of today's rain"},
        {"a pass without its time in a free-play recording", file([](auto& e) { e.passEnds(); }),
         "f: byte 22: unpacked byte 1: a pass end without its time outside a recording of today's rain"},
        {"the rain after another reading", file([&](auto& e) {
             // The pass end is refused before the late rain is reached, so the error is the same
             // as in the row above.
             e.passEnds();
             e.rain(rain);
         }),
         "f: byte 22: unpacked byte 1: a pass end without its time outside a recording of today's rain"},
        {"the rain twice", file([&](auto& e) {
             e.rain(rain);
             e.rain(rain);
         }),
         "f: byte 22: unpacked byte 2: the day's rain after the first reading"},
        {"a day past 9999-12-31", file([](auto& e) {
             // The last day allowed is 2932896, so this is the first one past it.
             e.rain({dw::kLastRainDay + 1, 1});
         }),
         "f: byte 22: unpacked byte 2: a rain of day 2932897, past 9999-12-31"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            // Making the cursor must already throw, since nothing is read from it afterwards.
            // ADD_FAILURE does not leave the test, so the remaining rows are still tried.
            dw::ReplayCursor cursor(std::make_unique<dw::MemorySource>(r.bytes), "f");
            ADD_FAILURE() << "taken";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(std::string(e.what()), r.error);
            EXPECT_EQ(e.status, 2);
        }
    }
}

}  // namespace
