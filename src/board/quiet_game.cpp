#include "quiet_game.h"

#include "platform/recording/pack_hash.h"

#include <algorithm>
#include <vector>

namespace dw::board {

namespace {

// Loading reads no clock and no keys.
class StillClock : public Clock {
public:
    double now() override { return 0; }
    std::uint64_t ticks() override { return 0; }
    void startFrameClock() override {}
    void waitFrame() override {}
};

class NoInput : public Input {
public:
    std::vector<Event> events() override { return {}; }
    KeyState keyboard() override { return {}; }
};

// A picture as the rules see it: its name and, once it fades, its opacity.
Image shape(const Image& of) {
    Image out(nullptr, of.name());
    if (of.fades()) {
        out.setOpacity(of.opacity());
    }
    return out;
}

std::vector<Image> shapes(const std::vector<Image>& of) {
    std::vector<Image> out;
    out.reserve(of.size());
    std::transform(of.begin(), of.end(), std::back_inserter(out), shape);
    return out;
}

}  // namespace

QuietWindow::QuietWindow(bool withPicture) {
    if (withPicture) {
        picture_.reset(
            SDL_CreateRGBSurfaceWithFormat(0, kPictureWidth, kPictureHeight, 32, SDL_PIXELFORMAT_RGB888));
    }
}

struct LoadedPack::Loaded {
    StillClock clock;
    NoInput input;
    QuietMixer mixer;
    QuietWindow window{true};
    Platform platform{clock, input, mixer, window};
    Game game{platform};
};

LoadedPack::LoadedPack(std::string resDir)
    : resDir_(std::move(resDir)), hash_(assetPackHash(resDir_)), loaded_(std::make_unique<Loaded>()) {
    Game& g = loaded_->game;
    g.resDir = resDir_;
    // The font built into the game: the machine's fonts are nothing to the rules.
    g.systemFonts = false;
    dw::startup(g);
    // Only the shapes stay: nothing of the media library outlives loading,
    // so a pack may even end after the library has shut down.
    g.myfont.reset();
    g.gameIcon.reset();
    g.ss1.reset();
    g.ss2.reset();
    g.ss3.reset();
    for (Image* img : {&g.splash, &g.helpbg, &g.pausebg, &g.dedsplash, &g.bg1}) {
        *img = shape(*img);
    }
    for (std::vector<Image>* set :
         {&g.player_ss, &g.player_ssA, &g.enem_ss, &g.scatter_ss, &g.item_ss0, &g.item_ss1}) {
        *set = shapes(*set);
    }
    g.screen->setSurface(nullptr);
    loaded_->window.close();
}

LoadedPack::~LoadedPack() = default;

void LoadedPack::startup(Game& g) const {
    const Game& pack = loaded_->game;
    // As dw::startup does, with what loadAssets leaves taken from the pack.
    g.mixer.open();
    g.dropFPS = initdropFPS;
    g.screen->setSurface(g.window.open("Drizzlewick"));
    g.clock.startFrameClock();

    g.resDir = pack.resDir;
    g.sfxGameStart = pack.sfxGameStart;
    g.sfxGameStart2 = pack.sfxGameStart2;
    g.sfxHelp = pack.sfxHelp;
    g.sfxBack = pack.sfxBack;
    g.sfxArms = pack.sfxArms;
    g.sfxRain = pack.sfxRain;
    g.sfxSplish = pack.sfxSplish;
    g.sfxSplish2 = pack.sfxSplish2;
    g.sfxHurt = pack.sfxHurt;
    g.sfxDead = pack.sfxDead;
    g.splash = shape(pack.splash);
    g.helpbg = shape(pack.helpbg);
    g.pausebg = shape(pack.pausebg);
    g.dedsplash = shape(pack.dedsplash);
    g.bg1 = shape(pack.bg1);
    g.player_ss = shapes(pack.player_ss);
    g.player_ssA = shapes(pack.player_ssA);
    g.enem_ss = shapes(pack.enem_ss);
    g.scatter_ss = shapes(pack.scatter_ss);
    g.item_ss0 = shapes(pack.item_ss0);
    g.item_ss1 = shapes(pack.item_ss1);
    g.player_ss_width = pack.player_ss_width;
    g.playerspriteno = pack.playerspriteno;
    g.pfbsno = pack.pfbsno;
    g.j = pack.j;
    g.timeWhenHit = pack.timeWhenHit;
    g.timeWhenArmed = pack.timeWhenArmed;

    g.imgs = {&g.splash, &g.helpbg, &g.bg1, &g.pausebg, &g.dedsplash};
}

QuietGame::QuietGame(const LoadedPack& pack, Clock& clock, Input& input)
    : platform_{clock, input, cues_, window_}, game_(platform_) {
    game_.screen = std::make_unique<QuietScreen>();
    pack.startup(game_);
}

}  // namespace dw::board
