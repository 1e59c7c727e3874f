// `now` as seconds since 1970 that never step: the wall clock is read once,
// then a monotonic clock moves it on. A system clock set back or forward
// while the game runs (a first time sync, a manual change) then stretches
// or cuts no stun, umbrella or music silence.
#pragma once

#include <functional>

namespace dw {

class SteadyNow {
public:
    // Both sources give seconds; only differences of `monotonic` are used.
    using Source = std::function<double()>;
    SteadyNow(const Source& wall, Source monotonic);

    double now() const;

private:
    Source monotonic_;
    double startWall_;
    double startMonotonic_;
};

}  // namespace dw
