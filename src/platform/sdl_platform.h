// The seam's SDL side: what main.cpp wires to the game.
#pragma once

#include "frame_pacer.h"
#include "gamepad.h"
#include "platform.h"
#include "presenter.h"
#include "steady_now.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <memory>
#include <utility>
#include <vector>

namespace dw {

// Starts the media library with every subsystem and shuts it down again.
// Where it already runs (a test process starts it once for all its tests),
// only what is missing is started here, and only that is let go.
class SdlLibrary {
public:
    SdlLibrary();
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

private:
    // Nothing ran before: everything is shut down at the end.
    bool whole_ = false;
    Uint32 subsystems_ = 0;
    bool fonts_ = false;
};

class SdlTicks : public TickSource {
public:
    std::uint64_t ticks() override;
    void sleepMs(std::uint32_t ms) override;
    void nap() override;
};

class SdlClock : public Clock {
public:
    SdlClock();
    // The wall clock at construction moved on by the monotonic clock.
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override;
    void waitFrame() override;

private:
    SteadyNow now_;
    SdlTicks ticks_;
    FramePacer pacer_{1000 / 30};
};

// Steps the window's scale: 1x, 2x, ... up to what fits, then 1x.
inline constexpr SDL_Keycode kScaleKey = SDLK_F10;

// The keyboard, the window's events and the game controllers. The fullscreen
// and scale keys act on the window here, and still reach the game as the
// key-downs they are.
class SdlInput : public Input {
public:
    std::vector<Event> events() override;
    KeyState keyboard() override;

    // The window the fullscreen and scale keys act on; none until it exists.
    void setDisplay(Presenter* display) { display_ = display; }
    Gamepads& gamepads() { return pads_; }
    // Whether B (or a controller's North) was pressed since the last call:
    // the key of the best-runs screen, which the game itself never reads.
    bool takeRunsKey() {
        const bool pad = pads_.takeRunsKey();
        return std::exchange(runsKey_, false) || pad;
    }

private:
    void windowKey(const SDL_Keysym& key);
    Presenter* display_ = nullptr;
    Gamepads pads_;
    bool runsKey_ = false;
};

// From now on SIGHUP (a closed terminal) reaches SdlInput as the window's
// close, as SDL makes of SIGINT and SIGTERM; nothing where there is no SIGHUP.
void quitOnHangup();

class SdlMixer : public Mixer {
public:
    ~SdlMixer() override;
    void open() override;
    Effect loadEffect(const std::string& path) override;
    void openMusic(const std::string& path) override;
    void playEffect(Effect effect) override;
    void playMusic(bool loopForever) override;
    void fadeOutMusic(int ms) override;

private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
    };
    struct MusicDeleter {
        void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
    };
    bool opened_ = false;
    std::vector<std::unique_ptr<Mix_Chunk, ChunkDeleter>> chunks_;
    std::unique_ptr<Mix_Music, MusicDeleter> music_;
};

}  // namespace dw
