// The game's rules with nothing drawn, played or shown: a screen that draws
// nothing, a window without a picture and a mixer that plays nothing, around
// the game's own start-up and passes. The rules read no picture's pixels or
// size, so the pictures they step through are shapes only: the name and the
// opacity of each, copied from a pack loaded once.
#pragma once

#include "dwgame/game.h"
#include "dwgame/summary.h"
#include "platform/platform.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dw::board {

class QuietScreen : public Screen {
public:
    void draw(const Image& /*img*/, double /*x*/, double /*y*/) override {}
    void fillSky() override {}
    void settleSky() override {}
    const Image& statusLine(std::size_t /*line*/, const std::string& /*text*/,
                            const std::function<Image(const std::string&)>& /*render*/) override {
        return blank_;
    }

private:
    Image blank_;
};

class QuietMixer : public Mixer {
public:
    void open() override {}
    Effect loadEffect(const std::string& /*path*/) override { return next_++; }
    void openMusic(const std::string& /*path*/) override {}
    void playEffect(Effect /*effect*/) override {}
    void playMusic(bool /*loopForever*/) override {}
    void fadeOutMusic(int /*ms*/) override {}

private:
    Effect next_ = 0;
};

// A window that shows nothing; with a picture only when loading needs its
// pixel format.
class QuietWindow : public Window {
public:
    explicit QuietWindow(bool withPicture = false);
    SDL_Surface* open(const std::string& /*caption*/) override { return picture_.get(); }
    void setIcon(SDL_Surface* /*icon*/) override {}
    void present() override {}
    void close() { picture_.reset(); }

private:
    SurfacePtr picture_;
};

// The pack under a folder, loaded once by the game's own start-up, and its
// hash. It keeps the shapes of the pictures, no pixels and no font.
class LoadedPack {
public:
    // Throws MediaError when a file of the pack cannot be read.
    explicit LoadedPack(std::string resDir);
    ~LoadedPack();
    LoadedPack(const LoadedPack&) = delete;
    LoadedPack& operator=(const LoadedPack&) = delete;

    std::uint64_t hash() const { return hash_; }
    const std::string& resDir() const { return resDir_; }
    // What start-up does to `g`, in its order and with its readings, with
    // the loaded pictures' shapes in place of reading the files again.
    void startup(Game& g) const;

private:
    struct Loaded;
    std::string resDir_;
    std::uint64_t hash_ = 0;
    std::unique_ptr<Loaded> loaded_;
};

// One game on the rules alone, on the clock and input given. Its effects
// are counted, as a headless replay counts them.
class QuietGame {
public:
    QuietGame(const LoadedPack& pack, Clock& clock, Input& input);
    QuietGame(const QuietGame&) = delete;
    QuietGame& operator=(const QuietGame&) = delete;

    Game& game() { return game_; }
    const CueCounter& cues() const { return cues_; }

private:
    QuietMixer mixer_;
    CueCounter cues_{mixer_};
    QuietWindow window_;
    Platform platform_;
    Game game_;
};

}  // namespace dw::board
