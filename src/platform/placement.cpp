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
        map[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<std::int64_t>(i) * from / to);
    }
    return map;
}

void scaleCopy(const SDL_Surface* src, SDL_Surface* dst, int factor, int x, int y) {
    const int y0 = std::max(0, y);
    const int y1 = std::min(dst->h, y + src->h * factor);
    const int x0 = std::max(0, x);
    const int x1 = std::min(dst->w, x + src->w * factor);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const auto* srcBytes = static_cast<const std::uint8_t*>(src->pixels);
    auto* dstBytes = static_cast<std::uint8_t*>(dst->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
    int filledFrom = -1;  // the source row held by the last destination row written
    for (int dy = y0; dy < y1; ++dy) {
        const int sy = (dy - y) / factor;
        auto* out =
            reinterpret_cast<std::uint32_t*>(dstBytes + static_cast<std::ptrdiff_t>(dy) * dst->pitch) + x0;
        if (sy == filledFrom) {
            // A repeated row is a copy of the one above.
            std::memcpy(out, out - dst->pitch / 4, rowBytes);
            continue;
        }
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(srcBytes + static_cast<std::ptrdiff_t>(sy) * src->pitch);
        if (factor == 1) {
            std::memcpy(out, in + (x0 - x), rowBytes);
        } else {
            for (int dx = x0; dx < x1; ++dx) {
                *out++ = in[(dx - x) / factor];
            }
        }
        filledFrom = sy;
    }
}

void fillCopy(const SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& to) {
    const int y0 = std::max(0, to.y);
    const int y1 = std::min(dst->h, to.y + to.h);
    const int x0 = std::max(0, to.x);
    const int x1 = std::min(dst->w, to.x + to.w);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const std::vector<int> columns = blockMap(src->w, to.w);
    const std::vector<int> rows = blockMap(src->h, to.h);
    const auto* srcBytes = static_cast<const std::uint8_t*>(src->pixels);
    auto* dstBytes = static_cast<std::uint8_t*>(dst->pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
    const int* firstColumn = columns.data() + (x0 - to.x);
    int filledFrom = -1;
    for (int dy = y0; dy < y1; ++dy) {
        const int sy = rows[static_cast<std::size_t>(dy - to.y)];
        auto* out =
            reinterpret_cast<std::uint32_t*>(dstBytes + static_cast<std::ptrdiff_t>(dy) * dst->pitch) + x0;
        if (sy == filledFrom) {
            std::memcpy(out, out - dst->pitch / 4, rowBytes);
            continue;
        }
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(srcBytes + static_cast<std::ptrdiff_t>(sy) * src->pitch);
        for (int i = 0; i < x1 - x0; ++i) {
            out[i] = in[firstColumn[i]];
        }
        filledFrom = sy;
    }
}

}  // namespace dw
