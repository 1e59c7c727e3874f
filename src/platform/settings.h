// The remembered window settings: a small text file in the user's data
// directory, read at start-up and written only when the player changes the
// scale or fullscreen during play. The file is the player's too: lines
// the game doesn't know, comments and a byte-order mark stay as they are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dw {

// A settings file is a few lines; anything larger is something else, and is
// neither read whole nor written over.
inline constexpr std::uintmax_t kMaxSettingsBytes = std::uintmax_t{64} * 1024;

// How the picture is enlarged: by whole factors, or filling the screen with
// sharp pixels; Auto (nothing remembered) chooses by the room there is.
enum class Scaling { Auto, Whole, Fill };

struct DisplaySettings {
    int scale = 1;
    bool fullscreen = false;
    Scaling scaling = Scaling::Auto;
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
    // Also removes the temporary files that copies of the game no longer
    // running left behind.
    LoadedSettings load() const;
    // Where the settings are written: the file a link leads to, else path().
    std::string target() const;
    // The file is there and no one was meant to write it.
    bool readOnly() const;
    // Writes `text` into the target whole (see writeWhole), unless it is
    // larger than the next start would read. Returns a warning line with the
    // system's reason, empty when it worked.
    std::string save(const std::string& text) const;

private:
    std::string dir_;
    std::string path_;
    std::string why_;
};

// Saves what the player changes in this run into the file as it is on disk
// at that moment, so a setting given on the command line for one run never
// reaches the file, and another copy's change or a hand edit is kept.
class SettingsSaver {
public:
    // `inEffect`: the settings the window was opened with.
    SettingsSaver(SettingsFile file, const LoadedSettings& remembered, DisplaySettings inEffect);
    // The player changed the window to `now`. Returns a warning line, empty
    // when saved or when it was said before.
    std::string changed(const DisplaySettings& now);

private:
    SettingsFile file_;
    bool readableAtStart_;
    DisplaySettings inEffect_;
    bool saidReadOnly_ = false;
};

// Runs the saves on a thread of their own, so a slow disk never stalls a pass
// of the loop. A save asked for while one runs waits for it; of those
// waiting, only the latest is made. The destructor waits for the last one.
class BackgroundSaver {
public:
    using Save = std::function<std::string(const DisplaySettings&)>;
    using Warn = std::function<void(const std::string&)>;
    // `warn` is called on the saving thread with each non-empty line `save` returns.
    BackgroundSaver(Save save, Warn warn);
    ~BackgroundSaver();
    BackgroundSaver(const BackgroundSaver&) = delete;
    BackgroundSaver& operator=(const BackgroundSaver&) = delete;

    void changed(const DisplaySettings& now);

private:
    void run();

    Save save_;
    Warn warn_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<DisplaySettings> latest_;
    bool ending_ = false;
    // Started at the first change, so a run that changes nothing has none.
    std::thread worker_;
};

}  // namespace dw
