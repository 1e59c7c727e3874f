/*
 * Holds a picture as one row-major array of RGBA pixels and supplies the colour mixing, ordered
 * dithering and repeatable random numbers used to paint on it. Lines and shapes reach the pixels
 * through blend, while copy, crop and scaled replace pixels through set. Both check bounds, so a
 * shape may hang over an edge and is simply clipped. Outlining looks for transparent neighbours,
 * so it has to come before flattenOnKey, which leaves no transparency behind. Saving copies the
 * pixels into an SDL surface and hands that to SDL_image.
 */
#include "gfx/canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace assetgen::gfx {

namespace {

// Rounds to nearest before limiting, so 127.5 becomes 128 and 255.4 stays 255. The bounds are long
// because lround returns long and clamp needs matching types.
std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// The channels are mixed independently and not weighted by alpha, so mixing towards kClear also
// pulls the colour towards black. Going from 100 to 200 at t = 0.25 gives 125.
Rgba mix(Rgba a, Rgba b, double t) {
    return Rgba{clampByte(a.r + (b.r - a.r) * t), clampByte(a.g + (b.g - a.g) * t),
                clampByte(a.b + (b.b - a.b) * t), clampByte(a.a + (b.a - a.a) * t)};
}

Rgba withAlpha(Rgba c, int alpha) {
    c.a = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
    return c;
}

double bayer(int x, int y) {
    static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

// At t = 0.5 the matrix entries 0 to 7 fall below t, so 8 of the 16 pixels in a tile take b.
Rgba dither(Rgba a, Rgba b, double t, int x, int y) {
    return t > bayer(x, y) ? b : a;
}

std::uint32_t Rng::next() {
    // splitmix64: tiny, well mixed and identical everywhere.
    state_ += 0x9E3779B97F4A7C15ull;
    // The mixing works on a copy: the state itself moves only by the fixed step above.
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// Divides by 2 to the 32nd, one more than the largest value next can return, so the result stays
// below 1.
double Rng::uniform() {
    return next() / 4294967296.0;
}

// Needs lo <= hi. For range(3, 6) the factor is 4; uniform stays below 1, so the added part is 0
// to 3 and both ends can come up.
int Rng::range(int lo, int hi) {
    return lo + static_cast<int>(uniform() * (hi - lo + 1));
}

// The sizes are widened before multiplying so the product is not computed in int. They must not be
// negative, as the cast would turn that into a huge count.
Canvas::Canvas(int w, int h, Rgba fillColour)
    : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fillColour) {}

// Outside reads as transparent. outline leans on this at the picture's border, and crop where its
// rectangle leaves the source.
Rgba Canvas::get(int x, int y) const {
    if (!inside(x, y)) {
        return kClear;
    }
    return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
}

void Canvas::set(int x, int y, Rgba c) {
    if (inside(x, y)) {
        px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)] = c;
    }
}

void Canvas::blend(int x, int y, Rgba c) {
    if (!inside(x, y) || c.a == 0) {
        return;
    }
    // An opaque source hides what is below, so the floating-point work can be skipped.
    if (c.a == 255) {
        set(x, y, c);
        return;
    }
    const Rgba d = get(x, y);
    const double sa = c.a / 255.0;
    const double da = d.a / 255.0;
    // Resulting alpha. It is above zero because c.a is not 0 here, which makes the division in
    // channel valid. Over a transparent pixel the formula gives back the source colour and alpha
    // unchanged.
    const double oa = sa + da * (1.0 - sa);
    auto channel = [&](std::uint8_t s, std::uint8_t t) {
        return clampByte((s * sa + t * da * (1.0 - sa)) / oa);
    };
    set(x, y, Rgba{channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), clampByte(oa * 255.0)});
}

void Canvas::fill(Rgba c) {
    std::fill(px_.begin(), px_.end(), c);
}

