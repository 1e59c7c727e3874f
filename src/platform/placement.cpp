#include "placement.h"

#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dw {

Placement placePicture(int drawableW, int drawableH) {
    Placement p;
    p.factor = largestScale(drawableW, drawableH);
    p.dst.w = kPictureWidth * p.factor;
    p.dst.h = kPictureHeight * p.factor;
    // Halved toward negative infinity, so a window one pixel too small shows the same middle.
    p.dst.x = (drawableW - p.dst.w) >> 1;
    p.dst.y = (drawableH - p.dst.h) >> 1;
    return p;
}

Placement fillPicture(int drawableW, int drawableH) {
    // Widths and heights stay below 2^15, so the products fit an int.
    int w = drawableW;
    int h = drawableW * kPictureHeight / kPictureWidth;
    if (h > drawableH) {
        h = drawableH;
        w = drawableH * kPictureWidth / kPictureHeight;
    }
    if (w < kPictureWidth || h < kPictureHeight) {
        return placePicture(drawableW, drawableH);
    }
    Placement p;
    p.fill = true;
    p.factor = std::min(w / kPictureWidth, h / kPictureHeight);
    p.dst = {(drawableW - w) >> 1, (drawableH - h) >> 1, w, h};
    return p;
}

Placement placeFor(int drawableW, int drawableH, Scaling scaling) {
    if (scaling == Scaling::Fill) {
        return fillPicture(drawableW, drawableH);
    }
    Placement whole = placePicture(drawableW, drawableH);
    if (scaling == Scaling::Auto && whole.dst.h * 4 < drawableH * 3) {
        return fillPicture(drawableW, drawableH);
    }
    return whole;
}

int largestScale(int w, int h) {
    return std::max(1, std::min(w / kPictureWidth, h / kPictureHeight));
}

SDL_Point usableDisplaySize(int display) {
    SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) {
        return {kPictureWidth, kPictureHeight};
    }
    return {usable.w, usable.h};
}

int fittingScale(int display) {
    const SDL_Point usable = usableDisplaySize(display);
    return largestScale(usable.x, usable.y);
}

std::vector<int> blockMap(int from, int to) {
    std::vector<int> map(static_cast<std::size_t>(std::max(0, to)));
    for (int i = 0; i < to; ++i) {
        map[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<std::int64_t>(i) * from / to);
    }
    return map;
}

namespace {

// Writes the rectangle [x0, x1) x [y0, y1) of `dst`: row dy shows source row
// rowOf(dy), and its pixels the source columns `columns` lists from x0 on,
// or, with none listed, the source row as it is from `firstColumn`. A row
// showing the same source row as the one above is a copy of it.
template <class RowOf>
void mapCopy(const SDL_Surface* src, SDL_Surface* dst, SDL_Rect clip, RowOf rowOf, const int* columns,
             int firstColumn) {
    const auto* srcBytes = static_cast<const std::uint8_t*>(src->pixels);
    auto* dstBytes = static_cast<std::uint8_t*>(dst->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(clip.w) * 4;
    int filledFrom = -1;
    for (int dy = clip.y; dy < clip.y + clip.h; ++dy) {
        const int sy = rowOf(dy);
        auto* out =
            reinterpret_cast<std::uint32_t*>(dstBytes + static_cast<std::ptrdiff_t>(dy) * dst->pitch) +
            clip.x;
        if (sy == filledFrom) {
            std::memcpy(out, out - dst->pitch / 4, rowBytes);
            continue;
        }
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(srcBytes + static_cast<std::ptrdiff_t>(sy) * src->pitch);
        if (columns == nullptr) {
            std::memcpy(out, in + firstColumn, rowBytes);
        } else {
            for (int i = 0; i < clip.w; ++i) {
                out[i] = in[columns[i]];
            }
        }
        filledFrom = sy;
    }
}

// The part of `to` inside `dst`; empty when none.
SDL_Rect clipTo(const SDL_Surface* dst, const SDL_Rect& to) {
    const int x0 = std::max(0, to.x);
    const int y0 = std::max(0, to.y);
    const int x1 = std::min(dst->w, to.x + to.w);
    const int y1 = std::min(dst->h, to.y + to.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void scaleCopy(const SDL_Surface* src, SDL_Surface* dst, int factor, int x, int y) {
    const SDL_Rect clip = clipTo(dst, {x, y, src->w * factor, src->h * factor});
    if (clip.w == 0 || clip.h == 0) {
        return;
    }
    const auto rowOf = [y, factor](int dy) { return (dy - y) / factor; };
    if (factor == 1) {
        mapCopy(src, dst, clip, rowOf, nullptr, clip.x - x);
        return;
    }
    // A table of source columns, so no pixel pays for a division.
    std::vector<int> columns(static_cast<std::size_t>(clip.w));
    for (int i = 0; i < clip.w; ++i) {
        columns[static_cast<std::size_t>(i)] = (clip.x + i - x) / factor;
    }
    mapCopy(src, dst, clip, rowOf, columns.data(), 0);
}

void fillCopy(const SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& to) {
    const SDL_Rect clip = clipTo(dst, to);
    if (clip.w == 0 || clip.h == 0) {
        return;
    }
    const std::vector<int> columns = blockMap(src->w, to.w);
    const std::vector<int> rows = blockMap(src->h, to.h);
    const auto rowOf = [&rows, &to](int dy) { return rows[static_cast<std::size_t>(dy - to.y)]; };
    mapCopy(src, dst, clip, rowOf, columns.data() + (clip.x - to.x), 0);
}

}  // namespace dw
