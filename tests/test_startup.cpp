/*
 * Checks start-up from two sides. The first test runs the real program with a sound or display
 * driver it cannot have and judges how the process ends. The other two work in-process on a
 * dwtest::Session, whose fake mixer keeps the names of the sounds it loaded, in order.
 * Session(false) leaves the call of dw::startup to the test, so a failure can be set up first; a
 * default Session has already started up.
 */
#include "fakes/fake_platform.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A missing start-up file is a row of the bad-files table (test_bad_files.cpp).
#ifndef _WIN32
TEST(Startup, NoAudioDeviceOrNoWindowEndsItWithAMessage) {
    struct Case {
        std::vector<std::string> env;
        std::string mentions;
    };
    // Made before the cases because its path goes into the last one's environment, and kept until
    // the loop is over so the folder exists during each run.
    dwtest::ScratchDir runtime("runtime");
    const Case cases[] = {
        {{"SDL_AUDIODRIVER=nosuchdevice"}, "nosuchdevice"},
        {{"SDL_VIDEODRIVER=nosuchdisplay"}, "nosuchdisplay"},
        // No display and no driver asked for: SDL would fall back to one
        // that shows nothing. The runtime folder is a login's, so the display
        // libraries find nothing there and say nothing.
        {{"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime.dir.string()},
         "no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.front());
        dwtest::RunOptions options;
        options.env = c.env;
        options.boundSeconds = 20;
        const dwtest::GameRun r = dwtest::runGame({}, options);
        EXPECT_FALSE(r.timedOut) << "still running at the bound";
        EXPECT_EQ(r.signal, 0) << r.describe();
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(dwtest::lineCount(r.err), 1) << r.err;
    }
}
#endif

TEST(Startup, NothingIsLoadedAfterTheFirstFailure) {
    dwtest::Session s(false);
    // help.wav comes third in the loading order, so just the two sounds before it may be in the
    // list, and the icon and sprite sheet must still be unset.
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
        // A reference into the session's game, so s must outlive the table.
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
            // The key is a pixel value, and the same colour maps to different values in different
            // formats, so it is mapped through the frame's own format.
            EXPECT_EQ(key, SDL_MapRGB(f.surface()->format, set.r, set.g, set.b));
            // Frames share the screen's format, so drawing them needs no pixel conversion.
            EXPECT_EQ(f.surface()->format->format, s.g.screen->format()->format);
        }
    }
    // The play background keeps its file's alpha, so the sky shows through.
    EXPECT_NE(s.g.bg1.surface()->format->Amask, 0U);
    EXPECT_EQ(s.g.splash.surface()->format->format, s.g.screen->format()->format);
    EXPECT_EQ(s.g.helpbg.surface()->format->format, s.g.screen->format()->format);
}

}  // namespace
