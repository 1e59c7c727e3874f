#include "fakes/short_game.h"
#include "platform/settings.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dw {
// How a failed check shows the window's settings.
static void PrintTo(const DisplaySettings& s, std::ostream* os) {
    *os << "{scale " << s.scale << (s.fullscreen ? ", fullscreen}" : ", windowed}");
}
}  // namespace dw

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

#ifndef _WIN32
int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}
#endif

class TempDir {
public:
    TempDir() {
        static int n = 0;
        // Named beyond ASCII, as a user's data folder may be.
        dir = fs::temp_directory_path() / fs::path(u8"dwset-Zoë-日本-");
        dir += std::to_string(::getpid()) + "-" + std::to_string(n++);
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path dir;
};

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
            EXPECT_EQ(slurp(t.dir / "settings.ini"), c.file);
        }
    }
}

TEST(Settings, SavedByRenamingATemporaryFileOfItsOwn) {
    TempDir t;
    const dw::SettingsFile file(dw::utf8Of(t.dir) + "/drizzlewick/");
    EXPECT_TRUE(file.load().warnings.empty()) << "no file is the first run, not a fault";
    // Another copy of the game, saving at the same moment, has its own
    // temporary file; ours leaves it alone.
    const fs::path theirs = t.dir / "drizzlewick" / "settings.ini.tmp";
    writeText(theirs, "scale = 5\n");
    EXPECT_EQ(file.save("scale = 3\nfullscreen = 1\n"), "");
    EXPECT_EQ(file.save("scale = 2\n"), "");
    const auto back = file.load();
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.settings, (dw::DisplaySettings{2, false}));
    EXPECT_EQ(slurp(theirs), "scale = 5\n");
    // Beside theirs, only the settings file is left: ours was renamed onto it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(t.dir / "drizzlewick")) {
        EXPECT_TRUE(e.path() == theirs || e.path().filename() == "settings.ini") << e.path();
        ++entries;
    }
    EXPECT_EQ(entries, 2);

    // A directory where the file should be: not loaded, not replaced, and the
    // system's reason said.
    const dw::SettingsFile blocked(dw::utf8Of(t.dir) + "/blocked/");
    fs::create_directories(t.dir / "blocked" / "settings.ini");
    const auto unread = blocked.load();
    EXPECT_EQ(unread.warnings.size(), 1u);
    EXPECT_FALSE(unread.readable);
    const std::string refused = blocked.save("scale = 2\n");
    EXPECT_NE(refused.find("(Is a directory)"), std::string::npos) << refused;
    EXPECT_TRUE(fs::is_directory(t.dir / "blocked" / "settings.ini"));
    // The rename failed, and its temporary file went with it.
    for (const auto& e : fs::directory_iterator(t.dir / "blocked")) {
        EXPECT_EQ(e.path().filename(), "settings.ini") << e.path();
    }
    EXPECT_NE(dw::SettingsSaver(blocked, unread, {}).changed({2, false}), "");
    EXPECT_TRUE(fs::is_directory(t.dir / "blocked" / "settings.ini"));
    // A settings folder that cannot be made, even by root: beneath a plain file.
    writeText(t.dir / "plain", "x");
    const std::string unmade =
        dw::SettingsFile(dw::utf8Of(t.dir) + "/plain/drizzlewick/").save("scale = 2\n");
    EXPECT_NE(unmade.find("(Not a directory)"), std::string::npos) << unmade;
    // No data directory at all.
    const dw::SettingsFile none({}, "no home");
    EXPECT_EQ(none.load().warnings.size(), 1u);
    EXPECT_NE(none.save("scale = 2\n"), "");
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
        EXPECT_EQ(slurp(t.dir / "settings.ini"), s.file);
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

