#include "settings.h"

#include "options.h"
#include "player_file.h"
#include "utf8_path.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace dw {

namespace fs = std::filesystem;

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
    // The key held bytes below a space, such as the NULs a crash can leave
    // at the start of a line; `key` is without them.
    bool controlInKey = false;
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
    std::string key = code.substr(0, eq);
    // Tabs and carriage returns are blanks, trimmed like spaces.
    const auto control = [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == '\x7f';
    };
    l.controlInKey = std::any_of(key.begin(), key.end(), control);
    key.erase(std::remove_if(key.begin(), key.end(), control), key.end());
    l.key = trim(key);
    l.value = l.hasEquals ? trim(code.substr(eq + 1)) : "";
    return l;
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
        if (l.controlInKey && (l.key == "scale" || l.key == "fullscreen")) {
            // Warned of, and the line rewritten by a save rather than joined by another.
            out.warnings.push_back(where + "a control character in " + l.key + ", ignored");
        } else if (l.key == "scale") {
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
        } else if (l.key == "scaling") {
            if (l.value == "whole" || l.value == "fill") {
                s.scaling = l.value == "fill" ? Scaling::Fill : Scaling::Whole;
            } else {
                out.warnings.push_back(where + "scaling must be whole or fill, so it is left to the screen");
            }
        } else if ((!l.hasEquals || l.key.empty() || l.controlInKey) && !strangerSeen) {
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
    if (after.scaling != before.scaling && after.scaling != Scaling::Auto) {
        changed.emplace_back("scaling", after.scaling == Scaling::Fill ? "fill" : "whole");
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

std::string SettingsFile::target() const {
    return path_.empty() ? path_ : utf8Of(followLinks(pathFromUtf8(path_)));
}

bool SettingsFile::readOnly() const {
    return !path_.empty() && readOnlyFile(target());
}

LoadedSettings SettingsFile::load() const {
    LoadedSettings unread;
    unread.readable = false;
    if (path_.empty()) {
        unread.warnings = {"settings: no data directory (" + why_ + "), using the defaults"};
        return unread;
    }
    const fs::path link = pathFromUtf8(path_);
    removeStaleTemporaries(link);
    if (const fs::path real = followLinks(link); real != link) {
        removeStaleTemporaries(real);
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
    const std::string tooLarge = "settings: " + path_ + " is larger than " +
                                 std::to_string(kMaxSettingsBytes / 1024) + " KB, using the defaults";
    if (fs::file_size(pathFromUtf8(path_), ec) > kMaxSettingsBytes && !ec) {
        unread.warnings = {tooLarge};
        return unread;
    }
    std::ifstream in(pathFromUtf8(path_), std::ios::binary);
    if (!in) {
        unread.warnings = {"settings: cannot read " + path_ + " (" + std::strerror(errno) +
                           "), using the defaults"};
        return unread;
    }
    // One byte past the bound tells a file that grew since it was measured.
    std::string text(kMaxSettingsBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        unread.warnings = {"settings: cannot read " + path_ + ", using the defaults"};
        return unread;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxSettingsBytes) {
        unread.warnings = {tooLarge};
        return unread;
    }
    LoadedSettings got = parseSettings(text);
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
    const std::string real = target();
    if (readOnly()) {
        return "settings not saved: " + real + " is read-only";
    }
    // Past the bound the next start would refuse the file, so it stays as it is.
    if (text.size() > kMaxSettingsBytes) {
        return "settings not saved: " + path_ + " would be larger than " +
               std::to_string(kMaxSettingsBytes / 1024) + " KB";
    }
    if (const std::string why = writeWhole(real, text); !why.empty()) {
        return "settings: " + why + ", not saved";
    }
    return {};
}

SettingsSaver::SettingsSaver(SettingsFile file, const LoadedSettings& remembered, DisplaySettings inEffect)
    : file_(std::move(file)), readableAtStart_(remembered.readable), inEffect_(inEffect) {}

std::string SettingsSaver::changed(const DisplaySettings& now) {
    const DisplaySettings before = std::exchange(inEffect_, now);
    if (before == now) {
        return {};
    }
    if (!readableAtStart_ && !file_.path().empty()) {
        return "settings: not saved, " + file_.path() + " could not be read";
    }
    if (file_.readOnly()) {
        if (std::exchange(saidReadOnly_, true)) {
            return {};
        }
        return "settings not saved: " + file_.target() + " is read-only";
    }
    // Read again, so what another copy or the player's editor wrote since is kept.
    const LoadedSettings onDisk = file_.load();
    if (!onDisk.readable && !file_.path().empty()) {
        return "settings: not saved, " + file_.path() + " could not be read";
    }
    return file_.save(mergeSettings(onDisk.text, before, now));
}

BackgroundSaver::BackgroundSaver(Save save, Warn warn) : save_(std::move(save)), warn_(std::move(warn)) {}

BackgroundSaver::~BackgroundSaver() {
    if (worker_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
}

void BackgroundSaver::changed(const DisplaySettings& now) {
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: saved in the pass, as it would be without one.
            if (const std::string w = save_(now); !w.empty()) {
                warn_(w);
            }
            return;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        latest_ = now;
    }
    wake_.notify_one();
}

void BackgroundSaver::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return latest_ || ending_; });
        if (!latest_) {
            return;
        }
        const DisplaySettings now = *std::exchange(latest_, std::nullopt);
        lock.unlock();
        if (const std::string w = save_(now); !w.empty()) {
            warn_(w);
        }
        lock.lock();
    }
}

}  // namespace dw
