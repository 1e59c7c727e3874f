#include "platform/utf8_path.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwtest::readText;
using dwtest::writeText;
using TempDir = dwtest::SettingsDir;

const std::string kBom = "\xEF\xBB\xBF";

// Each row: a file as the player may have it, what the game reads from it,
// which keys it warns about, and the file after F10 set the scale to 3.
TEST(Settings, EachLineCountsOnItsOwnAndEverythingElseIsKept) {
    struct Row {
        const char* name;
        std::string text;
        dw::DisplaySettings want;
        std::vector<std::string> warnedKeys;
        std::string afterScale3;
    };
    const Row rows[] = {
        {"good, and not the defaults",
         "scale = 2\nfullscreen = 1\n",
         {2, true},
         {},
         "scale = 3\nfullscreen = 1\n"},
        {"a key of another version",
         "vsync = 1\nfullscreen = 1\n",
         {1, true},
         {},
         "vsync = 1\nfullscreen = 1\nscale = 3\n"},
        {"comments, kept beside a changed value",
         "# mine\nscale = 2  # F10\n\n  fullscreen=1\n",
         {2, true},
         {},
         "# mine\nscale = 3  # F10\n\n  fullscreen=1\n"},
        {"a byte-order mark and Windows line ends",
         kBom + "scale = 2\r\nfullscreen = 1\r\n",
         {2, true},
         {},
         kBom + "scale = 3\r\nfullscreen = 1\r\n"},
        {"a byte-order mark before a key the file lacks",
         kBom + "fullscreen = 1\r\n",
         {1, true},
         {},
         kBom + "fullscreen = 1\r\nscale = 3\r\n"},
        {"the largest scale", "scale = 16\n", {16, false}, {}, "scale = 3\n"},
        {"a bad scale keeps fullscreen",
         "scale = 40\nfullscreen = 1\n",
         {1, true},
         {"scale"},
         "scale = 3\nfullscreen = 1\n"},
        {"a bad fullscreen keeps the scale",
         "scale = 2\nfullscreen = yes\n",
         {2, false},
         {"fullscreen"},
         "scale = 3\nfullscreen = yes\n"},
        {"both bad",
         "scale = 2.5\nfullscreen = on\n",
         {1, false},
         {"scale", "fullscreen"},
         "scale = 3\nfullscreen = on\n"},
        {"a bad line after a good one keeps the good value",
         "scale = 2\nscale = -1\n",
         {2, false},
         {"scale"},
         "scale = 3\nscale = 3\n"},
        {"a key with no value",
         "scale\nfullscreen = 1\n",
         {1, true},
         {"scale"},
         "scale = 3\nfullscreen = 1\n"},
        {"no final newline", "fullscreen = 1", {1, true}, {}, "fullscreen = 1\nscale = 3\n"},
        {"a line starting with a NUL byte, as a crash can leave one",
         std::string(1, '\0') + "scale = 2\nfullscreen = 1\n",
         {1, true},
         {"scale"},
         "scale = 3\nfullscreen = 1\n"},
        {"not settings at all, said once",
         "\177ELF\001\002\nmore\n",
         {1, false},
         {"not \"key = value\""},
         "\177ELF\001\002\nmore\nscale = 3\n"},
        {"empty",
         "",
         {1, false},
         {},
         "# Drizzlewick window settings, written when you change them in the game.\nscale = 3\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const dw::LoadedSettings got = dw::parseSettings(r.text);
        EXPECT_EQ(got.settings, r.want);
        EXPECT_EQ(got.warnings.size(), r.warnedKeys.size());
        for (std::size_t i = 0; i < std::min(r.warnedKeys.size(), got.warnings.size()); ++i) {
            EXPECT_NE(got.warnings[i].find(r.warnedKeys[i]), std::string::npos) << got.warnings[i];
            EXPECT_EQ(got.warnings[i].find('\n'), std::string::npos) << got.warnings[i];
        }
        const std::string after = dw::mergeSettings(r.text, r.want, {3, r.want.fullscreen});
        EXPECT_EQ(after, r.afterScale3);
        // The changed file reads back as the game now stands, warning no more
        // about the key it rewrote.
        const dw::LoadedSettings back = dw::parseSettings(after);
        EXPECT_EQ(back.settings, (dw::DisplaySettings{3, r.want.fullscreen}));
        for (const std::string& w : back.warnings) {
            EXPECT_EQ(w.find("scale"), std::string::npos) << w;
        }
        // Nothing changed, nothing touched.
        EXPECT_EQ(dw::mergeSettings(r.text, r.want, r.want), r.text);
    }
}

TEST(Settings, RefusesValuesOutOfRangeForTheirKeyOnly) {
    const char* bad[] = {
        "scale = 0\n",     "scale = 17\n",        "scale = 2.5\n",    "scale = -1\n",
        "scale\n",         "fullscreen = yes\n",  "fullscreen = 2\n", "scale = 99999999999999999999\n",
        "\177ELF\001\002", "scaling = stretch\n", "scaling = 2\n",
    };
    for (const char* text : bad) {
        const auto got = dw::parseSettings(text);
        EXPECT_EQ(got.warnings.size(), 1u) << text;
        EXPECT_EQ(got.settings, dw::DisplaySettings{}) << text;
    }
    // Quietly the defaults: nothing in the file, or only what this version
    // doesn't know.
    const char* quiet[] = {"", "\n\n# only a comment\n", "volume = 3\n", "zoom = 3\nvsync = 1\n"};
    for (const char* text : quiet) {
        const auto got = dw::parseSettings(text);
        EXPECT_TRUE(got.warnings.empty()) << text;
        EXPECT_EQ(got.settings, dw::DisplaySettings{}) << text;
    }
}

// The scaling is a word; left out, the screen's size chooses (Auto), and
// Auto is never written.
TEST(Settings, TheScalingIsReadAndWrittenAsAWord) {
    using dw::Scaling;
    EXPECT_EQ(dw::parseSettings("scaling = fill\n").settings.scaling, Scaling::Fill);
    EXPECT_EQ(dw::parseSettings("scaling = whole\r\n").settings.scaling, Scaling::Whole);
    EXPECT_EQ(dw::parseSettings("scale = 2\n").settings.scaling, Scaling::Auto);
    const std::string file = "scale = 2\n";
    const dw::DisplaySettings before{2, false, Scaling::Auto};
    EXPECT_EQ(dw::mergeSettings(file, before, {2, true, Scaling::Fill}),
              "scale = 2\nfullscreen = 1\nscaling = fill\n");
    EXPECT_EQ(
        dw::mergeSettings("scaling = fill # F10\n", {1, false, Scaling::Fill}, {1, false, Scaling::Whole}),
        "scaling = whole # F10\n");
    EXPECT_EQ(dw::mergeSettings(file, {2, false, Scaling::Fill}, before), file);
}

// A run of the game as the saver sees it: the file at start, the settings the
// window opened with (the command line's for this run included), then the
// player's changes, with the file wanted after each.
TEST(Settings, OnlyWhatThePlayerChangedInThisRunIsSaved) {
    struct Change {
        dw::DisplaySettings now;
        std::string file;
    };
    struct Run {
        const char* name;
        std::string fileAtStart;  // empty: no file yet
        dw::DisplaySettings opened;
        std::vector<Change> changes;
    };
    const std::string header = "# Drizzlewick window settings, written when you change them in the game.\n";
    const Run runs[] = {
        {"--window, then F10, leaves the remembered fullscreen",
         "fullscreen = 1\nscale = 2\n",
         {2, false},
         {{{3, false}, "fullscreen = 1\nscale = 3\n"}}},
        {"--scale 4, then F11 twice, leaves the remembered scale",
         "scale = 2\nfullscreen = 0\n",
         {4, false},
         {{{4, true}, "scale = 2\nfullscreen = 1\n"}, {{4, false}, "scale = 2\nfullscreen = 0\n"}}},
        {"no file yet: only the changed key is written",
         "",
         {1, false},
         {{{1, true}, header + "fullscreen = 1\n"}, {{1, false}, header + "fullscreen = 0\n"}}},
        {"a clamped scale is not the player's",
         "scale = 9\n",
         {2, false},
         {{{2, true}, "scale = 9\nfullscreen = 1\n"}}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        TempDir t;
        const dw::SettingsFile file(dw::utf8Of(t.dir) + "/");
        if (!r.fileAtStart.empty()) {
            writeText(t.dir / "settings.ini", r.fileAtStart);
        }
        dw::SettingsSaver saver(file, file.load(), r.opened);
        for (const Change& c : r.changes) {
            EXPECT_EQ(saver.changed(c.now), "");
            EXPECT_EQ(readText(t.dir / "settings.ini"), c.file);
        }
    }
}

// Two copies of the game at once, and a hand edit while one runs: each save
// puts its own change into the file as it is at that moment, so none undoes
// another.
TEST(Settings, EachSaveGoesIntoTheFileAsItIsThen) {
    struct Step {
        const char* name;
        int copy;                 // the copy whose window changes; -1 for a hand edit
        dw::DisplaySettings now;  // that copy's window after the change
        std::string edit;         // the file as the player saved it by hand
        std::string file;         // the file after the step
    };
    const Step steps[] = {
        {"F10 in the first copy", 0, {3, false}, "", "scale = 3\nfullscreen = 0\n"},
        {"F11 in the second keeps the first's scale", 1, {2, true}, "", "scale = 3\nfullscreen = 1\n"},
        {"a hand edit",
         -1,
         {},
         "# mine\nscale = 3\nfullscreen = 1\nvsync = 1\n",
         "# mine\nscale = 3\nfullscreen = 1\nvsync = 1\n"},
        {"F11 in the first keeps the edit",
         0,
         {3, true},
         "",
         "# mine\nscale = 3\nfullscreen = 1\nvsync = 1\n"},
        {"F10 in the second", 1, {4, true}, "", "# mine\nscale = 4\nfullscreen = 1\nvsync = 1\n"},
        {"the scale set by hand",
         -1,
         {},
         "scale = 2  # small\nfullscreen = 1\n",
         "scale = 2  # small\nfullscreen = 1\n"},
        {"F11 in the first leaves the hand's scale",
         0,
         {3, false},
         "",
         "scale = 2  # small\nfullscreen = 0\n"},
    };
    TempDir t;
    writeText(t.dir / "settings.ini", "scale = 2\nfullscreen = 0\n");
    const dw::SettingsFile file(dw::utf8Of(t.dir) + "/");
    dw::SettingsSaver copies[] = {{file, file.load(), {2, false}}, {file, file.load(), {2, false}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.copy < 0) {
            writeText(t.dir / "settings.ini", s.edit);
        } else {
            EXPECT_EQ(copies[s.copy].changed(s.now), "");
        }
        EXPECT_EQ(readText(t.dir / "settings.ini"), s.file);
    }
}

// A file far larger than any settings file is something else: it is not read
// whole, not taken for settings and never written over.
TEST(Settings, AFileOverTheSizeBoundIsIgnoredAndNeverWritten) {
    struct Row {
        const char* name;
        std::uintmax_t size;
        bool sparse;  // zeros the file system keeps as a hole, so the test writes nothing
        bool read;
    };
    const Row rows[] = {
        {"at the bound", dw::kMaxSettingsBytes, false, true},
        {"a byte over, in empty lines", dw::kMaxSettingsBytes + 1, false, false},
        {"100 MB", std::uintmax_t{100} << 20, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir t;
        const fs::path path = t.dir / "settings.ini";
        const std::string start = "scale = 2\n";
        writeText(path, r.sparse ? start : start + std::string(r.size - start.size(), '\n'));
        fs::resize_file(path, r.size);
        const auto stamp = fs::last_write_time(path);
        const dw::SettingsFile file(dw::utf8Of(t.dir) + "/");
        const dw::LoadedSettings got = file.load();
        if (r.read) {
            EXPECT_TRUE(got.warnings.empty());
            EXPECT_EQ(got.settings, (dw::DisplaySettings{2, false}));
            continue;
        }
        EXPECT_FALSE(got.readable);
        EXPECT_EQ(got.settings, dw::DisplaySettings{});
        EXPECT_EQ(got.warnings, std::vector<std::string>{"settings: " + file.path() +
                                                         " is larger than 64 KB, using the defaults"});
        EXPECT_NE(dw::SettingsSaver(file, got, {}).changed({3, true}), "");
        EXPECT_EQ(fs::file_size(path), r.size);
        EXPECT_EQ(fs::last_write_time(path), stamp);
    }
}

// The game never writes a file it would refuse at its next start: a change
// that would take the file past the size bound is not saved, and says so.
TEST(Settings, ASaveNeverTakesTheFilePastTheSizeBound) {
    struct Row {
        const char* name;
        std::uintmax_t size;  // a long comment, then `last`
        std::string last;
        dw::DisplaySettings opened;
        dw::DisplaySettings now;
        bool saved;
    };
    const std::uintmax_t bound = dw::kMaxSettingsBytes;
    const Row rows[] = {
        {"65,530 bytes, F11 adds a line", 65530, "scale = 2\n", {2, false}, {2, true}, false},
        {"65,530 bytes, F10 rewrites its line", 65530, "scale = 2\n", {2, false}, {3, false}, true},
        {"at the bound, a scale one digit longer", bound, "scale = 9\n", {9, false}, {10, false}, false},
        {"at the bound, a scale one digit shorter", bound, "scale = 10\n", {10, false}, {9, false}, true},
        {"a byte under, grown to the bound", bound - 1, "scale = 9\n", {9, false}, {10, false}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir t;
        const fs::path path = t.dir / "settings.ini";
        const std::string before =
            "# " + std::string(static_cast<std::size_t>(r.size) - 3 - r.last.size(), 'x') + "\n" + r.last;
        ASSERT_EQ(before.size(), r.size);
        writeText(path, before);
        const dw::SettingsFile file(dw::utf8Of(t.dir) + "/");
        const std::string said = dw::SettingsSaver(file, file.load(), r.opened).changed(r.now);
        // Compared by size and by their last lines, so a failure stays readable.
        const std::string want = r.saved ? dw::mergeSettings(before, r.opened, r.now) : before;
        const std::string got = readText(path);
        EXPECT_EQ(said, r.saved ? "" : "settings not saved: " + file.path() + " would be larger than 64 KB");
        EXPECT_EQ(got.size(), want.size());
        EXPECT_EQ(got.substr(got.size() - std::min<std::size_t>(got.size(), 40)),
                  want.substr(want.size() - 40));
        EXPECT_TRUE(got == want);
        // The next start reads what is there.
        const dw::LoadedSettings next = file.load();
        EXPECT_TRUE(next.readable);
        EXPECT_EQ(next.warnings, std::vector<std::string>{});
        EXPECT_EQ(next.settings, r.saved ? r.now : r.opened);
    }
}

// A slow disk holds up the save, never the pass that asked for it. The first
// save is held until the player has changed the window three times more;
// those three are saved once, as the window last stood. The last change asked
// for before the game ends is on the disk when it has ended.
TEST(Settings, SavedOffTheLoopsThreadAndNothingLostAtTheEnd) {
    std::promise<void> started;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<dw::DisplaySettings> saved;
    std::vector<std::thread::id> savedOn;
    std::vector<std::string> warned;
    {
        dw::BackgroundSaver saver(
            [&](const dw::DisplaySettings& s) {
                saved.push_back(s);
                savedOn.push_back(std::this_thread::get_id());
                if (saved.size() == 1) {
                    started.set_value();
                    // Only a guard against hanging should the save be made in the pass.
                    released.wait_for(std::chrono::seconds(10));
                }
                return s.fullscreen ? "cannot write" : "";
            },
            [&](const std::string& w) { warned.push_back(w); });
        saver.changed({2, false});
        started.get_future().wait();
        saver.changed({3, false});
        saver.changed({4, false});
        saver.changed({4, true});
        release.set_value();
    }
    EXPECT_EQ(saved, (std::vector<dw::DisplaySettings>{{2, false}, {4, true}}));
    for (const std::thread::id id : savedOn) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(warned, std::vector<std::string>{"cannot write"});

    TempDir t;
    const dw::SettingsFile file(dw::utf8Of(t.dir) + "/");
    {
        dw::BackgroundSaver saver([s = dw::SettingsSaver(file, file.load(), {1, false})](
                                      const dw::DisplaySettings& now) mutable { return s.changed(now); },
                                  [](const std::string& w) { ADD_FAILURE() << w; });
        saver.changed({2, false});
    }
    EXPECT_EQ(file.load().settings, (dw::DisplaySettings{2, false}));
}

}  // namespace
