/*
 * Opens the status font, then reads the effects, the icon, the sheets and the scene pictures from
 * the pack, and cuts the sheets into named frames. loadAssets runs the whole sequence and stores
 * each result in Game as it goes, so a MediaError part way leaves the earlier assets in place. The
 * mixer and the window must be open and the screen must have its surface first, because effects
 * load through the mixer and pictures take the screen's pixel format.
 */
#include "assets.h"

#include "default_font.h"
#include "game.h"
#include "pack_file.h"
#include "platform/errors.h"
#include "png_file.h"

#include <SDL_image.h>
#ifdef _WIN32
#include "platform/win32.h"
#elif !defined(__EMSCRIPTEN__)
#include <fontconfig/fontconfig.h>
#endif
#ifndef _WIN32
#include <malloc.h>
#endif

#include <memory>
#include <vector>

namespace dw {

namespace {

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// Fontconfig patterns are owned by whoever made them, so this frees them on the early returns of
// findFont too.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
#endif

SurfacePtr readPng(const std::string& path) {
    return loadPngFile(path);
}

// Converting once here spares each later draw a change of pixel format. The surface as read is
// freed on return; only the converted copy goes into the Image.
Image convertedPicture(Game& g, const std::string& file) {
    SurfacePtr read = readPng(packFilePath(g.resDir, file));
    SurfacePtr converted(SDL_ConvertSurface(read.get(), g.screen->format(), 0));
    if (!converted) {
        throw MediaError(SDL_GetError());
    }
    return Image(std::move(converted), file);
}

// Skips the conversion to the screen's format, so the alpha read from the file is not lost to it.
Image keptPicture(Game& g, const std::string& file) {
    return Image(readPng(packFilePath(g.resDir, file)), file);
}

// Names each frame by its place in `rects`, such as "enem_ss[1]" for the second, so the order of
// the rectangles is also the order of the animation.
std::vector<Image> frameSet(const spritesheet& sheet, const char* name, const std::vector<SDL_Rect>& rects,
                            ColorKey key) {
    std::vector<Image> frames = sheet.images_at(rects, key);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].setName(std::string(name) + "[" + std::to_string(i) + "]");
    }
    return frames;
}

}  // namespace

// The caller owns the font and closes it. The result is null only when the built-in font fails as
// well.
TTF_Font* openStatusFont(const std::optional<std::string>& file, int size) {
    if (file) {
        if (TTF_Font* font = TTF_OpenFont(file->c_str(), size)) {
            return font;
        }
    }
    // The font built into the game: a lookup that finds nothing usable
    // never stops start-up, and says nothing.
    SDL_RWops* rw = SDL_RWFromConstMem(kDefaultFont, static_cast<int>(kDefaultFontSize));
    // The 1 hands `rw` to SDL_ttf, which closes it even when opening fails. The font goes on
    // reading from kDefaultFont while it is open, which works because that array lasts as long as
    // the program.
    return rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
}

#ifdef _WIN32
// Without a fonts folder the result is empty, and openStatusFont then takes the built-in font.
std::optional<std::string> findFont(const std::string& family) {
    const auto dir = windowsFontsDir();
    return dir ? findFontIn(*dir, family) : std::nullopt;
}
#else
std::optional<std::string> findFont(const std::string& family) {
#ifdef __EMSCRIPTEN__
    // A page sees none of the machine's fonts.
    (void)family;
    return std::nullopt;
#else
    // A configuration of our own, freed after the one lookup, so nothing of
    // fontconfig stays behind for the rest of the run.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config) {
        return std::nullopt;
    }
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
    if (!pattern) {
        return std::nullopt;
    }
    // These wishes go in before the substitutions, which fill in what the pattern leaves open.
    // Both substitutions must run before FcFontMatch, or the match can be wrong.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
    if (!match) {
        return std::nullopt;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) {
        return std::nullopt;
    }
    // `file` points into memory owned by `match`, so the name is copied out before `match` is
    // destroyed on return.
    return std::string(reinterpret_cast<const char*>(file));
#endif
}
#endif

