// The five full-window pictures: title, help, pause, game over and the play background.
#include "gfx/art.h"
#include "gfx/font.h"
#include "gfx/umbrella.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen::gfx {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kStreetTop = 404;  // where the pavement meets the buildings on the title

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
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            // Dither between the two stops in eight bands: a pixel-art gradient.
            const double banded = std::floor(u * 8.0) / 8.0;
            const double frac = u * 8.0 - std::floor(u * 8.0);
            const Rgba lo = mix(stops[i - 1].colour, stops[i].colour, banded);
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
    int x = -rng.range(0, 30);
    while (x < c.width()) {
        const int w = rng.range(34, 86);
        const int h = rng.range(s.minH, s.maxH);
        const int top = s.baseY - h;
        c.fillRect(x, top, w, h + 1, s.wall);
        // Roof furniture.
        const int roof = rng.range(0, 5);
        if (roof == 0) {
            c.fillPolygon(
                {{double(x), double(top)}, {x + w / 2.0, top - w * 0.3}, {double(x + w), double(top)}},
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
                const bool lit = rng.chance(s.litChance);
                c.fillRect(wx, wy, ws, ws, lit ? s.windowLit : s.windowDark);
                if (lit && ws >= 3) {
                    c.hline(wx, wx + ws - 1, wy + ws - 1, mix(s.windowLit, s.wall, 0.45));
                }
            }
        }
        x += w + rng.range(-6, 8);
    }
}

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
            const bool joint = (x + (y - y0 < 11 ? 0 : 16)) % 32 == 0 || y == y0 + 11;
            c.set(x, y,
                  joint ? mix(pal::pavement, pal::night, 0.3) : dither(pal::pavement, pal::kerb, 0.15, x, y));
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
            const int px = x + k / 4;
            const int py = y + k;
            bool blocked = false;
            for (const Keep& kc : keepClear) {
                blocked = blocked || kc.covers(px, py);
            }
            if (!blocked) {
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
            // Distance into a rounded corner; 0 along the straight sides.
            const int dx = std::max({r - i, i - (w - 1 - r), 0});
            const int dy = std::max({r - j, j - (h - 1 - r), 0});
            const double d = std::hypot(dx, dy);
            if (d > r + 0.3) {
                continue;
            }
            const bool edge = d > r - 1.0 || i == 0 || j == 0 || i == w - 1 || j == h - 1;
            c.blend(x + i, y + j, edge ? border : fill);
        }
    }
}

int capWidth(std::string_view label) {
    return std::max(22, textWidth(label, 2) + 12);
}

// A key cap with a label, the way keys are shown on the help and pause screens.
int keyCap(Canvas& c, int x, int y, std::string_view label) {
    TextStyle s;
    s.scale = 2;
    s.top = pal::night;
    s.bottom = pal::night;
    const int tw = textWidth(label, 2);
    const int w = capWidth(label);
    roundPanel(c, x, y, w, 24, 4, pal::text, pal::textDim);
    c.hline(x + 3, x + w - 4, y + 22, mix(pal::textDim, pal::night, 0.3));
    c.hline(x + 3, x + w - 4, y + 23, mix(pal::textDim, pal::night, 0.5));
    drawText(c, x + (w - tw) / 2, y + 4, label, s);
    return x + w;
}

// A controller button: round for a letter, a pill for a word, in the
// colour of water so it reads apart from the key caps.
int padButton(Canvas& c, int x, int y, std::string_view label) {
    TextStyle s;
    s.scale = 2;
    s.top = pal::night;
    s.bottom = pal::night;
    const int tw = textWidth(label, 2);
    const int w = std::max(24, tw + 14);
    roundPanel(c, x, y, w, 24, 11, pal::waterLight, pal::waterDeep);
    drawText(c, x + (w - tw) / 2, y + 5, label, s);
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
    s.shadowOffset = std::max(2, scale / 3);
    return s;
}

