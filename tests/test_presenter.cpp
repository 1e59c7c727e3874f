#include "fakes/fake_platform.h"
#include "platform/presenter.h"
#include "platform/sdl_platform.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

Uint32 pixelAt(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(Presenter, PlacesThePictureAtTheLargestWholeFactorCentred) {
    struct Case {
        int w, h;
        int factor, x, y;
    };
    const Case cases[] = {
        {640, 480, 1, 0, 0},
        {800, 600, 1, 80, 60},
        {1279, 959, 1, 319, 239},
        {1280, 960, 2, 0, 0},
        {1920, 1080, 2, 320, 60},
        {2000, 960, 2, 360, 0},
        {1920, 1440, 3, 0, 0},
        {3840, 2160, 4, 640, 120},
        {600, 400, 1, -20, -40},
        {100, 900, 1, -270, 210},
        // Smaller by an odd number of pixels: the odd one is cut at the left and the top.
        {639, 479, 1, -1, -1},
        {601, 397, 1, -20, -42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const dw::Placement p = dw::placePicture(c.w, c.h);
        EXPECT_EQ(p.factor, c.factor);
        EXPECT_EQ(p.dst.x, c.x);
        EXPECT_EQ(p.dst.y, c.y);
        EXPECT_EQ(p.dst.w, 640 * c.factor);
        EXPECT_EQ(p.dst.h, 480 * c.factor);
    }
    EXPECT_EQ(dw::largestScale(1920, 1080), 2);
    EXPECT_EQ(dw::largestScale(1024, 768), 1);
    EXPECT_EQ(dw::largestScale(300, 200), 1);
}

// Every destination pixel is the source pixel under it, or untouched.
TEST(Presenter, ScaledCopyGivesSquarePixelsAndClips) {
    Surface src(SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGB888));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch)[x] =
                0x010203u * static_cast<Uint32>(1 + x + 5 * y);
        }
    }
    struct Case {
        int factor, x, y;
    };
    const Case cases[] = {{1, 0, 0}, {1, 3, 2}, {2, 1, 1}, {3, -4, -2}, {2, 12, 5}, {4, -1, 0}, {3, 20, 20}};
    const Uint32 untouched = 0xABCDEFu;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        Surface dst(SDL_CreateRGBSurfaceWithFormat(0, 17, 9, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(dst.get(), nullptr, untouched);
        dw::scaleCopy(src.get(), dst.get(), c.factor, c.x, c.y);
        for (int y = 0; y < dst->h; ++y) {
            for (int x = 0; x < dst->w; ++x) {
                const int sx = x - c.x;
                const int sy = y - c.y;
                const bool inside = sx >= 0 && sy >= 0 && sx < 5 * c.factor && sy < 3 * c.factor;
                const Uint32 want = inside ? pixelAt(src.get(), sx / c.factor, sy / c.factor) : untouched;
                ASSERT_EQ(pixelAt(dst.get(), x, y), want) << x << "," << y;
            }
        }
    }
}

