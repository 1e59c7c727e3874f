// The store's behaviour, the same on both back-ends: SQLite always, and
// PostgreSQL when run under pg_virtualenv (DW_BOARD_PG=1; see CMake).
#include "board/sql.h"
#include "board/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace dw::board {
namespace {

// Holds SQLite and PostgreSQL to one Store contract by running each test body once per back-end;
// only opening and cleaning up differ. Every test starts with an empty store and moves runs
// through it in order: enqueue() makes a run pending, take() hands it to a worker, finish()
// settles it, and board() and best() rank what was verified. The helpers add() and verified()
// cover the first step and the whole path. Times are plain numbers passed in by the tests, so
// nothing waits on a clock except the one test of two overlapping writers.
struct Backend {
    const char* name;
    bool postgres;
};

class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam().postgres) {
            if (!std::getenv("DW_BOARD_PG")) {
                // Skipping here also skips the test body, but TearDown() still runs, with store_
                // null and dir_ empty.
                GTEST_SKIP() << "PostgreSQL runs under pg_virtualenv (ctest board_store_postgres)";
            }
            // schema_migrations goes along with runs, so that opening the store builds the tables
            // again.
            connectPostgres("")->exec("DROP TABLE IF EXISTS runs, schema_migrations");
        } else {
            dir_ = std::filesystem::temp_directory_path() /
                   ("dw-store-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(dir_);
            // The test's name has a slash before the back-end's, as in "Some/Sqlite", so this
            // makes two levels.
            std::filesystem::create_directories(dir_);
        }
        store_ = open();
    }
    void TearDown() override {
        // Closes the database before its directory is deleted.
        store_.reset();
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }
    // Clears nothing, so a test can call it again to reopen the same data.
    std::unique_ptr<Store> open() {
        return GetParam().postgres ? openPostgres("", 4) : openSqlite((dir_ / "board.sqlite").string());
    }

    // Needs a player and submission pair not used before in the test; a repeated pair would come
    // back as `again` and fail the check.
    std::int64_t add(const std::string& player, const std::string& submission, int claimed = 10) {
        const auto r =
            store_->enqueue({player, submission, "Name " + player, "127.0.0.1", claimed, 1000, bytes_}, 100);
        EXPECT_EQ(r.what, Enqueued::added);
        return r.id;
    }
    // Adds a run and settles it verified on `day` with `points`.
    std::int64_t verified(const std::string& player, std::int64_t day, int points,
                          const std::string& hash = {}) {
        // The counter keeps each submission distinct, so one player can have several runs.
        const auto id = add(player, "s" + std::to_string(next_++), points);
        // take() hands out the oldest waiting job, so this helper works only while no other run is
        // waiting.
        const auto job = store_->take(2000, 0);
        EXPECT_TRUE(job && job->id == id);
        // Seconds follow from the points, so 42 points give 14. Without a given hash each run gets
        // one from its id, which keeps it from being refused as a copy.
        Outcome o{true, day, points, points / 3, hash.empty() ? "h" + std::to_string(id) : hash, {}};
        EXPECT_EQ(store_->finish(id, o).status, "verified");
        return id;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    // The zero and 0xff bytes would expose a back-end that stores recordings as text or cuts them
    // at a zero.
    std::vector<std::uint8_t> bytes_{'D', 'W', 'R', 'E', 'P', 'L', 'A', 'Y', 0, 1, 0xff};
    int next_ = 0;
};

TEST_P(StoreTest, ASubmissionIsOneRunAndTheQueueIsBounded) {
    const auto id = add("player-a", "sub-1");
    // A retry with another name, other points and no recording; the first submission must stay as
    // it was.
    const auto again = store_->enqueue({"player-a", "sub-1", "Other", "10.0.0.1", 99, 1001, {}}, 100);
    EXPECT_EQ(again.what, Enqueued::again);
    EXPECT_EQ(again.id, id);
    const auto run = store_->run(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, "pending");
    EXPECT_EQ(run->name, "Name player-a");
    EXPECT_EQ(run->claimed, 10);

    // Two wait; a bound of two takes no third, and stores nothing for it.
    add("player-b", "sub-1");
    const auto full = store_->enqueue({"player-c", "sub-1", "C", "10.0.0.1", 1, 1001, bytes_}, 2);
    EXPECT_EQ(full.what, Enqueued::full);
    EXPECT_EQ(store_->pending(), 2u);
    // A retried submission is answered even when the queue is full.
    EXPECT_EQ(store_->enqueue({"player-b", "sub-1", "B", "x", 1, 1, bytes_}, 2).what, Enqueued::again);
}

