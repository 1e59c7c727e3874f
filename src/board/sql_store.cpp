// The store's SQL, written once for both back-ends.
#include "board/sql.h"
#include "board/store.h"

#include <cstdlib>

namespace dw::board {

// `all_` owns the connections for the pool's whole life, and `free_` holds plain pointers to those
// nobody is using. At least one connection is needed, since with() waits until one is free.
Pool::Pool(std::vector<std::unique_ptr<Conn>> conns) : all_(std::move(conns)) {
    for (auto& c : all_) {
        free_.push_back(c.get());
    }
}

// Lends one connection to `use` and blocks while all are out. The mutex covers only the taking and
// giving back, so callers run their statements side by side. `use` must not call with() on the
// same pool: it would hold one connection while waiting for another, which on a pool of one never
// comes.
void Pool::with(const std::function<void(Conn&)>& use) {
    Conn* conn = nullptr;
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [&] { return !free_.empty(); });
        conn = free_.back();
        free_.pop_back();
    }
    // The destructor gives the connection back even when `use` throws. It notifies after letting
    // go of the mutex, so the woken caller can lock it at once.
    struct Back {
        Pool& pool;
        Conn* conn;
        ~Back() {
            {
                const std::lock_guard lock(pool.mutex_);
                pool.free_.push_back(conn);
            }
            pool.returned_.notify_one();
        }
    } back{*this, conn};
    use(*conn);
}

namespace {

// Runs `body` in a write transaction, rolled back if it throws.
template <class F>
auto transaction(Conn& c, F body) {
    // Stands outside the try: if the transaction never began, there is nothing to roll back.
    c.beginWrite();
    try {
        // The result is kept until COMMIT has gone through, so a caller sees it only for stored
        // work; a COMMIT that throws is rolled back like a failing body. `body` has to return
        // something, which is why some callers return 0.
        auto result = body();
        c.exec("COMMIT");
        return result;
    } catch (...) {
        try {
            c.exec("ROLLBACK");
        } catch (const StoreError&) {
            // The connection is gone; its transaction went with it.
        }
        throw;
    }
}

// NULL reads as 0, so a caller that must tell the two apart tests the optional first, as
// statusOf() does for `day` and `copyOf`.
std::int64_t num(const std::optional<std::string>& v) {
    return v ? std::strtoll(v->c_str(), nullptr, 10) : 0;
}
int small(const std::optional<std::string>& v) {
    return static_cast<int>(num(v));
}

// statusOf() reads these columns by position, so the order here and the indexes there must change
// together.
constexpr const char* kRunColumns = "id, status, name, claimed, points, seconds, day, reason, copy_of";

RunStatus statusOf(const Row& r) {
    RunStatus s;
    s.id = num(r[0]);
    s.status = r[1].value_or("");
    s.name = r[2].value_or("");
    s.claimed = small(r[3]);
    s.points = small(r[4]);
    s.seconds = small(r[5]);
    if (r[6]) {
        s.day = num(r[6]);
    }
    s.reason = r[7].value_or("");
    if (r[8]) {
        s.copyOf = num(r[8]);
    }
    return s;
}

// Expects the columns in the order of Entry's fields: place, name, points, seconds, run id, day.
// Both ranking queries select them so.
std::vector<Entry> entriesOf(const std::vector<Row>& rows) {
    std::vector<Entry> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        out.push_back({num(r[0]), r[1].value_or(""), small(r[2]), small(r[3]), num(r[4]), num(r[5])});
    }
    return out;
}

// The best verified run of each player (among those `where` picks), placed.
const std::string kRanked =
    "WITH mine AS (SELECT id, player, name, points, seconds, day,"
    " ROW_NUMBER() OVER (PARTITION BY player ORDER BY points DESC, id) AS r"
    " FROM runs WHERE status = 'verified' AND (day = ? OR ? = 1)),"
    " ranked AS (SELECT id, player, name, points, seconds, day,"
    " ROW_NUMBER() OVER (ORDER BY points DESC, id) AS place FROM mine WHERE r = 1) ";

