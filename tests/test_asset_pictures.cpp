// The generated pictures in res/ against what the game cuts and draws from them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

struct Rgba {
    Uint8 r, g, b, a;
    bool sameColour(const Rgba& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

struct Rect {
    int x, y, w, h;
};

SurfacePtr loadRaw(const std::string& file) {
    return SurfacePtr(IMG_Load(("res/" + file).c_str()), SDL_FreeSurface);
}

// Every picture read back as RGBA bytes, whatever its file holds.
SurfacePtr loadRgba(const std::string& file) {
    SurfacePtr raw = loadRaw(file);
    if (!raw) {
        return SurfacePtr(nullptr, SDL_FreeSurface);
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
}

Rgba at(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<Rect> grid(int x0, int y0, int w, int h, int cols, int rows) {
    std::vector<Rect> cells;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            cells.push_back({x0 + c * w, y0 + r * h, w, h});
        }
    }
    return cells;
}

// The lowest row of a cell that holds a sprite pixel, or -1.
int lowestInk(const SDL_Surface* s, const Rect& cell, Rgba key) {
    for (int y = cell.h - 1; y >= 0; --y) {
        for (int x = 0; x < cell.w; ++x) {
            if (!at(s, cell.x + x, cell.y + y).sameColour(key)) {
                return y;
            }
        }
    }
    return -1;
}

constexpr Rgba kPlayerKey{255, 174, 201, 255};
constexpr Rgba kDropKey{0, 0, 0, 255};
constexpr Rgba kItemKey{255, 255, 255, 255};

const std::vector<Rect> kPlainFrames = grid(0, 0, 42, 46, 3, 2);
const std::vector<Rect> kArmedFrames = grid(126, 0, 42, 55, 3, 2);

struct SheetCase {
    const char* file;
    int minW, minH;
    Rgba key;
    std::vector<Rect> cells;
};

void PrintTo(const SheetCase& c, std::ostream* os) {
    const Rect first = c.cells.empty() ? Rect{} : c.cells.front();
    *os << c.file << " cells of " << first.w << "x" << first.h << " from " << first.x << "," << first.y;
}

class SheetCells : public testing::TestWithParam<SheetCase> {};

// Each frame the game cuts is transparent at its corners and shows something.
TEST_P(SheetCells, FramesAreKeyedAroundAVisibleSprite) {
    const SheetCase& c = GetParam();
    const SurfacePtr s = loadRgba(c.file);
    ASSERT_TRUE(s) << c.file << ": " << IMG_GetError();
    EXPECT_GE(s->w, c.minW);
    EXPECT_GE(s->h, c.minH);
    for (const Rect& cell : c.cells) {
        SCOPED_TRACE(testing::Message() << c.file << " cell at " << cell.x << "," << cell.y);
        for (const auto& [x, y] :
             {std::pair{0, 0}, {cell.w - 1, 0}, {0, cell.h - 1}, {cell.w - 1, cell.h - 1}}) {
            EXPECT_TRUE(at(s.get(), cell.x + x, cell.y + y).sameColour(c.key))
                << "corner " << x << "," << y << " is " << at(s.get(), cell.x + x, cell.y + y);
        }
        EXPECT_GE(lowestInk(s.get(), cell, c.key), 0) << "empty frame";
    }
}

INSTANTIATE_TEST_SUITE_P(AssetPictures, SheetCells,
                         testing::Values(SheetCase{"myChar.png", 252, 110, kPlayerKey, kPlainFrames},
                                         SheetCase{"myChar.png", 252, 110, kPlayerKey, kArmedFrames},
                                         SheetCase{"enem.png", 48, 32, kDropKey, grid(0, 0, 16, 16, 2, 1)},
                                         SheetCase{"enem.png", 48, 32, kDropKey, grid(0, 16, 16, 16, 3, 1)},
                                         SheetCase{"item.png", 128, 64, kItemKey, grid(0, 0, 32, 32, 4, 1)},
                                         SheetCase{"item.png", 128, 64, kItemKey,
                                                   grid(0, 32, 32, 32, 2, 1)}));

// The umbrella frames are drawn 9 pixels higher, so the feet must sit equally far from
// each cell's bottom; and the figure stays in the columns of its 32-pixel hit box.
TEST(AssetPictures, PlayerFramesShareTheBaselineAndStayInTheHitBox) {
    const SurfacePtr s = loadRgba("myChar.png");
    ASSERT_TRUE(s) << IMG_GetError();
    for (std::size_t f = 0; f < kPlainFrames.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const Rect& plain = kPlainFrames[f];
        const Rect& armed = kArmedFrames[f];
        EXPECT_EQ(plain.h - lowestInk(s.get(), plain, kPlayerKey),
                  armed.h - lowestInk(s.get(), armed, kPlayerKey));
        for (int y = 0; y < plain.h; ++y) {
            for (int x = 32; x < plain.w; ++x) {
                ASSERT_TRUE(at(s.get(), plain.x + x, plain.y + y).sameColour(kPlayerKey)) << x << "," << y;
            }
        }
    }
}

// The drop doubles as the blinking title cursor, so its two frames must differ.
TEST(AssetPictures, DropFramesDiffer) {
    const SurfacePtr s = loadRgba("enem.png");
    ASSERT_TRUE(s) << IMG_GetError();
    bool differ = false;
    for (int y = 0; y < 16 && !differ; ++y) {
        for (int x = 0; x < 16 && !differ; ++x) {
            differ = !at(s.get(), x, y).sameColour(at(s.get(), 16 + x, y));
        }
    }
    EXPECT_TRUE(differ);
}

struct SizeCase {
    const char* file;
    int w, h;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.file;
}

class PictureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSize, MatchesTheWindowOrIcon) {
    const SizeCase& c = GetParam();
    const SurfacePtr s = loadRaw(c.file);
    ASSERT_TRUE(s) << c.file << ": " << IMG_GetError();
    EXPECT_EQ(s->w, c.w) << c.file;
    EXPECT_EQ(s->h, c.h) << c.file;
}

INSTANTIATE_TEST_SUITE_P(AssetPictures, PictureSize,
                         testing::Values(SizeCase{"dwicon.png", 32, 32}, SizeCase{"splash.png", 640, 480},
                                         SizeCase{"helpbg.png", 640, 480}, SizeCase{"pausebg.png", 640, 480},
                                         SizeCase{"dedsplash.png", 640, 480}, SizeCase{"bg1.png", 640, 480}));

// The blinking drop is drawn at (269, 274) or (269, 311): nothing may show under it,
// and its menu line must stand just to its right.
TEST(AssetPictures, TitleCursorPlacesArePlainWithAMenuLineBeside) {
    const SurfacePtr s = loadRgba("splash.png");
    ASSERT_TRUE(s) << IMG_GetError();
    for (const int top : {274, 311}) {
        SCOPED_TRACE(testing::Message() << "cursor at y " << top);
        const Rgba ground = at(s.get(), 269, top);
        for (int y = top; y < top + 16; ++y) {
            for (int x = 269; x < 285; ++x) {
                ASSERT_TRUE(at(s.get(), x, y).sameColour(ground))
                    << x << "," << y << " is " << at(s.get(), x, y);
            }
        }
        bool text = false;
        for (int y = top; y < top + 16; ++y) {
            for (int x = 290; x < 330; ++x) {
                text = text || !at(s.get(), x, y).sameColour(ground);
            }
        }
        EXPECT_TRUE(text);
    }
}

// The sky of play is the window's clear colour showing through, and the black status
// lines at the top left need it behind them.
TEST(AssetPictures, PlayBackgroundHasAClearSkyAndASolidStreet) {
    const SurfacePtr raw = loadRaw("bg1.png");
    ASSERT_TRUE(raw) << IMG_GetError();
    EXPECT_NE(raw->format->Amask, 0u);
    const SurfacePtr s = loadRgba("bg1.png");
    ASSERT_TRUE(s);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 220; ++x) {
            ASSERT_EQ(at(s.get(), x, y).a, 0) << x << "," << y;
        }
    }
    for (int x = 0; x < s->w; ++x) {
        ASSERT_EQ(at(s.get(), x, s->h - 1).a, 255) << x;
    }
}

}  // namespace
