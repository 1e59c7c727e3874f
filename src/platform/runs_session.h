// Keeping the runs of one session of the game, and listing the kept ones.
#pragma once

#include "runs.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dw {

// A name of its own for a recording in the runs folder:
// run-YYYYMMDDTHHMMSSZ-PID.dwr, or with `n` > 0 (the session's n-th run)
// run-YYYYMMDDTHHMMSSZ-PID-N.dwr.
std::string runFileName(int n = 0);

// Keeps one run that reached the game-over screen: its recording (the
// session's up to there) written whole as `name` in the runs folder, and the
// run weighed against the lists; the recording goes again when the run makes
// no list. Returns a line saying why nothing was kept, or empty.
std::string keepRun(const RunsStore& store, Run run, std::span<const std::uint8_t> recording,
                    const std::string& name);

// Keeps each run as it reaches the game-over screen, on a thread of its own,
// so no pass waits on the disk and a session that is killed later has kept
// its runs already. The destructor finishes what was handed over. Each line
// that says why a run was not kept is said once.
class RunKeeper {
public:
    using Warn = std::function<void(const std::string&)>;
    RunKeeper(RunsStore store, Warn warn) : store_(std::move(store)), warn_(std::move(warn)) {}
    ~RunKeeper();
    RunKeeper(const RunKeeper&) = delete;
    RunKeeper& operator=(const RunKeeper&) = delete;

    void keep(Run run, std::vector<std::uint8_t> recording);
    // Returns once every run handed over is kept (or said not to be).
    void waitIdle();

private:
    void work();
    RunsStore store_;
    Warn warn_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool busy_ = false;
    std::deque<std::pair<Run, std::vector<std::uint8_t>>> queue_;
    std::set<std::string> said_;
    int count_ = 0;
    bool ending_ = false;
    std::thread worker_;
};

// Removes the folder when it is empty: a session that kept nothing leaves
// nothing behind.
void removeEmptyFolder(const std::string& dir);

// The window's caption at game over: `caption` (as the window opened) with
// the run's points and the best of its kind.
std::string runCaption(const std::string& caption, int points, int best);

// The lines --runs prints: rank (within its kind), kind, points, seconds,
// when, the recording's full path; tab-separated.
std::string runsTable(const RunsStore& store, const std::vector<Run>& runs);

}  // namespace dw
