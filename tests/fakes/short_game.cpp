/*
 * Plays a game on the fakes with recording wrappers around the clock and input, so the readings
 * the game takes also reach the writer.
 */
#include "short_game.h"

#include "fake_platform.h"
#include "platform/recorded_platform.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/writer.h"
#include "platform/window.h"

namespace dwtest {

void writeShortGame(const std::string& path, const std::string& resDir, int passes) {
    // Declared first so that it outlives the window and the game.
    const dw::SdlLibrary library;
    FakeClock clock;
    FakeInput input;
    FakeMixer mixer(clock);
    dw::RecordingWriter writer(path, dw::assetPackHash(resDir));
    dw::RecordingClock recordingClock(clock, writer);
    dw::RecordingInput recordingInput(input, writer);
    dw::SdlWindow window;
    dw::Platform platform{recordingClock, recordingInput, mixer, window};
    dw::Game g(platform);
    g.resDir = resDir;
    dw::startup(g);
    for (int i = 0; i < passes; ++i) {
        dw::pass(g);
    }
    input.queue.push_back(dw::Event::keyDown(dw::Key::Escape));
    dw::pass(g);
    // Thrown before the writer finishes, so a game that kept running is not passed off as a
    // complete recording.
    if (g.gameOn) {
        throw dw::MediaError("the short game did not quit on Escape");
    }
    writer.finish();
}

}  // namespace dwtest
