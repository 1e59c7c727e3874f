// What the board takes and refuses, apart from HTTP.
#include "board/names.h"
#include "board_fixture.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace dw::board::test {
namespace {

TEST(BoardNames, TakesOnlyShortNamesOfLettersDigitsSpacesDashesAndUnderscores) {
    struct Case {
        std::string name;
        bool taken;
        std::string stored;
    };
    const std::string e = "e\xcc\x81";  // e and a combining acute: one letter in NFC
    std::string sixteen;
    std::string composed;
    // Sixteen pairs are 32 code points in 48 bytes; composed, they are 16 letters in 32 bytes. The
    // name is taken, so the limit of 16 counts letters after composition, neither bytes nor code
    // points as sent.
    for (int i = 0; i < 16; ++i) {
        sixteen += e;
        composed += "\xc3\xa9";
    }
    const Case cases[] = {
        {"Rainy Day_2-b", true, "Rainy Day_2-b"},
        {"\xc3\x89lodie", true, "\xc3\x89lodie"},
        {sixteen, true, composed},
        {"\xe9\x9b\xa8", true, "\xe9\x9b\xa8"},  // a CJK letter
        {"", false, ""},
        {"abcdefghijklmnopq", false, ""},
        {"rain!", false, ""},
        {"a\tb", false, ""},
        {"a<b>", false, ""},
        {"\xf0\x9f\x8c\xa7", false, ""},  // a picture, not a letter
        {"bad\xff", false, ""},
        {"ADMIN", false, ""},
        {"Drizzlewick", false, ""},
    };
    for (const auto& c : cases) {
        // refuseName rewrites its argument to the form that is stored, so it gets a copy and
        // c.name stays as sent for the failure message. An empty result means the name was taken.
        std::string name = c.name;
        const auto why = refuseName(name);
        EXPECT_EQ(!why, c.taken) << c.name << ": " << why.value_or("");
        if (c.taken) {
            EXPECT_EQ(name, c.stored);
        }
    }
    // Sent with a capital, answered in lower case: reserved names are matched without regard to
    // case, and the message gives the reserved spelling.
    std::string reserved = "Admin";
    EXPECT_EQ(refuseName(reserved).value_or(""), "the name \"admin\" is kept for the board");
}

TEST(BoardKeys, TheDaysKeyIsTheSecretsHmacOfTheDateAndTheSecretIsMadeOnce) {
    const std::vector<std::uint8_t> secret(kSecretText.begin(), kSecretText.end());
    // Worked out apart: HMAC-SHA256 in Python's standard library.
    EXPECT_EQ(boardKey(secret, {2026, 5, 17}), 0xc4647d984f1138a9ull);
    // The same secret on the next day gives an unrelated key. Both numbers come back as hex text
    // in the daily reply tested below, so a change to how the date is fed to the HMAC breaks both
    // tests.
    EXPECT_EQ(boardKey(secret, {2026, 5, 18}), 0x338dd229adb7433eull);

    const auto dir = std::filesystem::temp_directory_path() / "dw-board-secret";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto made = loadOrMakeSecret(dir);
    EXPECT_EQ(made.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "secret").c_str(), &st), 0);
    // The mask leaves only the permission bits: the owner may read and write, nobody else may do
    // anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The second call has to read the file back. A newly made secret would change the key of every
    // day, and runs already being played would no longer match the board.
    EXPECT_EQ(loadOrMakeSecret(dir), made);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
    std::filesystem::remove_all(dir);
}

TEST(BoardKeys, TheClockForTestsTakesOnlyAWholeUtcTime) {
    // Seconds divided by 86400 give whole days, here exactly 20590 since the time is midnight.
    EXPECT_EQ(BoardClock::startingAt("2026-05-17T00:00:00Z")->now() / 86400, kToday);
    // In turn: no time of day, an hour past 23, a day February does not have, and no Z to say UTC.
    for (const char* bad :
         {"2026-05-17", "2026-05-17T24:00:00Z", "2026-02-30T00:00:00Z", "2026-05-17T00:00:00"}) {
        EXPECT_FALSE(BoardClock::startingAt(bad)) << bad;
    }
}

class BoardTest : public BoardFixture {};

