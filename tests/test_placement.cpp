// Where the picture goes and the copies that enlarge it, on plain surfaces.
#include "platform/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

Uint32 pixelAt(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(Placement, PlacesThePictureAtTheLargestWholeFactorCentred) {
    struct Case {
        int w, h;
        int factor, x, y;
    };
    const Case cases[] = {
        {640, 480, 1, 0, 0},
        {800, 600, 1, 80, 60},
        {1279, 959, 1, 319, 239},
        {1280, 960, 2, 0, 0},
        {1920, 1080, 2, 320, 60},
        {2000, 960, 2, 360, 0},
        {1920, 1440, 3, 0, 0},
        {3840, 2160, 4, 640, 120},
        {600, 400, 1, -20, -40},
        {100, 900, 1, -270, 210},
        // Smaller by an odd number of pixels: the odd one is cut at the left and the top.
        {639, 479, 1, -1, -1},
        {601, 397, 1, -20, -42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const dw::Placement p = dw::placePicture(c.w, c.h);
        EXPECT_EQ(p.factor, c.factor);
        EXPECT_EQ(p.dst.x, c.x);
        EXPECT_EQ(p.dst.y, c.y);
        EXPECT_EQ(p.dst.w, 640 * c.factor);
        EXPECT_EQ(p.dst.h, 480 * c.factor);
    }
    EXPECT_EQ(dw::largestScale(1920, 1080), 2);
    EXPECT_EQ(dw::largestScale(1024, 768), 1);
    EXPECT_EQ(dw::largestScale(300, 200), 1);
}

// Where the picture goes filled, and where the screen's size leaves the
// choice to fill (Auto): whole factors stay while they reach three quarters
// of the height. The block maps give every game pixel one run of whole
// pixels, the runs differing by at most one.
TEST(Placement, FillsTheLargest43SizeWithBlocksDifferingByAtMostOne) {
    struct Case {
        int w, h;
        int fillW, fillH, fillX, fillY;
        bool autoFills;
    };
    const Case cases[] = {
        {1366, 768, 1024, 768, 171, 0, true},
        {1280, 800, 1066, 800, 107, 0, true},
        {1536, 864, 1152, 864, 192, 0, true},
        {1920, 1080, 1440, 1080, 240, 0, false},
        {1024, 768, 1024, 768, 0, 0, true},
        {2560, 1440, 1920, 1440, 320, 0, false},
        {3840, 2160, 2880, 2160, 480, 0, false},
        {1280, 960, 1280, 960, 0, 0, false},
        {800, 600, 800, 600, 0, 0, false},
        // Odd sizes: 4:3 to the pixel below, the odd pixel of the border at the right or the bottom.
        {1001, 751, 1001, 750, 0, 0, true},
        {1367, 769, 1025, 769, 171, 0, true},
        {700, 1000, 700, 525, 0, 237, true},
        {641, 481, 641, 480, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const dw::Placement fill = dw::fillPicture(c.w, c.h);
        EXPECT_TRUE(fill.fill);
        EXPECT_EQ(fill.dst.w, c.fillW);
        EXPECT_EQ(fill.dst.h, c.fillH);
        EXPECT_EQ(fill.dst.x, c.fillX);
        EXPECT_EQ(fill.dst.y, c.fillY);
        EXPECT_EQ(fill.factor, std::min(c.fillW / 640, c.fillH / 480));
        const dw::Placement chosen = dw::placeFor(c.w, c.h, dw::Scaling::Auto);
        EXPECT_EQ(chosen.fill, c.autoFills);
        const dw::Placement whole = dw::placeFor(c.w, c.h, dw::Scaling::Whole);
        EXPECT_FALSE(whole.fill);
        EXPECT_EQ(whole.dst.h, 480 * whole.factor);
        if (!c.autoFills) {
            EXPECT_EQ(chosen.dst.h, whole.dst.h);
        }
        for (const auto& [from, to] : {std::pair{640, c.fillW}, std::pair{480, c.fillH}}) {
            const std::vector<int> map = dw::blockMap(from, to);
            ASSERT_EQ(static_cast<int>(map.size()), to);
            std::vector<int> run(static_cast<std::size_t>(from), 0);
            for (int i = 0; i < to; ++i) {
                ASSERT_TRUE(i == 0 ? map[0] == 0 : map[i] - map[i - 1] == 0 || map[i] - map[i - 1] == 1)
                    << "pixel " << i << " leaves the run of " << (i ? map[i - 1] : 0);
                ++run[static_cast<std::size_t>(map[i])];
            }
            EXPECT_GE(*std::min_element(run.begin(), run.end()), to / from);
            EXPECT_LE(*std::max_element(run.begin(), run.end()), to / from + 1);
        }
    }
    // Smaller than the picture there is nothing to fill: 1x, its middle shown, as before.
    for (const dw::Scaling scaling : {dw::Scaling::Auto, dw::Scaling::Fill}) {
        const dw::Placement small = dw::placeFor(600, 400, scaling);
        EXPECT_FALSE(small.fill);
        EXPECT_EQ(small.dst.x, -20);
        EXPECT_EQ(small.dst.y, -40);
        const dw::Placement exact = dw::placeFor(640, 480, scaling);
        EXPECT_EQ(exact.dst.w, 640);
        EXPECT_EQ(exact.dst.x, 0);
    }
}

// A picture of all different pixels, filled onto a laptop's screen: each of
// its pixels becomes one solid rectangle of 1 or 2 pixels a side, nothing
// is left out and nothing outside the placement is touched.
TEST(Placement, AFilledCopyDrawsEachPixelAsOneSolidBlock) {
    Surface src(SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888));
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch)[x] =
                static_cast<Uint32>(1 + x + 640 * y);
        }
    }
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1366, 768}, Case{1280, 800}, Case{1001, 751}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Surface dst(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(dst.get(), nullptr, 0);
        const dw::Placement p = dw::fillPicture(c.w, c.h);
        dw::fillCopy(src.get(), dst.get(), p.dst);
        struct Block {
            int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, area = 0;
        };
        std::vector<Block> blocks(640 * 480);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const Uint32 v = pixelAt(dst.get(), x, y);
                const bool inside =
                    x >= p.dst.x && y >= p.dst.y && x < p.dst.x + p.dst.w && y < p.dst.y + p.dst.h;
                ASSERT_EQ(v != 0, inside) << x << "," << y;
                if (v == 0) {
                    continue;
                }
                Block& b = blocks[v - 1];
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.area;
            }
        }
        int bad = 0;
        for (const Block& b : blocks) {
            const int bw = b.x1 - b.x0 + 1;
            const int bh = b.y1 - b.y0 + 1;
            bad += b.area == 0 || b.area != bw * bh || bw < 1 || bw > 2 || bh < 1 || bh > 2;
        }
        EXPECT_EQ(bad, 0);
    }
}

