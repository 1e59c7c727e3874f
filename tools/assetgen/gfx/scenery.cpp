// The painters the full-window pictures share: the town at dusk with its
// street and rain, panels, key caps and the text styles.
#include "gfx/scenery.h"

#include "gfx/umbrella.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen::gfx {

namespace {

// One colour on a gradient, at a position from 0 to 1.
struct Stop {
    double at;
    Rgba colour;
};

// Needs at least one stop, with positions strictly rising, since neighbouring positions are
// subtracted and divided by. A t before the first stop or after the last gets that stop's plain
// colour.
Rgba ramp(const std::vector<Stop>& stops, double t, int x, int y) {
    if (t <= stops.front().at) {
        return stops.front().colour;
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            // Dither between the two stops in eight bands: a pixel-art gradient.
            const double banded = std::floor(u * 8.0) / 8.0;
            // How far t has moved from this band to the next, used as the dither share. For u =
            // 0.3, u * 8 is 2.4: the bands are 0.25 and 0.375, and a share of 0.4 gives the higher
            // one 6 of 16 pixels.
            const double frac = u * 8.0 - std::floor(u * 8.0);
            const Rgba lo = mix(stops[i - 1].colour, stops[i].colour, banded);
            const Rgba hi = mix(stops[i - 1].colour, stops[i].colour, std::min(1.0, banded + 0.125));
            return dither(lo, hi, frac, x, y);
        }
    }
    return stops.back().colour;
}

}  // namespace

// Fills rows y0 up to but not including y1, stretching the same gradient over whatever height that
// is.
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
        // Centres may fall up to 40 pixels off either side, so some clouds are cut by the edges.
        const double cx = rng.range(-40, c.width() + 40);
        const double cy = baseY + rng.range(-14, 14);
        const int puffs = rng.range(3, 6);
        for (int p = 0; p < puffs; ++p) {
            const double px = cx + rng.range(-46, 46);
            const double py = cy + rng.range(-10, 6);
            const double rx = rng.range(26, 52);
            // Puffs are half as tall as they are wide.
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
                    // v runs from -1 at the top of the puff to 1 at the bottom. The part below
                    // 0.35 is rescaled to 0 to 1, so at v = 0.675 half the pixels take the under
                    // colour.
                    if (v > 0.35) {
                        col = dither(body, under, (v - 0.35) / 0.65, x, y);
                    } else if (v < -0.55 && d > 0.6) {
                        // The rim sits just inside the upper edge, at a fixed share that colours
                        // 10 of 16 pixels.
                        col = dither(body, rim, 0.6, x, y);
                    }
                    // Pixels are replaced, not blended, so later puffs cover earlier ones and the
                    // softness comes from dithering alone.
                    c.set(x, y, col);
                }
            }
        }
    }
}

// Puts up buildings from left to right until the width is filled. The order of the random draws is
// part of the picture: adding or removing one changes what follows, including whatever the caller
// paints later with the same rng.
void paintSkyline(Canvas& c, Rng& rng, const Skyline& s) {
    int x = -rng.range(0, 30);
    while (x < c.width()) {
        const int w = rng.range(34, 86);
        const int h = rng.range(s.minH, s.maxH);
        const int top = s.baseY - h;
        // The extra row reaches baseY itself; in the town picture the street is painted over it
        // afterwards.
        c.fillRect(x, top, w, h + 1, s.wall);
        // Roof furniture.
        const int roof = rng.range(0, 5);
        // Six outcomes for five shapes: 4 and 5 both end in the last branch, so the plain block is
        // twice as likely as each of the others.
        if (roof == 0) {
            c.fillPolygon(
                {{double(x), double(top)}, {x + w / 2.0, top - w * 0.3}, {double(x + w), double(top)}},
                s.wall);
        } else if (roof == 1) {
            // The max keeps the upper bound above the lower one, as range needs.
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
        // The steps run from one window's start to the next, so they include the window itself:
        // size 3 gives 6 to 9 across. They are drawn once per building to keep its grid regular.
        const int gapX = ws + rng.range(3, 6);
        const int gapY = ws + rng.range(4, 7);
        for (int wy = top + 6; wy + ws < s.baseY - 4; wy += gapY) {
            for (int wx = x + 5; wx + ws < x + w - 4; wx += gapX) {
                const bool lit = rng.chance(s.litChance);
                c.fillRect(wx, wy, ws, ws, lit ? s.windowLit : s.windowDark);
                // A lit window gets a dimmer bottom row, but only from size 3 up, where enough
                // bright rows remain.
                if (lit && ws >= 3) {
                    c.hline(wx, wx + ws - 1, wy + ws - 1, mix(s.windowLit, s.wall, 0.45));
                }
            }
        }
        // Neighbours overlap by up to 6 pixels or leave a gap of up to 8. As w is at least 34, x
        // moves on by at least 28 and the loop ends.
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
            // Strength falls off with the square of the distance left to the rim.
            const double a = strength * (1.0 - d) * (1.0 - d);
            // Quantised in steps so the halo reads as pixel-art rings.
            const double q = std::floor(a * 6.0) / 6.0;
            // The lowest step is dropped, so the halo ends well inside the radius. At strength
            // 0.55 the centre rounds down to 3/6, an alpha of 127, and nothing shows beyond about
            // 0.45 of the radius.
            if (q > 0.0) {
                c.blend(x, y, withAlpha(colour, static_cast<int>(q * 255.0)));
            }
        }
    }
}