TEST_F(BoardTest, TheDailyKeyIsTodaysFromMidnightUtc) {
    // The two start times lie two seconds apart, on either side of midnight. Each make() replaces
    // the board but keeps the store and the secret, so only the date can change the key.
    EXPECT_EQ(make({}, "2026-05-17T23:59:58Z").daily().body,
              R"({"date":"2026-05-17","key":"c4647d984f1138a9"})");
    EXPECT_EQ(make({}, "2026-05-18T00:00:00Z").daily().body,
              R"({"date":"2026-05-18","key":"338dd229adb7433e"})");
}

TEST_F(BoardTest, RequestsItCannotTakeAreRefusedAtOnceAndStoreNothing) {
    Settings s;
    // The good recording below is 42 bytes and fits in 64, so the other cases fail for their own
    // reason; `big` is one byte over.
    s.maxBody = 64;
    make(s);
    const auto run = fakeRun(kToday, board_->keyOf(kToday), 5, 10, "h");
    const std::vector<std::uint8_t> big(65, 'D');
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0};
    struct Case {
        std::string name, player, submission, points;
        std::vector<std::uint8_t> body;
        int status;
        std::string error;
    };
    // Each row but the `big` one spoils a single field, so the error text shows which check
    // refused it. `big` is also no recording, being 65 letters D, yet it has to get 413: the size
    // is judged before the content.
    const Case cases[] = {
        {"Rain", "short", "submission-1", "5", run, 400, "player must be"},
        {"Rain", "player-one", "sub/../1xx", "5", run, 400, "submission must be"},
        {"Rain", "player-one", "submission-1", "-1", run, 400, "points must be"},
        {"Rain", "player-one", "submission-1", "5.5", run, 400, "points must be"},
        {"Rain", "player-one", "submission-1", "", run, 400, "points must be"},
        {"", "player-one", "submission-1", "5", run, 400, "a name has 1 to 16"},
        {"root", "player-one", "submission-1", "5", run, 400, "kept for the board"},
        {"Rain", "player-one", "submission-1", "5", big, 413, "over 64 bytes"},
        {"Rain", "player-one", "submission-1", "5", png, 400, "not a recording"},
        {"Rain", "player-one", "submission-1", "5", {}, 400, "not a recording"},
    };
    for (const auto& c : cases) {
        const Reply r = board_->submit({c.name, c.player, c.submission, c.points, "127.0.0.1", c.body});
        EXPECT_EQ(r.status, c.status) << c.error;
        EXPECT_NE(r.body.find(c.error), std::string::npos) << r.body;
        // rfind from position 0 can match only at the very start, so this checks that the body
        // begins with the error field.
        EXPECT_EQ(r.body.rfind("{\"error\":", 0), 0u) << r.body;
    }
    EXPECT_EQ(store_->pending(), 0u);
    EXPECT_FALSE(store_->run(1));
}

