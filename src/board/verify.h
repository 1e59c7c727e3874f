// The board's check of a submitted run: the recording replayed by the game's
// own rules with nothing drawn or played, and what its first finished run
// really made.
#pragma once

#include "platform/daily.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace dw::board {

struct VerifyLimits {
    // One hour of play at 30 passes a second.
    std::uint64_t maxPasses = 30ull * 60 * 60;
    // An hour of free play in the densest rain packs to about 4.4 MB; a day's
    // rain, which records no clock, to a few hundred kilobytes.
    std::size_t maxBytes = std::size_t{8} << 20;
    // A job that still runs after this much of its thread's CPU time stops,
    // whatever its passes: checked between passes.
    double maxCpuSeconds = 20;
};

// Why a run was refused, for a caller that answers each kind its own way.
enum class Refusal {
    none,
    notRecording,   // not a recording of this game at all
    otherVersion,   // a recording format this game doesn't read
    otherPack,      // made with other pictures and sounds
    tooLarge,       // more bytes than maxBytes, refused unread
    tooLong,        // more passes than maxPasses, or over the CPU bound
    damaged,        // damaged, cut short, or the recorded game failed
    doesNotReplay,  // the game's rules read something the recording doesn't hold there
    noRun,          // no run reaches the game-over screen
};

struct Verdict {
    bool ok = false;
    Refusal refusal = Refusal::none;
    // Why refused, in words a player understands, when !ok.
    std::string reason;
    // The last run that reaches the game-over screen (the one a kept run's
    // recording is cut at): its points, whole
    // seconds in play (not paused), health left and umbrellas caught.
    int points = 0, seconds = 0, health = 0, umbrellas = 0;
    // The passes the whole recording replayed.
    std::uint64_t passes = 0;
    // The rain the run was played in (day, key); none for free play.
    std::optional<DailyRain> rain;
    // Sixteen hex digits: a hash of the rain and of what the game read in
    // the passes of that run, from the one that began it to the one that
    // reached the game-over screen. Copies of one run share it however their
    // files were packed and whatever was played before or after the run.
    std::string inputsHash;
};

class LoadedPack;

// Loads the pack once (pictures, font), so each verification pays no
// start-up. verify() may be called from several threads at once.
class Verifier {
public:
    // Throws MediaError when the pack under resDir cannot be loaded.
    explicit Verifier(std::string resDir, VerifyLimits limits = {});
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    Verdict verify(std::span<const std::uint8_t> bytes) const;
    const VerifyLimits& limits() const { return limits_; }

private:
    std::unique_ptr<const LoadedPack> pack_;
    VerifyLimits limits_;
};

// Checks the bytes are a recording of this game on the pack under resDir,
// replays them with the game's rules (no window, no sound, no drawing), and
// gives the last run that reaches the game-over screen. Loads the pack for
// this one call; a server keeps a Verifier instead.
Verdict verifyRecording(std::span<const std::uint8_t> bytes, const std::string& resDir,
                        const VerifyLimits& limits);

}  // namespace dw::board
