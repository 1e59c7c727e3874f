// The best runs: the ten best of the described game and of each day's rain,
// kept in one list file beside the recordings that made them.
#pragma once

#include "daily.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dw {

inline constexpr std::size_t kRunsKept = 10;
inline constexpr int kRunDaysKept = 30;
// Far above what the list can hold (310 lines of about 100 bytes).
inline constexpr std::size_t kMaxRunsBytes = std::size_t{256} * 1024;

struct Run {
    // "free", or the rain's date as YYYY-MM-DD.
    std::string mode;
    int points = 0;
    int seconds = 0;
    int health = 0;
    int umbrellas = 0;
    // ISO 8601, UTC: 2026-12-16T01:29:55Z.
    std::string when;
    std::string version;
    // The recording's name, in the runs folder.
    std::string file;

    bool operator==(const Run&) const = default;
};

// The list as text, and back; a line that doesn't read makes the whole list
// damaged (false), which is then left as it is.
std::string formatRuns(const std::vector<Run>& runs);
bool parseRuns(const std::string& text, std::vector<Run>& out);

// `runs` with `added` after it, each mode ordered by points, ties to the run
// played first (then to the one listed first), the ten best of each mode
// kept and the days of rain older than `kRunDaysKept` days before `today`
// dropped. Modes in order: free first, then the days, newest first.
std::vector<Run> mergeRuns(std::vector<Run> runs, const std::vector<Run>& added, const Date& today);

// The best points of `mode` in `runs`, or -1.
int bestPoints(const std::vector<Run>& runs, const std::string& mode);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970.
std::string isoUtc(long long seconds);

// The runs folder: the list "runs.tsv" and the recordings beside it.
class RunsStore {
public:
    // `dir` ends in a separator; empty when there is no data folder.
    explicit RunsStore(std::string dir) : dir_(std::move(dir)) {}
    // The player's data folder ($XDG_DATA_HOME/drizzlewick/, %APPDATA%\drizzlewick\).
    static RunsStore fromPrefPath();

    const std::string& dir() const { return dir_; }
    std::string listPath() const { return dir_ + "runs.tsv"; }

    struct Loaded {
        std::vector<Run> runs;
        // Whether the list may be written over: missing, or read and whole.
        bool writable = true;
        // One line when the list could not be used, else empty.
        std::string warning;
    };
    Loaded load() const;

    // Merges `added` into the list as it is on disk now, under a lock shared
    // with other copies of the game, and writes it whole. Recordings no entry
    // names any more are removed. Returns a line saying why nothing was kept,
    // or empty.
    std::string keep(const std::vector<Run>& added, const Date& today) const;

private:
    std::string dir_;
};

}  // namespace dw
