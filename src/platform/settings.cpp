#include "settings.h"

#include "options.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace dw {

namespace {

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

}  // namespace

LoadedSettings parseSettings(const std::string& text) {
    LoadedSettings bad;
    DisplaySettings s;
    bool any = false;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const auto eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (key == "scale") {
            const auto n = smallNumber(value);
            if (!n || *n < 1 || *n > kMaxScale) {
                bad.warning = where + "scale must be a whole number from 1 to " + std::to_string(kMaxScale);
                return bad;
            }
            s.scale = *n;
        } else if (key == "fullscreen") {
            if (value != "0" && value != "1") {
                bad.warning = where + "fullscreen must be 0 or 1";
                return bad;
            }
            s.fullscreen = value == "1";
        } else {
            bad.warning = where + "not a setting";
            return bad;
        }
        any = true;
    }
    if (!any) {
        bad.warning = "no settings in it";
        return bad;
    }
    return {s, {}};
}

std::string formatSettings(const DisplaySettings& s) {
    return "# Drizzlewick window settings, written when you change them in the game.\n"
           "scale = " +
           std::to_string(s.scale) + "\n" + "fullscreen = " + (s.fullscreen ? "1" : "0") + "\n";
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
    if (std::filesystem::is_empty(dir, ec) && !ec) {
        std::filesystem::remove(dir, ec);
    }
    return SettingsFile(std::move(dir));
}

LoadedSettings SettingsFile::load() const {
    if (path_.empty()) {
        return {{}, "settings: no data directory (" + why_ + "), using the defaults"};
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A first run, or one that never changed anything: the defaults, quietly.
        return {};
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return {{}, "settings: " + path_ + " is not a file, using the defaults"};
    }
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in) {
        return {{}, "settings: cannot read " + path_ + ", using the defaults"};
    }
    LoadedSettings got = parseSettings(ss.str());
    if (!got.warning.empty()) {
        got.warning = "settings: " + path_ + " " + got.warning + ", using the defaults";
    }
    return got;
}

std::string SettingsFile::save(const DisplaySettings& s) const {
    if (path_.empty()) {
        return "settings: not saved, no data directory (" + why_ + ")";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const std::string temp = path_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << formatSettings(s);
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return "settings: cannot write " + temp + ", not saved";
        }
    }
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::filesystem::remove(temp, ec);
        return "settings: cannot replace " + path_ + " (" + why + "), not saved";
    }
    return {};
}

}  // namespace dw
