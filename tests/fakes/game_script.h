// Bytes turned into a script of passes over a whole game on the fake seam:
// key-downs, held keys, clock steps back and forward, big gaps, uneven
// frames. Each pass is followed by the checks of what must always hold.
// Shared by the state fuzzer and the test that replays its corpus.
#pragma once

#include "fake_platform.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace dwtest {

// The longest script played, in passes, so each input stays quick.
inline constexpr int kMaxScriptPasses = 3000;

// The names of every picture start-up loaded.
std::set<std::string> loadedPictures(const dw::Game& g);

// The first rule the session's state and its last pass's draws break, or
// empty: at most 258 drops, health at most 100, a stock of at least 0, one
// of the five scenes, and every draw a loaded picture or a status line.
std::string brokenRule(const Session& s, const std::set<std::string>& pictures);

// Puts a started session back to the state start-up left it in.
void resetToStart(Session& s);

// Plays the script on `s` (reset first); the first broken rule found, as
// "pass N: what", or empty when all held throughout.
std::string playScript(Session& s, const std::uint8_t* data, std::size_t size);

}  // namespace dwtest