// Every destination pixel is the source pixel under it, or untouched.
TEST(Placement, ScaledCopyGivesSquarePixelsAndClips) {
    Surface src(SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGB888));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch)[x] =
                0x010203u * static_cast<Uint32>(1 + x + 5 * y);
        }
    }
    struct Case {
        int factor, x, y;
    };
    const Case cases[] = {{1, 0, 0}, {1, 3, 2}, {2, 1, 1}, {3, -4, -2}, {2, 12, 5}, {4, -1, 0}, {3, 20, 20}};
    const Uint32 untouched = 0xABCDEFu;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        Surface dst(SDL_CreateRGBSurfaceWithFormat(0, 17, 9, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(dst.get(), nullptr, untouched);
        dw::scaleCopy(src.get(), dst.get(), c.factor, c.x, c.y);
        for (int y = 0; y < dst->h; ++y) {
            for (int x = 0; x < dst->w; ++x) {
                const int sx = x - c.x;
                const int sy = y - c.y;
                const bool inside = sx >= 0 && sy >= 0 && sx < 5 * c.factor && sy < 3 * c.factor;
                const Uint32 want = inside ? pixelAt(src.get(), sx / c.factor, sy / c.factor) : untouched;
                ASSERT_EQ(pixelAt(dst.get(), x, y), want) << x << "," << y;
            }
        }
    }
}

}  // namespace
