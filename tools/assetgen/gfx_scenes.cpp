// The five full-window pictures: title, help, pause, game over and the play background.
#include "gfx_art.h"
#include "gfx_font.h"
#include "gfx_umbrella.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace assetgen::gfx {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kStreetTop = 404;  // where the pavement meets the buildings on the title

// One colour of a gradient and the position where it is reached. A list of stops must be non-empty
// and in ascending order of at, because ramp takes the first stop that t does not exceed.
struct Stop {
    double at;
    Rgba colour;
};

Rgba ramp(const std::vector<Stop>& stops, double t, int x, int y) {
    if (t <= stops.front().at) {
        return stops.front().colour;
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            // t is above the previous stop's position whenever this is reached, so the divisor is
            // positive even if two stops share a position.
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            // Dither between the two stops in eight bands: a pixel-art gradient.
            const double banded = std::floor(u * 8.0) / 8.0;
            const double frac = u * 8.0 - std::floor(u * 8.0);
            const Rgba lo = mix(stops[i - 1].colour, stops[i].colour, banded);
            // The upper colour is one band further on, capped because u is exactly 1 when t sits
            // on a stop. For u = 0.55, u * 8 is 4.4, so the pair is mixed at 0.5 and 0.625 and
            // frac is 0.4.
            const Rgba hi = mix(stops[i - 1].colour, stops[i].colour, std::min(1.0, banded + 0.125));
            return dither(lo, hi, frac, x, y);
        }
    }
    return stops.back().colour;
}

void paintSky(Canvas& c, int y0, int y1) {
    const std::vector<Stop> stops = {
        {0.0, pal::skyTop}, {0.38, pal::skyHigh}, {0.78, pal::sky}, {1.0, pal::dusk}};
    for (int y = y0; y < y1; ++y) {
        const double t = (y - y0) / static_cast<double>(y1 - y0);
        for (int x = 0; x < c.width(); ++x) {
            c.set(x, y, ramp(stops, t, x, y));
        }
    }
}

// A bank of soft rain clouds along the top, lit faintly from below by the town.
void paintClouds(Canvas& c, Rng& rng, int baseY, int count, Rgba body, Rgba under, Rgba rim) {
    for (int i = 0; i < count; ++i) {
        // Centres may fall up to 40 pixels outside the canvas, so that clouds are cut by its sides
        // instead of ending short of them. The pixel loops below do not clip, so set is also
        // called with coordinates off the canvas.
        const double cx = rng.range(-40, c.width() + 40);
        const double cy = baseY + rng.range(-14, 14);
        const int puffs = rng.range(3, 6);
        for (int p = 0; p < puffs; ++p) {
            const double px = cx + rng.range(-46, 46);
            const double py = cy + rng.range(-10, 6);
            const double rx = rng.range(26, 52);
            const double ry = rx * 0.5;
            for (int y = static_cast<int>(py - ry); y <= static_cast<int>(py + ry); ++y) {
                for (int x = static_cast<int>(px - rx); x <= static_cast<int>(px + rx); ++x) {
                    const double u = (x + 0.5 - px) / rx;
                    const double v = (y + 0.5 - py) / ry;
                    const double d = u * u + v * v;
                    if (d > 1.0) {
                        continue;
                    }
                    Rgba col = body;
                    if (v > 0.35) {
                        // The share of the under colour grows from 0 at v = 0.35 to 1 at the
                        // bottom of the puff; v = 0.675 gives one half.
                        col = dither(body, under, (v - 0.35) / 0.65, x, y);
                    } else if (v < -0.55 && d > 0.6) {
                        col = dither(body, rim, 0.6, x, y);
                    }
                    c.set(x, y, col);
                }
            }
        }
    }
}

// Settings for one row of buildings. The callers fill it by position, so reordering the fields
// would silently swap their meaning wherever the types allow it.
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