TEST_P(StoreTest, JobsGoOutOnceOldestFirstAndAgainWhenTheirWorkerDied) {
    const auto first = add("player-a", "sub-1");
    const auto second = add("player-b", "sub-1");
    // The second argument is the time before which a taken job counts as abandoned. With 0 no job
    // does, so a third take finds nothing.
    auto job = store_->take(100, 0);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, first);
    EXPECT_EQ(job->recording, bytes_);
    EXPECT_EQ(job->received, 1000);
    EXPECT_EQ(store_->take(100, 0)->id, second);
    EXPECT_FALSE(store_->take(100, 0));
    // Taken at 100; a worker looking at 500 with a bound of 200 takes it again.
    EXPECT_EQ(store_->take(500, 300)->id, first);
}

TEST_P(StoreTest, WorkersSideBySideNeverShareAJob) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(add("player-" + std::to_string(i), "sub-1"));
    }
    // Guards only the list; take() is called outside the lock so that the workers really compete
    // for jobs.
    std::mutex m;
    std::vector<std::int64_t> taken;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            while (auto job = store_->take(100, 0)) {
                const std::lock_guard lock(m);
                taken.push_back(job->id);
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    // Workers finish in any order. Once sorted, a job given out twice shows as a duplicate and a
    // lost one as a gap, and both break the equality with `ids`.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, ids);
}

TEST_P(StoreTest, VerdictsAreKeptAndOnlyAVerifiedRunKeepsItsRecording) {
    const auto good = verified("player-a", 20000, 42);
    auto run = store_->run(good);
    EXPECT_EQ(run->status, "verified");
    EXPECT_EQ(run->points, 42);
    EXPECT_EQ(run->seconds, 14);
    EXPECT_EQ(run->day, 20000);
    EXPECT_EQ(store_->recording(good), bytes_);

    const auto bad = add("player-b", "sub-1", 50);
    store_->take(100, 0);
    // The refusal keeps the replay's 49 points and the reason, but the recording is dropped.
    const auto status =
        store_->finish(bad, {false, 20000, 49, 16, "h-bad", "claimed 50 points; the replay makes 49"});
    EXPECT_EQ(status.status, "refused");
    EXPECT_EQ(status.reason, "claimed 50 points; the replay makes 49");
    EXPECT_EQ(status.points, 49);
    EXPECT_FALSE(store_->recording(bad));
    EXPECT_EQ(store_->pending(), 0u);
    // A settled run is not settled again by a late worker.
    store_->finish(bad, {true, 20000, 50, 16, "h-late", {}});
    EXPECT_EQ(store_->run(bad)->status, "refused");
}

TEST_P(StoreTest, TheFirstRunOfSomeInputsStandsAndACopyPointsToIt) {
    const auto first = verified("player-a", 20000, 42, "same-inputs");
    const auto copy = add("player-b", "sub-1", 42);
    store_->take(100, 0);
    // The outcome says verified, yet finish() refuses because the hash already belongs to a
    // verified run. Callers must go by the returned status, not by what they passed in.
    const auto status = store_->finish(copy, {true, 20000, 42, 14, "same-inputs", {}});
    EXPECT_EQ(status.status, "refused");
    ASSERT_TRUE(status.copyOf);
    EXPECT_EQ(*status.copyOf, first);
    EXPECT_NE(status.reason.find("run " + std::to_string(first)), std::string::npos) << status.reason;
    const auto board = store_->board(20000, std::nullopt, 50, 5);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].run, first);
}