TEST_F(BoardTest, ARunGoesOnTheBoardOnlyWhenItsReplayMakesWhatItClaims) {
    make();
    struct Case {
        std::int64_t day;
        std::optional<std::uint64_t> key;
        int points, claimed;
        std::string status, reason;
    };
    // An empty key means the board's own key for that day. The days run from two before today to
    // one after, and only today and yesterday pass. The last row has the right day and points but
    // the public key, so the key alone refuses it.
    const Case cases[] = {
        {kToday, {}, 30, 30, "verified", ""},
        {kToday - 1, {}, 20, 20, "verified", ""},
        {kToday, {}, 30, 31, "refused", "claimed 31 points; the replay makes 30"},
        {kToday - 2, {}, 30, 30, "refused", "a run of 2026-05-15; the board takes today's and yesterday's"},
        {kToday + 1, {}, 30, 30, "refused", "a run of 2026-05-18; the board takes today's and yesterday's"},
        {kToday, publicDailyKey(dateOfDay(kToday)), 30, 30, "refused",
         "not played on this board's key of 2026-05-17"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every run gets its own inputs hash; with a shared one, later rows would be refused as
        // copies of the first and the reasons would not match.
        const auto got = play(c.day, c.points, c.claimed, "inputs-" + std::to_string(++n), c.key);
        EXPECT_EQ(got.status, c.status) << c.reason;
        EXPECT_EQ(got.reason, c.reason);
    }
    // The replay's own refusal is the run's.
    const Reply r = board_->submit({"Rainy", "player-one", "submission-bad", "3", "127.0.0.1",
                                    fakeBad("made with a different asset pack")});
    ASSERT_EQ(r.status, 202);
    board_->workOnce();
    EXPECT_NE(board_->runStatus(std::stoll(r.body.substr(6)))
                  .body.find(R"("reason":"made with a different asset pack")"),
              std::string::npos);

    // Of all the runs settled above, one of today and one of yesterday were verified; the refused
    // ones must not show on either day's board.
    EXPECT_EQ(store_->board(kToday, std::nullopt, 50, 5).size(), 1u);
    EXPECT_EQ(store_->board(kToday - 1, std::nullopt, 50, 5).size(), 1u);
    EXPECT_FALSE(board_->workOnce());
}

TEST_F(BoardTest, ACopyIsRefusedPointingToTheFirstAndARetryIsTheSameRun) {
    make();
    const auto first = play(kToday, 30, 30, "the-inputs");
    // play() counts the submission id up and the player differs too, so this cannot pass for a
    // retry: the repeated inputs are what refuse it.
    const auto copy = play(kToday, 30, 30, "the-inputs", {}, "player-two");
    EXPECT_EQ(copy.status, "refused");
    EXPECT_EQ(copy.copyOf, first.id);
    const std::string body = board_->runStatus(copy.id).body;
    EXPECT_NE(body.find("\"copyOf\":" + std::to_string(first.id)), std::string::npos) << body;

    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 40, 100, "retried");
    const Reply a = board_->submit({"Rainy", "player-one", "same-submission", "40", "127.0.0.1", bytes});
    // The same player and submission id again: the reply has to be identical, run id included. One
    // run is pending afterwards, because play() settled the two before it.
    const Reply b = board_->submit({"Rainy", "player-one", "same-submission", "40", "127.0.0.1", bytes});
    EXPECT_EQ(a.status, 202);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(store_->pending(), 1u);
}

TEST_F(BoardTest, FloodsAreRefusedByAddressAndPlayerAndAFullQueueSaysWhenToComeBack) {
    Settings s;
    s.perAddress = 3;
    s.perPlayer = 2;
    s.maxPending = 3;
    make(s);
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 1, 1, "h");
    // No worker runs in this test, so each accepted submission stays in the queue and counts
    // towards maxPending.
    auto send = [&](const std::string& address, const std::string& player) {
        return board_->submit({"Rainy", player, "submission-" + std::to_string(++n_), "1", address, bytes});
    };
    EXPECT_EQ(send("10.0.0.1", "player-one").status, 202);
    EXPECT_EQ(send("10.0.0.1", "player-one").status, 202);
    const Reply player = send("10.0.0.1", "player-one");
    EXPECT_EQ(player.status, 429);
    EXPECT_EQ(player.retryAfter, 60);
    EXPECT_NE(player.body.find("this player"), std::string::npos);
    // This is the first try of player-two but the fourth from the address. Only two of the earlier
    // three were accepted, so with a limit of 3 the one refused for its player has to count
    // against the address as well.
    const Reply address = send("10.0.0.1", "player-two");
    EXPECT_EQ(address.status, 429);
    EXPECT_NE(address.body.find("this address"), std::string::npos);

    EXPECT_EQ(send("10.0.0.2", "player-two").status, 202);
    // The address and the player are both new, so only the full queue, three runs out of three,
    // can refuse this one.
    const Reply full = send("10.0.0.3", "player-three");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.retryAfter, 30);
    EXPECT_EQ(store_->pending(), 3u);
}