// A raindrop of any size, for headings and decorations.
void teardrop(Canvas& c, double cx, double cy, double r) {
    Canvas d(static_cast<int>(std::ceil(cx + r)) + 2, static_cast<int>(std::ceil(cy + r)) + 2);
    const double tipY = cy - r * 2.1;
    for (int y = static_cast<int>(tipY) - 1; y < d.height(); ++y) {
        for (int x = static_cast<int>(cx - r) - 1; x < d.width(); ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            bool inside = false;
            if (py >= cy) {
                inside = std::hypot(px - cx, py - cy) <= r;
            } else if (py >= tipY) {
                inside = std::abs(px - cx) <= r * std::pow((py - tipY) / (cy - tipY), 0.8) + 0.2;
            }
            if (!inside) {
                continue;
            }
            const double shade = ((px - cx) * 0.7 + (py - cy) * 0.5) / r;
            d.set(x, y, shade > 0.3 ? pal::waterDeep : shade < -0.5 ? pal::waterLight : pal::water);
        }
    }
    d.set(static_cast<int>(cx - r * 0.45), static_cast<int>(cy - r * 0.1), pal::glint);
    d.outline(pal::night);
    c.draw(d, 0, 0);
}

// A warm pool of lamp light on the ground.
void lightPool(Canvas& c, double cx, double cy, double rx, double ry) {
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y) {
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const double d = std::hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry);
            if (d < 1.0 && (1.0 - d) * 0.9 > bayer(x, y) * 0.8 + 0.1) {
                c.blend(x, y, withAlpha(pal::lamp, 70));
            }
        }
    }
}

// The town at dusk that sits behind the title and the help screen.
Canvas townBackdrop(std::uint64_t seed, bool withRain) {
    Canvas c(kW, kH);
    Rng rng(seed);
    paintSky(c, 0, kStreetTop);
    paintClouds(c, rng, 24, 9, pal::cloud, pal::cloudDark, pal::cloudLight);
    paintClouds(c, rng, 4, 7, pal::cloudDark, mix(pal::cloudDark, pal::skyTop, 0.5), pal::cloud);
    paintSkyline(c, rng,
                 {kStreetTop, 60, 150, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.55),
                  mix(pal::cityFar, pal::cloudDark, 0.4), 0.25, 3});
    paintSkyline(
        c, rng,
        {kStreetTop, 30, 100, pal::cityMid, pal::lampDim, mix(pal::cityMid, pal::night, 0.4), 0.35, 4});
    const std::vector<int> lamps = {84, 556};
    paintStreet(c, rng, kStreetTop, lamps);
    for (const int lx : lamps) {
        lightPool(c, lx, kStreetTop + 16, 46, 9);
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

// Key caps in a row; returns the x after the last.
int keyCaps(Canvas& c, int x, int y, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        x = keyCap(c, x, y, k) + 4;
    }
    return x;
}

// One line of a key legend: the caps end at capsRight, the words start just after.
void keyLine(Canvas& c, int capsRight, int y, const std::string& key, std::string_view what) {
    keyCap(c, capsRight - capWidth(key), y - 5, key);
    drawText(c, capsRight + 14, y, what, bodyText(2));
}

// Rain over a veil: the pause and game-over screens fade in over the sky colour.
Canvas rainyVeil(std::uint64_t seed, Rgba topVeil, Rgba bottomVeil) {
    Canvas c(kW, kH);
    for (int y = 0; y < kH; ++y) {
        const double t = y / double(kH - 1);
        for (int x = 0; x < kW; ++x) {
            c.set(x, y, dither(topVeil, bottomVeil, t, x, y));
        }
    }
    Rng rng(seed);
    paintRain(c, rng, 700, {}, 110);
    return c;
}

}  // namespace

