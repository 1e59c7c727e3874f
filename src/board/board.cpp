/*
 * Takes submitted runs, answers at once with an id, and settles them later, while serving run
 * states and rankings as JSON. A submission that passes the cheap checks waits in the store; a
 * worker takes it, replays it through the verify function, and stores the outcome decided from the
 * replay. Requests and workers share the store, a condition variable that wakes idle workers, and
 * a count of settled runs that puts kept rankings out of date. Workers have to be started
 * explicitly, and are joined when the board is destroyed.
 */
#include "board/board.h"

#include "board/names.h"
#include "platform/hash.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace dw::board {

namespace {

constexpr std::int64_t kDay = 86400;

// A client's own key or id: short, and safe to show anywhere.
bool token(const std::string& s) {
    if (s.size() < 8 || s.size() > 64) {
        return false;
    }
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

// Reads all of the text or nothing: "12a" stops short of the end, "-3" is below 0, and a number
// too big for an int sets the error code.
std::optional<int> wholeNumber(const std::string& s) {
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n < 0 || s.empty() || s[0] == '+') {
        return std::nullopt;
    }
    return n;
}

std::string entriesJson(const std::vector<Entry>& entries) {
    std::string out = "[";
    for (const auto& e : entries) {
        // The opening bracket is one character, so a longer string means an entry is already there
        // and needs a comma after it.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"place\":" + std::to_string(e.place) + ",\"name\":" + quoted(e.name) +
               ",\"points\":" + std::to_string(e.points) + ",\"seconds\":" + std::to_string(e.seconds) +
               ",\"run\":" + std::to_string(e.run) + ",\"date\":\"" + formatDate(dateOfDay(e.day)) + "\"}";
    }
    return out + "]";
}

constexpr std::uint8_t kMark[] = {'D', 'W', 'R', 'E', 'P', 'L', 'A', 'Y'};

}  // namespace

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

Reply error(int status, const std::string& why) {
    return {status, "{\"error\":" + quoted(why) + "}"};
}

// The two limiters read settings_, not the parameter, which has been moved from by then; settings_
// must therefore stay declared before them.
Board::Board(Settings settings, Store& store, VerifyFn verify, std::vector<std::uint8_t> secret,
             BoardClock clock)
    : settings_(std::move(settings)),
      store_(store),
      verify_(std::move(verify)),
      secret_(std::move(secret)),
      clock_(clock),
      byAddress_(settings_.perAddress),
      byPlayer_(settings_.perPlayer) {}

Board::~Board() {
    stopWorkers();
}

// One key for the whole UTC day, derived from the secret, so a key handed out by daily() can be
// worked out again when the run is checked.
std::uint64_t Board::keyOf(std::int64_t day) const {
    return boardKey(secret_, dateOfDay(day));
}

Reply Board::submit(Submission s) {
    const std::int64_t now = clock_.now();
    // The address is counted before anything else, so malformed submissions use up its allowance
    // too. The limit goes by the clock's minute: 12:00:59 and 12:01:00 fall in different ones.
    if (!byAddress_.allow(s.address, now / 60)) {
        Reply r = error(429, "too many submissions from this address in a minute; try again in a minute");
        r.retryAfter = 60;
        return r;
    }
    if (!token(s.player)) {
        return error(400, "player must be 8 to 64 letters, digits, '-' or '_'");
    }
    // Counted after the form check, so what reaches this limiter as a key is at most 64 plain
    // characters.
    if (!byPlayer_.allow(s.player, now / 60)) {
        Reply r = error(429, "too many submissions from this player in a minute; try again in a minute");
        r.retryAfter = 60;
        return r;
    }
    if (!token(s.submission)) {
        return error(400, "submission must be 8 to 64 letters, digits, '-' or '_'");
    }
    const auto points = wholeNumber(s.points);
    if (!points) {
        return error(400, "points must be a whole number, 0 or more");
    }
    if (auto why = refuseName(s.name)) {
        return error(400, *why);
    }
    if (s.recording.size() > settings_.maxBody) {
        return error(413, "the recording is over " + std::to_string(settings_.maxBody) + " bytes");
    }
    // The size test must come first: the comparison reads eight bytes of the recording without
    // looking for its end.
    if (s.recording.size() < sizeof kMark ||
        !std::equal(std::begin(kMark), std::end(kMark), s.recording.begin())) {
        return error(400, "not a recording");
    }
    NewRun run{
        s.player, s.submission, s.name, s.address, *points, now, {s.recording.begin(), s.recording.end()}};
    const auto got = store_.enqueue(run, settings_.maxPending);
    if (got.what == Enqueued::full) {
        Reply r = error(503, "the board has too many runs to check; try again shortly");
        r.retryAfter = 30;
        return r;
    }
    // A result that is neither full nor added still answers 202 with the store's id, but brings no
    // new work to wake a worker for.
    if (got.what == Enqueued::added) {
        wake_.notify_one();
    }
    return {202, "{\"id\":" + std::to_string(got.id) + "}"};
}