// The loops are clipped to the canvas first, so a rectangle far larger than the picture costs
// nothing extra. A zero or negative size draws nothing.
void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
    for (int j = std::max(y, 0); j < std::min(y + h, h_); ++j) {
        for (int i = std::max(x, 0); i < std::min(x + w, w_); ++i) {
            blend(i, j, c);
        }
    }
}

// Both ends are drawn, so a run of w pixels from x ends at x + w - 1. The ends may come in either
// order.
void Canvas::hline(int x0, int x1, int y, Rgba c) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
        blend(x, y, c);
    }
}

void Canvas::vline(int x, int y0, int y1, Rgba c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        blend(x, y, c);
    }
}

// Integer Bresenham line, both ends included. dy is kept negative so one error term serves both
// axes. From (0,0) to (3,1) it visits (0,0), (1,0), (2,1), (3,1), blending each pixel once so a
// translucent line stays even.
void Canvas::line(int x0, int y0, int x1, int y1, Rgba c) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        blend(x0, y0, c);
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Paints the pixels whose centre lies within half the width of the segment, which gives the line
// round ends.
void Canvas::thickLine(double x0, double y0, double x1, double y1, double width, Rgba c) {
    const double r = width / 2.0;
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - r));
    const int right = static_cast<int>(std::ceil(std::max(x0, x1) + r));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - r));
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + r));
    const double vx = x1 - x0;
    const double vy = y1 - y0;
    const double len2 = vx * vx + vy * vy;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5 - x0;
            const double py = y + 0.5 - y0;
            // Position of the nearest point along the segment, held to its ends. When both ends
            // coincide the length is zero, so t is fixed at 0 and the shape is a disc.
            const double t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
            const double ex = px - t * vx;
            const double ey = py - t * vy;
            if (ex * ex + ey * ey <= r * r) {
                blend(x, y, c);
            }
        }
    }
}

// Tests pixel centres. With centre 2 and radii 2 the corner pixel's centre is at u = v = -0.75, a
// sum of 1.125, so the corners of the 4x4 block stay empty.
void Canvas::fillEllipse(double cx, double cy, double rx, double ry, Rgba c) {
    if (rx <= 0 || ry <= 0) {
        return;
    }
    for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
        for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
            const double u = (x + 0.5 - cx) / rx;
            const double v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1.0) {
                blend(x, y, c);
            }
        }
    }
}

// Uses the same inside test as fillEllipse, then keeps just the pixels with an outside neighbour
// above, below, left or right.
void Canvas::ellipseRing(double cx, double cy, double rx, double ry, Rgba c) {
    auto in = [&](int x, int y) {
        const double u = (x + 0.5 - cx) / rx;
        const double v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    for (int y = static_cast<int>(std::floor(cy - ry)) - 1; y <= static_cast<int>(std::ceil(cy + ry)) + 1;
         ++y) {
        for (int x = static_cast<int>(std::floor(cx - rx)) - 1; x <= static_cast<int>(std::ceil(cx + rx)) + 1;
             ++x) {
            if (in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1))) {
                blend(x, y, c);
            }
        }
    }
}

// Even-odd scanline fill. The last point joins back to the first, so callers need not repeat it.
void Canvas::fillPolygon(const std::vector<Pt>& pts, Rgba c) {
    if (pts.size() < 3) {
        return;
    }
    double minY = pts[0].y;
    double maxY = pts[0].y;
    for (const Pt& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    std::vector<double> xs;
    for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y) {
        const double sy = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Pt& a = pts[i];
            const Pt& b = pts[(i + 1) % pts.size()];
            // One end counts as on the line and the other does not, so a vertex shared by two
            // edges is not counted twice on a passing outline. Horizontal edges never match, which
            // keeps the division below from being by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Takes the pixels whose centres lie between the two crossings: from 1.2 to 4.0 that
            // is pixels 1 to 3.
            const int from = static_cast<int>(std::ceil(xs[i] - 0.5));
            const int to = static_cast<int>(std::floor(xs[i + 1] - 0.5));
            for (int x = from; x <= to; ++x) {
                blend(x, y, c);
            }
        }
    }
}

