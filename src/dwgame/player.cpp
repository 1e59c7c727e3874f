#include "player.h"

#include "game.h"

namespace dw {

void Player::reset() {
    health = 100;
    isHit = 0;
    points = 0;
    xpos = STARTX;
    ypos = STARTY;
    umbrellas = 6;
    isArmed = 0;
}

void stunExpiry(Game& g) {
    if (g.now() - g.timeWhenHit > HITSTUN) {
        g.player1.isHit = 0;
    }
}

void drawPlayer(Game& g) {
    const Player& p = g.player1;
    const int x = wrap(p.xpos, WIDTH);
    const int y = wrap(p.ypos, HEIGHT);
    const auto i = static_cast<std::size_t>(g.playerspriteno);
    if (p.isHit == 0 && p.isArmed == 0) {
        g.screen->draw(g.player_ss[i], x, y);
    } else if (p.isHit == 0) {
        // In its last 1.2 seconds the umbrella flickers off on one slot in six.
        if (g.now() - g.timeWhenArmed > 0.7 * ARMSTIME && g.tick(ARMEDBLINK)) {
            g.screen->draw(g.player_ss[i], x, y);
        } else {
            g.screen->draw(g.player_ssA[i], x, y - ARMEDRISE);
        }
    } else if (p.isArmed == 0) {
        if (g.tick(STUNBLINK)) {
            g.screen->draw(g.player_ss[i], x, y);
        }
    } else {
        if (g.tick(STUNBLINK)) {
            g.screen->draw(g.player_ssA[i], x, y - ARMEDRISE);
        }
    }
}

void armingExpiry(Game& g) {
    if (g.now() - g.timeWhenArmed > ARMSTIME) {
        g.player1.isArmed = 0;
    }
}

void movePlayer(Game& g) {
    Player& p = g.player1;
    const KeyState& keys = g.keys;
    const int w = g.player_ss_width;
    // Each key is tested on its own, so Left and Right together cancel out
    // while both still step the frames, Right's step first.
    if (keys[Key::Right]) {
        p.xpos = wrap(p.xpos + p.xvel, WIDTH);
        if (g.animTick()) {
            g.pfbsno = 0;
            g.playerspriteno = (g.playerspriteno + 1) % w;
        }
    }
    if (keys[Key::Up]) {
        p.ypos = wrap(p.ypos - p.yvel, HEIGHT);
    }
    if (keys[Key::Left]) {
        p.xpos = wrap(p.xpos - p.xvel, WIDTH);
        if (g.animTick()) {
            g.pfbsno = w;
            g.playerspriteno = ((g.playerspriteno + 1) % w) + w;
        }
    }
    if (keys[Key::Down]) {
        p.ypos = wrap(p.ypos + p.yvel, HEIGHT);
    }
    if (!keys[Key::Up] && !keys[Key::Down] && !keys[Key::Left] && !keys[Key::Right]) {
        g.playerspriteno = g.pfbsno;
    }
}

void arm(Game& g) {
    if (g.player1.umbrellas > 0) {
        g.player1.umbrellas -= 1;
        g.mixer.playEffect(g.sfxArms);
        g.player1.isArmed = 1;
    }
    // Open times do not add up: every Z restarts the four seconds.
    g.timeWhenArmed = g.now();
}

}  // namespace dw