void paintSkyline(Canvas& c, Rng& rng, const Skyline& s) {
    // Starts off the left side so that the first building can be cut by the edge.
    int x = -rng.range(0, 30);
    while (x < c.width()) {
        const int w = rng.range(34, 86);
        const int h = rng.range(s.minH, s.maxH);
        const int top = s.baseY - h;
        // The extra row takes the wall down onto row baseY itself. Both callers start the street
        // on that row, and it must be painted afterwards to cover it.
        c.fillRect(x, top, w, h + 1, s.wall);
        // Roof furniture.
        const int roof = rng.range(0, 5);
        if (roof == 0) {
            c.fillPolygon({{double(x), double(top)}, {x + w / 2.0, top - w * 0.3}, {double(x + w), double(top)}},
                          s.wall);
        } else if (roof == 1) {
            const int tx = x + rng.range(6, std::max(7, w - 18));
            c.fillRect(tx, top - 12, 12, 9, s.wall);
            c.fillRect(tx + 2, top - 3, 2, 3, s.wall);
            c.fillRect(tx + 8, top - 3, 2, 3, s.wall);
            c.fillPolygon({{tx - 1.0, top - 12.0}, {tx + 6.0, top - 17.0}, {tx + 13.0, top - 12.0}}, s.wall);
        } else if (roof == 2) {
            const int ax = x + rng.range(4, std::max(5, w - 6));
            c.vline(ax, top - rng.range(10, 22), top, s.wall);
        } else if (roof == 3) {
            c.fillRect(x + 4, top - 6, w - 8, 6, s.wall);
        } else {
            const int cx = x + rng.range(4, std::max(5, w - 10));
            c.fillRect(cx, top - 8, 5, 8, s.wall);
        }
        // Windows on a grid, some lit.
        const int ws = s.windowSize;
        const int gapX = ws + rng.range(3, 6);
        const int gapY = ws + rng.range(4, 7);
        for (int wy = top + 6; wy + ws < s.baseY - 4; wy += gapY) {
            for (int wx = x + 5; wx + ws < x + w - 4; wx += gapX) {
                // Each window takes a draw from the shared rng, so changing the window size or
                // spacing also changes every building after this one.
                const bool lit = rng.chance(s.litChance);
                c.fillRect(wx, wy, ws, ws, lit ? s.windowLit : s.windowDark);
                if (lit && ws >= 3) {
                    c.hline(wx, wx + ws - 1, wy + ws - 1, mix(s.windowLit, s.wall, 0.45));
                }
            }
        }
        // Neighbours overlap by up to 6 pixels or leave a gap of up to 8. The narrowest building
        // is 34 wide, so x still moves on by at least 28 and the loop ends.
        x += w + rng.range(-6, 8);
    }
}

// Strength falls with the square of the distance left to the rim. Rounding down to sixths cuts the
// halo well inside radius: at strength 0.55 and radius 46 the last visible ring ends about 21
// pixels out, and a strength below 1/6 draws nothing.
void glow(Canvas& c, double cx, double cy, double radius, Rgba colour, double strength) {
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y) {
        for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d >= 1.0) {
                continue;
            }
            const double a = strength * (1.0 - d) * (1.0 - d);
            // Quantised in steps so the halo reads as pixel-art rings.
            const double q = std::floor(a * 6.0) / 6.0;
            if (q > 0.0) {
                c.blend(x, y, withAlpha(colour, static_cast<int>(q * 255.0)));
            }
        }
    }
}

void lampPost(Canvas& c, int x, int groundY, int height) {
    const Rgba post = pal::night;
    const int top = groundY - height;
    // The halo goes first so that the post and lantern stay crisp on top of it. The half pixel
    // centres it on column x, as the odd widths below do for the metalwork.
    glow(c, x + 0.5, top + 4.0, 46.0, pal::lamp, 0.55);
    c.fillRect(x - 1, top + 4, 3, height - 4, post);
    c.fillRect(x - 3, groundY - 6, 7, 6, post);
    c.fillRect(x - 2, groundY - 12, 5, 3, post);
    // The lantern.
    c.fillPolygon({{x - 5.0, top + 1.0}, {x + 6.0, top + 1.0}, {x + 4.0, top + 9.0}, {x - 3.0, top + 9.0}},
                  pal::lampHot);
    c.fillRect(x - 6, top - 1, 13, 2, post);
    c.fillRect(x - 1, top - 4, 3, 3, post);
    c.fillRect(x - 4, top + 9, 9, 2, post);
    c.vline(x, top + 1, top + 8, pal::lamp);
}

