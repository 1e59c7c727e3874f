/*
 * Pushes hand-made events into SDL's own queue and checks what SdlInput makes of them. The queue
 * is emptied first, then filled, then read back in one call, so order and count can be compared.
 */
#include "platform/sdl_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.repeat = repeat;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

TEST(SdlInput, OneKeyDownPerPressAndTheCloseRequestInQueueOrder) {
    dw::SdlInput input;
    input.events();  // whatever start-up queued
    std::vector<SDL_Event> pushed = {
        keyEvent(SDL_KEYDOWN, SDLK_DOWN, 0),
        keyEvent(SDL_KEYDOWN, SDLK_DOWN, 1),  // held: the repeat is no new press
        keyEvent(SDL_KEYUP, SDLK_DOWN, 0),
        keyEvent(SDL_KEYDOWN, SDLK_a, 0),
        keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, 0),
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    pushed.push_back(quit);
    for (SDL_Event& e : pushed) {
        // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    std::vector<dw::Event> got;
    for (const dw::Event& e : input.events()) {
        // Other kinds are skipped, so unrelated events do not disturb the count. Down, a, Escape
        // and the close request remain: 4 of the 6 pushed.
        if (e.kind != dw::Event::Kind::Other) {
            got.push_back(e);
        }
    }
    ASSERT_EQ(got.size(), 4U);
    EXPECT_EQ(got[0].key, dw::Key::Down);
    EXPECT_EQ(got[1].kind, dw::Event::Kind::KeyDown);
    EXPECT_EQ(got[1].key, dw::Key::Other);  // still a key-down: the game-over screen takes any
    EXPECT_EQ(got[2].key, dw::Key::Escape);
    EXPECT_EQ(got[3].kind, dw::Event::Kind::Quit);
}

}  // namespace
