// The quick ways of drawing (copies where nothing blends, pictures composed
// over the sky once, status lines kept between passes) against a reference
// screen that blends every faded picture and renders every status line.
#include "dwgame/game.h"
#include "dwgame/play.h"
#include "fakes/fake_platform.h"
#include "fakes/reference_screen.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dw::Key;
using dw::Scene;

std::vector<Uint8> screenBytes(const dw::Game& g) {
    SDL_Surface* s = g.screen->surface();
    const std::size_t row = static_cast<std::size_t>(s->w) * s->format->BytesPerPixel;
    std::vector<Uint8> out(row * static_cast<std::size_t>(s->h));
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(out.data() + row * static_cast<std::size_t>(y),
                    static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, row);
    }
    SDL_UnlockSurface(s);
    return out;
}

// The first byte where two window surfaces differ, as "x,y", or "" when none does.
std::string firstDifference(const dw::Game& a, const dw::Game& b) {
    const std::vector<Uint8> pa = screenBytes(a);
    const std::vector<Uint8> pb = screenBytes(b);
    if (pa.size() != pb.size()) {
        return "sizes differ";
    }
    const SDL_Surface* s = a.screen->surface();
    const std::size_t row = static_cast<std::size_t>(s->w) * s->format->BytesPerPixel;
    for (std::size_t i = 0; i < pa.size(); ++i) {
        if (pa[i] != pb[i]) {
            return std::to_string((i % row) / s->format->BytesPerPixel) + "," + std::to_string(i / row);
        }
    }
    return "";
}

// Two games driven by the same keys and clock, one on the reference screen.
struct Twins {
    dwtest::Session fast;
    dwtest::Session old;
    std::vector<std::string> mismatches;
    std::set<std::size_t> distinctFrames;  // hashes of the pictures shown
    int compared = 0;

    Twins() { dwtest::useReferenceScreen(old); }

    void both(const std::function<void(dwtest::Session&)>& act) {
        act(fast);
        act(old);
    }
    void press(Key k) {
        both([k](dwtest::Session& s) { s.press(k); });
    }
    void hold(Key k) {
        both([k](dwtest::Session& s) { s.hold(k); });
    }
    void release(Key k) {
        both([k](dwtest::Session& s) { s.release(k); });
    }
    // Passes, comparing the window surfaces after each one.
    void passes(int n, const std::string& where) {
        for (int i = 0; i < n; ++i) {
            fast.pass();
            old.pass();
            ++compared;
            const std::string diff = firstDifference(fast.g, old.g);
            if (!diff.empty()) {
                mismatches.push_back(where + " pass " + std::to_string(i) + " at " + diff);
            }
            const std::vector<Uint8> shown = screenBytes(fast.g);
            distinctFrames.insert(std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size())));
        }
    }
};

TEST(DrawPaths, EveryScreenAndEveryFadeStepMatchesTheBlendPathByteForByte) {
    Twins t;
    t.passes(3, "title");
    t.press(Key::Down);
    t.passes(1, "title, help line chosen");
    t.press(Key::Z);
    t.passes(20, "open help");
    t.press(Key::X);
    t.passes(20, "close help after a long visit");
    t.press(Key::Z);
    t.passes(5, "open help again");
    t.press(Key::X);
    t.passes(6, "close help after five frames");
    t.press(Key::Up);
    t.passes(1, "title, start line chosen");
    t.press(Key::Z);
    t.passes(4, "mid-fade start");
    t.hold(Key::X);
    t.passes(1, "pause taken mid-fade");
    t.release(Key::X);
    t.passes(20, "pause screen");
    t.press(Key::C);
    t.passes(25, "resume");
    // Rain builds up while the status lines change.
    t.passes(120, "play");
    t.hold(Key::X);
    t.passes(1, "pause from full play");
    t.release(Key::X);
    t.passes(5, "pause mid-fade");
    t.press(Key::R);
    t.passes(20, "quit to the title");
    t.press(Key::Z);
    t.passes(30, "start again");
    t.both([](dwtest::Session& s) { s.g.player1.health = 0; });
    t.passes(6, "death");
    t.press(Key::Up);
    t.passes(1, "game-over key mid-fade");
    t.passes(15, "game over");
    t.press(Key::Up);
    t.passes(1, "game-over key");
    t.press(Key::Z);
    t.passes(25, "retry");
    EXPECT_TRUE(t.mismatches.empty())
        << t.mismatches.size() << " of " << t.compared << " passes differ, first: " << t.mismatches.front();
    // The run went through the screens it names: the same scene as the old
    // game, and far more than a handful of different pictures.
    EXPECT_EQ(t.fast.g.gameState, Scene::game);
    EXPECT_EQ(t.old.g.gameState, Scene::game);
    EXPECT_GT(t.distinctFrames.size(), 200U);
}

