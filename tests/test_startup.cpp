#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The real game through the shell: on Windows, scripts/test-windows.sh
// checks the unzipped exe's failures instead.
#ifndef _WIN32
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A working directory whose res/ links every generated file but the ones left out.
class ScratchDir {
public:
    explicit ScratchDir(const std::vector<std::string>& leaveOut) {
        dir = fs::temp_directory_path() /
              ("dwrun-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::create_directories(dir / "res");
        for (const auto& entry : fs::directory_iterator(fs::absolute("res"))) {
            const std::string name = entry.path().filename().string();
            if (std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end()) {
                fs::create_symlink(entry.path(), dir / "res" / name);
            }
        }
    }
    ~ScratchDir() { fs::remove_all(dir); }

    struct Result {
        int status;
        std::string out;
        std::string err;
    };
    // Runs the real game here with no input; it ends only by failing, so a
    // time limit stands in for "it kept running".
    Result runGame(int seconds, const std::string& env = "") const {
        const std::string cmd =
            "cd '" + dir.string() +
            "' && XDG_DATA_HOME=\"$PWD/data\" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + env +
            " timeout " + std::to_string(seconds) + " '" + fs::absolute(DWGAME_EXE).string() +
            "' >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out.txt"), slurp(dir / "err.txt")};
    }

    fs::path dir;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(Startup, EachFailureClassEndsTheProgramAsItShould) {
    struct Case {
        std::vector<std::string> missing;
        std::string stdoutText;  // exact
        bool sheetStatus;        // status 1, else any non-zero but the timeout's 124
    };
    const Case cases[] = {
        {{"myChar.png"}, "Unable to load spritesheet image: res/myChar.png\n", true},
        {{"item.png"}, "Unable to load spritesheet image: res/item.png\n", true},
        {{"rain.wav"}, "", false},
        {{"dwicon.png"}, "", false},
        {{"splash.png"}, "", false},
        {{"bg1.png"}, "", false},
        // An effect is read before any sheet, so the sheet line never shows.
        {{"dead.wav", "enem.png"}, "", false},
        // The title track is due on the first pass.
        {{"titletheme.ogg"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing.front());
        ScratchDir scratch(c.missing);
        const auto r = scratch.runGame(20);
        EXPECT_EQ(r.out, c.stdoutText);
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        if (c.sheetStatus) {
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.status, 1);
            EXPECT_NE(r.status, 124) << "still running at the time limit";
        }
    }
}

TEST(Startup, NoAudioDeviceOrNoWindowEndsItWithAMessage) {
    ScratchDir scratch({});
    struct Case {
        std::string env;
        std::string mentions;
    };
    const Case cases[] = {
        {"SDL_AUDIODRIVER=nosuchdevice", "nosuchdevice"},
        {"SDL_VIDEODRIVER=nosuchdisplay", "nosuchdisplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const auto r = scratch.runGame(20, c.env);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, 124) << "still running at the time limit";
    }
}
#endif

TEST(Startup, NothingIsLoadedAfterTheFirstFailure) {
    dwtest::Session s(false);
    s.mixer.missing = {"help.wav"};
    EXPECT_THROW(dw::startup(s.g), dw::MediaError);
    EXPECT_EQ(s.mixer.loaded, (std::vector<std::string>{"gamestart.wav", "gamestart2.wav"}));
    EXPECT_FALSE(s.g.gameIcon);
    EXPECT_FALSE(s.g.ss1.has_value());
}

TEST(Startup, LoadsEveryAssetInOrderAndCutsTheFrameSets) {
    dwtest::Session s;
    EXPECT_EQ(s.mixer.loaded, (std::vector<std::string>{"gamestart.wav", "gamestart2.wav", "help.wav",
                                                        "back.wav", "weapon.wav", "rain.wav", "splish.wav",
                                                        "splish2.wav", "hurt.wav", "dead.wav"}));
    EXPECT_STREQ(SDL_GetWindowTitle(s.window.sdlWindow()), "Drizzlewick");
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(s.window.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(s.g.myfont);

    struct Set {
        const char* name;
        const std::vector<dw::Image>& frames;
        std::size_t count;
        int w, h;
        Uint8 r, g, b;
    };
    const Set sets[] = {
        {"player_ss", s.g.player_ss, 6, 42, 46, 255, 174, 201},
        {"player_ssA", s.g.player_ssA, 6, 42, 55, 255, 174, 201},
        {"enem_ss", s.g.enem_ss, 2, 16, 16, 0, 0, 0},
        {"scatter_ss", s.g.scatter_ss, 3, 16, 16, 0, 0, 0},
        {"item_ss0", s.g.item_ss0, 2, 32, 32, 255, 255, 255},
        {"item_ss1", s.g.item_ss1, 4, 32, 32, 255, 255, 255},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        ASSERT_EQ(set.frames.size(), set.count);
        for (const dw::Image& f : set.frames) {
            EXPECT_EQ(f.width(), set.w);
            EXPECT_EQ(f.height(), set.h);
            Uint32 key = 0;
            ASSERT_EQ(SDL_GetColorKey(f.surface(), &key), 0);
            EXPECT_EQ(key, SDL_MapRGB(f.surface()->format, set.r, set.g, set.b));
            EXPECT_EQ(f.surface()->format->format, s.g.screen->format()->format);
        }
    }
    // The play background keeps its file's alpha, so the sky shows through.
    EXPECT_NE(s.g.bg1.surface()->format->Amask, 0U);
    EXPECT_EQ(s.g.splash.surface()->format->format, s.g.screen->format()->format);
    EXPECT_EQ(s.g.helpbg.surface()->format->format, s.g.screen->format()->format);
}

}  // namespace