#ifndef _WIN32
// Dotfiles keep the file elsewhere and link it in; a player may have made it
// private, or read-only so that the game leaves it be.
TEST(Settings, WrittenThroughItsLinkInItsOwnModeAndAReadOnlyFileIsLeftAlone) {
    struct Row {
        const char* name;
        bool linked;  // settings.ini a link to a file kept in another folder
        unsigned mode;
        bool readOnly;
    };
    const Row rows[] = {
        {"private", false, 0600, false},
        {"shared with the group", false, 0640, false},
        {"a link to a file kept elsewhere", true, 0644, false},
        {"a link to a private file", true, 0600, false},
        {"read-only", false, 0444, true},
        {"readable by its owner only", false, 0400, true},
        {"a link to a read-only file", true, 0444, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir t;
        const fs::path data = t.dir / "data";
        const fs::path kept = t.dir / "dotfiles";
        const fs::path real = r.linked ? kept / "drizzlewick.ini" : data / "settings.ini";
        writeText(real, "scale = 2\n");
        fs::create_directories(data);
        if (r.linked) {
            fs::create_symlink("../dotfiles/drizzlewick.ini", data / "settings.ini");
        }
        const auto mode = static_cast<fs::perms>(r.mode);
        fs::permissions(real, mode);
        const dw::SettingsFile file(dw::utf8Of(data) + "/");
        dw::SettingsSaver saver(file, file.load(), {2, false});
        const std::string first = saver.changed({3, false});
        const std::string second = saver.changed({3, true});
        if (r.readOnly) {
            const fs::path named = r.linked ? fs::canonical(real) : data / "settings.ini";
            EXPECT_EQ(first, "settings not saved: " + dw::utf8Of(named) + " is read-only");
            EXPECT_EQ(second, "") << "said once";
            EXPECT_EQ(slurp(real), "scale = 2\n");
        } else {
            EXPECT_EQ(first, "");
            EXPECT_EQ(second, "");
            EXPECT_EQ(slurp(real), "scale = 3\nfullscreen = 1\n");
        }
        EXPECT_EQ(fs::is_symlink(data / "settings.ini"), r.linked);
        EXPECT_EQ(fs::status(real).permissions(), mode);
        // No temporary file left in either folder.
        for (const fs::path& dir : {data, kept}) {
            if (!fs::exists(dir)) {
                continue;
            }
            for (const auto& e : fs::directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
                EXPECT_TRUE(e.path() == real || e.path() == data / "settings.ini") << e.path();
            }
        }
    }
}

// A copy of the game killed while it saved left its temporary file; the next
// start-up removes it, beside the settings file and beside the file it links
// to. Temporary files of copies still running, and every file not of the
// game's own naming, are left alone.
TEST(Settings, StaleTemporaryFilesAreRemovedAtStartUp) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    const std::string running = std::to_string(::getpid());
    struct Row {
        std::string name;
        bool kept;
    };
    const Row rows[] = {
        {"data/settings.ini." + gone + ".tmp", false},
        {"dotfiles/drizzlewick.ini." + gone + ".tmp", false},
        {"data/settings.ini." + running + ".tmp", true},
        {"dotfiles/drizzlewick.ini." + running + ".tmp", true},
        {"data/settings.ini.tmp", true},
        {"data/settings.ini.x" + gone + ".tmp", true},
        {"data/settings.ini." + gone + ".tmp.bak", true},
        {"data/notes.ini." + gone + ".tmp", true},
        {"dotfiles/settings.ini." + gone + ".tmp", true},
        {"dotfiles/drizzlewick.ini", true},
    };
    TempDir t;
    for (const Row& r : rows) {
        writeText(t.dir / r.name, "scale = 2\n");
    }
    fs::create_symlink("../dotfiles/drizzlewick.ini", t.dir / "data" / "settings.ini");
    const dw::SettingsFile file(dw::utf8Of(t.dir / "data") + "/");
    EXPECT_EQ(file.load().settings, (dw::DisplaySettings{2, false}));
    for (const Row& r : rows) {
        EXPECT_EQ(fs::exists(t.dir / r.name), r.kept) << r.name;
    }
}
#endif

// The real game through a POSIX shell and XDG_DATA_HOME: Linux only.
#ifndef _WIN32
// The size of the first picture the window showed, from the frames SDL's dummy
// driver saves as BMP files in the working directory.
std::pair<int, int> firstFrameSize(const fs::path& dir) {
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".bmp") {
            frames.push_back(e.path());
        }
    }
    if (frames.empty()) {
        return {0, 0};
    }
    std::sort(frames.begin(), frames.end());
    const std::string bmp = slurp(frames.front());
    auto le32 = [&bmp](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bmp.at(at + i))) << (8 * i);
        }
        return static_cast<int>(v);
    };
    return {le32(18), std::abs(le32(22))};
}