// Pavement, kerb and wet road, with warm reflections under each lamp.
void paintStreet(Canvas& c, Rng& rng, int y0, const std::vector<int>& lampXs) {
    const int kerbY = y0 + 22;
    for (int y = y0; y < kerbY; ++y) {
        for (int x = 0; x < c.width(); ++x) {
            // Two courses of slabs, 32 pixels wide, with a joint row between them. The lower
            // course is shifted by 16, so its joints fall at x = 16, 48 and so on, midway between
            // those above.
            const bool joint = (x + (y - y0 < 11 ? 0 : 16)) % 32 == 0 || y == y0 + 11;
            c.set(x, y, joint ? mix(pal::pavement, pal::night, 0.3) : dither(pal::pavement, pal::kerb, 0.15, x, y));
        }
    }
    c.fillRect(0, kerbY, c.width(), 4, pal::kerb);
    c.hline(0, c.width() - 1, kerbY + 4, pal::night);
    for (int y = kerbY + 5; y < c.height(); ++y) {
        const double t = (y - kerbY - 5) / std::max(1.0, double(c.height() - kerbY - 5));
        for (int x = 0; x < c.width(); ++x) {
            c.set(x, y, dither(pal::asphaltWet, pal::asphalt, t, x, y));
        }
    }
    // Lamp light lies on the wet road as broken vertical streaks.
    for (const int lx : lampXs) {
        for (int y = kerbY + 6; y < c.height(); y += 2) {
            // Drops from about 0.91 at the kerb to 0.19 at the bottom for a street at 404, and the
            // extra 10 keeps it above zero. As it falls, streaks widen from 3 to 7 pixels either
            // side while growing sparser and fainter.
            const double fall = 1.0 - (y - kerbY) / double(c.height() - kerbY + 10);
            const int half = static_cast<int>(3 + 5 * (1.0 - fall));
            for (int x = lx - half; x <= lx + half; ++x) {
                if (rng.chance(0.55 * fall)) {
                    c.blend(x, y, withAlpha(pal::lamp, static_cast<int>(90 + 120 * fall)));
                }
            }
        }
    }
    // Dashes down the middle of the road.
    const int midY = kerbY + (c.height() - kerbY) / 2 + 4;
    for (int x = 8; x < c.width(); x += 64) {
        c.fillRect(x, midY, 30, 3, withAlpha(pal::textDim, 150));
    }
}

// A rectangle that rain must not touch. The right and bottom edges are exclusive, so x + w and y +
// h are already outside.
struct Keep {
    int x, y, w, h;
    bool covers(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

void paintRain(Canvas& c, Rng& rng, int count, const std::vector<Keep>& keepClear, int alpha) {
    for (int i = 0; i < count; ++i) {
        const int x = rng.range(-20, c.width());
        const int y = rng.range(-10, c.height());
        const int len = rng.range(5, 12);
        const int a = alpha + rng.range(-30, 30);
        for (int k = 0; k < len; ++k) {
            // Integer division slants the streak one pixel to the right for every four rows down.
            const int px = x + k / 4;
            const int py = y + k;
            bool blocked = false;
            for (const Keep& kc : keepClear) {
                blocked = blocked || kc.covers(px, py);
            }
            // Tested for each pixel, not each drop, so a streak crossing a kept area loses just
            // the part inside it.
            if (!blocked) {
                // Fades in towards the bottom: with len = 5 the alpha climbs from 2/6 of a to the
                // full a on the last pixel. As a varies by 30 either way, alpha should stay
                // between 30 and 225.
                c.blend(px, py, withAlpha(pal::rain, a * (k + 2) / (len + 1)));
            }
        }
    }
}

void ripples(Canvas& c, Rng& rng, int y0, int y1, int count) {
    for (int i = 0; i < count; ++i) {
        const double cx = rng.range(0, c.width());
        const double cy = rng.range(y0, y1);
        const double r = rng.range(3, 9);
        c.ellipseRing(cx, cy, r, r * 0.3, withAlpha(pal::rain, 110));
    }
}

void roundPanel(Canvas& c, int x, int y, int w, int h, int r, Rgba fill, Rgba border) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // How far the pixel reaches into the corner zones, 0 between them. Together dx and dy
            // give the distance from the nearest corner's centre, which rounds the corners without
            // treating each one separately.
            const int dx = std::max({r - i, i - (w - 1 - r), 0});
            const int dy = std::max({r - j, j - (h - 1 - r), 0});
            const double d = std::hypot(dx, dy);
            if (d > r + 0.3) {
                continue;
            }
            // Gives a border two pixels wide, on the straight sides too: with r = 8, columns 0 and
            // 1 have d = 8 and 7, above 6.3, while column 2 has 6. For r below 1.7 this holds even
            // for the middle, and the extra test in the next statement keeps that filled.
            const bool edge = d > r - 1.7 || i == 0 || j == 0 || i == w - 1 || j == h - 1;
            c.blend(x + i, y + j, edge && (dx > 0 || dy > 0 || i == 0 || j == 0 || i == w - 1 || j == h - 1)
                                      ? border
                                      : fill);
        }
    }
}

