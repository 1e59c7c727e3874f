// The remembered window settings: a small text file in the user's data
// directory, read once at start-up and written only when the player changes
// the scale or fullscreen during play. The file is the player's too: lines
// the game doesn't know, comments and a byte-order mark stay as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dw {

struct DisplaySettings {
    int scale = 1;
    bool fullscreen = false;
    bool operator==(const DisplaySettings&) const = default;
};

struct LoadedSettings {
    DisplaySettings settings;
    // One line for standard error per problem; empty when all was well.
    std::vector<std::string> warnings;
    // The file as read, byte for byte, so a save changes only what the player changed.
    std::string text;
    // False when a file is there but could not be read: saving over it would lose it.
    bool readable = true;
};

// Reads "key = value" lines; '#' starts a comment and a UTF-8 byte-order mark
// is skipped. Keys it doesn't know are ignored; a bad value warns for its
// key, which keeps its default, and the other keys still count.
LoadedSettings parseSettings(const std::string& text);

// `text` with each setting that differs between `before` and `after` set to
// its `after` value: its lines rewritten in place (comments, unknown lines and
// line ends kept), or a line added when it has none.
std::string mergeSettings(const std::string& text, const DisplaySettings& before,
                          const DisplaySettings& after);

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
    // Writes a temporary file of this process's own, syncs it to the disk and
    // renames it over the old one. Returns a warning line with the system's
    // reason, empty when it worked.
    std::string save(const std::string& text) const;

private:
    std::string dir_;
    std::string path_;
    std::string why_;
};

// Saves what the player changes in this run over what was remembered, so a
// setting given on the command line for one run never reaches the file.
class SettingsSaver {
public:
    // `inEffect`: the settings the window was opened with.
    SettingsSaver(SettingsFile file, LoadedSettings remembered, DisplaySettings inEffect);
    // The player changed the window to `now`. Returns a warning line, empty when saved.
    std::string changed(const DisplaySettings& now);

private:
    SettingsFile file_;
    LoadedSettings remembered_;
    DisplaySettings inEffect_;
};

}  // namespace dw
