#include "gamepad.h"

#include <algorithm>

namespace dw {

namespace {

std::optional<Key> buttonKey(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
    case SDL_CONTROLLER_BUTTON_A: return Key::Z;
    case SDL_CONTROLLER_BUTTON_B: return Key::X;
    case SDL_CONTROLLER_BUTTON_X: return Key::C;
    case SDL_CONTROLLER_BUTTON_Y:
    case SDL_CONTROLLER_BUTTON_BACK: return Key::R;
    case SDL_CONTROLLER_BUTTON_GUIDE: return Key::Escape;
    default: return std::nullopt;
    }
}

// The arrow a stick axis at `value` leans into, if it is past the dead zone.
std::optional<Key> leaning(int value, Key negative, Key positive) {
    if (value < -kStickDeadZone) {
        return negative;
    }
    if (value > kStickDeadZone) {
        return positive;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Event> Gamepads::translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Plugged in before start or during play alike.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            pads_.push_back({ControllerPtr(c), SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))});
        }
        return Event{};
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(pads_, [&](const Pad& p) { return p.id == e.cdevice.which; });
        return Event{};
    case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
            return Event::keyDown(startPauses() ? Key::X : Key::C);
        }
        runsKey_ = runsKey_ || e.cbutton.button == SDL_CONTROLLER_BUTTON_Y;
        if (const auto k = buttonKey(e.cbutton.button)) {
            return Event::keyDown(*k);
        }
        return Event{};
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
            startPauses_.reset();
        }
        return Event{};
    case SDL_CONTROLLERAXISMOTION: return stickMoved(e.caxis);
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE: return Event{};
    default: return std::nullopt;
    }
}

// Leaning the stick into a direction is a press of that arrow, so the title
// menu moves with it too. Each event is judged by its own value, so every
// crossing of the dead zone is one key-down, in order, however many wait.
std::optional<Event> Gamepads::stickMoved(const SDL_ControllerAxisEvent& e) {
    const bool horizontal = e.axis == SDL_CONTROLLER_AXIS_LEFTX;
    if (!horizontal && e.axis != SDL_CONTROLLER_AXIS_LEFTY) {
        return Event{};
    }
    const auto pad = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == e.which; });
    if (pad == pads_.end()) {
        return Event{};
    }
    Sint16& last = horizontal ? pad->x : pad->y;
    const Key negative = horizontal ? Key::Left : Key::Up;
    const Key positive = horizontal ? Key::Right : Key::Down;
    const std::optional<Key> before = leaning(last, negative, positive);
    const std::optional<Key> now = leaning(e.value, negative, positive);
    last = e.value;
    if (now && now != before) {
        return Event::keyDown(*now);
    }
    return Event{};
}

KeyState Gamepads::stickHeld() const {
    KeyState ks;
    for (const Pad& p : pads_) {
        const int x = SDL_GameControllerGetAxis(p.controller.get(), SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(p.controller.get(), SDL_CONTROLLER_AXIS_LEFTY);
        for (const std::optional<Key> k :
             {leaning(x, Key::Left, Key::Right), leaning(y, Key::Up, Key::Down)}) {
            if (k) {
                ks.set(*k, true);
            }
        }
    }
    return ks;
}

// The play frame reads the held state before the pass's events are taken, so
// a Start press met there first pauses, and its key-down that follows is the
// X the pause screen ignores; on the pause screen it is met first as an event.
bool Gamepads::startPauses() {
    if (!startPauses_) {
        startPauses_ = !(paused && paused());
    }
    return *startPauses_;
}

void Gamepads::addHeld(KeyState& ks) {
    const KeyState stick = stickHeld();
    for (const Pad& p : pads_) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const auto button = static_cast<SDL_GameControllerButton>(b);
            if (!SDL_GameControllerGetButton(p.controller.get(), button)) {
                continue;
            }
            if (button == SDL_CONTROLLER_BUTTON_START) {
                if (startPauses()) {
                    ks.set(Key::X, true);
                }
            } else if (const auto k = buttonKey(static_cast<Uint8>(b))) {
                ks.set(*k, true);
            }
        }
    }
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        ks.down[i] = ks.down[i] || stick.down[i];
    }
}

}  // namespace dw