// Opacity and the picture's own alpha choose between copy and blend.
TEST(DrawPaths, OnlySeeThroughPicturesBlend) {
    struct Case {
        Uint32 format;
        int opacity;
        SDL_BlendMode mode;
    };
    const Case cases[] = {
        {SDL_PIXELFORMAT_RGB888, 255, SDL_BLENDMODE_NONE},
        {SDL_PIXELFORMAT_RGB888, 240, SDL_BLENDMODE_BLEND},
        {SDL_PIXELFORMAT_RGB888, 0, SDL_BLENDMODE_BLEND},
        {SDL_PIXELFORMAT_RGB24, 255, SDL_BLENDMODE_NONE},
        {SDL_PIXELFORMAT_ABGR8888, 255, SDL_BLENDMODE_BLEND},
        {SDL_PIXELFORMAT_ABGR8888, 15, SDL_BLENDMODE_BLEND},
    };
    for (const Case& c : cases) {
        dw::Image img(dw::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, c.format)));
        ASSERT_TRUE(img);
        // From the other side first, so that the mode must change.
        img.setOpacity(c.opacity == 255 ? 0 : 255);
        img.setOpacity(c.opacity);
        SDL_BlendMode mode = SDL_BLENDMODE_MOD;
        SDL_GetSurfaceBlendMode(img.surface(), &mode);
        EXPECT_EQ(mode, c.mode) << SDL_GetPixelFormatName(c.format) << " at " << c.opacity;
        Uint8 alpha = 0;
        SDL_GetSurfaceAlphaMod(img.surface(), &alpha);
        EXPECT_EQ(alpha, c.opacity);
    }
}

// The composed copy is taken only over a bare sky and at full opacity.
TEST(DrawPaths, TheComposedPictureStandsInOnlyOverTheBareSky) {
    dwtest::Session s;
    dw::Game& g = s.g;
    // Made when first needed, once for each see-through scene picture.
    EXPECT_TRUE(g.screen->composed().empty());
    for (int round = 0; round < 2; ++round) {
        for (const dw::Image* img : {&g.bg1, &g.pausebg, &g.dedsplash, &g.splash, &g.helpbg}) {
            g.screen->fillSky();
            g.screen->draw(*img, 0, 0);
        }
    }
    std::set<const SDL_Surface*> made;
    for (const dw::ComposedPicture& c : g.screen->composed()) {
        made.insert(c.of);
    }
    EXPECT_EQ(g.screen->composed().size(), 3U);
    EXPECT_EQ(made,
              (std::set<const SDL_Surface*>{g.bg1.surface(), g.pausebg.surface(), g.dedsplash.surface()}));

    // A drop drawn on the sky first must show through the see-through parts
    // of bg1, as a blend does and the composed copy would not.
    struct Case {
        const char* what;
        bool dropFirst;
        int opacity;
    };
    const Case cases[] = {
        {"bare sky", false, 255},
        {"a drop beneath", true, 255},
        {"faded", false, 120},
        {"faded over a drop", true, 120},
    };
    dwtest::Session old;
    dwtest::useReferenceScreen(old);
    std::vector<std::vector<Uint8>> shown;
    for (const Case& c : cases) {
        for (dwtest::Session* each : {&s, &old}) {
            dw::Game& game = each->g;
            game.screen->fillSky();
            if (c.dropFirst) {
                // Up in the clear sky at the top left, where bg1 lets it through.
                game.screen->draw(game.enem_ss.at(0), 100, 10);
            }
            game.bg1.setOpacity(c.opacity);
            game.screen->draw(game.bg1, 0, 0);
        }
        EXPECT_FALSE(s.g.screen->onlySky());
        EXPECT_EQ(firstDifference(s.g, old.g), "") << c.what;
        shown.push_back(screenBytes(s.g));
    }
    // The drop does show through, so the cases above tell the paths apart.
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[2], shown[3]);
}

// A status line is rendered again exactly when its text changes.
TEST(StatusLines, KeptUntilTheTextChangesAndDrawnAsFreshlyRendered) {
    dwtest::Session s;
    struct Step {
        double value;
        bool rendersAgain;
    };
    const Step steps[] = {{100, true}, {100, false}, {100.7, false}, {90, true}, {-0.5, true}, {0, false}};
    const dw::Image* last = nullptr;
    const SDL_Surface* lastSurface = nullptr;
    for (const Step& st : steps) {
        const dw::Image& img = dw::statusLine(s.g, 0, "Health", st.value);
        if (last) {
            EXPECT_EQ(img.surface() != lastSurface, st.rendersAgain) << st.value;
        }
        last = &img;
        lastSurface = img.surface();
        const dw::Image fresh = dw::hud(s.g, "Health", st.value);
        EXPECT_EQ(img.name(), fresh.name());
        ASSERT_EQ(img.width(), fresh.width());
        ASSERT_EQ(img.height(), fresh.height());
        for (int y = 0; y < img.height(); ++y) {
            const auto* a = static_cast<const Uint8*>(img.surface()->pixels) + y * img.surface()->pitch;
            const auto* b = static_cast<const Uint8*>(fresh.surface()->pixels) + y * fresh.surface()->pitch;
            ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(img.width())), 0)
                << st.value << " row " << y;
        }
    }
}

}  // namespace

namespace {

// A scene file keeps an alpha channel only when some pixel is see-through,
// since a picture without one is copied rather than blended.
TEST(DrawPaths, SceneFilesCarryAlphaOnlyWhereTheSkyShowsThrough) {
    for (const char* file : {"splash.png", "helpbg.png", "pausebg.png", "dedsplash.png", "bg1.png"}) {
        const dw::SurfacePtr raw(IMG_Load((std::string("res/") + file).c_str()));
        ASSERT_TRUE(raw) << file << ": " << IMG_GetError();
        if (raw->format->Amask == 0) {
            continue;
        }
        const dw::SurfacePtr rgba(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
        ASSERT_TRUE(rgba);
        bool seeThrough = false;
        for (int y = 0; y < rgba->h && !seeThrough; ++y) {
            const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                seeThrough = seeThrough || row[x * 4 + 3] != 255;
            }
        }
        EXPECT_TRUE(seeThrough) << file << " has an alpha channel but no see-through pixel";
    }
}

}  // namespace