Reply Board::daily() const {
    const std::int64_t today = clock_.now() / kDay;
    return {200,
            "{\"date\":\"" + formatDate(dateOfDay(today)) + "\",\"key\":\"" + hex64(keyOf(today)) + "\"}"};
}

Reply Board::runStatus(std::int64_t id) {
    const auto run = store_.run(id);
    if (!run) {
        return error(404, "no such run");
    }
    const bool verified = run->status == "verified";
    std::string body = "{\"id\":" + std::to_string(run->id) + ",\"status\":\"" + run->status + "\"";
    body += ",\"name\":" + quoted(run->name) + ",\"claimed\":" + std::to_string(run->claimed);
    // Points and seconds are null until the run is settled; a refused run shows what its replay
    // gave.
    body += ",\"points\":" + (run->status == "pending" ? std::string("null") : std::to_string(run->points));
    body += ",\"seconds\":" + (run->status == "pending" ? std::string("null") : std::to_string(run->seconds));
    body += ",\"date\":" + (run->day ? "\"" + formatDate(dateOfDay(*run->day)) + "\"" : std::string("null"));
    body +=
        ",\"reason\":" + (verified || run->status == "pending" ? std::string("null") : quoted(run->reason));
    if (run->copyOf) {
        body += ",\"copyOf\":" + std::to_string(*run->copyOf);
    }
    return {200, body + "}"};
}

Reply Board::board(const std::string& date, const std::string& around) {
    const auto d = parseDate(date);
    if (!d) {
        return error(404, "a board's date is YYYY-MM-DD");
    }
    std::optional<std::int64_t> aroundId;
    if (!around.empty()) {
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(around.data(), around.data() + around.size(), n);
        if (ec != std::errc() || end != around.data() + around.size()) {
            return error(400, "around must be a run's id");
        }
        aroundId = n;
    }
    // Today's and yesterday's boards are most of the reads: those are kept.
    const std::int64_t day = daysSinceEpoch(*d);
    const std::int64_t today = clock_.now() / kDay;
    // A ranking around one run is of use to few readers, so it is read from the store each time.
    const bool keepIt = !aroundId && (day == today || day == today - 1);
    const std::string key = "day " + std::to_string(day);
    if (keepIt) {
        if (auto body = cached(key)) {
            return {200, *body};
        }
    }
    // Read before the store is. If a run settles during the query, the body is kept under the
    // older count and cached() sees it as out of date; read afterwards, the count could mark a
    // body without that run as current.
    const std::uint64_t version = settled_;
    const auto entries = store_.board(day, aroundId, settings_.top, settings_.span);
    std::string body = "{\"date\":\"" + formatDate(*d) + "\",\"entries\":" + entriesJson(entries) + "}";
    if (keepIt) {
        keep(key, body, version);
    }
    return {200, body};
}

Reply Board::best() {
    if (auto body = cached("best")) {
        return {200, *body};
    }
    const std::uint64_t version = settled_;
    std::string body = "{\"entries\":" + entriesJson(store_.best(settings_.top)) + "}";
    keep("best", body, version);
    return {200, body};
}

