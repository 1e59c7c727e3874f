// A board over a scratch SQLite file and the stand-in replay, its clock at
// 2026-05-17 12:00 UTC and its secret fixed.
#pragma once

#include "board/board.h"
#include "fake_verify.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dw::board::test {

// Days since 1970-01-01. It has to stay the day of make()'s default start time, or runs of kToday
// would no longer be today's.
inline constexpr std::int64_t kToday = 20590;  // 2026-05-17
inline const std::string kSecretText = "0123456789abcdef0123456789abcdef";

class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("dw-board-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An aborted run skips TearDown and leaves its directory behind; the store has to open on
        // an empty one.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        store_ = openSqlite((dir_ / "board.sqlite").string());
    }
    void TearDown() override {
        // The board was given a reference to the store, so it goes first; the store goes before
        // its file is removed.
        board_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    Board& make(Settings s = {}, const std::string& at = "2026-05-17T12:00:00Z") {
        board_ = std::make_unique<Board>(s, *store_, fakeVerify,
                                         std::vector<std::uint8_t>(kSecretText.begin(), kSecretText.end()),
                                         *BoardClock::startingAt(at));
        return *board_;
    }
    // A run of `day` on the board's key (or `key`), submitted and settled.
    RunStatus play(std::int64_t day, int points, int claimed, const std::string& hash,
                   std::optional<std::uint64_t> key = {}, const std::string& player = "player-one") {
        const auto bytes = fakeRun(day, key.value_or(board_->keyOf(day)), points, 100, hash);
        // The counter gives each call a fresh submission id; a repeated one would be answered as a
        // retry, with no new run.
        const Reply r = board_->submit({"Rainy", player, "submission-" + std::to_string(++n_),
                                        std::to_string(claimed), "127.0.0.1", bytes});
        EXPECT_EQ(r.status, 202) << r.body;
        EXPECT_TRUE(board_->workOnce());
        // The id's digits start at the seventh character of the body, and stoll stops at the first
        // character after them.
        return *store_->run(std::stoll(r.body.substr(6)));
    }

    std::filesystem::path dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Board> board_;
    int n_ = 0;
};

}  // namespace dw::board::test
