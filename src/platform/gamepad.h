// Game controllers as the game's keys: buttons give the same key-downs and
// the same held state as the keys they stand for.
//   D-pad, left stick   arrows (the stick past a dead zone)
//   South (A)           Z        East (B)     X
//   West (X)            C        North (Y)    R (and B: the best runs, from the title)
//   Start               pause in play (X), continue in pause (C)
//   Back / Select       R (back to the title from pause)
//   Guide               Escape
#pragma once

#include "platform.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dw {

// How far the left stick must lean (of 32767) before it walks.
inline constexpr int kStickDeadZone = 8000;

class Gamepads {
public:
    Gamepads() = default;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Tells whether the game shows the pause screen, which Start continues.
    std::function<bool()> paused;

    // The game's event for a controller event, or nothing when it is not one.
    std::optional<Event> translate(const SDL_Event& e);
    // Adds the buttons and stick held on every controller to `ks`.
    void addHeld(KeyState& ks);
    // Whether North was pressed since the last call.
    bool takeRunsKey() { return std::exchange(runsKey_, false); }

private:
    struct ControllerDeleter {
        void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
    };
    using ControllerPtr = std::unique_ptr<SDL_GameController, ControllerDeleter>;
    struct Pad {
        ControllerPtr controller;
        SDL_JoystickID id;
        // The left stick as its last events told it, which may be behind
        // the live axis when several moves wait in one pass.
        Sint16 x = 0;
        Sint16 y = 0;
    };
    KeyState stickHeld() const;
    bool startPauses();
    std::optional<Event> stickMoved(const SDL_ControllerAxisEvent& e);

    std::vector<Pad> pads_;
    // What the Start press now held stands for, decided when it is first
    // seen: X (pause) in play, C (continue) on the pause screen.
    std::optional<bool> startPauses_;
    bool runsKey_ = false;
};

}  // namespace dw
