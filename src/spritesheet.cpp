/*
 * Loads a sheet of pictures, converts it once to the caller's pixel format and cuts frames out of
 * it as separate images. load_strip() works out a row of rectangles, images_at() goes through them
 * and image_at() does each copy, so the colour key is handled in one place. Failures to load,
 * convert or create a surface are thrown as MediaError.
 */
#include "spritesheet.h"

#include "platform/errors.h"
#include "png_file.h"

#include <SDL_image.h>

#include <algorithm>
#include <stdexcept>

namespace dw {

ColorKey::ColorKey(int minusOne) : kind_(Kind::TopLeft) {
    // The whole number stands for "use the top-left pixel" and has one accepted value.
    if (minusOne != -1) {
        throw std::invalid_argument("a whole-number colour key must be -1");
    }
}

spritesheet::spritesheet(const std::string& filename, const SDL_PixelFormat* format) {
    const std::string line = "Unable to load spritesheet image: " + filename;
    SurfacePtr loaded;
    try {
        loaded = loadPngFile(filename);
    } catch (const MediaError& e) {
        // The loader's reason has no file name, so the line naming the sheet is added here.
        throw MediaError(e.what(), 1, line);
    }
    // The converted copy is made before reset() frees the old surface.
    loaded.reset(SDL_ConvertSurface(loaded.get(), format, 0));
    if (!loaded) {
        throw MediaError(SDL_GetError(), 1, line);
    }
    sheet = Image(std::move(loaded), filename);
}

Image spritesheet::image_at(SDL_Rect rectangle, ColorKey colorkey) const {
    SDL_Surface* src = sheet.surface();
    SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, rectangle.w, rectangle.h, src->format->BitsPerPixel,
                                                    src->format->format));
    if (!frame) {
        throw MediaError(SDL_GetError());
    }
    // Parts of the rectangle that lie off the sheet are not copied and stay black.
    SDL_FillRect(frame.get(), nullptr, SDL_MapRGB(frame->format, 0, 0, 0));
    // Replace, never blend: the frame is a copy of the sheet's pixels.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_Rect area = rectangle;
    SDL_Rect at{0, 0, 0, 0};  // the blit shifts this when the area starts off the sheet
    SDL_BlitSurface(src, &area, frame.get(), &at);

    if (colorkey.kind() != ColorKey::Kind::None) {
        Uint32 key = 0;
        // The key is the frame's own top-left pixel, not the sheet's, so it can differ between
        // frames of a strip.
        if (colorkey.kind() == ColorKey::Kind::TopLeft) {
            SDL_LockSurface(frame.get());
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            Uint32 pixel = 0;
            const auto* p = static_cast<const Uint8*>(frame->pixels);
            SDL_memcpy(&pixel, p, frame->format->BytesPerPixel);
            SDL_UnlockSurface(frame.get());
            SDL_GetRGB(pixel, frame->format, &r, &g, &b);
            key = SDL_MapRGB(frame->format, r, g, b);
        } else {
            const SDL_Color c = colorkey.color();
            key = SDL_MapRGB(frame->format, c.r, c.g, c.b);
        }
        SDL_SetColorKey(frame.get(), SDL_TRUE, key);
        SDL_SetSurfaceRLE(frame.get(), 1);
    }
    return Image(std::move(frame));
}

std::vector<Image> spritesheet::images_at(const std::vector<SDL_Rect>& rects, ColorKey colorkey) const {
    std::vector<Image> frames;
    frames.reserve(rects.size());
    for (const SDL_Rect& r : rects) {
        frames.push_back(image_at(r, colorkey));
    }
    return frames;
}

std::vector<Image> spritesheet::load_strip(SDL_Rect rect, int image_count, ColorKey colorkey) const {
    std::vector<SDL_Rect> rects;
    // A negative count would turn into a huge size; as 0 it yields no frames.
    rects.reserve(static_cast<std::size_t>(std::max(image_count, 0)));
    for (int i = 0; i < image_count; ++i) {
        // Frames lie side by side: from x 10 with width 32, the third starts at 74.
        rects.push_back({rect.x + rect.w * i, rect.y, rect.w, rect.h});
    }
    return images_at(rects, colorkey);
}

}  // namespace dw
