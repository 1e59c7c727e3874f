// The program-wide state, created once and owned by the frame loop, with
// start-up and one pass of the loop.
#pragma once

#include "constants.h"
#include "image.h"
#include "pickups.h"
#include "platform/platform.h"
#include "platform/presenter.h"
#include "platform/settings.h"
#include "player.h"
#include "rain.h"
#include "random.h"
#include "scene.h"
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

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct FontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

// One picture drawn onto the window, for tests that follow what was shown.
struct DrawRecord {
    std::string name;
    int x;
    int y;
    int opacity;
};

// The sky colour every pass begins with.
inline constexpr SDL_Color skyColour{133, 159, 192, 255};

// One status line of play, rendered again only when its text changes.
struct StatusLine {
    std::string text;
    Image image;
};

// A see-through picture blended once at full opacity over the sky, copied
// in its place whenever it would land on nothing but the sky.
struct ComposedPicture {
    const SDL_Surface* of;
    SurfacePtr overSky;
};

struct Game {
    explicit Game(Platform& platform) : clock(platform.clock), input(platform.input), mixer(platform.mixer) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Clock& clock;
    Input& input;
    Mixer& mixer;
    // Where the asset files are read from, relative to the working directory.
    std::string resDir = "res";
    // How the window opens and how its frames are shown, set before start-up.
    DisplaySettings display;
    PresentPath presentPath = PresentPath::Surface;

    // Program-wide variables, in the order start-up sets them.
    double dropFPS = initdropFPS;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    // Shows `screen` in the window; it owns the picture `screen` points to.
    std::unique_ptr<Presenter> presenter;
    SDL_Surface* screen = nullptr;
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

    // Set by tests to follow every draw.
    std::vector<DrawRecord>* drawLog = nullptr;
    // Set by tests and benchmarks to draw as the game first did: every picture
    // that fades blends even at full opacity, none is precomposed, and the
    // status lines are rendered on every pass.
    bool drawAsBefore = false;
    // Set by the sky fill and cleared by every draw: while it holds, a picture
    // lands on nothing but the sky.
    bool onlySky = false;
    // The sky fill not yet painted: the first draw paints it, unless that
    // draw is a copy that covers the whole window anyway.
    bool skyPending = false;
    // Made on the first draw that can use them, so start-up does not pay.
    std::vector<ComposedPicture> composed;
    // Health, points and umbrellas as last rendered.
    std::array<StatusLine, 3> statusLines;

    double now() { return clock.now(); }
    std::uint64_t ticks() { return clock.ticks(); }
    // Clock frames of 1/30 s since start-up, from a fresh reading.
    std::uint64_t frameNo() { return ticks() * FPS / 1000; }
    // The tick test with period n.
    bool tick(std::uint64_t n) { return frameNo() % n == 0; }
    bool animTick() { return tick(ANIMTICK); }

    Image& picture(Scene s);
    void draw(const Image& img, double x, double y);
    // Fills the window with the sky colour.
    void fillSky();
    // Paints a sky fill that no draw has needed yet; before the window is shown.
    void settleSky();
    // img at full opacity over the sky, in the window's format; null when it
    // cannot be made, and the picture is then blended as usual.
    SDL_Surface* composedOverSky(const Image& img);
};

// Start-up from the audio mixer on; the media library must already be
// started. Throws MediaError when anything cannot be opened or read.
void startup(Game& g);

// One pass of the frame loop, from the clear to the wait.
void pass(Game& g);

// Passes until Quit.
void run(Game& g);

}  // namespace dw
