#include "platform/settings.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}
#endif

class TempDir {
public:
    TempDir() {
        static int n = 0;
        dir = fs::temp_directory_path() / ("dwset-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path dir;
};

TEST(Settings, ParsesWhatItWroteAndRefusesTheRest) {
    const dw::DisplaySettings written[] = {{1, false}, {2, true}, {16, false}};
    for (const auto& s : written) {
        const auto back = dw::parseSettings(dw::formatSettings(s));
        EXPECT_EQ(back.warning, "");
        EXPECT_EQ(back.settings, s);
    }
    struct Good {
        const char* text;
        dw::DisplaySettings want;
    };
    const Good good[] = {
        {"scale=3\n", {3, false}},
        {"  fullscreen = 1  # from the menu\r\n\n# a comment\nscale = 2", {2, true}},
        {"fullscreen = 0\n", {1, false}},
    };
    for (const Good& g : good) {
        const auto got = dw::parseSettings(g.text);
        EXPECT_EQ(got.warning, "") << g.text;
        EXPECT_EQ(got.settings, g.want) << g.text;
    }
    const char* bad[] = {
        "",
        "\n\n# only a comment\n",
        "scale = 0\n",
        "scale = 17\n",
        "scale = 2.5\n",
        "scale = -1\n",
        "scale\n",
        "fullscreen = yes\n",
        "volume = 3\n",
        "scale = 2\nzoom = 3\n",
        "\x7f"
        "ELF\x01\x02",
        "scale = 99999999999999999999\n",
    };
    for (const char* text : bad) {
        const auto got = dw::parseSettings(text);
        EXPECT_NE(got.warning, "") << text;
        EXPECT_EQ(got.settings, dw::DisplaySettings{}) << text;
    }
}

TEST(Settings, SavedByRenamingATemporaryFile) {
    TempDir t;
    const dw::SettingsFile file(t.dir.string() + "/drizzlewick/");
    EXPECT_EQ(file.load().warning, "") << "no file is the first run, not a fault";
    EXPECT_EQ(file.save({3, true}), "");
    EXPECT_EQ(file.save({2, false}), "");
    const auto back = file.load();
    EXPECT_EQ(back.warning, "");
    EXPECT_EQ(back.settings, (dw::DisplaySettings{2, false}));
    // Only the settings file is left: the temporary one was renamed onto it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(t.dir / "drizzlewick")) {
        EXPECT_EQ(e.path().filename(), "settings.ini");
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A directory where the file should be: not loaded, not replaced.
    const dw::SettingsFile blocked(t.dir.string() + "/blocked/");
    fs::create_directories(t.dir / "blocked" / "settings.ini");
    EXPECT_NE(blocked.load().warning, "");
    EXPECT_NE(blocked.save({2, false}), "");
    EXPECT_TRUE(fs::is_directory(t.dir / "blocked" / "settings.ini"));
    // No data directory at all.
    const dw::SettingsFile none({}, "no home");
    EXPECT_NE(none.load().warning, "");
    EXPECT_NE(none.save({2, false}), "");
}

// The real game on the dummy drivers with its data directory in a temporary
// folder; it ends only by failing, so the time limit's 124 means it ran on.
// Through a POSIX shell and XDG_DATA_HOME: Linux only.
#ifndef _WIN32
TEST(Settings, NoSettingsFileProblemStopsTheGameAndEachWarnsOnce) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> prepare;  // gives XDG_DATA_HOME
        int warnings;
    };
    auto withFile = [](std::string text) {
        return [text](const fs::path& d) {
            fs::create_directories(d / "drizzlewick");
            std::ofstream(d / "drizzlewick" / "settings.ini") << text;
            return d.string();
        };
    };
    const Case cases[] = {
        {"absent", [](const fs::path& d) { return d.string(); }, 0},
        {"good", withFile("scale = 1\nfullscreen = 0\n"), 0},
        {"empty", withFile(""), 1},
        {"garbage", withFile("\x01\x02\x03 not settings\n"), 1},
        {"out of range", withFile("scale = 40\n"), 1},
        {"a directory in its place",
         [](const fs::path& d) {
             fs::create_directories(d / "drizzlewick" / "settings.ini");
             return d.string();
         },
         1},
        {"an unwritable data directory",
         [](const fs::path& d) {
             // Beneath a plain file no directory can be made, even by root.
             fs::create_directories(d);
             std::ofstream(d / "plain") << "x";
             return (d / "plain" / "data").string();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string data = c.prepare(t.dir / "data-home");
        const std::string cmd = "XDG_DATA_HOME='" + data +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 '" +
                                fs::absolute(DWGAME_EXE).string() + "' >'" + (t.dir / "out").string() +
                                "' 2>'" + (t.dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        EXPECT_EQ(status, 124) << "the game should still be running";
        EXPECT_EQ(slurp(t.dir / "out"), "");
        const std::string err = slurp(t.dir / "err");
        EXPECT_EQ(lineCount(err), c.warnings) << err;
        if (c.warnings == 1) {
            EXPECT_NE(err.find("settings"), std::string::npos) << err;
        }
        if (std::string(c.name) == "absent") {
            // A player who changes nothing finds nothing written.
            EXPECT_TRUE(fs::is_empty(data)) << "something was left in " << data;
        }
    }
}
#endif

}  // namespace
