// Where the board keeps its runs: one small interface, two back-ends (a
// SQLite file for one machine, PostgreSQL for several sharing the work).
// Every statement is prepared; values are only ever bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dw::board {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct NewRun {
    std::string player;
    std::string submission;
    std::string name;
    std::string address;
    int claimed = 0;
    std::int64_t received = 0;  // unix seconds, the board's clock
    std::vector<std::uint8_t> recording;
};

enum class Enqueued { added, again, full };
struct EnqueueResult {
    Enqueued what = Enqueued::added;
    std::int64_t id = 0;  // the run, new or the one the submission made before
};

// A pending run a worker has taken.
struct Job {
    std::int64_t id = 0;
    std::int64_t received = 0;
    int claimed = 0;
    std::vector<std::uint8_t> recording;
};

// What a worker decided. A verified outcome whose inputs a verified run
// already has is stored as a refusal pointing to that run.
struct Outcome {
    bool verified = false;
    std::int64_t day = 0;
    int points = 0;
    int seconds = 0;
    std::string inputsHash;
    std::string reason;
};

struct RunStatus {
    std::int64_t id = 0;
    std::string status;  // "pending", "verified" or "refused"
    std::string name;
    int claimed = 0;
    int points = 0;
    int seconds = 0;
    std::optional<std::int64_t> day;
    std::string reason;
    std::optional<std::int64_t> copyOf;
};

struct Entry {
    std::int64_t place = 0;
    std::string name;
    int points = 0;
    int seconds = 0;
    std::int64_t run = 0;
    std::int64_t day = 0;
};

class Store {
public:
    virtual ~Store() = default;
    // The run a (player, submission) pair made before, or a new pending run;
    // `full` (nothing stored) when `maxPending` runs wait already.
    virtual EnqueueResult enqueue(const NewRun& run, std::size_t maxPending) = 0;
    // The oldest pending run no worker holds; a run taken before `staleBefore`
    // (its worker died) is given out again.
    virtual std::optional<Job> take(std::int64_t now, std::int64_t staleBefore) = 0;
    virtual RunStatus finish(std::int64_t id, const Outcome& outcome) = 0;
    virtual std::optional<RunStatus> run(std::int64_t id) = 0;
    // Only a verified run's recording is kept.
    virtual std::optional<std::vector<std::uint8_t>> recording(std::int64_t id) = 0;
    // The best verified run of each player on `day`, best first: the first
    // `top` places and `span` places either side of the place of the player
    // who made run `around`.
    virtual std::vector<Entry> board(std::int64_t day, std::optional<std::int64_t> around, int top,
                                     int span) = 0;
    // The best daily run of each player over all days.
    virtual std::vector<Entry> best(int top) = 0;
    virtual std::size_t pending() = 0;
};

// One file, WAL. Migrates it on opening.
std::unique_ptr<Store> openSqlite(const std::string& path);
// A libpq connection string (postgresql://…, or "" for the PG* variables);
// `connections` open at once at most. Migrates the database on opening.
std::unique_ptr<Store> openPostgres(const std::string& conninfo, int connections);

// The numbered migrations both back-ends run, in order; placeholders in
// braces are filled in per back-end (see migrations.cpp).
struct Migration {
    int version;
    std::vector<const char*> statements;
};
const std::vector<Migration>& migrations();
// `sql` with {serial}, {blob} and {bigint} filled in.
std::string dialect(std::string sql, bool postgres);

}  // namespace dw::board
