/*
 * Hands finished runs to a background thread that stores them, and makes the text shown for them.
 * RunKeeper::keep() queues a run and starts the worker on first use; work() takes one run at a
 * time and calls keepRun(), which writes the recording and then has the store merge the run into
 * the list. One mutex guards the queue, the flags and the warnings already given, and is released
 * during the disk work.
 */
#include "runs_session.h"

#include "daily.h"
#include "player_file.h"
#include "recording/part_file.h"
#include "recording/writer.h"
#include "utf8_path.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace dw {

namespace fs = std::filesystem;

std::string runFileName(int n) {
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(::getpid());
#endif
    std::string when = isoUtc(static_cast<long long>(std::time(nullptr)));
    // Turns 2026-12-16T01:29:55Z into 20261216T012955Z; recordingName() in the store refuses a
    // name with a colon. The time is only good to a second, so the process id and `n` tell runs
    // apart.
    std::erase_if(when, [](char c) { return c == '-' || c == ':'; });
    return "run-" + when + "-" + std::to_string(pid) + (n > 0 ? "-" + std::to_string(n) : "") + ".dwr";
}

std::string keepRun(const RunsStore& store, Run run, std::span<const std::uint8_t> recording,
                    const std::string& name) {
    if (store.dir().empty()) {
        return "runs: no data folder, runs not kept";
    }
    std::error_code ec;
    fs::create_directories(pathFromUtf8(store.dir()), ec);
    const std::string path = store.dir() + name;
    // Written before the list is touched, so an entry isn't added for a recording that failed to
    // write.
    if (std::string why = writeWhole(path, std::string(recording.begin(), recording.end())); !why.empty()) {
        return "runs: not kept, " + oneLine(why);
    }
    run.file = name;
    std::string said = store.keep({run}, todayUtc());
    // Only for a failure: when the run merely makes no list, store.keep() removes the recording
    // itself.
    if (!said.empty()) {
        fs::remove(pathFromUtf8(path), ec);
    }
    return said;
}

RunKeeper::~RunKeeper() {
    {
        // Set under the mutex, or the worker could check the flag, miss the wake-up and sleep on,
        // and the join would hang.
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
    removeEmptyFolder(store_.dir());
}

void RunKeeper::keep(Run run, std::vector<std::uint8_t> recording) {
    {
        const std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(run), std::move(recording));
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { work(); });
        }
    }
    wake_.notify_one();
}

void RunKeeper::waitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue isn't enough: the last run leaves it before it is written, and busy_ covers
    // that time.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void RunKeeper::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // Reached with an empty queue only when ending, so runs still queued at destruction are
        // kept first.
        if (queue_.empty()) {
            return;
        }
        auto [run, bytes] = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const std::string name = runFileName(++count_);
        lock.unlock();
        const std::string said = keepRun(store_, std::move(run), bytes, name);
        lock.lock();
        // warn_ runs on this thread with the mutex held, so it must not call keep() or waitIdle()
        // on this object.
        if (!said.empty() && said_.insert(said).second) {
            warn_(said);
        }
        busy_ = false;
        idle_.notify_all();
    }
}

void removeEmptyFolder(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty() && fs::is_empty(pathFromUtf8(dir), ec) && !ec) {
        fs::remove(pathFromUtf8(dir), ec);
    }
}

std::string runCaption(const std::string& caption, int points, int best) {
    return caption + " \u2014 " + std::to_string(points) + " points \u00b7 best " + std::to_string(best);
}

std::string runsTable(const RunsStore& store, const std::vector<Run>& runs) {
    std::ostringstream out;
    int rank = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        // Counts from 1 again at each new mode, so runs of one mode must be adjacent, as
        // mergeRuns() leaves them.
        rank = i > 0 && runs[i - 1].mode == r.mode ? rank + 1 : 1;
        out << rank << '\t' << r.mode << '\t' << r.points << '\t' << r.seconds << '\t' << r.when << '\t'
            << store.dir() << r.file << '\n';
    }
    return out.str();
}

}  // namespace dw
