/*
 * Checks how a sheet is cut into frames: which pixels land where, what a colour key hides, and
 * what happens past the sheet's edges. The fixture paints a tiny sheet, saves it as a PNG and
 * loads it back, so every test runs through real file decoding. Tests then cut frames by rectangle
 * and look at them in two ways: the stored pixel, which ignores the key, or the result of a blit
 * onto white, which obeys it.
 */
#include "helpers.h"
#include "platform/errors.h"
#include "spritesheet.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using dw::ColorKey;
using dw::Image;
using dw::spritesheet;

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Lets gtest print both colours when a comparison fails; the casts to int keep the Uint8 values
// from printing as characters.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Reads the pixel in the surface's own format and converts it to RGB, without regard to any colour
// key. Keyed frames may be RLE-encoded, so pixels is valid only between lock and unlock. Nothing
// checks x and y against the surface size.
Rgb pixelAt(SDL_Surface* s, int x, int y) {
    SDL_LockSurface(s);
    Uint32 v = 0;
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    SDL_memcpy(&v, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    Rgb c{};
    SDL_GetRGB(v, s->format, &c.r, &c.g, &c.b);
    return c;
}

// What a frame shows when drawn over white: transparent pixels stay white.
Rgb drawnOverWhite(const Image& frame, int x, int y) {
    dw::SurfacePtr canvas(
        SDL_CreateRGBSurfaceWithFormat(0, frame.width(), frame.height(), 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGB(canvas->format, 255, 255, 255));
    SDL_BlitSurface(frame.surface(), nullptr, canvas.get(), nullptr);
    return pixelAt(canvas.get(), x, y);
}

// A 3 × 3 sheet: row y holds red, green, blue scaled by y + 1; the centre
// pixel is half transparent in the file.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        format_ = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
        dw::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, SDL_PIXELFORMAT_RGBA32));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                const Rgb c = colourAt(x, y);
                // Alpha 0 here with colour (0, 160, 0): SDL_FillRect stores the value without
                // blending, so the colour survives under the transparency.
                const Uint8 a = (x == 1 && y == 1) ? 0 : 255;
                SDL_Rect px{x, y, 1, 1};
                SDL_FillRect(s.get(), &px, SDL_MapRGBA(s->format, c.r, c.g, c.b, a));
            }
        }
        path_ = (dir_ / "sheet.png").string();
        ASSERT_EQ(IMG_SavePNG(s.get(), path_.c_str()), 0);
        sheet_ = std::make_unique<spritesheet>(path_, format_);
    }
    // The sheet was built with format_, so it goes first. gtest also runs this when the assertion
    // in SetUp fails, and resetting an empty pointer is harmless.
    void TearDown() override {
        sheet_.reset();
        SDL_FreeFormat(format_);
    }
    static Rgb colourAt(int x, int y) {
        // Gives 80, 160 and 240 for rows 0 to 2. A fourth row would be 320 and wrap to 64 in a
        // Uint8.
        const auto k = static_cast<Uint8>(80 * (y + 1));
        return x == 0 ? Rgb{k, 0, 0} : (x == 1 ? Rgb{0, k, 0} : Rgb{0, 0, k});
    }

    SDL_PixelFormat* format_ = nullptr;
    // Must stay declared above dir_, which is initialised from it.
    dwtest::ScratchDir scratch_{"sheet"};
    std::filesystem::path dir_ = scratch_.dir;
    std::string path_;
    std::unique_ptr<spritesheet> sheet_;
};

