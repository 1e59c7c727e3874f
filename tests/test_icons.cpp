// The desktop and browser icons against the game's own icon: crisp at every
// size, the whole multiples pixel for pixel, the others drawn in the same colours.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr loadRgba(const std::string& path) {
    const SurfacePtr raw(IMG_Load(path.c_str()), SDL_FreeSurface);
    if (!raw) {
        return SurfacePtr(nullptr, SDL_FreeSurface);
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
}

using Px = std::tuple<int, int, int, int>;

Px at(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::string desktopIcon(int size) {
    const std::string px = std::to_string(size);
    return "icons/hicolor/" + px + "x" + px + "/apps/drizzlewick.png";
}

// The installed page's icons, which the desktop does not get.
std::string webIcon(int size) {
    return "icons/web/icon-" + std::to_string(size) + ".png";
}

TEST(Icons, EverySizeIsCrispAndMadeFromTheGameIcon) {
    const SurfacePtr game = loadRgba("res/dwicon.png");
    ASSERT_TRUE(game);
    ASSERT_EQ(game->w, 32);
    std::set<Px> gameColours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (std::get<3>(at(game.get(), x, y)) != 0) {
                gameColours.insert(at(game.get(), x, y));
            }
        }
    }
    struct Case {
        int size;
        int factor;  // 0: drawn afresh at that size
        std::string path;
    };
    const Case cases[] = {{16, 0, desktopIcon(16)}, {32, 1, desktopIcon(32)},   {48, 0, desktopIcon(48)},
                          {64, 2, desktopIcon(64)}, {128, 4, desktopIcon(128)}, {256, 8, desktopIcon(256)},
                          {192, 6, webIcon(192)},   {512, 16, webIcon(512)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SurfacePtr icon = loadRgba(c.path);
        ASSERT_TRUE(icon) << IMG_GetError();
        ASSERT_EQ(icon->w, c.size);
        ASSERT_EQ(icon->h, c.size);
        int opaque = 0;
        int halfSeen = 0;
        int strangers = 0;
        int mismatches = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const Px p = at(icon.get(), x, y);
                const int alpha = std::get<3>(p);
                opaque += alpha == 255 ? 1 : 0;
                // Crisp: no pixel is half see-through.
                halfSeen += alpha != 0 && alpha != 255 ? 1 : 0;
                if (alpha != 0 && gameColours.count(p) == 0) {
                    ++strangers;
                }
                if (c.factor != 0 && p != at(game.get(), x / c.factor, y / c.factor)) {
                    ++mismatches;
                }
            }
        }
        EXPECT_EQ(halfSeen, 0);
        EXPECT_EQ(strangers, 0) << "colours the game's icon does not use";
        EXPECT_EQ(mismatches, 0) << "not the game's icon scaled by " << c.factor;
        // An umbrella with its drops: neither a blank nor a filled square.
        EXPECT_GT(opaque, c.size * c.size / 4);
        EXPECT_LT(opaque, c.size * c.size * 3 / 4);
        // The corners below the drops stay clear for the desktop behind it.
        EXPECT_EQ(std::get<3>(at(icon.get(), c.size - 1, c.size - 1)), 0);
    }
}

}  // namespace