Canvas makeTitle() {
    Canvas c = townBackdrop(7, true);
    // The cursor rows stay plain: the blinking drop is drawn there by the game.
    const Keep menu{244, 256, 152, 86};
    const Keep name{60, 50, 520, 140};
    Rng rain(11);
    paintRain(c, rain, 900, {menu, name}, 150);

    // Two walkers under their umbrellas on the pavement.
    c.draw(playerFrame(1, true).scaled(2), 150, kStreetTop + 20 - 2 * 46 - 2);
    c.draw(playerFrame(5, false).scaled(2), 420, kStreetTop + 20 - 2 * 46 + 6);

    // The name, big, with raindrops for the dots on its i's.
    std::string title = "Drizzlewick";
    const int scale = 9;
    const int tw = textWidth(title, scale);
    const int tx = (kW - tw) / 2;
    const int ty = 74;
    std::vector<int> dots;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == 'i') {
            dots.push_back(tx + textWidth(title.substr(0, i), scale) + (i > 0 ? scale : 0));
            title[i] = kDotlessI;
        }
    }
    drawText(c, tx, ty, title, headingText(scale));
    for (const int dx : dots) {
        teardrop(c, dx + 1.5 * scale, ty + 1.0 * scale, scale * 0.85);
    }
    TextStyle sub = bodyText(2);
    sub.top = pal::textDim;
    sub.bottom = pal::textDim;
    drawTextCentred(c, kW / 2, 170, "a walk in the rain", sub);

    roundPanel(c, menu.x, menu.y, menu.w, menu.h, 8, pal::panel, pal::textDim);
    const TextStyle item = bodyText(3);
    drawText(c, 294, 274 + 8 - 10, "START", item);
    drawText(c, 294, 311 + 8 - 10, "HELP", item);

    TextStyle hint = bodyText(2);
    hint.top = pal::textDim;
    hint.bottom = pal::textDim;
    hint.shadow = pal::night;
    const std::string keys =
        std::string(1, kArrowUp) + std::string(1, kArrowDown) + " choose    Z select    Esc quit";
    drawTextCentred(c, kW / 2, 452, keys, hint);
    return c;
}

Canvas makeHelp() {
    Canvas c = townBackdrop(23, false);
    darken(c, withAlpha(pal::night, 120));
    roundPanel(c, 20, 14, 600, 452, 10, pal::panel, pal::textDim);
    drawTextCentred(c, kW / 2, 30, "How to play", headingText(4));

    const TextStyle body = bodyText(2);
    const int textX = 170;
    keyCaps(c, 40, 90,
            {std::string(1, kArrowLeft), std::string(1, kArrowRight), std::string(1, kArrowUp),
             std::string(1, kArrowDown)});
    drawText(c, textX, 95, "walk", body);
    // The controller's buttons stand beside the keys they match.
    const int padX = 420;
    const int stickX = padButton(c, padX, 90, "D-pad");
    drawText(c, stickX + 8, 95, "or stick", body);

    keyCap(c, 40, 136, "Z");
    padButton(c, 66, 136, "A");
    c.draw(playerFrame(0, true), 96, 117);
    drawText(c, textX, 134, "open an umbrella: it keeps", body);
    drawText(c, textX, 154, "the rain off for 4 seconds", body);

    c.draw(pickupFrame(0, 0), 40, 182);
    drawText(c, textX, 190, "Umbrellas: your stock, 6 to start.", body);
    drawText(c, textX, 210, "Each Z uses one.", body);

    c.draw(pickupFrame(1, 1), 40, 236);
    drawText(c, textX, 242, "Catch a falling umbrella to", body);
    drawText(c, textX, 262, "add one to your stock.", body);

    c.draw(dropFrame(0).scaled(2), 40, 290);
    c.draw(splashFrame(1).scaled(2), 84, 290);
    drawText(c, textX, 296, "A drop costs 5 of your 100 health", body);
    drawText(c, textX, 316, "and stuns you for 2 seconds.", body);

    int x = keyCap(c, 40, 354, "X");
    x = padButton(c, x + 4, 354, "Start");
    drawText(c, x + 10, 359, "pause", body);
    x = keyCap(c, 340, 354, "Esc");
    x = padButton(c, x + 4, 354, "Guide");
    drawText(c, x + 10, 359, "quit", body);
    TextStyle note = bodyText(2);
    note.top = pal::textDim;
    note.bottom = pal::textDim;
    drawText(c, 40, 396, "Points come with time: stay dry, walk on!", note);

    TextStyle back = bodyText(2);
    back.top = pal::lampHot;
    back.bottom = pal::lamp;
    drawTextCentred(c, kW / 2, 436, "Press X or B to go back to the title", back);
    return c;
}