// Gives a body back while no run has settled here and it is under a second old. After that one
// caller gets nothing and remakes it, while others get the old body until it is two seconds old.
// At 1.5 seconds, the first caller remakes and the second is served; at 2.1 seconds both remake,
// unless keep() has replaced the entry.
std::optional<std::string> Board::cached(const std::string& key) {
    const std::lock_guard lock(cacheMutex_);
    const auto it = cache_.find(key);
    if (it == cache_.end()) {
        return std::nullopt;
    }
    Cached& c = it->second;
    const auto age = std::chrono::steady_clock::now() - c.at;
    // The age limit is needed beside the count, because runs settled by other processes do not
    // raise settled_ here.
    if (c.version == settled_ && age < std::chrono::seconds(1)) {
        return c.body;
    }
    if (c.remaking && age < std::chrono::seconds(2)) {
        return c.body;
    }
    c.remaking = true;
    return std::nullopt;
}

void Board::keep(const std::string& key, const std::string& body, std::uint64_t version) {
    const std::lock_guard lock(cacheMutex_);
    // Each day adds its own key, so old ones pile up. With nine held, all are dropped before the
    // next is added, and a board still in use costs one more query.
    if (cache_.size() > 8) {
        cache_.clear();  // days gone by
    }
    cache_[key] = {body, version, std::chrono::steady_clock::now()};
}

// The first check that fails gives the reason. Points, seconds, hash and day are copied before the
// checks, so a refused run carries them too.
Outcome Board::decide(const Job& job, const Check& check) const {
    Outcome o;
    o.points = check.points;
    o.seconds = check.seconds;
    o.inputsHash = check.inputsHash;
    if (check.rain) {
        o.day = check.rain->day;
    }
    if (!check.ok) {
        o.reason = check.reason.empty() ? "the replay refused the recording" : check.reason;
        return o;
    }
    if (!check.rain) {
        o.reason = "not a run of a day's rain";
        return o;
    }
    // Judged by the day the run came in, not the day it is checked, so waiting in the queue past
    // midnight does not refuse it. A run received on day 20590 may be of day 20590 or 20589, but
    // not 20588 or 20591.
    const std::int64_t received = job.received / kDay;
    if (check.rain->day != received && check.rain->day != received - 1) {
        o.reason = "a run of " + formatDate(dateOfDay(check.rain->day)) +
                   "; the board takes today's and yesterday's";
        return o;
    }
    if (check.rain->key != keyOf(check.rain->day)) {
        o.reason = "not played on this board's key of " + formatDate(dateOfDay(check.rain->day));
        return o;
    }
    if (check.points != job.claimed) {
        o.reason = "claimed " + std::to_string(job.claimed) + " points; the replay makes " +
                   std::to_string(check.points);
        return o;
    }
    o.verified = true;
    return o;
}

bool Board::workOnce() {
    const std::int64_t now = clock_.now();
    const auto job = store_.take(now, now - settings_.staleSeconds);
    if (!job) {
        return false;
    }
    Check check;
    try {
        check = verify_(job->recording);
    } catch (const std::exception& e) {
        // A replay that throws becomes a refusal, so the job is still finished with a reason.
        // Exceptions from the store are left to the caller.
        check.ok = false;
        check.reason = std::string("the replay failed: ") + e.what();
    }
    store_.finish(job->id, decide(*job, check));
    // Raised after the outcome is stored: a reader that sees the new count then queries a store
    // that already has the run.
    ++settled_;
    return true;
}

// After a job it looks for the next at once; with none, or after an exception, it waits first, so
// a failing store is not tried in a tight loop.
void Board::work() {
    for (;;) {
        bool worked = false;
        try {
            worked = workOnce();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "drizzlewick-board: a worker: %s\n", e.what());
        }
        // Held from the test of stopping_ until the wait begins, so a stop cannot fall between
        // them and have its wake-up missed.
        std::unique_lock lock(mutex_);
        if (stopping_) {
            return;
        }
        if (!worked) {
            // Woken by a submission here; other processes' runs are found
            // on the next look.
            wake_.wait_for(lock, std::chrono::milliseconds(500));
        }
    }
}

void Board::startWorkers() {
    for (int i = 0; i < settings_.workers; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

// The lock is released before joining, since each worker needs it to see the flag. A worker
// finishes the job in hand first. Calling this again does nothing more, but the flag stays set, so
// workers started later would leave after one look.
void Board::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) {
        t.join();
    }
    workers_.clear();
}

}  // namespace dw::board
