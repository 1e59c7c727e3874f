// A small software canvas for drawing the game's pictures pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen::gfx {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba rgb(int r, int g, int b, int a = 255) {
    return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                static_cast<std::uint8_t>(a)};
}

inline constexpr Rgba kClear = rgb(0, 0, 0, 0);

// Linear mix of two colours (alpha included), t in [0, 1].
Rgba mix(Rgba a, Rgba b, double t);
Rgba withAlpha(Rgba c, int alpha);

// 4x4 ordered-dither threshold in (0, 1) for a pixel.
double bayer(int x, int y);
// Picks a or b so that an area of pixels averages to mix(a, b, t): the pixel-art way to blend.
Rgba dither(Rgba a, Rgba b, double t, int x, int y);

// Deterministic generator so the pictures are the same on every run.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next();
    double uniform();           // [0, 1)
    int range(int lo, int hi);  // [lo, hi]
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

class Canvas {
public:
    Canvas(int w, int h, Rgba fill = kClear);

    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

    Rgba get(int x, int y) const;
    void set(int x, int y, Rgba c);    // replaces; outside is ignored
    void blend(int x, int y, Rgba c);  // source-over

    void fill(Rgba c);
    void fillRect(int x, int y, int w, int h, Rgba c);  // blended
    void hline(int x0, int x1, int y, Rgba c);
    void vline(int x, int y0, int y1, Rgba c);
    void line(int x0, int y0, int x1, int y1, Rgba c);
    void thickLine(double x0, double y0, double x1, double y1, double width, Rgba c);
    void fillEllipse(double cx, double cy, double rx, double ry, Rgba c);
    void ellipseRing(double cx, double cy, double rx, double ry, Rgba c);
    struct Pt {
        double x;
        double y;
    };
    void fillPolygon(const std::vector<Pt>& pts, Rgba c);

    // Draws src with its alpha over this canvas; mirrored flips it left to right.
    void draw(const Canvas& src, int dx, int dy, bool mirrored = false);
    // Copies src pixels verbatim, transparent ones included.
    void copy(const Canvas& src, int dx, int dy);
    Canvas crop(int x, int y, int w, int h) const;
    Canvas mirrored() const;
    Canvas scaled(int factor) const;  // nearest neighbour, for big pixel art

    // Rings every opaque shape with a 1-pixel line where it meets transparency.
    void outline(Rgba c, bool diagonals = false);
    // Makes the canvas opaque over a key colour: transparent pixels become the key,
    // and sprite pixels that happen to equal it are nudged off it.
    void flattenOnKey(Rgba key);

    // PNG with alpha, or without when dropAlpha is set or no pixel is see-through.
    bool savePng(const std::string& path, bool dropAlpha) const;
    bool opaqueEverywhere() const;

private:
    int w_;
    int h_;
    std::vector<Rgba> px_;
};

}  // namespace assetgen::gfx