// The real game with its data directory in a scratch folder, replaying a short
// game in a window on the dummy drivers: it reads the settings, opens its
// window by them, and ends by itself with status 0.
TEST(Settings, TheGameOpensItsWindowByTheFileAndEachProblemWarnsOnce) {
    TempDir shared;
    const fs::path recording = shared.dir / "short.dwr";
    dwtest::writeShortGame(recording.string(), "res", 5);

    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> prepare;  // gives XDG_DATA_HOME
        std::vector<std::string> warnedAbout;
        bool fullscreen;  // the dummy display is 1024 x 768
    };
    auto withFile = [](const std::string& text) {
        return [text](const fs::path& d) {
            writeText(d / "drizzlewick" / "settings.ini", text);
            return d.string();
        };
    };
    const Case cases[] = {
        {"absent", [](const fs::path& d) { return d.string(); }, {}, false},
        {"good, and not the defaults", withFile("fullscreen = 1\n"), {}, true},
        {"a key of another version", withFile("vsync = 1\nfullscreen = 1\n"), {}, true},
        {"a byte-order mark and a comment", withFile(kBom + "# mine\nfullscreen = 1 # F11\n"), {}, true},
        {"a bad scale keeps fullscreen", withFile("scale = 40\nfullscreen = 1\n"), {"scale"}, true},
        {"a bad fullscreen", withFile("fullscreen = yes\n"), {"fullscreen"}, false},
        {"empty", withFile(""), {}, false},
        {"garbage", withFile("\x01\x02\x03 not settings\n"), {"key = value"}, false},
        {"over the size bound, in empty lines",
         withFile("fullscreen = 1\n" + std::string(dw::kMaxSettingsBytes, '\n')),
         {"settings.ini is larger than 64 KB"},
         false},
        {"a directory in its place",
         [](const fs::path& d) {
             fs::create_directories(d / "drizzlewick" / "settings.ini");
             return d.string();
         },
         {"not a file"},
         false},
        {"an unwritable data directory",
         [](const fs::path& d) {
             // Beneath a plain file no directory can be made, even by root.
             writeText(d / "plain", "x");
             return (d / "plain" / "data").string();
         },
         {"no data directory"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string data = c.prepare(t.dir / "data-home");
        const fs::path settings = fs::path(data) / "drizzlewick" / "settings.ini";
        const std::string before = fs::is_regular_file(settings) ? slurp(settings) : "";
        const fs::path work = t.dir / "work";
        fs::create_directories(work);
        fs::create_directory_symlink(fs::absolute("res"), work / "res");
        const std::string cmd =
            "cd '" + work.string() + "' && XDG_DATA_HOME='" + data +
            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 '" +
            fs::absolute(DWGAME_EXE).string() + "' --replay '" + recording.string() + "' >'" +
            (t.dir / "out").string() + "' 2>'" + (t.dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        const std::string err = slurp(t.dir / "err");
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << err;
        EXPECT_EQ(slurp(t.dir / "out"), "");
        EXPECT_EQ(lineCount(err), static_cast<int>(c.warnedAbout.size())) << err;
        std::istringstream lines(err);
        for (const std::string& about : c.warnedAbout) {
            std::string line;
            std::getline(lines, line);
            EXPECT_NE(line.find("settings"), std::string::npos) << line;
            EXPECT_NE(line.find(about), std::string::npos) << line;
        }
        const std::pair<int, int> wanted = c.fullscreen ? std::pair{1024, 768} : std::pair{640, 480};
        EXPECT_EQ(firstFrameSize(work), wanted);
        // Nothing changed, nothing written: the file as it was, or none at all.
        if (fs::is_regular_file(settings)) {
            EXPECT_EQ(slurp(settings), before);
        }
        if (std::string(c.name) == "absent") {
            EXPECT_TRUE(fs::is_empty(data)) << "something was left in " << data;
        }
    }
}
#endif

}  // namespace
