// The program-wide state, created once and owned by the frame loop, with
// start-up and one pass of the loop.
#pragma once

#include "constants.h"
#include "image.h"
#include "pickups.h"
#include "platform/platform.h"
#include "player.h"
#include "rain.h"
#include "random.h"
#include "scene.h"
#include "screen.h"
#include "spritesheet.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dw {

struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

struct Game {
    explicit Game(Platform& platform)
        : clock(platform.clock), input(platform.input), mixer(platform.mixer), window(platform.window) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Clock& clock;
    Input& input;
    Mixer& mixer;
    Window& window;
    // Where the asset files are read from, relative to the working directory.
    std::string resDir = "res";
    // False to take the status font built into the game without asking the
    // system: a headless replay's summary must not depend on the machine's fonts.
    bool systemFonts = true;

    // Program-wide variables, in the order start-up sets them.
    double dropFPS = initdropFPS;
    // Draws on the window's picture once start-up has opened it.
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
    bool gameOn = true;
    Track isPlaying = Track::none;
    int titlechoice = 0;
    std::uint64_t init_time = 0;
    Scene isFadingIn = Scene::none;
    Scene isFadingOut = Scene::none;
    Player player1;
    std::vector<RainEntity> drops;
    std::vector<extraUmbrella> extraUmbrellas;
    std::vector<Drop> titlechooser;
    double sil_time = 0;
    std::unique_ptr<TTF_Font, FontDeleter> myfont;
    Scene gameState = Scene::splash;
    int player_ss_width = 3;
    int playerspriteno = 0;
    int pfbsno = 0;
    int j = 0;
    double timeWhenHit = 0;
    double timeWhenArmed = 0;

    // The assets, loaded once at start-up.
    Mixer::Effect sfxGameStart = -1;
    Mixer::Effect sfxGameStart2 = -1;
    Mixer::Effect sfxHelp = -1;
    Mixer::Effect sfxBack = -1;
    Mixer::Effect sfxArms = -1;
    Mixer::Effect sfxRain = -1;
    Mixer::Effect sfxSplish = -1;
    Mixer::Effect sfxSplish2 = -1;
    Mixer::Effect sfxHurt = -1;
    Mixer::Effect sfxDead = -1;
    SurfacePtr gameIcon;
    std::optional<spritesheet> ss1;
    std::optional<spritesheet> ss2;
    std::optional<spritesheet> ss3;
    Image splash;
    Image helpbg;
    Image pausebg;
    Image dedsplash;
    Image bg1;
    std::vector<Image> player_ss;
    std::vector<Image> player_ssA;
    std::vector<Image> enem_ss;
    std::vector<Image> scatter_ss;
    std::vector<Image> item_ss0;
    std::vector<Image> item_ss1;

    std::array<Image*, 5> imgs{};

    // The keyboard state read by the play frame.
    KeyState keys;
    Rng rng;

    double now() { return clock.now(); }
    std::uint64_t ticks() { return clock.ticks(); }
    // Clock frames of 1/30 s since start-up, from a fresh reading.
    std::uint64_t frameNo() { return ticks() * FPS / 1000; }
    // The tick test with period n.
    bool tick(std::uint64_t n) { return frameNo() % n == 0; }
    bool animTick() { return tick(ANIMTICK); }

    Image& picture(Scene s);
};

// Start-up from the audio mixer on; the media library must already be
// started. Throws MediaError when anything cannot be opened or read.
void startup(Game& g);

// One pass of the frame loop, from the clear to the wait.
void pass(Game& g);

}  // namespace dw