void Canvas::draw(const Canvas& src, int dx, int dy, bool mirroredSrc) {
    for (int y = 0; y < src.h_; ++y) {
        for (int x = 0; x < src.w_; ++x) {
            const int sx = mirroredSrc ? src.w_ - 1 - x : x;
            blend(dx + x, dy + y, src.get(sx, y));
        }
    }
}

void Canvas::copy(const Canvas& src, int dx, int dy) {
    for (int y = 0; y < src.h_; ++y) {
        for (int x = 0; x < src.w_; ++x) {
            set(dx + x, dy + y, src.get(x, y));
        }
    }
}

Canvas Canvas::crop(int x, int y, int w, int h) const {
    Canvas out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.set(i, j, get(x + i, y + j));
        }
    }
    return out;
}

// Blending onto an empty canvas keeps partial alpha as it was, so this is a true flip of the
// visible pixels.
Canvas Canvas::mirrored() const {
    Canvas out(w_, h_);
    out.draw(*this, 0, 0, true);
    return out;
}

// Integer division repeats each source pixel: at factor 3, output columns 3 to 5 all read column
// 1. The factor must be at least 1.
Canvas Canvas::scaled(int factor) const {
    Canvas out(w_ * factor, h_ * factor);
    for (int y = 0; y < out.h_; ++y) {
        for (int x = 0; x < out.w_; ++x) {
            out.set(x, y, get(x / factor, y / factor));
        }
    }
    return out;
}

void Canvas::outline(Rgba c, bool diagonals) {
    // Neighbours are read from this snapshot; reading the live canvas would let fresh outline
    // pixels count as shape and spread the line.
    const Canvas before = *this;
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            if (before.get(x, y).a != 0) {
                continue;
            }
            bool touches = before.get(x - 1, y).a || before.get(x + 1, y).a || before.get(x, y - 1).a ||
                           before.get(x, y + 1).a;
            if (diagonals) {
                touches = touches || before.get(x - 1, y - 1).a || before.get(x + 1, y - 1).a ||
                          before.get(x - 1, y + 1).a || before.get(x + 1, y + 1).a;
            }
            if (touches) {
                set(x, y, c);
            }
        }
    }
}

void Canvas::flattenOnKey(Rgba key) {
    // The comparison below covers alpha too, so the key must be opaque to match.
    key.a = 255;
    for (Rgba& p : px_) {
        if (p.a == 0) {
            p = key;
            continue;
        }
        // Half-transparent pixels become solid in their own colour; nothing of the key is mixed
        // in.
        p.a = 255;
        if (p == key) {
            // One step off the key keeps the pixel visible and looks the same.
            p.g = static_cast<std::uint8_t>(p.g > 127 ? p.g - 1 : p.g + 1);
        }
    }
}

bool Canvas::opaqueEverywhere() const {
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            if (get(x, y).a != 255) {
                return false;
            }
        }
    }
    return true;
}

bool Canvas::savePng(const std::string& path, bool dropAlpha) const {
    // A picture with nothing see-through is written without alpha, so the
    // game can copy it instead of blending it.
    const bool opaque = dropAlpha || opaqueEverywhere();
    // Both formats name a byte order in memory, so writing r, g, b and a one after another is
    // right on either endianness.
    const Uint32 format = opaque ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, w_, h_, opaque ? 24 : 32, format), SDL_FreeSurface);
    if (!surface) {
        std::fprintf(stderr, "cannot make a surface for %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < h_; ++y) {
        // Rows are found by pitch, since SDL may pad them beyond the pixel bytes.
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < w_; ++x) {
            const Rgba p = get(x, y);
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) * (opaque ? 3 : 4);
            if (opaque) {
                row[at] = p.r;
                row[at + 1] = p.g;
                row[at + 2] = p.b;
            } else {
                row[at] = p.r;
                row[at + 1] = p.g;
                row[at + 2] = p.b;
                row[at + 3] = p.a;
            }
        }
    }
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace assetgen::gfx
