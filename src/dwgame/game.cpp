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

namespace {

// True when blitting src at `at` overwrites every pixel of the window.
bool coversWindow(SDL_Surface* src, const SDL_Rect& at, const SDL_Surface* screen) {
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetSurfaceBlendMode(src, &mode);
    return mode == SDL_BLENDMODE_NONE && !SDL_HasColorKey(src) && at.x <= 0 && at.y <= 0 &&
           at.x + src->w >= screen->w && at.y + src->h >= screen->h;
}

}  // namespace

void Game::draw(const Image& img, double x, double y) {
    SDL_Rect at{toPixel(x), toPixel(y), 0, 0};
    if (drawLog) {
        drawLog->push_back({img.name(), at.x, at.y, img.opacity()});
    }
    const bool overSky = onlySky;
    onlySky = false;
    if (!img) {
        return;
    }
    SDL_Surface* src = img.surface();
    if (drawAsBefore) {
        settleSky();
        if (img.fades()) {
            SDL_BlendMode mode = SDL_BLENDMODE_NONE;
            SDL_GetSurfaceBlendMode(src, &mode);
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
            SDL_BlitSurface(src, nullptr, screen, &at);
            SDL_SetSurfaceBlendMode(src, mode);
            return;
        }
    } else if (overSky && img.opacity() == 255 && img.fades() && img.hasAlpha()) {
        // Whatever its place, every pixel beneath it is sky.
        if (SDL_Surface* over = composedOverSky(img)) {
            src = over;
        }
    }
    if (skyPending && coversWindow(src, at, screen)) {
        skyPending = false;
    }
    settleSky();
    SDL_BlitSurface(src, nullptr, screen, &at);
}

SDL_Surface* Game::composedOverSky(const Image& img) {
    for (const ComposedPicture& c : composed) {
        if (c.of == img.surface() && c.overSky->format->format == screen->format->format) {
            return c.overSky.get();
        }
    }
    // Blended by the same blitter the pass uses, so a copy of it gives the
    // very same pixels.
    SurfacePtr over(SDL_CreateRGBSurfaceWithFormat(0, img.width(), img.height(), screen->format->BitsPerPixel,
                                                   screen->format->format));
    if (!over) {
        return nullptr;
    }
    SDL_FillRect(over.get(), nullptr, SDL_MapRGB(over->format, skyColour.r, skyColour.g, skyColour.b));
    if (SDL_BlitSurface(img.surface(), nullptr, over.get(), nullptr) != 0) {
        return nullptr;
    }
    SDL_SetSurfaceBlendMode(over.get(), SDL_BLENDMODE_NONE);
    std::erase_if(composed, [&img](const ComposedPicture& c) { return c.of == img.surface(); });
    composed.push_back({img.surface(), std::move(over)});
    return composed.back().overSky.get();
}

void Game::fillSky() {
    onlySky = true;
    skyPending = true;
}

void Game::settleSky() {
    if (skyPending) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, skyColour.r, skyColour.g, skyColour.b));
        skyPending = false;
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
    g.fillSky();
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
    g.settleSky();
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
