// The remembered window settings: a small text file in the user's data
// directory, read once at start-up and written only when the player changes
// the scale or fullscreen during play.
#pragma once

#include <optional>
#include <string>

namespace dw {

struct DisplaySettings {
    int scale = 1;
    bool fullscreen = false;
    bool operator==(const DisplaySettings&) const = default;
};

struct LoadedSettings {
    DisplaySettings settings;
    // One line for standard error when the file could not be used; empty otherwise.
    std::string warning;
};

// Reads "key = value" lines; '#' starts a comment. Anything it cannot use
// gives the defaults and a warning.
LoadedSettings parseSettings(const std::string& text);
std::string formatSettings(const DisplaySettings& s);

class SettingsFile {
public:
    // `dir` ends in a separator; empty when no data directory could be had,
    // with `why` telling the reason.
    SettingsFile(std::string dir, std::string why = {});

    // The directory SDL names for the game's data. It creates that directory,
    // so an empty one left behind by a run that saved nothing is removed.
    static SettingsFile fromPrefPath();

    const std::string& path() const { return path_; }
    LoadedSettings load() const;
    // Writes a temporary file and renames it over the old one. Returns a
    // warning line, empty when it worked.
    std::string save(const DisplaySettings& s) const;

private:
    std::string dir_;
    std::string path_;
    std::string why_;
};

}  // namespace dw
