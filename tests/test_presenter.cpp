#include "fakes/fake_platform.h"
#include "platform/presenter.h"
#include "platform/sdl_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>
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

// Where the picture goes filled, and where the screen's size leaves the
// choice to fill (Auto): whole factors stay while they reach three quarters
// of the height. The block maps give every game pixel one run of whole
// pixels, the runs differing by at most one.
TEST(Presenter, FillsTheLargest43SizeWithBlocksDifferingByAtMostOne) {
    struct Case {
        int w, h;
        int fillW, fillH, fillX, fillY;
        bool autoFills;
    };
    const Case cases[] = {
        {1366, 768, 1024, 768, 171, 0, true},
        {1280, 800, 1066, 800, 107, 0, true},
        {1536, 864, 1152, 864, 192, 0, true},
        {1920, 1080, 1440, 1080, 240, 0, false},
        {1024, 768, 1024, 768, 0, 0, true},
        {2560, 1440, 1920, 1440, 320, 0, false},
        {3840, 2160, 2880, 2160, 480, 0, false},
        {1280, 960, 1280, 960, 0, 0, false},
        {800, 600, 800, 600, 0, 0, false},
        // Odd sizes: 4:3 to the pixel below, the odd pixel of the border at the right or the bottom.
        {1001, 751, 1001, 750, 0, 0, true},
        {1367, 769, 1025, 769, 171, 0, true},
        {700, 1000, 700, 525, 0, 237, true},
        {641, 481, 641, 480, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const dw::Placement fill = dw::fillPicture(c.w, c.h);
        EXPECT_TRUE(fill.fill);
        EXPECT_EQ(fill.dst.w, c.fillW);
        EXPECT_EQ(fill.dst.h, c.fillH);
        EXPECT_EQ(fill.dst.x, c.fillX);
        EXPECT_EQ(fill.dst.y, c.fillY);
        EXPECT_EQ(fill.factor, std::min(c.fillW / 640, c.fillH / 480));
        const dw::Placement chosen = dw::placeFor(c.w, c.h, dw::Scaling::Auto);
        EXPECT_EQ(chosen.fill, c.autoFills);
        const dw::Placement whole = dw::placeFor(c.w, c.h, dw::Scaling::Whole);
        EXPECT_FALSE(whole.fill);
        EXPECT_EQ(whole.dst.h, 480 * whole.factor);
        if (!c.autoFills) {
            EXPECT_EQ(chosen.dst.h, whole.dst.h);
        }
        for (const auto& [from, to] : {std::pair{640, c.fillW}, std::pair{480, c.fillH}}) {
            const std::vector<int> map = dw::blockMap(from, to);
            ASSERT_EQ(static_cast<int>(map.size()), to);
            std::vector<int> run(static_cast<std::size_t>(from), 0);
            for (int i = 0; i < to; ++i) {
                ASSERT_TRUE(i == 0 ? map[0] == 0 : map[i] - map[i - 1] == 0 || map[i] - map[i - 1] == 1)
                    << "pixel " << i << " leaves the run of " << (i ? map[i - 1] : 0);
                ++run[static_cast<std::size_t>(map[i])];
            }
            EXPECT_GE(*std::min_element(run.begin(), run.end()), to / from);
            EXPECT_LE(*std::max_element(run.begin(), run.end()), to / from + 1);
        }
    }
    // Smaller than the picture there is nothing to fill: 1x, its middle shown, as before.
    for (const dw::Scaling scaling : {dw::Scaling::Auto, dw::Scaling::Fill}) {
        const dw::Placement small = dw::placeFor(600, 400, scaling);
        EXPECT_FALSE(small.fill);
        EXPECT_EQ(small.dst.x, -20);
        EXPECT_EQ(small.dst.y, -40);
        const dw::Placement exact = dw::placeFor(640, 480, scaling);
        EXPECT_EQ(exact.dst.w, 640);
        EXPECT_EQ(exact.dst.x, 0);
    }
}

// A picture of all different pixels, filled onto a laptop's screen: each of
// its pixels becomes one solid rectangle of 1 or 2 pixels a side, nothing
// is left out and nothing outside the placement is touched.
TEST(Presenter, AFilledCopyDrawsEachPixelAsOneSolidBlock) {
    Surface src(SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888));
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch)[x] =
                static_cast<Uint32>(1 + x + 640 * y);
        }
    }
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1366, 768}, Case{1280, 800}, Case{1001, 751}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Surface dst(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(dst.get(), nullptr, 0);
        const dw::Placement p = dw::fillPicture(c.w, c.h);
        dw::fillCopy(src.get(), dst.get(), p.dst);
        struct Block {
            int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, area = 0;
        };
        std::vector<Block> blocks(640 * 480);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const Uint32 v = pixelAt(dst.get(), x, y);
                const bool inside = x >= p.dst.x && y >= p.dst.y && x < p.dst.x + p.dst.w && y < p.dst.y + p.dst.h;
                ASSERT_EQ(v != 0, inside) << x << "," << y;
                if (v == 0) {
                    continue;
                }
                Block& b = blocks[v - 1];
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.area;
            }
        }
        int bad = 0;
        for (const Block& b : blocks) {
            const int bw = b.x1 - b.x0 + 1;
            const int bh = b.y1 - b.y0 + 1;
            bad += b.area == 0 || b.area != bw * bh || bw < 1 || bw > 2 || bh < 1 || bh > 2;
        }
        EXPECT_EQ(bad, 0);
    }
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
    const Case cases[] = {{800, 600, 1, 80, 60},   {1280, 960, 2, 0, 0}, {1400, 1000, 2, 60, 20},
                          {1366, 768, 0, 171, 0}, {640, 480, 1, 0, 0}};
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
        {"right Alt+keypad Enter: the window, filled", SDLK_KP_ENTER, KMOD_RALT, false, kFilled, Scaling::Fill,
         true, true},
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
