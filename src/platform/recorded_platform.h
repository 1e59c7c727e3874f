// Clocks and inputs that record what the real ones give the game, and ones
// that give it back from a recording instead. They sit around whatever
// Clock and Input main.cpp wires, so the game cannot tell the difference.
#pragma once

#include "frame_pacer.h"
#include "platform.h"
#include "recording/reader.h"
#include "recording/writer.h"

#include <cstdint>
#include <vector>

namespace dw {

class RecordingClock : public Clock {
public:
    RecordingClock(Clock& inner, RecordingWriter& out) : inner_(inner), out_(out) {}
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override;
    void waitFrame() override;

private:
    Clock& inner_;
    RecordingWriter& out_;
};

class RecordingInput : public Input {
public:
    RecordingInput(Input& inner, RecordingWriter& out) : inner_(inner), out_(out) {}
    std::vector<Event> events() override;
    KeyState keyboard() override;

private:
    Input& inner_;
    RecordingWriter& out_;
};

// With a tick source the waits keep the recorded pace; without one (headless)
// they return at once.
class ReplayClock : public Clock {
public:
    ReplayClock(ReplayCursor& cursor, TickSource* pace) : cursor_(cursor), pace_(pace) {}
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override;
    void waitFrame() override;

private:
    ReplayCursor& cursor_;
    TickSource* pace_;
    std::uint64_t realStart_ = 0;
    std::uint64_t recordedStart_ = 0;
};

// Thrown when the person watching a replay presses Escape or closes the window.
struct ReplayStopped {};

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