// The window surface against the game's picture after a pass: whole-factor
// pixels where the picture lands, black around it.
void expectShown(const dwtest::Session& s, int factor, int ox, int oy) {
    SDL_Surface* ws = SDL_GetWindowSurface(s.window.sdlWindow());
    ASSERT_NE(ws, nullptr);
    SDL_Surface* picture = s.g.screen->surface();
    ASSERT_EQ(ws->format->format, picture->format->format);
    int wrong = 0;
    for (int y = 0; y < ws->h; y += 7) {
        for (int x = 0; x < ws->w; x += 5) {
            const int sx = (x - ox) / factor;
            const int sy = (y - oy) / factor;
            const bool inside = x >= ox && y >= oy && sx < 640 && sy < 480;
            const Uint32 want = inside ? pixelAt(picture, sx, sy) : SDL_MapRGB(ws->format, 0, 0, 0);
            wrong += pixelAt(ws, x, y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Presenter, EachSizeShowsTheLivePicture) {
    dwtest::Session s;
    s.passes(20);
    // At 1x every byte of the picture reaches the window as it is.
    SDL_Surface* ws = SDL_GetWindowSurface(s.window.sdlWindow());
    ASSERT_EQ(ws->w, 640);
    ASSERT_EQ(ws->h, 480);
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(std::memcmp(static_cast<const std::uint8_t*>(ws->pixels) + y * ws->pitch,
                              static_cast<const std::uint8_t*>(s.g.screen->surface()->pixels) +
                                  y * s.g.screen->surface()->pitch,
                              640 * 4),
                  0)
            << "row " << y;
    }
    struct Case {
        int w, h, factor, x, y;
    };
    const Case cases[] = {
        {800, 600, 1, 80, 60}, {1280, 960, 2, 0, 0}, {1400, 1000, 2, 60, 20}, {640, 480, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_SetWindowSize(s.window.sdlWindow(), c.w, c.h);
        // Down moves the title cursor: what is shown is this pass's picture.
        s.press(dw::Key::Down);
        s.pass();
        EXPECT_EQ(s.window.presenter()->placement().factor, c.factor);
        expectShown(s, c.factor, c.x, c.y);
    }
}

TEST(Presenter, TheTexturePathPlacesByTheDrawableSize) {
    dwtest::Session s(false);
    s.window.path = dw::PresentPath::Texture;
    dw::startup(s.g);
    s.pass();
    EXPECT_EQ(s.window.presenter()->placement().factor, 1);
    SDL_SetWindowSize(s.window.sdlWindow(), 1300, 980);
    s.pass();
    EXPECT_EQ(s.window.presenter()->placement().factor, 2);
    EXPECT_EQ(s.window.presenter()->placement().dst.x, 10);
    EXPECT_EQ(s.window.presenter()->placement().dst.y, 10);
}

// A window manager can end fullscreen behind the game's back; the next F11
// then asks for fullscreen again instead of leaving a state already left.
TEST(Presenter, FullscreenToggleGoesByTheWindowsOwnState) {
    dwtest::Session s;
    std::vector<dw::DisplaySettings> saved;
    s.window.changed = [&saved](const dw::DisplaySettings& d) { saved.push_back(d); };
    EXPECT_EQ(s.window.note, "");  // scale 1 fits any display
    SDL_Window* w = s.window.sdlWindow();
    const auto isFullscreen = [w] { return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0; };
    s.window.presenter()->toggleFullscreen();
    ASSERT_TRUE(isFullscreen());
    SDL_SetWindowFullscreen(w, 0);
    s.window.presenter()->toggleFullscreen();
    EXPECT_TRUE(isFullscreen());
    s.window.presenter()->toggleFullscreen();
    EXPECT_FALSE(isFullscreen());
    EXPECT_EQ(saved, (std::vector<dw::DisplaySettings>{{1, true}, {1, true}, {1, false}}));
}

// A scale that does not fit the display is cut to one that does, and the
// window says so once.
TEST(Window, AScaleTooLargeForTheDisplayIsCutAndNamed) {
    dwtest::Session s(false);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    const int fits = dw::largestScale(usable.w, usable.h);
    s.window.settings.scale = 16;
    dw::startup(s.g);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(s.window.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 640 * fits);
    EXPECT_EQ(h, 480 * fits);
    EXPECT_EQ(s.window.note, "scale 16 does not fit the display's usable " + std::to_string(usable.w) +
                                 " x " + std::to_string(usable.h) + " pixels; using scale " +
                                 std::to_string(fits));
}

SDL_Event windowKey(SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

// F10, F11 and Alt+Enter as SDL delivers them, through the real input to the
// window's presenter, on a display taken to fit 3x.
TEST(Presenter, TheWindowKeysStepTheScaleRoundAndToggleFullscreen) {
    dwtest::Session s;
    dw::Presenter* presenter = s.window.presenter();
    ASSERT_NE(presenter, nullptr);
    presenter->scaleThatFits = [](int) { return 3; };
    std::vector<dw::DisplaySettings> reported;
    s.window.changed = [&reported](const dw::DisplaySettings& d) { reported.push_back(d); };
    dw::SdlInput input;
    input.setDisplay(presenter);
    input.events();  // whatever start-up queued

    struct Step {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        bool fullscreen;
        int scale;  // of the window, when not fullscreen
        bool reports;
    };
    const Step steps[] = {
        {"F10: 2x", SDLK_F10, KMOD_NONE, false, 2, true},
        {"F10: 3x, the largest that fits", SDLK_F10, KMOD_NONE, false, 3, true},
        {"F10 past the largest: back to 1x", SDLK_F10, KMOD_NONE, false, 1, true},
        {"F10: 2x again", SDLK_F10, KMOD_NONE, false, 2, true},
        {"Enter alone is no window key", SDLK_RETURN, KMOD_NONE, false, 2, false},
        {"Alt alone on another key neither", SDLK_z, KMOD_LALT, false, 2, false},
        {"Alt+Enter: fullscreen", SDLK_RETURN, KMOD_LALT, true, 2, true},
        {"F10 does nothing in fullscreen", SDLK_F10, KMOD_NONE, true, 2, false},
        {"right Alt+keypad Enter: the 2x window again", SDLK_KP_ENTER, KMOD_RALT, false, 2, true},
        {"F11: fullscreen", SDLK_F11, KMOD_NONE, true, 2, true},
        {"F11: the window", SDLK_F11, KMOD_NONE, false, 2, true},
        {"F10 after the round trip: 3x", SDLK_F10, KMOD_NONE, false, 3, true},
        {"F10: round to 1x once more", SDLK_F10, KMOD_NONE, false, 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t reportsBefore = reported.size();
        SDL_Event e = windowKey(step.key, step.mod);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        int keyDowns = 0;
        for (const dw::Event& ev : input.events()) {
            keyDowns += ev.kind == dw::Event::Kind::KeyDown;
        }
        // The game still hears the key.
        EXPECT_EQ(keyDowns, 1);
        const bool fullscreen = (SDL_GetWindowFlags(s.window.sdlWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
        EXPECT_EQ(fullscreen, step.fullscreen);
        if (!step.fullscreen) {
            int w = 0;
            int h = 0;
            SDL_GetWindowSize(s.window.sdlWindow(), &w, &h);
            EXPECT_EQ(w, 640 * step.scale);
            EXPECT_EQ(h, 480 * step.scale);
            s.pass();
            EXPECT_EQ(presenter->placement().factor, step.scale);
        }
        if (step.reports) {
            ASSERT_EQ(reported.size(), reportsBefore + 1);
            EXPECT_EQ(reported.back(), (dw::DisplaySettings{step.scale, step.fullscreen}));
        } else {
            EXPECT_EQ(reported.size(), reportsBefore);
        }
    }
}

}  // namespace
