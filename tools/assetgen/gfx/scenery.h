// The painters the full-window pictures share.
#pragma once

#include "gfx/art.h"
#include "gfx/font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen::gfx {

inline constexpr int kW = 640;
inline constexpr int kH = 480;
inline constexpr int kStreetTop = 404;  // where the pavement meets the buildings on the title

struct Skyline {
    int baseY;
    int minH;
    int maxH;
    Rgba wall;
    Rgba windowLit;
    Rgba windowDark;
    double litChance;
    int windowSize;
};

struct Keep {
    int x, y, w, h;
    bool covers(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

void paintSky(Canvas& c, int y0, int y1);
// A bank of soft rain clouds along the top, lit faintly from below by the town.
void paintClouds(Canvas& c, Rng& rng, int baseY, int count, Rgba body, Rgba under, Rgba rim);
void paintSkyline(Canvas& c, Rng& rng, const Skyline& s);
void glow(Canvas& c, double cx, double cy, double radius, Rgba colour, double strength);
void lampPost(Canvas& c, int x, int groundY, int height);
// Pavement, kerb and wet road, with warm reflections under each lamp.
void paintStreet(Canvas& c, Rng& rng, int y0, const std::vector<int>& lampXs);
void paintRain(Canvas& c, Rng& rng, int count, const std::vector<Keep>& keepClear, int alpha);
void ripples(Canvas& c, Rng& rng, int y0, int y1, int count);
void roundPanel(Canvas& c, int x, int y, int w, int h, int r, Rgba fill, Rgba border);
int capWidth(std::string_view label);
// A key cap with a label, the way keys are shown on the help and pause screens.
int keyCap(Canvas& c, int x, int y, std::string_view label);
// A controller button: round for a letter, a pill for a word.
int padButton(Canvas& c, int x, int y, std::string_view label);
TextStyle bodyText(int scale = 2);
TextStyle headingText(int scale);
// A raindrop of any size, for headings and decorations.
void teardrop(Canvas& c, double cx, double cy, double r);
// A warm pool of lamp light on the ground.
void lightPool(Canvas& c, double cx, double cy, double rx, double ry);
// The town at dusk that sits behind the title and the help screen.
Canvas townBackdrop(std::uint64_t seed, bool withRain);
void darken(Canvas& c, Rgba veil);
// Key caps in a row; returns the x after the last.
int keyCaps(Canvas& c, int x, int y, const std::vector<std::string>& keys);
// One line of a key legend: the caps end at capsRight, the words start just after.
void keyLine(Canvas& c, int capsRight, int y, const std::string& key, std::string_view what);
// Rain over a veil: the pause and game-over screens fade in over the sky colour.
Canvas rainyVeil(std::uint64_t seed, Rgba topVeil, Rgba bottomVeil);

}  // namespace assetgen::gfx
