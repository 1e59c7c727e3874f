#include "verify.h"

#include "platform/hash.h"
#include "quiet_game.h"
#include "quiet_replay.h"

namespace dw::board {

Verifier::Verifier(std::string resDir, VerifyLimits limits)
    : pack_(std::make_unique<const LoadedPack>(std::move(resDir))), limits_(limits) {}

Verifier::~Verifier() = default;

Verdict Verifier::verify(std::span<const std::uint8_t> bytes) const {
    const QuietReplay r = replayQuietly(bytes, *pack_, limits_);
    Verdict v;
    v.refusal = r.refusal;
    v.reason = r.reason;
    v.rain = r.rain;
    if (r.refusal != Refusal::none) {
        return v;
    }
    // The run a kept run's recording is cut at: the last to reach game over.
    const FinishedRun& run = r.runs.back();
    v.ok = true;
    v.points = run.points;
    // As the runs list counts a run's time: whole seconds in play.
    v.seconds = run.passes / 30;
    v.health = run.health;
    v.umbrellas = run.umbrellas;
    v.passes = r.summary.passes;
    v.inputsHash = hex64(r.lastRunInputs);
    return v;
}

Verdict verifyRecording(std::span<const std::uint8_t> bytes, const std::string& resDir,
                        const VerifyLimits& limits) {
    return Verifier(resDir, limits).verify(bytes);
}

}  // namespace dw::board
