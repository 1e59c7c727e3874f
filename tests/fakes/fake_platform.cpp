/*
 * Points the screen's draw log and the mixer at this session before start-up, then empties the log
 * ahead of each pass.
 */
#include "fake_platform.h"

namespace dwtest {

Session::Session(bool start) {
    g.screen->drawLog = &draws;
    mixer.game = &g;
    if (start) {
        dw::startup(g);
    }
}

void Session::pass() {
    draws.clear();
    dw::pass(g);
}

int Session::drawnOpacity(const std::string& name) const {
    int found = -1;
    for (const dw::DrawRecord& d : draws) {
        if (d.name == name) {
            // No break here: the last draw of a name wins.
            found = d.opacity;
        }
    }
    return found;
}

}  // namespace dwtest
