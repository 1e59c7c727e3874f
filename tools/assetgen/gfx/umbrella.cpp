/*
 * Draws open and furled umbrellas by describing their parts in local coordinates, with local y
 * running along the shaft, and turning them by an angle about an anchor point. Lines and polygons
 * are mapped to the canvas by toWorld, while drawCanopy goes the other way and turns each pixel
 * back into local space. The anchor is the top of the canopy for an open umbrella and the middle
 * of the length for a furled one. Later shapes cover earlier ones, so the order of the drawing
 * calls matters.
 */
#include "gfx/umbrella.h"

#include "gfx/art.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen::gfx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Rgba kShaft = rgb(96, 84, 104);
constexpr Rgba kHandle = rgb(170, 100, 52);
constexpr Rgba kHandleLight = rgb(214, 146, 84);
constexpr Rgba kMetal = rgb(188, 196, 214);

// Rotates local (lx, ly) by angle and adds the anchor. At angle 0 the local axes match the canvas;
// a positive angle moves points with positive ly to the left, so (0, 10) at a quarter turn lands
// 10 pixels left of the anchor.
Canvas::Pt toWorld(double px, double py, double angle, double lx, double ly) {
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    return {px + lx * ca - ly * sa, py + lx * sa + ly * ca};
}

void localPolygon(Canvas& c, double px, double py, double angle, const std::vector<Canvas::Pt>& local,
                  Rgba colour) {
    std::vector<Canvas::Pt> world;
    world.reserve(local.size());
    for (const Canvas::Pt& p : local) {
        world.push_back(toWorld(px, py, angle, p.x, p.y));
    }
    c.fillPolygon(world, colour);
}

// A J hook curling toward local -x, starting at local (0, y0).
void hook(Canvas& c, double px, double py, double angle, double y0, double r) {
    Canvas::Pt prev = toWorld(px, py, angle, 0.0, y0);
    for (int i = 1; i <= 8; ++i) {
        const double t = kPi * i / 8.0;
        // Half a circle centred on local (-r, y0), bulging past the end of the shaft. With r = 2.2
        // it starts at (0, y0), passes (-2.2, y0 + 2.2) and ends at (-4.4, y0).
        const Canvas::Pt p = toWorld(px, py, angle, -r + r * std::cos(t), y0 + r * std::sin(t));
        c.thickLine(prev.x, prev.y, p.x, p.y, r < 2.0 ? 1.4 : 1.9, kHandle);
        prev = p;
    }
    const Canvas::Pt hi = toWorld(px, py, angle, 0.4, y0 + 0.6);
    c.set(static_cast<int>(hi.x), static_cast<int>(hi.y), kHandleLight);
}

}  // namespace

Canvas::Pt shaftPoint(const UmbrellaShape& u, double dist) {
    return toWorld(u.pivotX, u.pivotY, u.angle, 0.0, dist);
}

// The minus sign matches toWorld, so shaftPoint with the returned distance lands on (x, y) again.
// An offset of (3, 4) gives angle -0.64 and distance 5.
double aimShaft(UmbrellaShape& u, double x, double y) {
    const double dx = x - u.pivotX;
    const double dy = y - u.pivotY;
    u.angle = -std::atan2(dx, dy);
    return std::hypot(dx, dy);
}

