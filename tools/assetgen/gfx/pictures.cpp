// Writes every picture of the game.
#include "assetgen.h"
#include "gfx/art.h"

#include <functional>
#include <utility>
#include <vector>

namespace assetgen {

// Draws and saves the pictures in table order and stops at the first failure, for which savePng
// has already printed the message. Files written before it stay in place.
bool writePictures(const std::string& dir) {
    using gfx::Canvas;
    struct Picture {
        const char* file;
        // Holding the painter and not a finished canvas means a picture is drawn when its turn
        // comes and freed right after saving.
        std::function<Canvas()> make;
        bool opaque;  // the sheets and the converted scenes lose their alpha anyway
    };
    const std::vector<Picture> pictures = {
        {"dwicon.png", gfx::makeIcon, false},        {"myChar.png", gfx::makePlayerSheet, true},
        {"enem.png", gfx::makeDropSheet, true},      {"item.png", gfx::makeItemSheet, true},
        {"splash.png", gfx::makeTitle, true},        {"helpbg.png", gfx::makeHelp, true},
        {"pausebg.png", gfx::makePause, false},      {"dedsplash.png", gfx::makeGameOver, false},
        {"bg1.png", gfx::makePlayBackground, false}, {"runsbg.png", gfx::makeRuns, true},
    };
    for (const Picture& p : pictures) {
        if (!p.make().savePng(dir + "/" + p.file, p.opaque)) {
            return false;
        }
    }
    return true;
}

}  // namespace assetgen
