#include "scenes.h"

#include "fades.h"
#include "game.h"
#include "music.h"
#include "play.h"

#include <optional>

namespace dw {

namespace {

void titleFrame(Game& g) {
    sceneFades(g, Scene::splash);
    g.screen->draw(g.splash, 0, 0);

    // Each visit to the title makes its own cursor, which starts on frame 1.
    if (g.titlechooser.empty()) {
        g.titlechooser.emplace_back(g, 269, 0, 274);
    }
    Drop& cursor = g.titlechooser.front();
    if (g.animTick()) {
        cursor.spriteno = 1 - cursor.spriteno;
    }
    cursor.ypos = 274 + 37 * g.titlechoice;
    cursor.render(g);
}

void pictureFrame(Game& g, Scene s) {
    sceneFades(g, s);
    g.screen->draw(g.picture(s), 0, 0);
}

// Every change of scene names the scene left and the scene entered.
void enterScene(Game& g, Scene from, Scene to) {
    g.isFadingOut = from;
    g.gameState = to;
    g.isFadingIn = to;
}

// Play begins on a clock that may count from here (today's rain): then
// nothing of an earlier run, nor of how long the screens before were shown,
// may reach play. The generator needs nothing here: that clock puts the
// first play frame on a spawn, whose seeds come before any draw in play.
void beginPlay(Game& g) {
    const std::optional<double> step = g.clock.playBegins();
    if (!step) {
        return;
    }
    // The stored readings step with the clock, so the time since each (the
    // music's silence above all) stays what it was.
    g.sil_time += *step;
    g.timeWhenHit += *step;
    g.timeWhenArmed += *step;
    // What no transition clears: a pickup still falling, the spawner's
    // slot, the way the player last stood.
    g.extraUmbrellas.clear();
    g.j = 0;
    g.pfbsno = 0;
}

void resetPlay(Game& g) {
    g.player1.reset();
    g.drops.clear();
    g.dropFPS = initdropFPS;
    g.playerspriteno = 0;
}

}  // namespace

void sceneFrame(Game& g) {
    switch (g.gameState) {
    case Scene::splash: titleFrame(g); break;
    case Scene::help: pictureFrame(g, Scene::help); break;
    case Scene::game:
        sceneFades(g, Scene::game);
        playFrame(g);
        break;
    case Scene::gameOver:
        gameOverRule(g);
        pictureFrame(g, Scene::gameOver);
        break;
    case Scene::paused: pictureFrame(g, Scene::paused); break;
    case Scene::none: break;
    }
}

void keyChain(Game& g, const Event& e) {
    if (e.kind == Event::Kind::KeyDown) {
        const Key k = e.key;
        // Each check reads the scene as the checks before it left it: the Z
        // that starts a game from the title also opens an umbrella.
        if (g.gameState == Scene::splash) {
            if (k == Key::Up || k == Key::Down) {
                menuMove(g);
            }
            if (k == Key::Z) {
                if (g.titlechoice == 0) {
                    start(g);
                } else if (g.titlechoice == 1) {
                    openHelp(g);
                }
            }
        }
        if (g.gameState == Scene::help && k == Key::X) {
            closeHelp(g);
        }
        if (g.gameState == Scene::game && k == Key::Z) {
            arm(g);
        }
        if (g.gameState == Scene::paused) {
            if (k == Key::C) {
                resume(g);
            } else if (k == Key::R) {
                quitToTitle(g);
            }
        }
        if (g.gameState == Scene::gameOver) {
            gameOverKey(g);
            if (k == Key::Z) {
                retry(g);
            }
        }
        if (k == Key::Escape) {
            quit(g);
        }
    } else if (e.kind == Event::Kind::Quit) {
        quit(g);
    }
}

void menuMove(Game& g) {
    g.mixer.playEffect(g.sfxBack);
    g.titlechoice = 1 - g.titlechoice;
}

void start(Game& g) {
    beginPlay(g);
    g.mixer.playEffect(g.sfxGameStart2);
    g.init_time = g.ticks();
    g.titlechooser.clear();
    enterScene(g, Scene::splash, Scene::game);
    g.bg1.setOpacity(0);
    musicFadeOut(g);
}

void openHelp(Game& g) {
    g.mixer.playEffect(g.sfxHelp);
    g.titlechooser.clear();
    enterScene(g, Scene::splash, Scene::help);
    g.helpbg.setOpacity(0);
}

void closeHelp(Game& g) {
    g.mixer.playEffect(g.sfxBack);
    // The title picture fades in from wherever the help visit left it.
    enterScene(g, Scene::help, Scene::splash);
}

void death(Game& g) {
    g.mixer.playEffect(g.sfxDead);
    enterScene(g, Scene::game, Scene::gameOver);
    g.dedsplash.setOpacity(0);
    musicFadeOut(g);
}

void pause(Game& g) {
    enterScene(g, Scene::game, Scene::paused);
    g.pausebg.setOpacity(0);
    g.mixer.playEffect(g.sfxBack);
}

void resume(Game& g) {
    g.mixer.playEffect(g.sfxBack);
    g.init_time = g.ticks();
    enterScene(g, Scene::paused, Scene::game);
    g.bg1.setOpacity(0);
}

void quitToTitle(Game& g) {
    g.mixer.playEffect(g.sfxBack);
    resetPlay(g);
    enterScene(g, Scene::paused, Scene::splash);
    g.splash.setOpacity(0);
    musicFadeOut(g);
}

void gameOverKey(Game& g) {
    g.screen->draw(g.dedsplash, 0, 0);
}

void retry(Game& g) {
    beginPlay(g);
    resetPlay(g);
    g.init_time = g.ticks();
    enterScene(g, Scene::gameOver, Scene::game);
    g.bg1.setOpacity(0);
}

void quit(Game& g) {
    g.gameOn = false;
}

}  // namespace dw
