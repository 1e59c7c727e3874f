#include "settings.h"

#include "options.h"
#include "utf8_path.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace dw {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const char* kHeader = "# Drizzlewick window settings, written when you change them in the game.";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::optional<int> smallNumber(const std::string& s) {
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(s);
}

// The text split at each '\n', so joining the parts with '\n' gives it back
// byte for byte; a text ending in a newline ends in an empty part.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    lines.push_back(text.substr(from));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
    return text;
}

// One line of the file: its "key = value" part, found between a byte-order
// mark (first line only), blanks and a comment.
struct Line {
    std::string key;  // empty on a blank or comment line
    std::string value;
    bool hasEquals = false;
    // Where "key = value" sits in the line, for rewriting just that.
    std::size_t begin = 0;
    std::size_t end = 0;
};

Line readLine(const std::string& raw, bool first) {
    Line l;
    const std::size_t from = first && raw.starts_with(kBom) ? kBom.size() : 0;
    const std::size_t hash = std::min(raw.find('#', from), raw.size());
    const std::size_t begin = raw.find_first_not_of(" \t\r", from);
    if (begin == std::string::npos || begin >= hash) {
        l.begin = l.end = hash;
        return l;
    }
    l.begin = begin;
    l.end = raw.find_last_not_of(" \t\r", hash - 1) + 1;
    const std::string code = raw.substr(l.begin, l.end - l.begin);
    const std::size_t eq = code.find('=');
    l.hasEquals = eq != std::string::npos;
    l.key = trim(code.substr(0, eq));
    l.value = l.hasEquals ? trim(code.substr(eq + 1)) : "";
    return l;
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// Writes `text` to a new file at `path` and syncs it to the disk; the
// system's reason when something failed, else empty.
std::string writeSynced(const std::string& path, const std::string& text) {
#ifdef _WIN32
    const int fd = ::_wopen(pathFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                            _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::string why;
    std::size_t done = 0;
    while (done < text.size() && why.empty()) {
#ifdef _WIN32
        const int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
#endif
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            why = std::strerror(errno);
        }
    }
#ifdef _WIN32
    if (why.empty() && ::_commit(fd) != 0) {
        why = std::strerror(errno);
    }
    if (::_close(fd) != 0 && why.empty()) {
        why = std::strerror(errno);
    }
#else
    if (why.empty() && ::fsync(fd) != 0) {
        why = std::strerror(errno);
    }
    if (::close(fd) != 0 && why.empty()) {
        why = std::strerror(errno);
    }
#endif
    return why;
}

// So the rename itself survives a power cut; where a folder can't be synced,
// the file's own sync is what there is.
void syncFolder([[maybe_unused]] const std::string& dir) {
#ifndef _WIN32
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

}  // namespace

LoadedSettings parseSettings(const std::string& text) {
    LoadedSettings out;
    out.text = text;
    DisplaySettings& s = out.settings;
    bool strangerSeen = false;
    const std::vector<std::string> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line l = readLine(lines[i], i == 0);
        if (l.begin == l.end) {
            continue;
        }
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (l.key == "scale") {
            const auto n = smallNumber(l.value);
            if (n && *n >= 1 && *n <= kMaxScale) {
                s.scale = *n;
            } else {
                out.warnings.push_back(where + "scale must be a whole number from 1 to " +
                                       std::to_string(kMaxScale) + ", so it stays " +
                                       std::to_string(s.scale));
            }
        } else if (l.key == "fullscreen") {
            if (l.value == "0" || l.value == "1") {
                s.fullscreen = l.value == "1";
            } else {
                out.warnings.push_back(where + "fullscreen must be 0 or 1, so it stays " +
                                       (s.fullscreen ? "1" : "0"));
            }
        } else if ((!l.hasEquals || l.key.empty()) && !strangerSeen) {
            // Another version's keys are quietly left alone; a line that is
            // no setting at all is said once, for a file that isn't settings.
            out.warnings.push_back(where + "not \"key = value\", ignored");
            strangerSeen = true;
        }
    }
    return out;
}

