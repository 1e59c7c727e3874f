// Clocks and inputs that record what the real ones give the game, and ones
// that give it back from a recording instead. They sit around whatever
// Clock and Input main.cpp wires, so the game cannot tell the difference.
#pragma once

#include "frame_pacer.h"
#include "platform.h"
#include "recording/reader.h"
#include "recording/writer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dw {

// With `rain`, the clock of a recording of today's rain: it stands under a
// DailyClock, which makes the readings the game gets from the rain and the
// passes, so only each pass's end is recorded, with no time.
class RecordingClock : public Clock {
public:
    RecordingClock(Clock& inner, RecordingWriter& out, const std::optional<DailyRain>& rain = std::nullopt);
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override;
    void waitFrame() override;

private:
    Clock& inner_;
    RecordingWriter& out_;
    bool daily_;
    std::uint64_t passes_ = 0;
};

// Only what the game reacts to is recorded and passed on (key-downs and
// quits, at most kMaxEventsPerPass a pass), so the game gets exactly what
// its replay will give it.
class RecordingInput : public Input {
public:
    RecordingInput(Input& inner, RecordingWriter& out) : inner_(inner), out_(out) {}
    std::vector<Event> events() override;
    KeyState keyboard() override;

private:
    Input& inner_;
    RecordingWriter& out_;
};

// The longest a windowed replay waits for one pass: a recording made across
// a stall (a stopped process, a suspended machine) goes on after this.
inline constexpr std::uint64_t kLongestReplayWaitMs = 1000;
// How long a windowed replay sleeps before it looks at the live events again.
inline constexpr std::uint32_t kReplaySleepSliceMs = 10;

// With a tick source the waits keep the recorded pace, each cut to
// kLongestReplayWaitMs, sleeping in slices and reading the live events (when
// given) between them; without one (headless) they return at once.
class ReplayClock : public Clock {
public:
    ReplayClock(ReplayCursor& cursor, TickSource* pace, Input* live = nullptr)
        : cursor_(cursor), pace_(pace), live_(live) {}
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override;
    void waitFrame() override;

private:
    ReplayCursor& cursor_;
    TickSource* pace_;
    Input* live_;
    // The real tick the current wait ends at, and the recorded tick of the
    // last start or wait.
    std::uint64_t deadline_ = 0;
    std::uint64_t recordedLast_ = 0;
};

// Thrown when the person watching a replay presses Escape or closes the
// window, or the process is asked to stop (SDL turns SIGINT and SIGTERM into
// the window's close).
struct ReplayStopped {};

// Reads the live events: throws ReplayStopped at an Escape or a close.
void stopOnLiveEvents(Input& live);

// The game gets the recorded events; the live ones, when given, are only
// watched for Escape and the window's close.
class ReplayInput : public Input {
public:
    ReplayInput(ReplayCursor& cursor, Input* live) : cursor_(cursor), live_(live) {}
    std::vector<Event> events() override;
    KeyState keyboard() override;

private:
    ReplayCursor& cursor_;
    Input* live_;
};

}  // namespace dw
