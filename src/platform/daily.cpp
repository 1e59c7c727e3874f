/*
 * Converts between dates and day numbers, and runs a clock on a chosen day's rain. publicRain()
 * pairs a day number with a key hashed from the date's text, and dailyBaseMs() turns the pair into
 * a starting time. DailyClock adds time counted in passes to such a start, while pace_ does the
 * actual waiting.
 */
#include "daily.h"

#include "hash.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <span>

namespace dw {

// The civil-calendar conversions of H. Hinnant's date algorithms.
std::int64_t daysSinceEpoch(const Date& d) {
    // Years run from March, which puts the leap day last: January 2024 belongs to 2023 here.
    const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    // Rounds down for negative years too: -1 gives era -1, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (d.month + 9) % 12;
    // Days are counted from 1 March: April has mp 1, and 155 / 5 gives the 31 days before it.
    const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date dateOfDay(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Leap days come out before the division, so the era's last day, 146096, gives year 399 and
    // not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::optional<Date> parseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4);
    const auto m = number(5, 2);
    const auto d = number(8, 2);
    if (!y || !m || !d || *y < 1970 || *m < 1 || *m > 12 || *d < 1) {
        return std::nullopt;
    }
    const Date date{*y, *m, *d};
    // A day past the month's end comes back as another date.
    const Date back = dateOfDay(daysSinceEpoch(date));
    // 2023-02-29 comes back as 2023-03-01 and is refused.
    if (back.month != date.month || back.day != date.day) {
        return std::nullopt;
    }
    return date;
}

std::string formatDate(const Date& d) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf.data();
}

Date utcDateAt(std::int64_t unixSeconds) {
    // Rounds down before 1970: -1 gives day -1, where plain division would give day 0.
    const std::int64_t day = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
    return dateOfDay(day);
}

Date todayUtc() {
    return utcDateAt(static_cast<std::int64_t>(std::time(nullptr)));
}

std::uint64_t publicDailyKey(const Date& d) {
    // The key hangs on this exact text, so another prefix or date format would change it.
    const std::string text = "drizzlewick-daily-" + formatDate(d);
    return fnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

DailyRain publicRain(const Date& d) {
    return {daysSinceEpoch(d), publicDailyKey(d)};
}

std::string rainCaption(const DailyRain& rain, const Date& today) {
    const std::string date = formatDate(dateOfDay(rain.day));
    const std::int64_t now = daysSinceEpoch(today);
    if (rain.day == now) {
        return " \u2014 today's rain, " + date;
    }
    return " \u2014 the rain of " + date + (rain.day < now ? ", a past day" : ", a day to come");
}

std::int64_t dailyBaseMs(const DailyRain& rain) {
    // The remainder is under one day, so the start stays within the rain's own day.
    return rain.day * kMsPerDay + static_cast<std::int64_t>(rain.key % kMsPerDay);
}

double DailyClock::now() {
    // A whole number of ms below 2^53, divided once: the same double on
    // every machine.
    return static_cast<double>(baseMs_ + static_cast<std::int64_t>(kDailyPassMs * sincePlay())) / 1000.0;
}

std::uint64_t DailyClock::ticks() {
    return kDailyFirstPlayTicks - kDailyPassMs + kDailyPassMs * sincePlay();
}

void DailyClock::waitFrame() {
    // If the wait throws, the pass is not counted.
    pace_.waitFrame();
    ++passes_;
}

std::optional<double> DailyClock::playBegins() {
    // Read before begun_ moves, so the result is the jump in now(), in seconds, that the new mark
    // causes.
    const double before = now();
    begun_ = passes_;
    return now() - before;
}

}  // namespace dw