void drawCanopy(Canvas& c, const UmbrellaShape& u) {
    const double r = u.radius;
    const double h = u.height;
    const double goreW = 2.0 * r / u.gores;
    const double scallop = std::max(1.2, h * 0.22);
    const double ca = std::cos(u.angle);
    const double sa = std::sin(u.angle);
    // No part of the canopy lies farther from the pivot than a rib end, so a square of this
    // half-size holds it at every angle. The default 14 by 10 shape gives 18 + 2 = 20.
    const int reach = static_cast<int>(std::ceil(std::hypot(r, h))) + 2;
    for (int y = static_cast<int>(u.pivotY) - reach; y <= static_cast<int>(u.pivotY) + reach; ++y) {
        for (int x = static_cast<int>(u.pivotX) - reach; x <= static_cast<int>(u.pivotX) + reach; ++x) {
            const double wx = x + 0.5 - u.pivotX;
            const double wy = y + 0.5 - u.pivotY;
            // The inverse of toWorld. Testing every canvas pixel in local space leaves no holes in
            // a tilted canopy, which plotting rotated local points could.
            const double lx = wx * ca + wy * sa;
            const double ly = -wx * sa + wy * ca;
            const double ex = lx / r;
            const double ey = (ly - h) / h;
            // Keeps the upper half of an ellipse centred on local (0, h), whose top touches the
            // pivot. Radius, height and gores must all be above zero for these divisions and the
            // clamps below.
            if (ly > h || ex * ex + ey * ey > 1.0) {
                continue;
            }
            const double t = std::clamp((lx + r) / goreW, 0.0, u.gores - 1e-9);
            const double inGore = t - std::floor(t);
            // The sine is 0 at the rib ends and 1 midway, so the cloth hangs lowest at the ribs.
            // With h = 10 and scallop 2.2 the edge runs from 10 up to 7.8 and back.
            const double edge = h - scallop * std::sin(kPi * inGore);
            if (ly > edge) {
                continue;
            }
            // Ribs run straight from the tip to the rib ends.
            const double proj = ly > 0.3 ? lx * h / ly : 0.0;
            // proj extends the line from the tip through this pixel down to the rib ends. With the
            // default shape, local (4, 5) projects to 8 and falls in gore 3, though 4 itself lies
            // above gore 2. Close to the tip the division would blow up, so proj is 0 there, and
            // the clamp keeps pixels high on the sides in the outer gores.
            const int gore = std::clamp(static_cast<int>(std::floor((proj + r) / goreW)), 0, u.gores - 1);
            Rgba col = gore % 2 == 0 ? pal::brolly : pal::brollyLight;
            if (ly > edge - 1.3) {
                col = gore % 2 == 0 ? pal::brollyShade : pal::brolly;  // the hem
            } else if (ex < -0.25 && ey < -0.35 && ex * ex + ey * ey > 0.45) {
                col = mix(col, pal::glint, 0.45);  // sheen on the lit shoulder
            }
            c.set(x, y, col);
        }
    }
    // The ferrule on top.
    const Canvas::Pt tip = toWorld(u.pivotX, u.pivotY, u.angle, 0.0, -1.4);
    // Rounds down instead of truncating, so a tip at y = -0.4 gives row -1 and not row 0.
    c.set(static_cast<int>(std::floor(tip.x)), static_cast<int>(std::floor(tip.y)), kMetal);
}

void drawShaft(Canvas& c, const UmbrellaShape& u, double length) {
    // Starts halfway down the canopy, leaving the cloth near the tip uncovered. Length counts from
    // the pivot, and the hook then reaches u.hook pixels beyond it.
    const Canvas::Pt a = shaftPoint(u, u.height * 0.5);
    const Canvas::Pt b = shaftPoint(u, length);
    c.thickLine(a.x, a.y, b.x, b.y, 1.2, kShaft);
    hook(c, u.pivotX, u.pivotY, u.angle, length, u.hook);
}

void drawBowOnShaft(Canvas& c, const UmbrellaShape& u, double dist) {
    const double d = dist;
    const double px = u.pivotX;
    const double py = u.pivotY;
    // Two tails, then two loops, then the knot on top.
    localPolygon(c, px, py, u.angle, {{-0.6, d}, {-3.2, d + 5.5}, {-1.4, d + 5.0}}, pal::ribbonShade);
    localPolygon(c, px, py, u.angle, {{0.6, d}, {3.2, d + 5.5}, {1.4, d + 5.0}}, pal::ribbonShade);
    localPolygon(c, px, py, u.angle, {{0, d}, {-4.5, d - 2.8}, {-5.2, d + 0.4}, {-3.5, d + 2.2}},
                 pal::ribbon);
    localPolygon(c, px, py, u.angle, {{0, d}, {4.5, d - 2.8}, {5.2, d + 0.4}, {3.5, d + 2.2}}, pal::ribbon);
    const Canvas::Pt knot = toWorld(px, py, u.angle, 0.0, d);
    c.fillEllipse(knot.x, knot.y, 1.3, 1.3, pal::ribbonShade);
}

