// The desktop icons at every size the menus ask for, and the two a browser
// asks of an installed page, all kept crisp: the game's 32-pixel icon scaled
// by whole factors, and the sizes that are no whole multiple of it drawn
// afresh from the same umbrella.
#include "assetgen.h"
#include "gfx/art.h"
#include "gfx/umbrella.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace assetgen {

namespace gfx {

namespace {

// A drop of water about to bounce off the canopy; the tiny one fits 16 pixels.
void miniDrop(Canvas& c, int x0, int y0, bool tiny) {
    static constexpr std::array<const char*, 8> kDrop = {"...o...", "..olo..", ".olwwo.", ".olwwo.",
                                                         "olwwwdo", "owwwddo", ".odddo.", "..ooo.."};
    static constexpr std::array<const char*, 4> kTinyDrop = {".o.", "olo", "owo", ".o."};
    const int rows = tiny ? 4 : 8;
    const int cols = tiny ? 3 : 7;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const char m =
                tiny ? kTinyDrop[static_cast<std::size_t>(y)][x] : kDrop[static_cast<std::size_t>(y)][x];
            const Rgba col = m == 'o'   ? rgb(34, 60, 132)
                             : m == 'l' ? pal::waterLight
                             : m == 'w' ? pal::water
                             : m == 'd' ? pal::waterDeep
                                        : kClear;
            if (col.a != 0) {
                c.set(x0 + x, y0 + y, col);
            }
        }
    }
}

}  // namespace

// The umbrella of the game's icon drawn for a size that no whole factor reaches.
Canvas drawnIcon(int size) {
    Canvas c(size, size);
    const double k = size / 32.0;
    UmbrellaShape u;
    u.pivotX = 15.0 * k;
    u.pivotY = 9.0 * k;
    u.radius = 14.0 * k;
    u.height = 10.0 * k;
    u.hook = 2.2 * k;
    drawShaft(c, u, 18.5 * k);
    drawCanopy(c, u);
    c.outline(pal::ink);
    if (size < 32) {
        // Into the corners, clear of the dome.
        miniDrop(c, size - 3, 0, true);
        miniDrop(c, 0, 1, true);
    } else {
        miniDrop(c, static_cast<int>(22 * k), 0, false);
        miniDrop(c, static_cast<int>(4 * k), static_cast<int>(1 * k), false);
    }
    return c;
}

// The sizes of the hicolor theme and how each is made from the game's icon.
Canvas iconAt(int size) {
    if (size % 32 == 0) {
        return makeIcon().scaled(size / 32);
    }
    return drawnIcon(size);
}

}  // namespace gfx

namespace {

bool writeIcon(int size, const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", file.parent_path().c_str(), ec.message().c_str());
        return false;
    }
    return gfx::iconAt(size).savePng(file.string(), false);
}

}  // namespace

bool writeIcons(const std::string& dir) {
    for (const int size : kIconSizes) {
        std::string sizeName = std::to_string(size);
        sizeName += 'x';
        sizeName += std::to_string(size);
        if (!writeIcon(size,
                       std::filesystem::path(dir) / "hicolor" / sizeName / "apps" / "drizzlewick.png")) {
            return false;
        }
    }
    for (const int size : kWebIconSizes) {
        if (!writeIcon(size,
                       std::filesystem::path(dir) / "web" / ("icon-" + std::to_string(size) + ".png"))) {
            return false;
        }
    }
    return true;
}

}  // namespace assetgen