// A key cap with a label, the way keys are shown on the help and pause screens.
int keyCap(Canvas& c, int x, int y, std::string_view label) {
    TextStyle s;
    s.scale = 2;
    s.top = pal::night;
    s.bottom = pal::night;
    const int tw = textWidth(label, 2);
    // Leaves at least 6 pixels on both sides of the label and never goes below 22, so single
    // letters get caps of much the same size.
    const int w = std::max(22, tw + 12);
    roundPanel(c, x, y, w, 24, 4, pal::text, pal::textDim);
    c.hline(x + 3, x + w - 4, y + 22, mix(pal::textDim, pal::night, 0.3));
    c.hline(x + 3, x + w - 4, y + 23, mix(pal::textDim, pal::night, 0.5));
    drawText(c, x + (w - tw) / 2, y + 4, label, s);
    // One past the cap's last column, so that a caller can place the next cap or text from it.
    return x + w;
}

TextStyle bodyText(int scale = 2) {
    TextStyle s;
    s.scale = scale;
    s.top = pal::text;
    s.bottom = mix(pal::text, pal::textDim, 0.6);
    s.shadow = withAlpha(pal::night, 200);
    s.shadowOffset = 1;
    return s;
}

TextStyle headingText(int scale) {
    TextStyle s;
    s.scale = scale;
    s.top = pal::lampHot;
    s.bottom = pal::lamp;
    s.outline = pal::night;
    s.shadow = withAlpha(pal::night, 160);
    // Grows with the scale so that the shadow keeps its proportion to the letters; body text has a
    // fixed offset of 1.
    s.shadowOffset = scale;
    return s;
}

// The town at dusk that sits behind the title and the help screen.
Canvas townBackdrop(std::uint64_t seed, bool withRain) {
    Canvas c(kW, kH);
    // One generator feeds every step below in turn, so adding, removing or reordering a random
    // draw changes whatever is painted after it. The steps themselves run from back to front.
    Rng rng(seed);
    paintSky(c, 0, kStreetTop);
    paintClouds(c, rng, 24, 9, pal::cloud, pal::cloudDark, pal::cloudLight);
    paintClouds(c, rng, 4, 7, pal::cloudDark, mix(pal::cloudDark, pal::skyTop, 0.5), pal::cloud);
    paintSkyline(c, rng, {kStreetTop, 60, 150, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.55),
                           mix(pal::cityFar, pal::cloudDark, 0.4), 0.25, 3});
    paintSkyline(c, rng, {kStreetTop, 30, 100, pal::cityMid, pal::lampDim, mix(pal::cityMid, pal::night, 0.4),
                           0.35, 4});
    const std::vector<int> lamps = {84, 556};
    // The same lamp positions go to the street and to the posts, which keeps each reflection under
    // its lamp. The street comes first because the posts stand on its pavement.
    paintStreet(c, rng, kStreetTop, lamps);
    for (const int lx : lamps) {
        lampPost(c, lx, kStreetTop + 18, 96);
    }
    if (withRain) {
        ripples(c, rng, kStreetTop + 32, kH - 4, 40);
    }
    return c;
}

void darken(Canvas& c, Rgba veil) {
    c.fillRect(0, 0, c.width(), c.height(), veil);
}

}  // namespace

Canvas makeTitle() {
    Canvas c = townBackdrop(7, true);
    // The cursor rows stay plain: the blinking drop is drawn there by the game.
    const Keep menu{236, 252, 168, 92};
    const Keep name{70, 60, 500, 110};
    // The rain has its own generator, so its count or length can be tuned without moving the
    // clouds and buildings of the backdrop.
    Rng rain(11);
    paintRain(c, rain, 900, {menu, name}, 150);

    // The name, big, with a drop falling off the "i".
    const std::string_view title = "Drizzlewick";
    const int scale = 8;
    const int tw = textWidth(title, scale);
    const int tx = (kW - tw) / 2;
    drawText(c, tx, 72, title, headingText(scale));
    TextStyle sub = bodyText(2);
    sub.top = pal::textDim;
    sub.bottom = pal::textDim;
    drawTextCentred(c, kW / 2, 164, "a walk in the rain", sub);

    // Uses the same rectangle the rain was kept out of. The panel is translucent, so streaks
    // beneath it would otherwise show through.
    roundPanel(c, menu.x, menu.y, menu.w, menu.h, 8, withAlpha(pal::panel, 215), withAlpha(pal::textDim, 200));
    TextStyle item = bodyText(3);
    drawText(c, 292, 274 + 8 - 10, "START", item);
    drawText(c, 292, 311 + 8 - 10, "HELP", item);

    TextStyle hint = bodyText(2);
    hint.top = pal::text;
    hint.bottom = pal::text;
    drawTextCentred(c, kW / 2, 360, "Up/Down to choose, Z to go", hint);
    return c;
}