std::string mergeSettings(const std::string& text, const DisplaySettings& before,
                          const DisplaySettings& after) {
    std::vector<std::pair<std::string, std::string>> changed;
    if (after.scale != before.scale) {
        changed.emplace_back("scale", std::to_string(after.scale));
    }
    if (after.fullscreen != before.fullscreen) {
        changed.emplace_back("fullscreen", after.fullscreen ? "1" : "0");
    }
    if (changed.empty()) {
        return text;
    }
    std::vector<std::string> lines = text.empty() ? std::vector<std::string>{kHeader, ""} : splitLines(text);
    // Lines added take the file's own line ends.
    const std::string cr = text.find("\r\n") != std::string::npos ? "\r" : "";
    for (const auto& [key, value] : changed) {
        std::string setting = key;
        setting.append(" = ").append(value);
        bool found = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line l = readLine(lines[i], i == 0);
            if (l.key == key) {
                lines[i].replace(l.begin, l.end - l.begin, setting);
                found = true;
            }
        }
        if (!found) {
            setting += cr;
            if (lines.back().empty()) {
                lines.back() = setting;
            } else {
                lines.push_back(setting);
            }
            lines.emplace_back();
        }
    }
    return joinLines(lines);
}

SettingsFile::SettingsFile(std::string dir, std::string why)
    : dir_(std::move(dir)), path_(dir_.empty() ? "" : dir_ + "settings.ini"), why_(std::move(why)) {}

SettingsFile SettingsFile::fromPrefPath() {
    char* raw = SDL_GetPrefPath("", "drizzlewick");
    if (!raw) {
        return SettingsFile({}, SDL_GetError());
    }
    std::string dir = raw;
    SDL_free(raw);
    // Nothing is left behind by a run that never saves: an empty directory
    // means this call made it (or an earlier run did and saved nothing).
    std::error_code ec;
    if (std::filesystem::is_empty(pathFromUtf8(dir), ec) && !ec) {
        std::filesystem::remove(pathFromUtf8(dir), ec);
    }
    return SettingsFile(std::move(dir));
}

LoadedSettings SettingsFile::load() const {
    LoadedSettings unread;
    unread.readable = false;
    if (path_.empty()) {
        unread.warnings = {"settings: no data directory (" + why_ + "), using the defaults"};
        return unread;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(pathFromUtf8(path_), ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A first run, or one that never changed anything: the defaults, quietly.
        return {};
    }
    if (status.type() != std::filesystem::file_type::regular) {
        unread.warnings = {"settings: " + path_ + " is not a file, using the defaults"};
        return unread;
    }
    std::ifstream in(pathFromUtf8(path_), std::ios::binary);
    if (!in) {
        unread.warnings = {"settings: cannot read " + path_ + " (" + std::strerror(errno) +
                           "), using the defaults"};
        return unread;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        unread.warnings = {"settings: cannot read " + path_ + ", using the defaults"};
        return unread;
    }
    LoadedSettings got = parseSettings(ss.str());
    for (std::string& w : got.warnings) {
        w.insert(0, "settings: " + path_ + " ");
    }
    return got;
}

std::string SettingsFile::save(const std::string& text) const {
    if (path_.empty()) {
        return "settings: not saved, no data directory (" + why_ + ")";
    }
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(dir_), ec);
    if (ec) {
        return "settings: cannot make " + dir_ + " (" + ec.message() + "), not saved";
    }
    // Two copies of the game saving at once each write their own.
    const std::string temp = path_ + "." + std::to_string(processId()) + ".tmp";
    if (const std::string why = writeSynced(temp, text); !why.empty()) {
        std::filesystem::remove(pathFromUtf8(temp), ec);
        return "settings: cannot write " + temp + " (" + why + "), not saved";
    }
    // Replaces the old file in one step, on Windows as on Linux.
    std::filesystem::rename(pathFromUtf8(temp), pathFromUtf8(path_), ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(pathFromUtf8(temp), ec);
        return "settings: cannot replace " + path_ + " (" + why + "), not saved";
    }
    syncFolder(dir_);
    return {};
}

SettingsSaver::SettingsSaver(SettingsFile file, LoadedSettings remembered, DisplaySettings inEffect)
    : file_(std::move(file)), remembered_(std::move(remembered)), inEffect_(inEffect) {}

std::string SettingsSaver::changed(const DisplaySettings& now) {
    remembered_.text = mergeSettings(remembered_.text, inEffect_, now);
    inEffect_ = now;
    if (!remembered_.readable && !file_.path().empty()) {
        return "settings: not saved, " + file_.path() + " could not be read";
    }
    return file_.save(remembered_.text);
}

}  // namespace dw
