// A recording replayed by the rules alone, with what a headless replay would
// print and the runs that reached the game-over screen.
#pragma once

#include "dwgame/run_watch.h"
#include "dwgame/summary.h"
#include "quiet_game.h"
#include "verify.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dw::board {

struct QuietReplay {
    Refusal refusal = Refusal::none;
    std::string reason;
    std::optional<DailyRain> rain;
    // The headless replay's summary, but for the window hash: there is no
    // picture. Only when the whole recording replayed.
    ReplaySummary summary;
    std::vector<FinishedRun> runs;
    // The last finished run's inputs (see Verdict::inputsHash).
    std::uint64_t lastRunInputs = 0;
};

QuietReplay replayQuietly(std::span<const std::uint8_t> bytes, const LoadedPack& pack,
                          const VerifyLimits& limits);

}  // namespace dw::board