void drawClosedUmbrella(Canvas& c, double cx, double cy, double angle, double length) {
    // Local axis runs from the handle (top, negative y) to the tip.
    const double half = length / 2.0;
    // The cloth runs from here to tipY, which is length - 6 pixels, so length must be well above
    // 6. A length of 40 gives top = -16 and tipY = 18.
    const double top = -half + 4.0;
    // Hook and shaft above the furled cloth.
    const Canvas::Pt s0 = toWorld(cx, cy, angle, 0.0, -half + 1.0);
    const Canvas::Pt s1 = toWorld(cx, cy, angle, 0.0, top + 2.0);
    c.thickLine(s0.x, s0.y, s1.x, s1.y, 1.2, kShaft);
    // The hook opens downward at the top end.
    Canvas::Pt prev = s0;
    for (int i = 1; i <= 8; ++i) {
        const double t = kPi * i / 8.0;
        const Canvas::Pt p =
            toWorld(cx, cy, angle, -2.2 + 2.2 * std::cos(t), -half + 1.0 - 2.2 * std::sin(t));
        c.thickLine(prev.x, prev.y, p.x, p.y, 1.9, kHandle);
        prev = p;
    }
    // The furled cloth: a spindle, widest a third of the way down.
    std::vector<Canvas::Pt> body;
    const int steps = 12;
    const double tipY = half - 2.0;
    for (int i = 0; i <= steps; ++i) {
        const double v = static_cast<double>(i) / steps;
        const double y = top + v * (tipY - top);
        // The power moves the peak of the sine up from the middle: v to the 0.6 is 0.5 at about v
        // = 0.31, where w reaches 4.4. The added 0.5 keeps both ends from closing to a point.
        const double w = 3.9 * std::sin(kPi * std::pow(v, 0.6)) + 0.5;
        body.push_back({-w, y});
    }
    // Goes back up the right side so that the points form one outline that does not cross itself.
    // The width formula must match the loop above.
    for (int i = steps; i >= 0; --i) {
        const double v = static_cast<double>(i) / steps;
        const double y = top + v * (tipY - top);
        const double w = 3.9 * std::sin(kPi * std::pow(v, 0.6)) + 0.5;
        body.push_back({w * 0.9, y});
    }
    localPolygon(c, cx, cy, angle, body, pal::brolly);
    // Folds: a lighter left half and a twist line.
    localPolygon(c, cx, cy, angle, {{-2.6, top + 3}, {-0.3, top + 2}, {-0.3, tipY - 3}, {-1.0, tipY - 4}},
                 pal::brollyLight);
    const Canvas::Pt f0 = toWorld(cx, cy, angle, 1.2, top + 4);
    const Canvas::Pt f1 = toWorld(cx, cy, angle, 0.6, tipY - 3);
    c.line(static_cast<int>(f0.x), static_cast<int>(f0.y), static_cast<int>(f1.x), static_cast<int>(f1.y),
           pal::brollyShade);
    // The tip.
    const Canvas::Pt t0 = toWorld(cx, cy, angle, 0.0, tipY - 0.5);
    const Canvas::Pt t1 = toWorld(cx, cy, angle, 0.0, half + 0.5);
    c.thickLine(t0.x, t0.y, t1.x, t1.y, 1.2, kMetal);
    // A gift ribbon round its waist, with a bow.
    const double by = top + (tipY - top) * 0.38;
    localPolygon(c, cx, cy, angle, {{-4.2, by - 0.8}, {4.0, by - 0.8}, {4.0, by + 0.8}, {-4.2, by + 0.8}},
                 pal::ribbonShade);
    // drawBowOnShaft reads just the pivot and angle, so the other fields can keep their defaults.
    // The pivot is the umbrella's middle here, which makes by a signed offset: about -3.1 for a
    // length of 40.
    UmbrellaShape axis;
    axis.pivotX = cx;
    axis.pivotY = cy;
    axis.angle = angle;
    drawBowOnShaft(c, axis, by);
}

}  // namespace assetgen::gfx