Canvas makeHelp() {
    Canvas c = townBackdrop(23, false);
    darken(c, withAlpha(pal::night, 120));
    roundPanel(c, 24, 20, 592, 440, 10, withAlpha(pal::panel, 230), pal::textDim);
    drawTextCentred(c, kW / 2, 36, "How to play", headingText(4));

    const TextStyle body = bodyText(2);
    int y = 100;
    auto row = [&](std::string_view keys, std::string_view what) {
        int x = 48;
        if (!keys.empty()) {
            std::size_t start = 0;
            while (start < keys.size()) {
                const std::size_t sp = keys.find(' ', start);
                // Takes the text up to the next space, or the rest if there is none, and draws a
                // cap for it. Keys must be separated by single spaces, since a double one would
                // yield an empty cap.
                const std::string_view k = keys.substr(start, sp == std::string_view::npos ? keys.npos : sp - start);
                x = keyCap(c, x, y - 5, k) + 4;
                start = sp == std::string_view::npos ? keys.size() : sp + 1;
            }
        }
        // Descriptions line up at x = 150 and move right just when the caps need the room. Rows
        // without keys start there too, so they read as continuation lines.
        drawText(c, std::max(x + 8, 150), y, what, body);
        y += 36;
    };
    const std::string arrows = {kArrowLeft, ' ', kArrowRight};
    row(arrows, "walk");
    // The figures in these rows are plain text, so they have to be edited by hand when the game's
    // rules change.
    row("Z", "open an umbrella for 4 seconds");
    row("", "Umbrellas come from your stock.");
    row("", "Catch falling umbrellas to add");
    row("", "to your stock.");
    row("", "A drop costs 5 of your 100 health");
    row("", "and stuns you for 2 seconds.");
    row("X", "pause");
    // The ninth row, at y = 388. Another would land at 424 and run into the closing line at 430.
    row("Esc", "quit");
    TextStyle back = bodyText(2);
    back.top = pal::lampHot;
    back.bottom = pal::lamp;
    drawTextCentred(c, kW / 2, 430, "Press X to go back to the title", back);
    return c;
}

Canvas makePause() {
    // Starts from a translucent fill instead of a backdrop, so the picture can be laid over the
    // game in progress.
    Canvas c(kW, kH, withAlpha(pal::night, 120));
    roundPanel(c, 150, 120, 340, 240, 10, withAlpha(pal::panel, 235), pal::textDim);
    drawTextCentred(c, kW / 2, 144, "PAUSED", headingText(5));
    const TextStyle body = bodyText(2);
    keyCap(c, 196, 218, "C");
    drawText(c, 240, 223, "continue", body);
    keyCap(c, 196, 258, "R");
    drawText(c, 240, 263, "return to the title", body);
    // This cap begins 10 pixels further left because its label is wider, leaving room before the
    // text column at 240.
    keyCap(c, 186, 298, "Esc");
    drawText(c, 240, 303, "quit", body);
    return c;
}

Canvas makeGameOver() {
    Canvas c(kW, kH, withAlpha(pal::night, 170));
    drawTextCentred(c, kW / 2, 150, "GAME OVER", headingText(7));
    const TextStyle body = bodyText(2);
    drawTextCentred(c, kW / 2, 232, "Soaked through!", body);
    keyCap(c, 216, 290, "Z");
    drawText(c, 250, 295, "try again", body);
    keyCap(c, 206, 330, "Esc");
    drawText(c, 250, 335, "quit", body);
    return c;
}

Canvas makePlayBackground() {
    Canvas c(kW, kH);
    Rng rng(31);
    // No sky or clouds are painted here, so the area above the roofs stays as the Canvas
    // constructor left it. The base of 380 must match the street's top below.
    paintSkyline(c, rng, {380, 40, 120, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.5),
                          mix(pal::cityFar, pal::cloudDark, 0.4), 0.25, 3});
    const std::vector<int> lamps = {120, 500};
    paintStreet(c, rng, 380, lamps);
    for (const int lx : lamps) {
        // 398 is 18 below the street's top, as on the title, which plants the post on the pavement
        // above the kerb at 402.
        lampPost(c, lx, 398, 90);
    }
    return c;
}

}  // namespace assetgen::gfx