// Passes everything to the real store; its board reads wait while held.
class HeldStore : public Store {
public:
    explicit HeldStore(Store& s) : s_(s) {}
    EnqueueResult enqueue(const NewRun& r, std::size_t m) override { return s_.enqueue(r, m); }
    std::optional<Job> take(std::int64_t now, std::int64_t stale) override { return s_.take(now, stale); }
    RunStatus finish(std::int64_t id, const Outcome& o) override { return s_.finish(id, o); }
    std::optional<RunStatus> run(std::int64_t id) override { return s_.run(id); }
    std::optional<std::vector<std::uint8_t>> recording(std::int64_t id) override { return s_.recording(id); }
    std::vector<Entry> board(std::int64_t day, std::optional<std::int64_t> around, int top,
                             int span) override {
        // Counted before the wait, so a test can tell that a read has reached the store while it
        // is still held there.
        ++boardReads;
        std::unique_lock lock(m_);
        // The condition is checked again on each wake-up, so a stray one does not let the read
        // through. The lock is kept during the real read too, so board reads go through one at a
        // time.
        released_.wait(lock, [&] { return !held_; });
        return s_.board(day, around, top, span);
    }
    std::vector<Entry> best(int top) override { return s_.best(top); }
    std::size_t pending() override { return s_.pending(); }
    void hold(bool held) {
        {
            // The flag changes under the mutex the readers wait with; otherwise a reader could
            // check it, miss the notification and sleep on.
            const std::lock_guard lock(m_);
            held_ = held;
        }
        released_.notify_all();
    }
    std::atomic<int> boardReads{0};

private:
    Store& s_;
    std::mutex m_;
    std::condition_variable released_;
    bool held_ = false;
};

TEST_F(BoardTest, AfterAVerdictOneReadRemakesTheBoardWhileTheOthersGetTheOldOne) {
    make();
    HeldStore held(*store_);
    Board board({}, held, fakeVerify, std::vector<std::uint8_t>(kSecretText.begin(), kSecretText.end()),
                *BoardClock::startingAt("2026-05-17T12:00:00Z"));
    // One text serves as player, submission id and inputs hash, so two calls with different texts
    // are neither retries nor copies. A failed ASSERT leaves only this lambda, not the test.
    const auto settle = [&](const std::string& submission, int points) {
        const auto bytes = fakeRun(kToday, board.keyOf(kToday), points, 100, submission);
        ASSERT_EQ(board.submit({"Rainy", submission, submission, std::to_string(points), "127.0.0.1", bytes})
                      .status,
                  202);
        ASSERT_TRUE(board.workOnce());
    };
    settle("player-first", 10);
    const std::string before = board.board("2026-05-17", "").body;
    EXPECT_EQ(board.board("2026-05-17", "").body, before);
    // Two reads of the board cost one read of the store: the second got the body that was kept.
    EXPECT_EQ(held.boardReads, 1);

    settle("player-second", 20);
    held.hold(true);
    std::string remade;
    std::thread reader([&] { remade = board.board("2026-05-17", "").body; });
    // Waits until the reader is inside the held store. Without this the second read could come
    // first, be the one that remakes the board, and wait itself.
    while (held.boardReads < 2) {
        std::this_thread::yield();
    }
    // The store is busy making the new board: this read does not wait on it.
    auto other = std::async(std::launch::async, [&] { return board.board("2026-05-17", "").body; });
    const bool waited = other.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    // Released before anything is checked: a second read stuck on the store could otherwise never
    // finish, and get() and join() below would hang instead of the test failing.
    held.hold(false);
    EXPECT_FALSE(waited) << "a second read waited on the store";
    EXPECT_EQ(other.get(), before);
    // The reader thread writes `remade`, so it may be looked at only after the join.
    reader.join();
    EXPECT_NE(remade.find(R"("points":20)"), std::string::npos) << remade;
    // A read after that gets the new one at once, as a player does after a verdict.
    EXPECT_EQ(board.board("2026-05-17", "").body, remade);
    EXPECT_EQ(held.boardReads, 2);
}

TEST_F(BoardTest, WorkersSettleRunsOffTheRequestThreads) {
    Settings s;
    s.workers = 2;
    make(s);
    board_->startWorkers();
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 7, 3, "worked");
    const Reply r = board_->submit({"Rainy", "player-one", "submission-1", "7", "127.0.0.1", bytes});
    ASSERT_EQ(r.status, 202);
    const auto id = std::stoll(r.body.substr(6));
    // Waits at most 500 times 10 ms, about five seconds. The loop also ends on a refusal, so the
    // status is checked afterwards.
    for (int i = 0; i < 500 && store_->run(id)->status == "pending"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(store_->run(id)->status, "verified");
    // Workers use the board and its store, so they are stopped before TearDown takes both away.
    board_->stopWorkers();
}

}  // namespace
}  // namespace dw::board::test
