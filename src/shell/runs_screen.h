// The best-runs screen, opened with B from the title. It stands outside the
// described game: while it shows, the game's passes wait (its picture is
// drawn over, its music plays on) and the keys reach the screen, not the
// game or its recording. A chosen run is watched in the window from its
// recording, as a game of its own on a replayed clock.
#pragma once

#include "dwgame/game.h"
#include "dwgame/run_watch.h"
#include "platform/frame_pacer.h"
#include "platform/platform.h"
#include "platform/runs.h"
#include "platform/sdl_platform.h"
#include "runs_board.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dw {

// What the screen needs of the machine beside the game.
struct RunsScreenSeam {
    // The live keys; the game's own input may be recording them.
    Input& live;
    // The screen's frames and a watched run keep time on this.
    TickSource& pace;
    // The mixer a watched run plays its effects on.
    std::function<std::unique_ptr<Mixer>()> watchMixer;
    // One line on standard error.
    std::function<void(const std::string&)> warn;
    // Ends the game as a closed window does, so its recording ends as usual.
    std::function<void()> endGame;
};

// Puts a closed window's event in the queue: the seam's endGame on SDL.
void queueQuit();

// What one loop of the game leaves to the next in the same process: the runs
// kept so far (new on the screen), and whether the screen asked for today's rain.
struct RunsSession {
    std::vector<Run> kept;
    bool daily = false;
};

// The runs a loop finished, as the lists keep them (their file not yet known).
std::vector<Run> runsOf(const std::vector<FinishedRun>& finished, const std::string& kind,
                        const std::string& version);

enum class RunsOutcome { back, daily, quit };

class RunsScreen {
public:
    RunsScreen(Game& g, RunsStore store, RunsScreenSeam seam);

    // Whether the title is shown with no fade running, the only time B opens the screen.
    static bool mayOpen(const Game& g);

    // Shows the screen from now until it is left. The runs of this session
    // are marked as new where they made a list: `pending` (this loop's, not
    // yet kept, listed where they would stand) and `kept` (earlier loops').
    RunsOutcome show(const std::vector<Run>& pending, const std::vector<Run>& kept);

    // The line under the sign (why a run cannot be watched), or empty.
    const std::string& message() const { return message_; }
    // Frames the screen drew, and passes of watched runs, since it was made.
    int framesShown() const { return frames_; }
    int watchedPasses() const { return watched_; }

private:
    // Plays the run's recording in the window; false when the window was closed.
    bool watch(const RunsRow& row);
    void draw(const RunsBoard& board, const std::string& today);
    void loadBackground();

    Game& g_;
    RunsStore store_;
    RunsScreenSeam seam_;
    Image background_;
    bool backgroundTried_ = false;
    bool listWarned_ = false;
    std::string message_;
    int frames_ = 0;
    int watched_ = 0;
};

// The mixer of a watched run: its effects play on the open audio device,
// its music stays silent, and the title's music pauses while it lasts.
class WatchMixer : public Mixer {
public:
    WatchMixer();
    ~WatchMixer() override;
    WatchMixer(const WatchMixer&) = delete;
    WatchMixer& operator=(const WatchMixer&) = delete;
    void open() override {}
    Effect loadEffect(const std::string& path) override { return effects_.loadEffect(path); }
    void openMusic(const std::string& /*path*/) override {}
    void playEffect(Effect effect) override { effects_.playEffect(effect); }
    void playMusic(bool /*loopForever*/) override {}
    void fadeOutMusic(int /*ms*/) override {}

private:
    // Never opened: the device is the game's.
    SdlMixer effects_;
};

}  // namespace dw
