// The board's work apart from HTTP: taking submissions, settling them on
// worker threads, and the answers each route gives.
#pragma once

#include "board/keys.h"
#include "board/rate_limit.h"
#include "board/store.h"
#include "platform/daily.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace dw::board {

struct Settings {
    std::size_t maxBody = std::size_t{256} * 1024;  // a recording's bytes
    std::size_t maxPending = 2000;                  // runs waiting for a worker
    int workers = 1;
    int perAddress = 30;  // submissions a minute
    int perPlayer = 10;
    std::string trustedProxy;  // the one address whose X-Forwarded-For is believed
    int top = 50;
    int span = 5;  // places either side of ?around
    int staleSeconds = 300;
};

// What the board needs of a replay's verdict.
struct Check {
    bool ok = false;
    std::string reason;
    int points = 0;
    int seconds = 0;
    std::optional<DailyRain> rain;
    std::string inputsHash;
};
using VerifyFn = std::function<Check(std::span<const std::uint8_t>)>;

struct Reply {
    int status = 200;
    std::string body;  // JSON
    int retryAfter = 0;
};

struct Submission {
    std::string name;
    std::string player;
    std::string submission;
    std::string points;
    std::string address;
    std::span<const std::uint8_t> recording;
};

Reply error(int status, const std::string& why);
std::string quoted(const std::string& text);

class Board {
public:
    Board(Settings settings, Store& store, VerifyFn verify, std::vector<std::uint8_t> secret,
          BoardClock clock);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    Reply submit(Submission s);
    Reply daily() const;
    Reply runStatus(std::int64_t id);
    Reply board(const std::string& date, const std::string& around);
    Reply best();
    std::optional<std::vector<std::uint8_t>> recording(std::int64_t id) { return store_.recording(id); }

    // Settles one pending run, if there is one; false when there was none.
    bool workOnce();
    void startWorkers();
    void stopWorkers();
    const Settings& settings() const { return settings_; }
    std::uint64_t keyOf(std::int64_t day) const;

private:
    Outcome decide(const Job& job, const Check& check) const;
    void work();
    // A read as it was answered lately, while nothing was settled here since
    // and it is under a second old (other processes settle runs too). Once it
    // is out of date one reader makes it again; the others meanwhile get the
    // old one, so a stream of verdicts never sends every read to the store.
    struct Cached {
        std::string body;
        std::uint64_t version = 0;
        std::chrono::steady_clock::time_point at;
        bool remaking = false;
    };
    std::optional<std::string> cached(const std::string& key);
    void keep(const std::string& key, const std::string& body, std::uint64_t version);

    Settings settings_;
    Store& store_;
    VerifyFn verify_;
    std::vector<std::uint8_t> secret_;
    BoardClock clock_;
    RateLimit byAddress_;
    RateLimit byPlayer_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> settled_{0};
    std::mutex cacheMutex_;
    std::map<std::string, Cached> cache_;
};

}  // namespace dw::board
