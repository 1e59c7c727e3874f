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

void Game::draw(const Image& img, double x, double y) {
    SDL_Rect at{toPixel(x), toPixel(y), 0, 0};
    if (drawLog) {
        drawLog->push_back({img.name(), at.x, at.y, img.opacity()});
    }
    if (img) {
        SDL_BlitSurface(img.surface(), nullptr, screen, &at);
    }
}

void startup(Game& g) {
    // 2. The audio device; there is no silent mode.
    g.mixer.open();

    // 3. The constants are compile-time; dropFPS starts with them.
    g.dropFPS = initdropFPS;

    // 4-5. The window and its caption. The game draws on a 640x480 picture
    // of its own, which the presenter shows scaled to whatever size the
    // window is given.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (g.display.fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U);
    g.window.reset(SDL_CreateWindow("Drizzlewick", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    WIDTH * g.display.scale, HEIGHT * g.display.scale, flags));
    if (!g.window) {
        throw MediaError(SDL_GetError());
    }
    g.presenter = std::make_unique<Presenter>(g.window.get(), g.presentPath, g.display);
    g.screen = g.presenter->canvas();
    SDL_SetWindowTitle(g.window.get(), "Drizzlewick");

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
    SDL_FillRect(g.screen, nullptr, SDL_MapRGB(g.screen->format, 133, 159, 192));
    // 3.
    titleRule(g);
    gameRule(g);
    // 4.
    sceneFrame(g);
    // 5. Every queued event, also those after a Quit.
    for (const Event& e : g.input.events()) {
        keyChain(g, e);
    }
    // 6.
    g.presenter->present();
    // 7.
    g.clock.waitFrame();
}

void run(Game& g) {
    while (g.gameOn) {
        pass(g);
    }
}

}  // namespace dw