void lampPost(Canvas& c, int x, int groundY, int height) {
    const Rgba post = pal::night;
    const int top = groundY - height;
    // The halo goes down first so the post and lantern stay crisp on top of it.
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
    // The pavement is 22 rows deep, in two courses of slabs.
    const int kerbY = y0 + 22;
    for (int y = y0; y < kerbY; ++y) {
        for (int x = 0; x < c.width(); ++x) {
            // Slabs are 32 pixels wide, and the lower course is shifted by half a slab: joints
            // fall at x = 0, 32, 64 above and at 16, 48, 80 below. Row y0 + 11 is the joint
            // between the courses.
            const bool joint = (x + (y - y0 < 11 ? 0 : 16)) % 32 == 0 || y == y0 + 11;
            c.set(x, y,
                  joint ? mix(pal::pavement, pal::night, 0.3) : dither(pal::pavement, pal::kerb, 0.15, x, y));
        }
    }
    c.fillRect(0, kerbY, c.width(), 4, pal::kerb);
    c.hline(0, c.width() - 1, kerbY + 4, pal::night);
    for (int y = kerbY + 5; y < c.height(); ++y) {
        // Runs from the wet colour at the kerb to the plain one at the bottom of the picture.
        const double t = (y - kerbY - 5) / std::max(1.0, double(c.height() - kerbY - 5));
        for (int x = 0; x < c.width(); ++x) {
            c.set(x, y, dither(pal::asphaltWet, pal::asphalt, t, x, y));
        }
    }
    // Lamp light lies on the wet road as broken vertical streaks.
    for (const int lx : lampXs) {
        for (int y = kerbY + 6; y < c.height(); y += 2) {
            // Near 1 at the kerb and sinking down the road; the added 10 keeps it above zero in
            // the last row. The streak widens as it sinks, from 3 to at most 7 pixels a side,
            // while its pixels get both rarer and fainter.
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
    // Each dash is 30 pixels with a gap of 34. They come after the streaks and so lie over them.
    for (int x = 8; x < c.width(); x += 64) {
        c.fillRect(x, midY, 30, 3, withAlpha(pal::textDim, 150));
    }
}

void paintRain(Canvas& c, Rng& rng, int count, const std::vector<Keep>& keepClear, int alpha) {
    for (int i = 0; i < count; ++i) {
        // Starting left of the picture lets slanted streaks enter from that side.
        const int x = rng.range(-20, c.width());
        const int y = rng.range(-10, c.height());
        const int len = rng.range(5, 12);
        const int a = alpha + rng.range(-30, 30);
        for (int k = 0; k < len; ++k) {
            // Whole-number division leans the streak one pixel right every four rows.
            const int px = x + k / 4;
            const int py = y + k;
            bool blocked = false;
            // The test is made per pixel, so a streak is cut at a kept-clear area and not dropped
            // whole. Its random values are drawn before this, so changing the areas does not move
            // the rain.
            for (const Keep& kc : keepClear) {
                blocked = blocked || kc.covers(px, py);
            }
            if (!blocked) {
                // The streak brightens towards its lower end, which gets the full alpha: with len
                // = 5 and a = 120 the steps are 40, 60, 80, 100, 120.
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
        // The height is 0.3 of the width, so the rings seem to lie flat on the road.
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
            // The extra 0.3 rounds the corner less harshly. With r = 8, offset (5, 6) is 7.81 away
            // and stays, as border, while (8, 8) is cut.
            if (d > r + 0.3) {
                continue;
            }
            // A pixel gets either border or fill, never both, so a translucent panel keeps an even
            // tone.
            const bool edge = d > r - 1.0 || i == 0 || j == 0 || i == w - 1 || j == h - 1;
            c.blend(x + i, y + j, edge ? border : fill);
        }
    }
}

// Leaves 6 pixels on either side of the label, with a minimum for single letters. keyCap and
// keyLine both use it, which keeps right-aligned caps in line.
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
    // Two darker rows at the bottom give the key its thickness; they stop 3 pixels short of each
    // side because of the rounded corners.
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
    // A radius of 11 on a height of 24 makes the ends almost half circles, so at the minimum width
    // of 24 the button looks round.
    roundPanel(c, x, y, w, 24, 11, pal::waterLight, pal::waterDeep);
    drawText(c, x + (w - tw) / 2, y + 5, label, s);
    return x + w;
}

TextStyle bodyText(int scale) {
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
    // Grows with the text but never below 2: scale 4 gives 2, scale 9 gives 3.
    s.shadowOffset = std::max(2, scale / 3);
    return s;
}

// A raindrop of any size, for headings and decorations.
void teardrop(Canvas& c, double cx, double cy, double r) {
    // The drop gets a canvas of its own so that outline rings the drop and not what is already in
    // c. Its origin matches c's, so coordinates carry over, and the 2 spare pixels leave room for
    // the outline.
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
                // Above the centre the half-width shrinks from r to almost nothing at the tip. The
                // power 0.8 makes the sides bulge, with 0.57 of r left halfway up, and 0.2 keeps
                // the point from vanishing between pixel centres.
                inside = std::abs(px - cx) <= r * std::pow((py - tipY) / (cy - tipY), 0.8) + 0.2;
            }
            if (!inside) {
                continue;
            }
            // Grows towards the lower right, so the drop looks lit from the upper left.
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
            // Thins the light out by dithering. The thresholds run from 0.125 to 0.875, so the
            // very centre is solid and nothing is lit beyond about 0.86 of the way out.
            if (d < 1.0 && (1.0 - d) * 0.9 > bayer(x, y) * 0.8 + 0.1) {
                c.blend(x, y, withAlpha(pal::lamp, 70));
            }
        }
    }
}

