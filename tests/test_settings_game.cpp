// The real game reading its settings file, through a POSIX shell and
// XDG_DATA_HOME: Linux only.
#ifndef _WIN32
#include "fakes/short_game.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwtest::readText;
using dwtest::writeText;
using TempDir = dwtest::SettingsDir;

const std::string kBom = "\xEF\xBB\xBF";

int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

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
    const std::string bmp = readText(frames.front());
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
        const std::string before = fs::is_regular_file(settings) ? readText(settings) : "";
        const fs::path work = t.dir / "work";
        fs::create_directories(work);
        fs::create_directory_symlink(fs::absolute("res"), work / "res");
        const std::string cmd =
            "cd '" + work.string() + "' && XDG_DATA_HOME='" + data +
            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 '" +
            fs::absolute(DWGAME_EXE).string() + "' --replay '" + recording.string() + "' >'" +
            (t.dir / "out").string() + "' 2>'" + (t.dir / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        const std::string err = readText(t.dir / "err");
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << err;
        EXPECT_EQ(readText(t.dir / "out"), "");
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
            EXPECT_EQ(readText(settings), before);
        }
        if (std::string(c.name) == "absent") {
            EXPECT_TRUE(fs::is_empty(data)) << "something was left in " << data;
        }
    }
}

}  // namespace
#endif
