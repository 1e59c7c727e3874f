/*
 * Starts a scene group's track once enough time has passed since sil_time, which musicFadeOut
 * stamps. The rules can be called on every pass, because isPlaying stops them from restarting
 * their own track.
 */
#include "music.h"

#include "game.h"
#include "pack_file.h"
#include "platform/errors.h"

namespace dw {

namespace {

void startTrack(Game& g, const std::string& file, Track track, bool loopForever) {
    const std::string path = packFilePath(g.resDir, file);
    try {
        g.mixer.openMusic(path);
    } catch (const MediaError& e) {
        throw MediaError(path + ": " + e.what(), e.status, e.stdoutLine);
    }
    // Set after openMusic succeeds, so a failed open leaves the old value.
    g.isPlaying = track;
    g.mixer.playMusic(loopForever);
}

}  // namespace

void titleRule(Game& g) {
    if ((g.gameState == Scene::splash || g.gameState == Scene::help) && g.isPlaying != Track::titletheme &&
        g.now() - g.sil_time > 0.9) {
        startTrack(g, "titletheme.ogg", Track::titletheme, true);
    }
}

void gameRule(Game& g) {
    if ((g.gameState == Scene::game || g.gameState == Scene::paused) && g.isPlaying != Track::gametheme1 &&
        g.now() - g.sil_time > 1.3) {
        startTrack(g, "gametheme1.ogg", Track::gametheme1, true);
    }
}

// Played once: isPlaying stays dedtheme after the track ends, so this rule doesn't repeat it.
void gameOverRule(Game& g) {
    if (g.isPlaying != Track::dedtheme && g.now() - g.sil_time > 1.3) {
        startTrack(g, "dedtheme.ogg", Track::dedtheme, false);
    }
}

void musicFadeOut(Game& g) {
    g.mixer.fadeOutMusic(500);
    g.sil_time = g.now();
}

}  // namespace dw
