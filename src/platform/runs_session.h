// Keeping the runs of one session of the game, and listing the kept ones.
#pragma once

#include "runs.h"

#include <string>
#include <vector>

namespace dw {

// A name of its own for a recording in the runs folder:
// run-YYYYMMDDTHHMMSSZ-PID.dwr.
std::string runFileName();

// Removes the folder when it is empty: a session that kept nothing leaves
// nothing behind.
void removeEmptyFolder(const std::string& dir);

// After the loop: `finished` (the runs that reached the game-over screen,
// their file left empty) join the lists with the session's recording, which
// holds each of them. The recording is `sessionFile` in the runs folder, or,
// when that is empty, a copy of the player's own `recordPath`; `whole` says
// it was written to its end. A session recording no run keeps is removed.
// Returns a line saying why nothing was kept, or empty.
std::string keepSessionRuns(const RunsStore& store, std::vector<Run> finished, bool whole,
                            const std::string& recordPath, const std::string& sessionFile);

// The window's caption at game over: `caption` (as the window opened) with
// the run's points and the best of its kind.
std::string runCaption(const std::string& caption, int points, int best);

// The lines --runs prints: rank (within its kind), kind, points, seconds,
// when, the recording's full path; tab-separated.
std::string runsTable(const RunsStore& store, const std::vector<Run>& runs);

}  // namespace dw
