#include "recorded_platform.h"

namespace dw {

double RecordingClock::now() {
    const double v = inner_.now();
    out_.encoder().now(v);
    return v;
}

std::uint64_t RecordingClock::ticks() {
    const std::uint64_t v = inner_.ticks();
    out_.encoder().ticks(v);
    return v;
}

void RecordingClock::startFrameClock() {
    inner_.startFrameClock();
    // Not a reading the game sees: it only sets the pace of a windowed replay.
    out_.encoder().startFrameClock(inner_.ticks());
}

void RecordingClock::waitFrame() {
    inner_.waitFrame();
    const std::uint64_t end = inner_.ticks();
    out_.encoder().waitFrame(end);
    out_.passEnded(end);
}

std::vector<Event> RecordingInput::events() {
    std::vector<Event> v = inner_.events();
    out_.encoder().events(v);
    return v;
}

KeyState RecordingInput::keyboard() {
    const KeyState k = inner_.keyboard();
    out_.encoder().keyboard(k);
    return k;
}

double ReplayClock::now() {
    return cursor_.now();
}

std::uint64_t ReplayClock::ticks() {
    return cursor_.ticks();
}

void ReplayClock::startFrameClock() {
    recordedStart_ = cursor_.startFrameClock();
    if (pace_) {
        realStart_ = pace_->ticks();
    }
}

void ReplayClock::waitFrame() {
    const std::uint64_t recorded = cursor_.waitFrame();
    if (!pace_) {
        return;
    }
    // Each wait ends as long after the start as it did in the recording.
    const std::uint64_t deadline = realStart_ + (recorded - recordedStart_);
    for (std::uint64_t t = pace_->ticks(); t < deadline; t = pace_->ticks()) {
        if (deadline - t > 2) {
            pace_->sleepMs(static_cast<std::uint32_t>(deadline - t - 2));
        } else {
            pace_->nap();
        }
    }
}

std::vector<Event> ReplayInput::events() {
    if (live_) {
        for (const Event& e : live_->events()) {
            if (e.kind == Event::Kind::Quit || (e.kind == Event::Kind::KeyDown && e.key == Key::Escape)) {
                throw ReplayStopped{};
            }
        }
    }
    return cursor_.events();
}

KeyState ReplayInput::keyboard() {
    return cursor_.keyboard();
}

}  // namespace dw
