// The seam between the game and the machine: the clocks, the frame wait, the
// event queue, the keyboard state, the mixer and the window. The game sees
// only these; main.cpp wires the SDL versions and the tests wire fakes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Surface;

namespace dw {

enum class Key { Up, Down, Left, Right, Z, X, C, R, Escape, Other };
inline constexpr std::size_t kKeyCount = 10;

// Which keys are held at the moment the state was read.
struct KeyState {
    std::array<bool, kKeyCount> down{};
    bool operator[](Key k) const { return down[static_cast<std::size_t>(k)]; }
    void set(Key k, bool held) { down[static_cast<std::size_t>(k)] = held; }
};

struct Event {
    enum class Kind { KeyDown, Quit, Other };
    Kind kind = Kind::Other;
    Key key = Key::Other;

    static Event keyDown(Key k) { return {Kind::KeyDown, k}; }
    static Event quit() { return {Kind::Quit, Key::Other}; }
};

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock seconds since 1970-01-01 00:00 UTC, read afresh at each call.
    virtual double now() = 0;
    // Whole milliseconds since the media library was started.
    virtual std::uint64_t ticks() = 0;
    // Creates the frame clock: the first frame period counts from here.
    virtual void startFrameClock() = 0;
    // The frame cap: returns when one frame period has passed since the
    // previous wait ended, at once when more has already passed.
    virtual void waitFrame() = 0;
    // Play begins (Start, Retry). A clock that counts from the beginning of
    // play (today's rain) starts counting again here and returns how far its
    // `now` stepped, so that the game can step what it has stored; a clock
    // that runs on returns nothing and the game changes nothing.
    virtual std::optional<double> playBegins() { return std::nullopt; }
};

class Input {
public:
    virtual ~Input() = default;
    // Every event queued since the previous call, in queue order.
    virtual std::vector<Event> events() = 0;
    virtual KeyState keyboard() = 0;
};

class Mixer {
public:
    using Effect = int;
    virtual ~Mixer() = default;
    // Each of these throws MediaError with the mixer's own text on failure.
    virtual void open() = 0;
    virtual Effect loadEffect(const std::string& path) = 0;
    virtual void openMusic(const std::string& path) = 0;

    virtual void playEffect(Effect effect) = 0;
    virtual void playMusic(bool loopForever) = 0;
    virtual void fadeOutMusic(int ms) = 0;
};

// The game's picture is this size, whatever the window shows it at.
inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 480;

// The window the game's one picture is shown in. How it is scaled, made
// fullscreen or remembered is its own business.
class Window {
public:
    virtual ~Window() = default;
    // Opens the window with its caption and returns the picture the game
    // draws on, kPictureWidth x kPictureHeight in the window's pixel format.
    // Throws MediaError when the window cannot be had.
    virtual SDL_Surface* open(const std::string& caption) = 0;
    virtual void setIcon(SDL_Surface* icon) = 0;
    // Shows the picture as it is now.
    virtual void present() = 0;
};

struct Platform {
    Clock& clock;
    Input& input;
    Mixer& mixer;
    Window& window;
};

}  // namespace dw