void loadAssets(Game& g) {
    // 1. The status font; a missing family falls back to the best match.
    if (!TTF_WasInit() && TTF_Init() != 0) {
        throw MediaError(TTF_GetError());
    }
    // With systemFonts false no lookup is made, and the empty name leads straight to the built-in
    // font.
    g.myfont.reset(openStatusFont(g.systemFonts ? findFont("Courier New") : std::nullopt, 16));
    if (!g.myfont) {
        throw MediaError(TTF_GetError());
    }

    // Every failure from here on names its file.
    auto named = [&g](const char* file, auto load) {
        const std::string path = packFilePath(g.resDir, file);
        try {
            return load(path);
        } catch (const MediaError& e) {
            // A new error is built so that the path leads the text; status and stdoutLine pass
            // through unchanged.
            throw MediaError(path + ": " + e.what(), e.status, e.stdoutLine);
        }
    };

    // 2-11. The effects, read whole into memory.
    auto effect = [&g, &named](const char* file) {
        return named(file, [&g](const std::string& path) { return g.mixer.loadEffect(path); });
    };
    g.sfxGameStart = effect("gamestart.wav");
    g.sfxGameStart2 = effect("gamestart2.wav");
    g.sfxHelp = effect("help.wav");
    g.sfxBack = effect("back.wav");
    g.sfxArms = effect("weapon.wav");
    g.sfxRain = effect("rain.wav");
    g.sfxSplish = effect("splish.wav");
    g.sfxSplish2 = effect("splish2.wav");
    g.sfxHurt = effect("hurt.wav");
    g.sfxDead = effect("dead.wav");

    // 12. The icon, on the window at once.
    g.gameIcon = named("dwicon.png", [](const std::string& path) { return loadPngFile(path, kLargestIcon); });
    g.window.setIcon(g.gameIcon.get());

    // 13-15. The sheets.
    const SDL_PixelFormat* fmt = g.screen->format();
    auto sheet = [&named, fmt](std::optional<spritesheet>& into, const char* file) {
        named(file, [&into, fmt](const std::string& path) { into.emplace(path, fmt); });
    };
    sheet(g.ss1, "myChar.png");
    sheet(g.ss2, "enem.png");
    sheet(g.ss3, "item.png");

    // 16-20. The scene pictures; the three that fade over play keep their alpha.
    auto converted = [&g, &named](const char* file) {
        // The path from `named` serves only its error text here, since convertedPicture builds the
        // same path from `file`.
        return named(file, [&g, file](const std::string&) { return convertedPicture(g, file); });
    };
    auto kept = [&g, &named](const char* file) {
        return named(file, [&g, file](const std::string&) { return keptPicture(g, file); });
    };
    g.splash = converted("splash.png");
    g.splash.setOpacity(255);
    g.helpbg = converted("helpbg.png");
    g.pausebg = kept("pausebg.png");
    g.dedsplash = kept("dedsplash.png");
    g.bg1 = kept("bg1.png");
    // Every scene picture fades, so each blends by its opacity from the start.
    for (Image* img : {&g.helpbg, &g.pausebg, &g.dedsplash, &g.bg1}) {
        img->setOpacity(255);
    }

    // 21. The frame sets.
    const ColorKey pink(255, 174, 201);
    const ColorKey black(0, 0, 0);
    const ColorKey white(255, 255, 255);
    // Frames run left to right, then down: index 4 is the cell at (42, 46).
    g.player_ss = frameSet(*g.ss1, "player_ss",
                           {{0, 0, 42, 46},
                            {42, 0, 42, 46},
                            {84, 0, 42, 46},
                            {0, 46, 42, 46},
                            {42, 46, 42, 46},
                            {84, 46, 42, 46}},
                           pink);
    // The same sheet, starting right of the first set at 3 * 42 = 126. These cells are 55 high, so
    // the second row starts at y 55, not 46.
    g.player_ssA = frameSet(*g.ss1, "player_ssA",
                            {{126, 0, 42, 55},
                             {168, 0, 42, 55},
                             {210, 0, 42, 55},
                             {126, 55, 42, 55},
                             {168, 55, 42, 55},
                             {210, 55, 42, 55}},
                            pink);
    g.enem_ss = frameSet(*g.ss2, "enem_ss", {{0, 0, 16, 16}, {16, 0, 16, 16}}, black);
    // Taken from the second row of the sheet, below the two enem_ss frames.
    g.scatter_ss =
        frameSet(*g.ss2, "scatter_ss", {{0, 16, 16, 16}, {16, 16, 16, 16}, {32, 16, 16, 16}}, black);
    // An umbrella of type 0 uses this set and other types use item_ss1. Its spriteno starts at 1
    // and wraps by the set's size, so each set needs at least two frames.
    g.item_ss0 = frameSet(*g.ss3, "item_ss0", {{0, 32, 32, 32}, {32, 32, 32, 32}}, white);
    g.item_ss1 = frameSet(*g.ss3, "item_ss1",
                          {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32}, {96, 0, 32, 32}}, white);
    // These repeat the initial values in Game, so a changed start value must be changed in both
    // places.
    g.player_ss_width = 3;
    g.playerspriteno = 0;
    g.pfbsno = 0;
    g.j = 0;
    g.timeWhenHit = 0;
    g.timeWhenArmed = 0;

    // Decoding and the font lookup leave freed memory behind in the heap;
    // hand it back rather than hold it for the whole run.
#ifndef _WIN32
    malloc_trim(0);
#endif
}

}  // namespace dw