// The town at dusk that sits behind the title and the help screen.
Canvas townBackdrop(std::uint64_t seed, bool withRain) {
    // Painted from back to front, since nearer layers cover farther ones. One generator runs
    // through all of it, so the seed fixes the whole town.
    Canvas c(kW, kH);
    Rng rng(seed);
    paintSky(c, 0, kStreetTop);
    paintClouds(c, rng, 24, 9, pal::cloud, pal::cloudDark, pal::cloudLight);
    paintClouds(c, rng, 4, 7, pal::cloudDark, mix(pal::cloudDark, pal::skyTop, 0.5), pal::cloud);
    paintSkyline(c, rng,
                 {kStreetTop, 60, 150, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.55),
                  mix(pal::cityFar, pal::cloudDark, 0.4), 0.25, 3});
    // The nearer row is lower and darker with larger windows, so the far towers still show above
    // it.
    paintSkyline(
        c, rng,
        {kStreetTop, 30, 100, pal::cityMid, pal::lampDim, mix(pal::cityMid, pal::night, 0.4), 0.35, 4});
    const std::vector<int> lamps = {84, 556};
    paintStreet(c, rng, kStreetTop, lamps);
    for (const int lx : lamps) {
        lightPool(c, lx, kStreetTop + 16, 46, 9);
        lampPost(c, lx, kStreetTop + 18, 96);
    }
    // Adds rings on the road but no falling streaks; callers paint those themselves. Coming last,
    // it leaves the rest of the town the same with or without rain.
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
    // The 4-pixel gap follows the last cap too, so the returned x is ready for the next item. An
    // empty list returns x unchanged.
    for (const std::string& k : keys) {
        x = keyCap(c, x, y, k) + 4;
    }
    return x;
}

// One line of a key legend: the caps end at capsRight, the words start just after.
void keyLine(Canvas& c, int capsRight, int y, const std::string& key, std::string_view what) {
    // The cap is 24 pixels high and starts 5 above the words, whose capitals are 14 high, leaving
    // 5 above and below.
    keyCap(c, capsRight - capWidth(key), y - 5, key);
    drawText(c, capsRight + 14, y, what, bodyText(2));
}

// Rain over a veil: the pause and game-over screens fade in over the sky colour.
Canvas rainyVeil(std::uint64_t seed, Rgba topVeil, Rgba bottomVeil) {
    Canvas c(kW, kH);
    for (int y = 0; y < kH; ++y) {
        const double t = y / double(kH - 1);
        for (int x = 0; x < kW; ++x) {
            // The veils' own alpha is stored, not blended away, so the picture stays as
            // see-through as they are. The first row is purely topVeil and the last purely
            // bottomVeil.
            c.set(x, y, dither(topVeil, bottomVeil, t, x, y));
        }
    }
    Rng rng(seed);
    paintRain(c, rng, 700, {}, 110);
    return c;
}

}  // namespace assetgen::gfx
