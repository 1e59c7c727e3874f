#include "sdl_platform.h"

#include "errors.h"
#include "ogg_pages.h"
#include "pack_file.h"
#include "wav_format.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace dw {

SdlLibrary::SdlLibrary() : whole_(SDL_WasInit(0) == 0) {
    if (whole_) {
        if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
            throw MediaError(SDL_GetError());
        }
        if (TTF_Init() != 0) {
            SDL_Quit();
            throw MediaError(TTF_GetError());
        }
        return;
    }
    subsystems_ = SDL_INIT_EVERYTHING & ~SDL_WasInit(SDL_INIT_EVERYTHING);
    if (subsystems_ != 0 && SDL_InitSubSystem(subsystems_) != 0) {
        throw MediaError(SDL_GetError());
    }
    if (TTF_WasInit() == 0) {
        if (TTF_Init() != 0) {
            SDL_QuitSubSystem(subsystems_);
            throw MediaError(TTF_GetError());
        }
        fonts_ = true;
    }
}

SdlLibrary::~SdlLibrary() {
    if (whole_) {
        TTF_Quit();
        IMG_Quit();
        Mix_Quit();
        SDL_Quit();
        return;
    }
    if (fonts_) {
        TTF_Quit();
    }
    if (subsystems_ != 0) {
        SDL_QuitSubSystem(subsystems_);
    }
}

std::uint64_t SdlTicks::ticks() {
    return SDL_GetTicks64();
}

void SdlTicks::sleepMs(std::uint32_t ms) {
    SDL_Delay(ms);
}

void SdlTicks::nap() {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

namespace {

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SdlClock::SdlClock() : now_(wallSeconds, monotonicSeconds) {}

double SdlClock::now() {
    return now_.now();
}

std::uint64_t SdlClock::ticks() {
    return ticks_.ticks();
}

void SdlClock::startFrameClock() {
    pacer_.start(ticks_);
}

void SdlClock::waitFrame() {
    pacer_.wait(ticks_);
}

namespace {

Key keyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_z: return Key::Z;
    case SDLK_x: return Key::X;
    case SDLK_c: return Key::C;
    case SDLK_r: return Key::R;
    case SDLK_ESCAPE: return Key::Escape;
    default: return Key::Other;
    }
}

volatile std::sig_atomic_t hangup = 0;

#ifdef SIGHUP
extern "C" void onHangup(int /*signal*/) {
    hangup = 1;
}
#endif

}  // namespace

void quitOnHangup() {
#ifdef SIGHUP
    std::signal(SIGHUP, onHangup);
#endif
}

void SdlInput::windowKey(const SDL_Keysym& key) {
    if (!display_) {
        return;
    }
    const bool alt = (key.mod & KMOD_ALT) != 0;
    if (key.sym == SDLK_F11 || (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER))) {
        display_->toggleFullscreen();
    } else if (key.sym == kScaleKey) {
        display_->stepScale();
    }
}

std::vector<Event> SdlInput::events() {
    std::vector<Event> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_KEYDOWN) {
            // A held key gives one key-down and no repeats.
            if (e.key.repeat == 0) {
                windowKey(e.key.keysym);
                runsKey_ = runsKey_ || e.key.keysym.sym == SDLK_b;
                out.push_back(Event::keyDown(keyOf(e.key.keysym.sym)));
            }
        } else if (e.type == SDL_QUIT) {
            out.push_back(Event::quit());
        } else if (const auto pad = pads_.translate(e)) {
            out.push_back(*pad);
        } else {
            out.push_back(Event{});
        }
    }
    // Taken once, like SDL's own quit on a signal.
    if (hangup != 0) {
        hangup = 0;
        out.push_back(Event::quit());
    }
    return out;
}

