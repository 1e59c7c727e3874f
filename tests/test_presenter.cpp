#include "fakes/fake_platform.h"
#include "platform/presenter.h"
#include "platform/sdl_platform.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

Uint32 pixelAt(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

// The window surface against the game's picture after a pass: the pixel
// under each point where the picture lands, black around it.
void expectShown(const dwtest::Session& s, const dw::Placement& p) {
    SDL_Surface* ws = SDL_GetWindowSurface(s.window.sdlWindow());
    ASSERT_NE(ws, nullptr);
    SDL_Surface* picture = s.g.screen->surface();
    ASSERT_EQ(ws->format->format, picture->format->format);
    const SDL_Rect& d = p.dst;
    int wrong = 0;
    for (int y = 0; y < ws->h; y += 7) {
        for (int x = 0; x < ws->w; x += 5) {
            const bool inside = x >= d.x && y >= d.y && x < d.x + d.w && y < d.y + d.h;
            const Uint32 want = inside ? pixelAt(picture, (x - d.x) * 640 / d.w, (y - d.y) * 480 / d.h)
                                       : SDL_MapRGB(ws->format, 0, 0, 0);
            wrong += pixelAt(ws, x, y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

void expectShown(const dwtest::Session& s, int factor, int ox, int oy) {
    dw::Placement p;
    p.factor = factor;
    p.dst = {ox, oy, 640 * factor, 480 * factor};
    expectShown(s, p);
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
    // Factor 0: filled, 1024 x 768, where 1x would be under three quarters of the height.
    const Case cases[] = {{800, 600, 1, 80, 60},
                          {1280, 960, 2, 0, 0},
                          {1400, 1000, 2, 60, 20},
                          {1366, 768, 0, 171, 0},
                          {640, 480, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_SetWindowSize(s.window.sdlWindow(), c.w, c.h);
        // Down moves the title cursor: what is shown is this pass's picture.
        s.press(dw::Key::Down);
        s.pass();
        const dw::Placement& p = s.window.presenter()->placement();
        EXPECT_EQ(p.fill, c.factor == 0);
        if (c.factor == 0) {
            EXPECT_EQ(p.dst.x, c.x);
            EXPECT_EQ(p.dst.y, c.y);
            EXPECT_EQ(p.dst.w, 1024);
            EXPECT_EQ(p.dst.h, 768);
            expectShown(s, p);
        } else {
            EXPECT_EQ(p.factor, c.factor);
            expectShown(s, c.factor, c.x, c.y);
        }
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
// window's presenter, on a display taken to offer 2000 x 1500 (3x fits, and
// filled 2000 x 1500). Fullscreen is the dummy driver's 1024 x 768 screen,
// where a whole factor is 1x and filling is 1024 x 768.
TEST(Presenter, TheWindowKeysStepTheScaleRoundAndToggleFullscreen) {
    dwtest::Session s;
    dw::Presenter* presenter = s.window.presenter();
    ASSERT_NE(presenter, nullptr);
    presenter->usableSize = [](int) { return SDL_Point{2000, 1500}; };
    std::vector<dw::DisplaySettings> reported;
    s.window.changed = [&reported](const dw::DisplaySettings& d) { reported.push_back(d); };
    dw::SdlInput input;
    input.setDisplay(presenter);
    input.events();  // whatever start-up queued

    using dw::Scaling;
    constexpr int kFilled = 0;  // the window's scale: the filled one
    struct Step {
        const char* what;
        SDL_Keycode key;
        Uint16 mod;
        bool fullscreen;
        int scale;  // of the window, when not fullscreen
        Scaling scaling;
        bool fills;  // the picture as shown
        bool reports;
    };
    const Step steps[] = {
        {"F10: 2x", SDLK_F10, KMOD_NONE, false, 2, Scaling::Auto, false, true},
        {"F10: 3x, the largest whole factor", SDLK_F10, KMOD_NONE, false, 3, Scaling::Auto, false, true},
        {"F10: the largest window, filled", SDLK_F10, KMOD_NONE, false, kFilled, Scaling::Fill, true, true},
        {"F10 past filled: back to 1x", SDLK_F10, KMOD_NONE, false, 1, Scaling::Whole, false, true},
        {"F10: 2x again", SDLK_F10, KMOD_NONE, false, 2, Scaling::Whole, false, true},
        {"Enter alone is no window key", SDLK_RETURN, KMOD_NONE, false, 2, Scaling::Whole, false, false},
        {"Alt alone on another key neither", SDLK_z, KMOD_LALT, false, 2, Scaling::Whole, false, false},
        {"Alt+Enter: fullscreen, whole", SDLK_RETURN, KMOD_LALT, true, 2, Scaling::Whole, false, true},
        {"F10 in fullscreen: filled", SDLK_F10, KMOD_NONE, true, 2, Scaling::Fill, true, true},
        {"right Alt+keypad Enter: the window, filled", SDLK_KP_ENTER, KMOD_RALT, false, kFilled,
         Scaling::Fill, true, true},
        {"F11: fullscreen, filled", SDLK_F11, KMOD_NONE, true, 3, Scaling::Fill, true, true},
        {"F10 in fullscreen: whole", SDLK_F10, KMOD_NONE, true, 3, Scaling::Whole, false, true},
        {"F11: the window at the whole factor", SDLK_F11, KMOD_NONE, false, 3, Scaling::Whole, false, true},
        {"F10 after the round trip: filled", SDLK_F10, KMOD_NONE, false, kFilled, Scaling::Fill, true, true},
        {"F10: round to 1x once more", SDLK_F10, KMOD_NONE, false, 1, Scaling::Whole, false, true},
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
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(s.window.sdlWindow(), &w, &h);
        if (!step.fullscreen) {
            EXPECT_EQ(w, step.scale == kFilled ? 2000 : 640 * step.scale);
            EXPECT_EQ(h, step.scale == kFilled ? 1500 : 480 * step.scale);
        }
        s.pass();
        const dw::Placement& p = presenter->placement();
        EXPECT_EQ(p.fill, step.fills);
        EXPECT_EQ(p.dst.w, step.fills ? 4 * h / 3 : 640 * dw::largestScale(w, h));
        if (step.reports) {
            ASSERT_EQ(reported.size(), reportsBefore + 1);
            const int scale = step.scale == kFilled ? 3 : step.scale;
            EXPECT_EQ(reported.back(), (dw::DisplaySettings{scale, step.fullscreen, step.scaling}));
        } else {
            EXPECT_EQ(reported.size(), reportsBefore);
        }
    }
}

// Fullscreen on a laptop-sized screen fills it unless whole factors were
// chosen; F10 there swaps the two, and a filled window opens as large as fits.
TEST(Presenter, FullscreenFillsASmallScreenByDefault) {
    for (const dw::Scaling scaling : {dw::Scaling::Auto, dw::Scaling::Whole, dw::Scaling::Fill}) {
        SCOPED_TRACE(static_cast<int>(scaling));
        dwtest::Session s(false);
        s.window.settings.fullscreen = true;
        s.window.settings.scaling = scaling;
        dw::startup(s.g);
        s.pass();
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(s.window.sdlWindow(), &w, &h);
        ASSERT_EQ(w * 3, h * 4) << "the dummy driver's screen is taken to be 4:3, " << w << "x" << h;
        ASSERT_LT(h, 960) << "and under 2x";
        const bool fills = scaling != dw::Scaling::Whole;
        EXPECT_EQ(s.window.presenter()->placement().fill, fills);
        EXPECT_EQ(s.window.presenter()->placement().dst.h, fills ? h : 480);
        s.window.presenter()->stepScale();
        s.pass();
        EXPECT_EQ(s.window.presenter()->placement().fill, !fills);
    }
    dwtest::Session s(false);
    s.window.settings.scaling = dw::Scaling::Fill;
    dw::startup(s.g);
    s.pass();
    const SDL_Point usable = dw::usableDisplaySize(0);
    const dw::Placement p = s.window.presenter()->placement();
    EXPECT_TRUE(p.fill);
    EXPECT_EQ(p.dst.w, dw::fillPicture(usable.x, usable.y).dst.w);
    EXPECT_EQ(p.dst.h, dw::fillPicture(usable.x, usable.y).dst.h);
    expectShown(s, p);
}

}  // namespace