Canvas makePause() {
    Canvas c = rainyVeil(41, withAlpha(pal::night, 150), withAlpha(pal::night, 100));
    roundPanel(c, 130, 116, 340, 248, 10, pal::panel, pal::textDim);
    drawTextCentred(c, 300, 138, "PAUSED", headingText(5));
    keyLine(c, 226, 222, "C", "continue");
    keyLine(c, 226, 262, "R", "return to the title");
    keyLine(c, 226, 302, "Esc", "quit");
    // Waiting it out under the umbrella beside the panel.
    c.fillEllipse(514, 337, 34, 5, withAlpha(pal::skyHigh, 200));
    c.ellipseRing(514, 337, 34, 5, withAlpha(pal::rain, 150));
    c.draw(playerFrame(3, true).scaled(2), 482, 254);
    return c;
}

Canvas makeGameOver() {
    Canvas c = rainyVeil(53, withAlpha(pal::skyTop, 220), withAlpha(pal::night, 170));
    // A wet pavement with the lost umbrella blown inside out in a puddle.
    Rng rng(59);
    Canvas street(kW, 80);
    paintStreet(street, rng, 0, {});
    c.copy(street, 0, kH - 80);
    c.fillEllipse(420, 448, 84, 10, withAlpha(pal::skyHigh, 235));
    c.ellipseRing(420, 448, 84, 10, withAlpha(pal::rain, 170));
    Canvas lost(90, 60);
    UmbrellaShape u;
    u.pivotX = 45;
    u.pivotY = 48;
    u.radius = 26;
    u.height = 13;
    u.angle = 3.14159265358979 - 0.35;  // blown over, canopy up like a bowl
    drawShaft(lost, u, 30);
    drawCanopy(lost, u);
    lost.outline(pal::ink);
    c.draw(lost, 372, 398);
    ripples(c, rng, kH - 30, kH - 4, 10);

    TextStyle head = headingText(8);
    head.top = pal::waterLight;
    head.bottom = pal::water;
    drawTextCentred(c, kW / 2, 110, "GAME OVER", head);
    drawTextCentred(c, kW / 2, 204, "Soaked through!", bodyText(2));
    keyLine(c, 280, 262, "Z", "try again");
    keyLine(c, 280, 302, "Esc", "quit");
    return c;
}

// Play happens in front of this: a quiet park and street along the bottom, and no sky
// at all, so the window's sky colour shows and the status lines stay readable.
Canvas makePlayBackground() {
    constexpr int kGround = 344;  // the player starts with its feet about here
    Canvas c(kW, kH);
    Rng rng(31);
    paintSkyline(c, rng,
                 {kGround, 30, 120, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.5),
                  mix(pal::cityFar, pal::cloudDark, 0.25), 0.22, 3});
    // Park trees and a hedge in front of the town.
    for (int x = -10; x < kW + 20; x += rng.range(54, 90)) {
        const double r = rng.range(16, 24);
        const double cy = kGround - 6 - r * 0.9;
        c.fillRect(x - 1, static_cast<int>(cy), 3, static_cast<int>(kGround - cy), pal::grassDark);
        c.fillEllipse(x + 0.5, cy, r, r * 0.85, pal::grassDark);
        c.fillEllipse(x - r * 0.25, cy - r * 0.25, r * 0.6, r * 0.5, pal::grass);
    }
    c.fillRect(0, kGround - 12, kW, 12, pal::grassDark);
    for (int x = 0; x < kW; x += 2) {
        c.vline(x, kGround - 14 - (x % 6 == 0 ? 2 : 0), kGround - 12, pal::grassDark);
    }
    // Railings.
    for (int x = 4; x < kW; x += 10) {
        c.vline(x, kGround - 20, kGround, pal::cityNear);
    }
    c.hline(0, kW - 1, kGround - 17, pal::cityNear);
    c.hline(0, kW - 1, kGround - 3, pal::cityNear);
    const std::vector<int> lamps = {120, 500};
    paintStreet(c, rng, kGround, lamps);
    for (const int lx : lamps) {
        lightPool(c, lx, kGround + 16, 40, 8);
        lampPost(c, lx, kGround + 18, 90);
    }
    ripples(c, rng, kGround + 34, kH - 4, 30);
    return c;
}

}  // namespace assetgen::gfx
