// Today's rain: one rain a day, the same for everyone. The game's rules read
// the time through a clock made from the day's key and the passes since
// play began, so a run is a function of the date and the keys pressed in
// it. docs/daily.md gives the formulas.
#pragma once

#include "platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dw {

// A day of the (proleptic Gregorian) calendar, in UTC.
struct Date {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// Days since 1970-01-01 and back.
std::int64_t daysSinceEpoch(const Date& d);
Date dateOfDay(std::int64_t days);
// The days a daily rain may be of: 1970-01-01 to 9999-12-31.
inline constexpr std::int64_t kLastRainDay = 2932896;

// Exactly "YYYY-MM-DD", a real day from 1970-01-01 to 9999-12-31.
std::optional<Date> parseDate(std::string_view text);
std::string formatDate(const Date& d);
// The date in UTC at `unixSeconds`.
Date utcDateAt(std::int64_t unixSeconds);
Date todayUtc();

// The rain of one day: its date, as days since 1970-01-01, and its key.
struct DailyRain {
    std::int64_t day = 0;
    std::uint64_t key = 0;
    bool operator==(const DailyRain&) const = default;
};

// The public key of a day: FNV-1a 64 of "drizzlewick-daily-YYYY-MM-DD".
std::uint64_t publicDailyKey(const Date& d);
DailyRain publicRain(const Date& d);

// The pace the daily clock counts in: the frame period of the native loop.
inline constexpr std::uint64_t kDailyPassMs = 33;
// The ticks of the first play frame: 1,800 clock frames, a whole number of
// the spawner's first period (15), so the first play frame spawns and the
// spawner seeds the generator before anything else in play draws from it.
inline constexpr std::uint64_t kDailyFirstPlayTicks = 60000;
inline constexpr std::int64_t kMsPerDay = 86'400'000;

// What the window's caption adds for a rain: its date, and whether it is
// today's, a past day's or one to come.
std::string rainCaption(const DailyRain& rain, const Date& today);

// The wall clock's reading, in ms since 1970, when play begins: midnight
// (UTC) of the rain's day plus the key's time of day.
std::int64_t dailyBaseMs(const DailyRain& rain);

// The clock of today's rain. Its readings follow from the rain and the
// passes counted since play last began (or since the program started, before
// the first play): with k such passes,
//   ticks = kDailyFirstPlayTicks + kDailyPassMs * (k - 1)
//   now   = (dailyBaseMs + kDailyPassMs * k) / 1000
// The frame clock and the wait are the `pace` clock's: the game keeps its
// real pace; only what the rules read as the time is the rain's.
class DailyClock : public Clock {
public:
    DailyClock(const DailyRain& rain, Clock& pace) : baseMs_(dailyBaseMs(rain)), pace_(pace) {}
    double now() override;
    std::uint64_t ticks() override;
    void startFrameClock() override { pace_.startFrameClock(); }
    void waitFrame() override;
    // Counts from this pass again; returns how far `now` stepped.
    std::optional<double> playBegins() override;

private:
    std::uint64_t sincePlay() const { return passes_ - begun_; }
    std::int64_t baseMs_;
    Clock& pace_;
    std::uint64_t passes_ = 0;
    std::uint64_t begun_ = 0;
};

}  // namespace dw
