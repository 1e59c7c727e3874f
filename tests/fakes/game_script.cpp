/*
 * Drives a whole session from a string of bytes. Each turn of the main loop reads a head byte that
 * picks an operation, takes the argument bytes that operation needs, then runs one or more passes
 * and checks the rules after each. The reset comes first, and the picture names are gathered once
 * before the loop as the yardstick for every draw. The script ends when the bytes run out, the
 * pass limit is reached, the game stops or a rule breaks.
 */
#include "game_script.h"

#include "dwgame/constants.h"

#include <bit>
#include <set>

namespace dwtest {

namespace {

using dw::Key;
using dw::Scene;

// What a pass of the script does, from the low bits of its first byte.
enum class Op { Pass, KeyDown, Hold, WallStep, Gap, FrameLength, Passes, Quit };

// Must equal the number of values in Op, since a head byte is reduced by it before the cast. For
// example 0x83 is 131, and 131 % 8 = 3 gives WallStep, with the top bit still free to pick its
// variant.
constexpr int kOpCount = 8;

}  // namespace

std::string brokenRule(const Session& s, const std::set<std::string>& pictures) {
    const dw::Game& g = s.g;
    if (g.drops.size() > static_cast<std::size_t>(dw::MAXDROPS) + 2) {
        return "rain list holds " + std::to_string(g.drops.size());
    }
    // Only the upper end is checked, so a health below zero is no broken rule.
    if (g.player1.health > 100) {
        return "health " + std::to_string(g.player1.health);
    }
    if (g.player1.umbrellas < 0) {
        return "umbrella stock " + std::to_string(g.player1.umbrellas);
    }
    bool known = false;
    for (const Scene sc : dw::states) {
        known = known || g.gameState == sc;
    }
    if (!known) {
        return "scene " + std::to_string(static_cast<int>(g.gameState));
    }
    for (const dw::DrawRecord& d : s.draws) {
        // Status lines are rendered afresh each frame; all else was loaded.
        if (d.name.rfind("hud:", 0) != 0 && pictures.count(d.name) == 0) {
            return "drew \"" + d.name + "\"";
        }
    }
    return {};
}

// Pictures that hold nothing are left out, so a logged draw under such a name counts as a broken
// rule unless another loaded picture shares it.
std::set<std::string> loadedPictures(const dw::Game& g) {
    std::set<std::string> names;
    for (const dw::Image* img : {&g.splash, &g.helpbg, &g.pausebg, &g.dedsplash, &g.bg1}) {
        if (*img) {
            names.insert(img->name());
        }
    }
    for (const auto* set :
         {&g.player_ss, &g.player_ssA, &g.enem_ss, &g.scatter_ss, &g.item_ss0, &g.item_ss1}) {
        for (const dw::Image& img : *set) {
            if (img) {
                names.insert(img.name());
            }
        }
    }
    return names;
}

// Start-up is not run again: the loaded pictures stay and only their opacity is put back. A new
// piece of game state that a pass can change needs a line here, or one script would leak into the
// next.
void resetToStart(Session& s) {
    dw::Game& g = s.g;
    g.dropFPS = dw::initdropFPS;
    g.gameOn = true;
    g.isPlaying = dw::Track::none;
    g.titlechoice = 0;
    g.init_time = 0;
    g.isFadingIn = Scene::none;
    g.isFadingOut = Scene::none;
    g.player1 = dw::Player{};
    g.drops.clear();
    g.extraUmbrellas.clear();
    g.titlechooser.clear();
    g.sil_time = 0;
    g.gameState = Scene::splash;
    g.player_ss_width = 3;
    g.playerspriteno = 0;
    g.pfbsno = 0;
    g.j = 0;
    g.timeWhenHit = 0;
    g.timeWhenArmed = 0;
    g.splash.setOpacity(255);
    for (dw::Image* img : {&g.helpbg, &g.pausebg, &g.dedsplash, &g.bg1}) {
        img->setOpacity(255);
    }
    g.keys = {};
    g.rng = dw::Rng{};
    // A temporary clock supplies the values, so the defaults are written only in FakeClock.
    s.clock.nowValue = FakeClock{}.nowValue;
    s.clock.ticksValue = FakeClock{}.ticksValue;
    s.clock.frameMs = FakeClock{}.frameMs;
    s.input.queue.clear();
    s.input.held = {};
    s.mixer.cues.clear();
    // Must follow the clearing of the cues: it moves the mixer's mark to the list's present size,
    // now 0. Done the other way round, the old mark would stay and hide the next effects.
    s.mixer.takeEffects();
    s.draws.clear();
}

std::string playScript(Session& s, const std::uint8_t* data, std::size_t size) {
    resetToStart(s);
    const std::set<std::string> pictures = loadedPictures(s.g);
    // Blits go to a 1 × 1 target so that a long script runs in milliseconds;
    // every position is still turned into a pixel place as on the window.
    struct ScreenSwap {
        dw::Game& g;
        SDL_Surface* window;
        dw::SurfacePtr tiny;
        // Runs on every way out, including the early return for a broken rule. The window's
        // surface is back in place before `tiny` is freed, as members are destroyed after this
        // body.
        ~ScreenSwap() { g.screen->setSurface(window); }
    } swap{s.g, s.g.screen->surface(),
           dw::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, s.g.screen->format()->format))};
    s.g.screen->setSurface(swap.tiny.get());
    std::size_t at = 0;
    // Past the end it yields 0, so an operation cut short still gets its arguments.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    int passes = 0;
    while (at < size && passes < kMaxScriptPasses && s.g.gameOn) {
        const std::uint8_t head = next();
        int repeat = 1;
        switch (static_cast<Op>(head % kOpCount)) {
        case Op::Pass: break;
        case Op::KeyDown: s.press(static_cast<Key>(next() % dw::kKeyCount)); break;
        case Op::Hold: {
            const std::uint8_t b = next();
            // The low bits choose among all key values but the last, and the top bit says held or
            // released.
            s.input.held.set(static_cast<Key>(b % (dw::kKeyCount - 1)), (b & 0x80) != 0);
            break;
        }
        case Op::WallStep:
            if ((head & 0x80) != 0) {
                // The wall clock set to any double at all: NaN, the infinities,
                // a year far past 2106, as a recording can hold.
                std::uint64_t bits = 0;
                // The first byte ends up highest, in the sign and exponent: 7F F0 and six zero
                // bytes make positive infinity.
                for (int i = 0; i < 8; ++i) {
                    bits = bits << 8 | next();
                }
                s.clock.nowValue = std::bit_cast<double>(bits);
                break;
            }
            // The wall clock set back or forward by up to about two hours.
            s.clock.nowValue += (static_cast<double>(next()) - 128.0) * 60.0 + next() / 256.0;
            break;
        // At most 255 * 1000 + 255 = 255255 ms, a little over four minutes.
        case Op::Gap: s.clock.advanceMs(std::uint64_t{next()} * 1000 + next()); break;
        // Gives 1 to 120 ms and never 0, so the fake clock moves on at every frame wait: byte 119
        // gives 120, byte 120 gives 1.
        case Op::FrameLength: s.clock.frameMs = 1 + next() % 120; break;
        case Op::Passes: repeat = 1 + next() % 64; break;
        case Op::Quit: s.closeWindow(); break;
        }
        // The limits are tested again here because one operation can ask for up to 64 passes, and
        // the game may stop partway through them.
        for (int i = 0; i < repeat && s.g.gameOn && passes < kMaxScriptPasses; ++i) {
            s.pass();
            ++passes;
            if (const std::string why = brokenRule(s, pictures); !why.empty()) {
                return "pass " + std::to_string(passes) + ": " + why;
            }
        }
    }
    return {};
}

}  // namespace dwtest