TEST_P(StoreTest, ACopySettledWhileAnotherProcessSettlesTheFirstIsStillRefused) {
    const auto first = add("player-a", "sub-1", 42);
    const auto copy = add("player-b", "sub-1", 42);
    store_->take(100, 0);
    store_->take(100, 0);
    // Another process settles the first and has not committed yet.
    auto other = GetParam().postgres ? connectPostgres("") : connectSqlite((dir_ / "board.sqlite").string());
    // Keeps a write transaction open, so the update below stays invisible to the store until
    // COMMIT.
    other->beginWrite();
    other->query(
        "UPDATE runs SET status = 'verified', day = 1, points = 42, seconds = 1, inputs_hash = 'same'"
        " WHERE id = ?",
        {first});
    RunStatus settled;
    // Runs on its own thread because finish() may have to wait for the open transaction, which
    // only this thread can commit.
    std::thread here([&] { settled = store_->finish(copy, {true, 1, 42, 1, "same", {}}); });
    // Gives finish() time to meet the open transaction. If the thread starts later than that, the
    // result is the same but the overlap isn't exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->exec("COMMIT");
    here.join();
    EXPECT_EQ(settled.status, "refused");
    EXPECT_EQ(settled.copyOf, first);
}

TEST_P(StoreTest, ABoardPlacesEachPlayersBestAndShowsThePlacesAroundARun) {
    // Ten players on day 20000, player-3 twice; one run on another day.
    std::map<int, std::int64_t> byPlayer;
    for (int p = 0; p < 10; ++p) {
        // Points fall from 100 to 10 in steps of ten. The later 95 lifts player-3 from 70 to
        // second place, between player-0's 100 and player-1's 90.
        byPlayer[p] = verified("player-" + std::to_string(p), 20000, 100 - p * 10);
    }
    const auto better = verified("player-3", 20000, 95);
    const auto worse = verified("player-3", 20000, 5);
    verified("player-x", 20001, 1000);

    const auto top = store_->board(20000, std::nullopt, 3, 1);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].run, byPlayer[0]);
    EXPECT_EQ(top[1].run, better);  // player-3's best, once
    EXPECT_EQ(top[1].place, 2);
    EXPECT_EQ(top[2].run, byPlayer[1]);
    EXPECT_EQ(top[0].name, "Name player-0");

    // Around player-8's run: the top three and places 8 to 10.
    const auto around = store_->board(20000, byPlayer[8], 3, 1);
    std::vector<std::int64_t> places;
    for (const auto& e : around) {
        places.push_back(e.place);
    }
    EXPECT_EQ(places, (std::vector<std::int64_t>{1, 2, 3, 8, 9, 10}));
    // Around a player's worse run is around their place.
    EXPECT_EQ(store_->board(20000, worse, 1, 0).back().run, better);
    // An unknown run adds no places of its own. The top 50 holds all ten players, each once,
    // though twelve runs were verified that day.
    EXPECT_EQ(store_->board(20000, 999999, 50, 5).size(), 10u);
    EXPECT_TRUE(store_->board(19999, std::nullopt, 50, 5).empty());

    // Ranks across days, so the 1000 points of day 20001 come before day 20000's best.
    const auto best = store_->best(2);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].points, 1000);
    EXPECT_EQ(best[0].day, 20001);
    EXPECT_EQ(best[1].run, byPlayer[0]);
}

TEST_P(StoreTest, OpeningAgainKeepsTheRunsAndMigratesNothingTwice) {
    const auto id = verified("player-a", 20000, 42);
    // Closes the first store before the same database is opened again.
    store_.reset();
    store_ = open();
    EXPECT_EQ(store_->run(id)->status, "verified");
    // Holds when versions count up from 1 without a gap, so the last one equals their number.
    EXPECT_EQ(migrations().back().version, static_cast<int>(migrations().size()));
}

// The back-end's name becomes the end of each test's name, where a filter can pick it.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest,
                         ::testing::Values(Backend{"Sqlite", false}, Backend{"Postgres", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace dw::board