KeyState SdlInput::keyboard() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    KeyState ks;
    // Keys are told apart by what they stand for, whatever the layout.
    for (SDL_Keycode sym :
         {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_z, SDLK_x, SDLK_c, SDLK_r, SDLK_ESCAPE}) {
        const SDL_Scancode sc = SDL_GetScancodeFromKey(sym);
        if (sc > SDL_SCANCODE_UNKNOWN && sc < count) {
            ks.set(keyOf(sym), state[sc] != 0);
        }
    }
    pads_.addHeld(ks);
    return ks;
}

SdlMixer::~SdlMixer() {
    // Freeing a track that is fading out waits for the fade to end; in a
    // page the sound is mixed only between passes, so it never would.
    if (opened_) {
        Mix_HaltMusic();
    }
    music_.reset();
    chunks_.clear();
    if (opened_) {
        Mix_CloseAudio();
    }
}

void SdlMixer::open() {
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
        throw MediaError(Mix_GetError());
    }
    opened_ = true;
    // A cut-short effect is refused rather than played up to where it stops.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
}

namespace {

struct RwCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RwPtr = std::unique_ptr<SDL_RWops, RwCloser>;

// What the mixer was opened with; the library's defaults before then.
MixerFormat openedFormat() {
    int rate = MIX_DEFAULT_FREQUENCY;
    Uint16 format = MIX_DEFAULT_FORMAT;
    int channels = MIX_DEFAULT_CHANNELS;
    Mix_QuerySpec(&rate, &format, &channels);
    return MixerFormat{static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                       static_cast<std::uint32_t>(SDL_AUDIO_BITSIZE(format) / 8)};
}

}  // namespace

Mixer::Effect SdlMixer::loadEffect(const std::string& path) {
    // Opening the file first keeps its name in the error text.
    RwPtr rw(packFileStream(path));
    // Sized from its header: the library would reserve whatever it promises.
    if (const std::string why = effectRefusal(readWavFormat(rw.get()), openedFormat()); !why.empty()) {
        throw MediaError(why);
    }
    if (SDL_RWseek(rw.get(), 0, RW_SEEK_SET) != 0) {
        throw MediaError(SDL_GetError());
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw.release(), 1);
    if (!chunk) {
        throw MediaError(Mix_GetError());
    }
    chunks_.emplace_back(chunk);
    return static_cast<Effect>(chunks_.size() - 1);
}

void SdlMixer::openMusic(const std::string& path) {
    // Opening a track stops the one that plays, at once.
    Mix_HaltMusic();
    music_.reset();
    // The decoder opens a stream cut short and would end it early in play,
    // and converts from whatever rate its header says: both are checked
    // before it sees the file. Read through SDL rather than a stream, which
    // would bring the streams' locale machinery into the browser's download.
    std::size_t size = 0;
    std::unique_ptr<void, decltype(&SDL_free)> bytes(SDL_LoadFile_RW(packFileStream(path), &size, 1),
                                                     SDL_free);
    if (!bytes) {
        throw MediaError(SDL_GetError());
    }
    const auto* data = static_cast<const unsigned char*>(bytes.get());
    std::string why = oggIncompleteReason(data, size);
    if (why.empty()) {
        why = vorbisFormatRefusal(data, size);
    }
    bytes.reset();
    if (!why.empty()) {
        throw MediaError(why);
    }
    // Only the Ogg decoder is asked, as for the pictures and PNG.
    music_.reset(Mix_LoadMUSType_RW(packFileStream(path), MUS_OGG, SDL_TRUE));
    if (!music_) {
        throw MediaError(Mix_GetError());
    }
}

void SdlMixer::playEffect(Effect effect) {
    if (effect >= 0 && static_cast<std::size_t>(effect) < chunks_.size()) {
        // With every channel busy this returns -1 and the effect is not heard.
        Mix_PlayChannel(-1, chunks_[static_cast<std::size_t>(effect)].get(), 0);
    }
}

void SdlMixer::playMusic(bool loopForever) {
    if (music_) {
        Mix_PlayMusic(music_.get(), loopForever ? -1 : 0);
    }
}

void SdlMixer::fadeOutMusic(int ms) {
    Mix_FadeOutMusic(ms);
}

}  // namespace dw
