#include "recorded_platform.h"

#include <algorithm>

namespace dw {

RecordingClock::RecordingClock(Clock& inner, RecordingWriter& out, const std::optional<DailyRain>& rain)
    : inner_(inner), out_(out), daily_(rain.has_value()) {
    if (rain) {
        out_.encoder().rain(*rain);
    }
}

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
    if (daily_) {
        return;
    }
    // Not a reading the game sees: it only sets the pace of a windowed replay.
    out_.encoder().startFrameClock(inner_.ticks());
}

void RecordingClock::waitFrame() {
    inner_.waitFrame();
    if (daily_) {
        // Written out by the passes, not the real clock, so the same keys
        // give the same file byte for byte.
        out_.encoder().passEnds();
        out_.passEnded(kDailyPassMs * ++passes_);
        return;
    }
    const std::uint64_t end = inner_.ticks();
    out_.encoder().waitFrame(end);
    out_.passEnded(end);
}

std::vector<Event> RecordingInput::events() {
    std::vector<Event> v = inner_.events();
    std::erase_if(v, [](const Event& e) { return e.kind == Event::Kind::Other; });
    if (v.size() > kMaxEventsPerPass) {
        v.resize(kMaxEventsPerPass);
    }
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
    recordedLast_ = cursor_.startFrameClock();
    if (pace_) {
        deadline_ = pace_->ticks();
    }
}

void ReplayClock::waitFrame() {
    const std::uint64_t recorded = cursor_.waitFrame();
    // Each wait ends as long after the last as it did in the recording; a
    // recording's ticks only go forward, but a file's may not.
    const std::uint64_t step = recorded >= recordedLast_ ? recorded - recordedLast_ : 0;
    recordedLast_ = recorded;
    if (!pace_) {
        return;
    }
    deadline_ += std::min(step, kLongestReplayWaitMs);
    for (std::uint64_t t = pace_->ticks(); t < deadline_; t = pace_->ticks()) {
        if (deadline_ - t > 2) {
            pace_->sleepMs(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(deadline_ - t - 2, kReplaySleepSliceMs)));
        } else {
            pace_->nap();
        }
        if (live_) {
            stopOnLiveEvents(*live_);
        }
    }
}

void stopOnLiveEvents(Input& live) {
    for (const Event& e : live.events()) {
        if (e.kind == Event::Kind::Quit || (e.kind == Event::Kind::KeyDown && e.key == Key::Escape)) {
            throw ReplayStopped{};
        }
    }
}

std::vector<Event> ReplayInput::events() {
    if (live_) {
        stopOnLiveEvents(*live_);
    }
    return cursor_.events();
}

KeyState ReplayInput::keyboard() {
    return cursor_.keyboard();
}

}  // namespace dw
