// The look of the game: one palette and the painters that share it.
#pragma once

#include "gfx/canvas.h"

namespace assetgen::gfx {

namespace pal {
// The window is cleared to this sky; every other colour is chosen against it.
inline constexpr Rgba sky = rgb(133, 159, 192);
inline constexpr Rgba skyHigh = rgb(78, 92, 140);
inline constexpr Rgba skyTop = rgb(48, 54, 100);
inline constexpr Rgba dusk = rgb(196, 172, 182);  // warm haze low on the horizon
inline constexpr Rgba cloud = rgb(98, 112, 150);
inline constexpr Rgba cloudDark = rgb(70, 80, 120);
inline constexpr Rgba cloudLight = rgb(150, 168, 200);
inline constexpr Rgba cityFar = rgb(104, 122, 160);
inline constexpr Rgba cityMid = rgb(74, 86, 124);
inline constexpr Rgba cityNear = rgb(46, 52, 84);
inline constexpr Rgba night = rgb(30, 32, 58);  // darkest ink, never pure black
inline constexpr Rgba lamp = rgb(255, 208, 112);
inline constexpr Rgba lampHot = rgb(255, 240, 190);
inline constexpr Rgba lampDim = rgb(214, 148, 78);
inline constexpr Rgba rain = rgb(200, 220, 244);
inline constexpr Rgba water = rgb(120, 182, 240);
inline constexpr Rgba waterDeep = rgb(60, 112, 198);
inline constexpr Rgba waterLight = rgb(196, 232, 255);
inline constexpr Rgba glint = rgb(250, 252, 246);  // the brightest colour: not the item key
inline constexpr Rgba asphalt = rgb(58, 62, 88);
inline constexpr Rgba asphaltWet = rgb(72, 80, 110);
inline constexpr Rgba kerb = rgb(120, 128, 150);
inline constexpr Rgba pavement = rgb(92, 100, 128);
inline constexpr Rgba grass = rgb(62, 102, 96);
inline constexpr Rgba grassDark = rgb(44, 76, 78);
inline constexpr Rgba coat = rgb(250, 196, 44);  // the character's raincoat
inline constexpr Rgba coatLight = rgb(255, 230, 120);
inline constexpr Rgba coatShade = rgb(214, 142, 30);
inline constexpr Rgba skin = rgb(250, 206, 168);
inline constexpr Rgba skinShade = rgb(226, 162, 132);
inline constexpr Rgba cheek = rgb(242, 128, 120);
inline constexpr Rgba boot = rgb(214, 60, 72);
inline constexpr Rgba bootShade = rgb(150, 36, 60);
inline constexpr Rgba trousers = rgb(62, 74, 120);
inline constexpr Rgba brolly = rgb(226, 52, 96);  // the umbrella
inline constexpr Rgba brollyLight = rgb(252, 120, 150);
inline constexpr Rgba brollyShade = rgb(160, 30, 76);
inline constexpr Rgba ribbon = rgb(255, 222, 104);  // gift ribbon on falling umbrellas
inline constexpr Rgba ribbonShade = rgb(214, 150, 52);
inline constexpr Rgba ink = rgb(36, 34, 60);  // sprite outline
inline constexpr Rgba panel = rgb(34, 40, 72);
inline constexpr Rgba text = rgb(244, 240, 226);
inline constexpr Rgba textDim = rgb(176, 190, 214);
}  // namespace pal

// Key colours the game cuts its sheets with.
inline constexpr Rgba kPlayerKey = rgb(255, 174, 201);
inline constexpr Rgba kDropKey = rgb(0, 0, 0);
inline constexpr Rgba kItemKey = rgb(255, 255, 255);

// Sprites on transparent canvases, shared by the sheets and the scenes.
Canvas playerFrame(int frame, bool umbrella);  // 42x46, or 42x55 with the umbrella
Canvas dropFrame(int frame);                   // 16x16
Canvas splashFrame(int frame);                 // 16x16
Canvas pickupFrame(int kind, int frame);       // 32x32

Canvas makeIcon();
Canvas makePlayerSheet();
Canvas makeDropSheet();
Canvas makeItemSheet();

Canvas makeTitle();
Canvas makeHelp();
Canvas makePause();
Canvas makeGameOver();
Canvas makePlayBackground();
Canvas makeRuns();  // the best-runs screen, outside the five scenes

}  // namespace assetgen::gfx
