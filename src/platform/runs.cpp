/*
 * Turns runs into tab-separated text and back, ranks and trims them, and keeps the list on disk
 * with the recordings it names. An update goes through RunsStore::keep(): it takes a lock file,
 * reads the list afresh with load() and parseRuns(), combines it with the new runs in mergeRuns(),
 * writes the text from formatRuns(), and then deletes the recordings that fell off. A list that
 * can't be read in full is marked as not writable, which stops keep() from replacing it.
 */
#include "runs.h"

#include "player_file.h"
#include "recording/file_lock.h"
#include "recording/part_file.h"
#include "utf8_path.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace dw {

namespace fs = std::filesystem;

namespace {

const char* const kHeader = "drizzlewick runs 1";

// Empty fields are kept, so the result has one part more than the line has tabs: "a\t\tb" gives
// three parts, and an empty line gives one empty part.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        out.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    out.push_back(line.substr(from));
    return out;
}

// The whole string must be a number from 0 up that fits an int: "12" passes, while "12x", " 12",
// "+12" and "-1" don't. `out` may be changed even when this returns false.
bool count(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc{} && ptr == end && out >= 0;
}

// Only a name the game itself gives, so the list can never lead it to remove
// anything else.
bool recordingName(const std::string& name) {
    // "run-" and ".dwr" take eight characters, so "run-.dwr" is refused: something must stand
    // between them.
    return name.size() > 8 && name.starts_with("run-") && name.ends_with(".dwr") &&
           name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// Tabs and newlines would break the list's format, so bytes below a space are refused. The cast
// lets UTF-8 bytes from 0x80 up pass where char is signed.
bool printable(const std::string& s) {
    return !s.empty() && s.size() <= 64 &&
           std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Free play first, then the days of rain, newest first.
bool modeBefore(const std::string& a, const std::string& b) {
    // A sort needs a mode not to come before itself; without this, "free" against "free" would
    // give true.
    if (a == b) {
        return false;
    }
    if (a == "free" || b == "free") {
        return a == "free";
    }
    // Dates written YYYY-MM-DD compare as text in calendar order.
    return a > b;
}

}  // namespace

std::string formatRuns(const std::vector<Run>& runs) {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const Run& r : runs) {
        // The order of the fields is the one parseRuns() reads by index, so both must change
        // together. Nothing is escaped.
        out << r.mode << '\t' << r.points << '\t' << r.seconds << '\t' << r.health << '\t' << r.umbrellas
            << '\t' << r.when << '\t' << r.version << '\t' << r.file << '\n';
    }
    return out.str();
}

bool parseRuns(const std::string& text, std::vector<Run>& out) {
    std::istringstream in(text);
    std::string line;
    // The match is exact, so an empty text or a header ending in a carriage return is refused.
    if (!std::getline(in, line) || line != kHeader) {
        return false;
    }
    std::vector<Run> runs;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() != 8) {
            return false;
        }
        Run r;
        r.mode = f[0];
        r.when = f[5];
        r.version = f[6];
        r.file = f[7];
        if ((r.mode != "free" && !parseDate(r.mode)) || !count(f[1], r.points) || !count(f[2], r.seconds) ||
            !count(f[3], r.health) || !count(f[4], r.umbrellas) || !printable(r.when) ||
            !printable(r.version) || !recordingName(r.file)) {
            return false;
        }
        runs.push_back(std::move(r));
    }
    // Set only once every line has passed, so a damaged list leaves the caller's `out` as it was.
    out = std::move(runs);
    return true;
}

std::vector<Run> mergeRuns(std::vector<Run> runs, const std::vector<Run>& added, const Date& today) {
    runs.insert(runs.end(), added.begin(), added.end());
    // Today counts as one of the days: with 30 days kept and today as day 20000, the oldest day
    // kept is 19971.
    const std::int64_t oldest = daysSinceEpoch(today) - (kRunDaysKept - 1);
    std::erase_if(runs, [oldest](const Run& r) {
        const auto day = parseDate(r.mode);
        return r.mode != "free" && (!day || daysSinceEpoch(*day) < oldest);
    });
    // Stable: of two runs with the same points played at the same second,
    // the one already listed stays above.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        if (a.mode != b.mode) {
            return modeBefore(a.mode, b.mode);
        }
        if (a.points != b.points) {
            return a.points > b.points;
        }
        // Both times are ISO text of the same shape, so comparing the text compares the times.
        return a.when < b.when;
    });
    std::vector<Run> kept;
    std::size_t ofMode = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The place within the mode, from 0, starting again where the mode changes. This relies on
        // the sort having put each mode's runs together. With ten kept, the eleventh run has place
        // 10 and is left out.
        ofMode = i > 0 && runs[i].mode == runs[i - 1].mode ? ofMode + 1 : 0;
        if (ofMode < kRunsKept) {
            kept.push_back(runs[i]);
        }
    }
    return kept;
}

int bestPoints(const std::vector<Run>& runs, const std::string& mode) {
    int best = -1;
    for (const Run& r : runs) {
        if (r.mode == mode) {
            best = std::max(best, r.points);
        }
    }
    return best;
}