// Each method borrows one connection for its statements and hands it back before returning. The
// pool is the only state, so callers on several threads share nothing else here.
class SqlStore : public Store {
public:
    explicit SqlStore(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

    EnqueueResult enqueue(const NewRun& run, std::size_t maxPending) override {
        EnqueueResult out;
        pool_->with([&](Conn& c) {
            out = transaction(c, [&] {
                auto before = c.query("SELECT id FROM runs WHERE player = ? AND submission = ?",
                                      {run.player, run.submission});
                // Looked up before the limit is checked, so sending the same submission again
                // yields its run's id even when the queue is full.
                if (!before.empty()) {
                    return EnqueueResult{Enqueued::again, num(before[0][0])};
                }
                auto count = c.query("SELECT count(*) FROM runs WHERE status = 'pending'", {});
                if (static_cast<std::size_t>(num(count[0][0])) >= maxPending) {
                    return EnqueueResult{Enqueued::full, 0};
                }
                auto id = c.query(
                    "INSERT INTO runs (player, submission, name, address, claimed, received, status, "
                    "recording)"
                    " VALUES (?, ?, ?, ?, ?, ?, 'pending', ?) RETURNING id",
                    {run.player, run.submission, run.name, run.address, std::int64_t{run.claimed},
                     run.received, Blob{&run.recording}});
                return EnqueueResult{Enqueued::added, num(id[0][0])};
            });
        });
        return out;
    }

    // Marks the run and reads it back in the same statement. `taken` holds the time a worker got
    // the run: with `staleBefore` 400, a run taken at 399 is given out again and one taken at 400
    // is not.
    std::optional<Job> take(std::int64_t now, std::int64_t staleBefore) override {
        std::optional<Job> job;
        pool_->with([&](Conn& c) {
            // One statement, so it is whole on both; on PostgreSQL a run another
            // process is taking is skipped rather than waited for.
            const std::string sql = std::string("UPDATE runs SET taken = ? WHERE id = (SELECT id FROM runs") +
                                    " WHERE status = 'pending' AND (taken IS NULL OR taken < ?)" +
                                    " ORDER BY id LIMIT 1" + (c.postgres() ? " FOR UPDATE SKIP LOCKED" : "") +
                                    ") RETURNING id, received, claimed, recording";
            auto rows = c.query(sql, {now, staleBefore});
            if (!rows.empty()) {
                const auto& r = rows[0];
                // The row carries the blob's raw bytes in a string, so zero bytes inside the
                // recording survive the copy.
                const std::string bytes = r[3].value_or("");
                job = Job{num(r[0]), num(r[1]), small(r[2]), {bytes.begin(), bytes.end()}};
            }
        });
        return job;
    }

    // Stores the outcome and returns the run as it then stands in the database, which may be a
    // refusal although `o` was verified. An id that has no run gives a default RunStatus with id
    // 0.
    RunStatus finish(std::int64_t id, const Outcome& o) override {
        pool_->with([&](Conn& c) {
            // Two processes verifying copies at once: the unique index refuses
            // the second, which then finds the first.
            for (int attempt = 0;; ++attempt) {
                try {
                    transaction(c, [&] {
                        settle(c, id, o);
                        return 0;
                    });
                    return;
                } catch (const StoreError&) {
                    // The flag is read after transaction() has already rolled back, so it has to
                    // outlast the ROLLBACK. One retry is allowed; a second clash, or any other
                    // error, goes to the caller.
                    if (!c.lastWasUnique() || attempt > 0) {
                        throw;
                    }
                }
            }
        });
        // Called once the connection is back in the pool, because run() borrows one itself.
        return run(id).value_or(RunStatus{});
    }

    std::optional<RunStatus> run(std::int64_t id) override {
        std::optional<RunStatus> out;
        pool_->with([&](Conn& c) {
            auto rows = c.query(std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?", {id});
            if (!rows.empty()) {
                out = statusOf(rows[0]);
            }
        });
        return out;
    }

    std::optional<std::vector<std::uint8_t>> recording(std::int64_t id) override {
        std::optional<std::vector<std::uint8_t>> out;
        pool_->with([&](Conn& c) {
            auto rows = c.query("SELECT recording FROM runs WHERE id = ? AND status = 'verified'", {id});
            if (!rows.empty() && rows[0][0]) {
                out.emplace(rows[0][0]->begin(), rows[0][0]->end());
            }
        });
        return out;
    }

    std::vector<Entry> board(std::int64_t day, std::optional<std::int64_t> around, int top,
                             int span) override {
        std::vector<Entry> out;
        pool_->with([&](Conn& c) {
            // The first two values fill kRanked's day filter; the 0 keeps it on. With `top` 10,
            // `span` 2 and the player of `around` in place 50, the result is places 1 to 10 and 48
            // to 52. Only the player of `around` matters, not that run's own day or status. If
            // that player has no place on `day`, `here` is empty and just the top places remain.
            out = entriesOf(
                c.query(kRanked + ", here AS (SELECT place FROM ranked WHERE player ="
                                  " (SELECT player FROM runs WHERE id = ?))"
                                  " SELECT place, name, points, seconds, id, day FROM ranked WHERE place <= ?"
                                  " OR EXISTS (SELECT 1 FROM here WHERE ranked.place BETWEEN here.place - ?"
                                  " AND here.place + ?) ORDER BY place",
                        {day, std::int64_t{0}, around.value_or(-1), std::int64_t{top}, std::int64_t{span},
                         std::int64_t{span}}));
        });
        return out;
    }

    std::vector<Entry> best(int top) override {
        std::vector<Entry> out;
        pool_->with([&](Conn& c) {
            // The 1 switches the day filter off, so the 0 bound as the day has no effect and each
            // player is ranked once by their best run over all days. Equal points go to the lower
            // id.
            out = entriesOf(c.query(kRanked + "SELECT place, name, points, seconds, id, day FROM ranked"
                                              " WHERE place <= ? ORDER BY place",
                                    {std::int64_t{0}, std::int64_t{1}, std::int64_t{top}}));
        });
        return out;
    }

    std::size_t pending() override {
        std::size_t n = 0;
        pool_->with([&](Conn& c) {
            n = static_cast<std::size_t>(
                num(c.query("SELECT count(*) FROM runs WHERE status = 'pending'", {})[0][0]));
        });
        return n;
    }

private:
    // Runs inside finish()'s transaction, so the search for a copy and the update stand or fall
    // together. Both updates ask for status 'pending': when a stale run was given out twice, the
    // first decision stored stays and the later one changes nothing.
    static void settle(Conn& c, std::int64_t id, const Outcome& o) {
        if (o.verified) {
            auto first =
                c.query("SELECT id FROM runs WHERE inputs_hash = ? AND status = 'verified' AND id <> ?",
                        {o.inputsHash, id});
            if (first.empty()) {
                c.query(
                    "UPDATE runs SET status = 'verified', day = ?, points = ?, seconds = ?, inputs_hash = ?,"
                    " taken = NULL WHERE id = ? AND status = 'pending'",
                    {o.day, std::int64_t{o.points}, std::int64_t{o.seconds}, o.inputsHash, id});
                return;
            }
            const std::int64_t copyOf = num(first[0][0]);
            refuse(c, id, o, "a copy of run " + std::to_string(copyOf) + ", which is on the board already",
                   copyOf);
            return;
        }
        refuse(c, id, o, o.reason, std::nullopt);
    }

    // A day of 0 is stored as NULL, so statusOf() then leaves `day` empty. Points and seconds are
    // kept for refused runs too, copies included.
    static void refuse(Conn& c, std::int64_t id, const Outcome& o, const std::string& reason,
                       std::optional<std::int64_t> copyOf) {
        // A refused run keeps its status and why, not its recording.
        c.query(
            "UPDATE runs SET status = 'refused', reason = ?, copy_of = ?, points = ?, seconds = ?,"
            " day = ?, taken = NULL, recording = NULL WHERE id = ? AND status = 'pending'",
            {reason, copyOf ? Value{*copyOf} : Value{nullptr}, std::int64_t{o.points},
             std::int64_t{o.seconds}, o.day ? Value{o.day} : Value{nullptr}, id});
    }

    std::unique_ptr<Pool> pool_;
};

}  // namespace

// All of it is one transaction: if a statement fails, the schema and its recorded version both
// stay as they were.
void migrate(Conn& c) {
    transaction(c, [&] {
        if (c.postgres()) {
            // Boards starting side by side migrate one at a time.
            c.exec("SELECT pg_advisory_xact_lock(7304190211)");
        }
        c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
        // Read after the lock is taken, so a board that had to wait sees the versions the other
        // one just committed and skips them.
        const auto rows = c.query("SELECT coalesce(max(version), 0) FROM schema_migrations", {});
        const std::int64_t have = num(rows[0][0]);
        // Only the highest stored version is compared. At version 2, migrations 1 and 2 are
        // skipped and 3 runs; one added later with a number not above the stored version would
        // never run, so new ones need higher numbers.
        for (const auto& m : migrations()) {
            if (m.version <= have) {
                continue;
            }
            for (const char* statement : m.statements) {
                c.exec(dialect(statement, c.postgres()));
            }
            c.query("INSERT INTO schema_migrations (version) VALUES (?)", {std::int64_t{m.version}});
        }
        return 0;
    });
}

// Does not migrate: the schema must be in place before the store is used.
std::unique_ptr<Store> storeOver(std::unique_ptr<Pool> pool) {
    return std::make_unique<SqlStore>(std::move(pool));
}

}  // namespace dw::board