TEST_F(SheetTest, AreaOutsideTheSheetStaysBlackAndKeyDecidesWhetherItShows) {
    // The area runs one pixel past the right and bottom edges.
    const Image plain = sheet_->image_at({1, 1, 3, 3});
    ASSERT_EQ(plain.width(), 3);
    ASSERT_EQ(plain.height(), 3);
    // Frame pixel (x, y) is sheet pixel (x + 1, y + 1), so (2, 0) and (0, 2) fall at column 3 and
    // row 3, just off the sheet.
    EXPECT_EQ(pixelAt(plain.surface(), 0, 0), colourAt(1, 1));
    EXPECT_EQ(pixelAt(plain.surface(), 1, 1), colourAt(2, 2));
    EXPECT_EQ(pixelAt(plain.surface(), 2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(plain.surface(), 0, 2), (Rgb{0, 0, 0}));
    // Without a key the black border is drawn; with a black key it is not.
    EXPECT_EQ(drawnOverWhite(plain, 2, 2), (Rgb{0, 0, 0}));
    const Image keyed = sheet_->image_at({1, 1, 3, 3}, ColorKey(0, 0, 0));
    EXPECT_EQ(drawnOverWhite(keyed, 2, 2), (Rgb{255, 255, 255}));
    EXPECT_EQ(drawnOverWhite(keyed, 1, 0), colourAt(2, 1));
}

TEST_F(SheetTest, TheThreeKeyForms) {
    struct Case {
        const char* what;
        SDL_Rect rect;
        ColorKey key;
        bool keyed;
        Rgb expectedKey;
    };
    const Case cases[] = {
        {"absent", {0, 0, 2, 2}, ColorKey(), false, {}},
        {"a colour", {0, 0, 2, 2}, ColorKey(0, 160, 0), true, {0, 160, 0}},
        {"-1 takes the top-left pixel", {1, 2, 2, 1}, ColorKey(-1), true, colourAt(1, 2)},
        {"-1 off the sheet is black", {-1, -1, 3, 3}, ColorKey(-1), true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image f = sheet_->image_at(c.rect, c.key);
        Uint32 key = 0;
        // SDL_GetColorKey returns 0 only when the surface has a key.
        const bool hasKey = SDL_GetColorKey(f.surface(), &key) == 0;
        ASSERT_EQ(hasKey, c.keyed);
        if (hasKey) {
            Rgb k{};
            SDL_GetRGB(key, f.surface()->format, &k.r, &k.g, &k.b);
            EXPECT_EQ(k, c.expectedKey);
            EXPECT_TRUE(SDL_HasSurfaceRLE(f.surface()));
        }
    }
    // Two frames cut with -1 from different places take different keys.
    const auto both = sheet_->images_at({{0, 0, 1, 1}, {2, 2, 1, 1}}, ColorKey(-1));
    Uint32 k0 = 0;
    Uint32 k1 = 0;
    SDL_GetColorKey(both[0].surface(), &k0);
    SDL_GetColorKey(both[1].surface(), &k1);
    EXPECT_NE(k0, k1);
}

TEST_F(SheetTest, FileAlphaHasNoEffectAndFramesOutliveTheSheet) {
    Image centre = sheet_->image_at({1, 1, 1, 1});
    sheet_.reset();
    // The pixel that was see-through in the file is drawn at full colour.
    EXPECT_EQ(drawnOverWhite(centre, 0, 0), colourAt(1, 1));
}

TEST_F(SheetTest, ListsAndStrips) {
    EXPECT_TRUE(sheet_->images_at({}).empty());
    EXPECT_TRUE(sheet_->load_strip({0, 0, 1, 1}, 0).empty());
    // Frames step right by the rectangle's width, so they start at x = 0, 1, 2 and 3 in the bottom
    // row.
    const auto strip = sheet_->load_strip({0, 2, 1, 1}, 4, ColorKey(0, 0, 0));
    ASSERT_EQ(strip.size(), 4U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelAt(strip[static_cast<std::size_t>(i)].surface(), 0, 0), colourAt(i, 2));
    }
    // The fourth frame lies wholly off the sheet.
    EXPECT_EQ(pixelAt(strip[3].surface(), 0, 0), (Rgb{0, 0, 0}));
}

TEST_F(SheetTest, UnreadableSheetGivesTheSheetLineAndStatusOne) {
    const std::string bad = (dir_ / "missing.png").string();
    try {
        spritesheet s(bad, format_);
        // Reached only if the constructor returns without throwing.
        FAIL() << "a missing sheet was read";
    } catch (const dw::MediaError& e) {
        EXPECT_EQ(e.stdoutLine, "Unable to load spritesheet image: " + bad);
        EXPECT_EQ(e.status, 1);
        EXPECT_STRNE(e.what(), "");
    }
}

}  // namespace