std::string isoUtc(long long seconds) {
    // Rounds down for times before 1970 as well: -1 gives day -1 and rest 86399, which is
    // 23:59:59. Plain division would give day 0 and a negative rest.
    const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const long long rest = seconds - days * 86400;
    char text[32];
    std::snprintf(text, sizeof text, "%sT%02lld:%02lld:%02lldZ", formatDate(dateOfDay(days)).c_str(),
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

RunsStore RunsStore::fromPrefPath() {
    char* raw = SDL_GetPrefPath("", "drizzlewick");
    if (!raw) {
        // An empty folder name makes load() and keep() answer with a warning instead of touching
        // the disk.
        return RunsStore({});
    }
    std::string dir = raw;
    SDL_free(raw);
    return RunsStore(std::move(dir));
}

RunsStore::Loaded RunsStore::load() const {
    Loaded got;
    if (dir_.empty()) {
        got.writable = false;
        got.warning = "runs: no data folder, runs not kept";
        return got;
    }
    const std::string path = listPath();
    const fs::path list = pathFromUtf8(path);
    std::error_code ec;
    const auto status = fs::status(list, ec);
    // A missing list is no error: it comes back empty and writable, so the first keep() can create
    // it.
    if (status.type() == fs::file_type::not_found) {
        return got;
    }
    // Each early return below leaves this false, so keep() won't write over a list it couldn't
    // use.
    got.writable = false;
    if (status.type() != fs::file_type::regular) {
        got.warning = "runs: " + oneLine(path) + " is not a file, skipped";
        return got;
    }
    const std::string tooLarge = "runs: " + oneLine(path) + " is larger than " +
                                 std::to_string(kMaxRunsBytes / 1024) + " KB, not read";
    // If the size can't be had, the bounded read below still decides.
    if (fs::file_size(list, ec) > kMaxRunsBytes && !ec) {
        got.warning = tooLarge;
        return got;
    }
    std::ifstream in(list, std::ios::binary);
    // One byte past the bound, so a file that grew after it was measured is still found too large.
    std::string text(kMaxRunsBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets both the fail and end-of-file bits, which is the normal
    // case. A failure without end of file means the open or the read went wrong.
    if (!in && !in.eof()) {
        got.warning = "runs: cannot read " + oneLine(path) + ", skipped";
        return got;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxRunsBytes) {
        got.warning = tooLarge;
        return got;
    }
    if (!parseRuns(text, got.runs)) {
        got.warning =
            "runs: " + oneLine(path) + " is damaged or not a list of runs, skipped and left as it is";
        return got;
    }
    got.writable = true;
    return got;
}

std::string RunsStore::keep(const std::vector<Run>& added, const Date& today) const {
    if (dir_.empty()) {
        return "runs: no data folder, runs not kept";
    }
    std::error_code ec;
    // An error here isn't checked: without the folder, opening the lock file fails below and gives
    // the reason.
    fs::create_directories(pathFromUtf8(dir_), ec);
    const std::string real = utf8Of(followLinks(pathFromUtf8(listPath())));
    // Beside the file itself, so copies reaching it through a link lock the same one.
    const std::string lockPath = real + ".lock";
    errno = 0;
    // Held until the function returns, so reading, merging, writing and removing recordings are
    // one step to other copies. Append mode creates the file when it is missing.
    OwnedFile lock(std::fopen(lockPath.c_str(), "ab"));
    if (!lock) {
        return "runs: not kept, cannot write " + oneLine(lockPath) + " (" + std::strerror(errno) + ")";
    }
    // Another copy keeping its runs holds it for a moment.
    for (int tries = 0; !tryLock(lock.get(), LockKind::exclusive); ++tries) {
        // 500 waits of 20 ms: the caller can be held here for about ten seconds.
        if (tries == 500) {
            return "runs: not kept, " + oneLine(lockPath) + " stays locked by another copy of the game";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What a copy killed while it wrote left behind.
    removeStaleTemporaries(pathFromUtf8(real));
    // Read again under the lock: another copy may have kept its runs since.
    const Loaded now = load();
    if (!now.writable) {
        return now.warning + "; runs not kept";
    }
    if (readOnlyFile(real)) {
        return "runs: not kept, " + oneLine(real) + " is read-only";
    }
    const std::vector<Run> merged = mergeRuns(now.runs, added, today);
    // The list is written before any recording is removed. If writing fails, the old list's
    // recordings are all still there.
    if (std::string why = writeWhole(real, formatRuns(merged)); !why.empty()) {
        return "runs: not kept, " + oneLine(why);
    }
    std::set<std::string> named;
    for (const Run& r : merged) {
        named.insert(r.file);
    }
    std::set<std::string> dropped;
    // Looks at both the old entries and the new runs, since either may have missed the cut. The
    // names are checked again because `added` hasn't been through parseRuns().
    for (const std::vector<Run>* from : {&now.runs, &added}) {
        for (const Run& r : *from) {
            if (!named.contains(r.file) && recordingName(r.file)) {
                dropped.insert(r.file);
            }
        }
    }
    for (const std::string& name : dropped) {
        fs::remove(pathFromUtf8(dir_ + name), ec);
    }
    // Empty also when the added runs made no list and their recordings were just removed.
    return {};
}

}  // namespace dw
