/*
 * Steps the scene pictures' opacity by 15 a call: pictures fading out are drawn first, then the
 * current scene's picture is raised.
 */
#include "fades.h"

#include "game.h"

namespace dw {

void fadeout(Game& g, Scene state, Image& img) {
    if (g.isFadingOut == state) {
        // From 255, 17 steps land exactly on 0, where this test ends the drawing.
        if (img.opacity() > 1) {
            img.setOpacity(img.opacity() - 15);
            g.screen->draw(img, 0, 0);
        }
    } else {
        img.setOpacity(255);
    }
}

void fadein(Game& g, Scene state, Image& img) {
    if (g.isFadingIn == state && img.opacity() < 254) {
        img.setOpacity(img.opacity() + 15);
    }
}

void sceneFades(Game& g, Scene current) {
    for (Scene s : states) {
        if (s != current) {
            fadeout(g, s, g.picture(s));
        }
    }
    fadein(g, current, g.picture(current));
}

}  // namespace dw
