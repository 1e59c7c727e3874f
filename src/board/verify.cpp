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
    const FinishedRun& first = r.runs.front();
    v.ok = true;
    v.points = first.points;
    // As the runs list counts a run's time: whole seconds in play.
    v.seconds = first.passes / 30;
    v.health = first.health;
    v.umbrellas = first.umbrellas;
    v.passes = r.summary.passes;
    v.inputsHash = hex64(r.firstRunInputs);
    return v;
}

Verdict verifyRecording(std::span<const std::uint8_t> bytes, const std::string& resDir,
                        const VerifyLimits& limits) {
    return Verifier(resDir, limits).verify(bytes);
}

}  // namespace dw::board
