#include "game.h"

#include "assets.h"
#include "music.h"
#include "platform/errors.h"
#include "scenes.h"

namespace dw {

const char* sceneName(Scene s) {
    switch (s) {
    case Scene::none: return "none";
    case Scene::splash: return "splash";
    case Scene::help: return "help";
    case Scene::game: return "game";
    case Scene::paused: return "paused";
    case Scene::gameOver: return "gameOver";
    }
    return "?";
}

Image& Game::picture(Scene s) {
    switch (s) {
    case Scene::splash: return splash;
    case Scene::help: return helpbg;
    case Scene::game: return bg1;
    case Scene::paused: return pausebg;
    case Scene::gameOver: return dedsplash;
    case Scene::none: break;
    }
    return splash;
}

void startup(Game& g) {
    // 2. The audio device; there is no silent mode.
    g.mixer.open();

    // 3. The constants are compile-time; dropFPS starts with them.
    g.dropFPS = initdropFPS;

    // 4-5. The window and its caption. The game draws on a 640x480 picture
    // that the window shows scaled to whatever size it is given.
    static_assert(WIDTH == kPictureWidth && HEIGHT == kPictureHeight);
    g.screen->setSurface(g.window.open("Drizzlewick"));

    // 6.
    g.clock.startFrameClock();

    // 7-9, 11. The program-wide variables start with their start values (see
    // Game); 10 and 12 are the assets, the font first.
    loadAssets(g);

    // 13.
    g.imgs = {&g.splash, &g.helpbg, &g.bg1, &g.pausebg, &g.dedsplash};
}

void pass(Game& g) {
    // 2.
    g.screen->fillSky();
    // 3.
    titleRule(g);
    gameRule(g);
    // 4.
    sceneFrame(g);
    // 5. Every queued event, also those after a Quit.
    for (const Event& e : g.input.events()) {
        keyChain(g, e);
    }
    // 6. A pass that drew nothing still shows the sky.
    g.screen->settleSky();
    g.window.present();
    // 7.
    g.clock.waitFrame();
}

}  // namespace dw
