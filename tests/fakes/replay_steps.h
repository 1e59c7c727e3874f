// Bytes taken as a recording and stepped through as a game would ask for
// its readings, then asked once more for each kind, past the end or out of
// turn. Shared by the replay fuzzer and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dwtest {

// The most readings stepped through, so each input stays quick: a file of
// a megabyte can hold a thousand chunks of a million readings each.
inline constexpr std::size_t kMaxReplaySteps = std::size_t{1} << 21;

struct ReplaySteps {
    bool opened = false;      // the header and the first chunk were taken
    bool reachedEnd = false;  // every reading, then the end marker
    std::size_t steps = 0;
    // Every message the reader and the cursor stopped with, in order.
    std::vector<std::string> errors;
};

ReplaySteps stepRecording(std::span<const std::uint8_t> bytes);

// The same bytes with every checksum made right, so that changed bytes
// reach the unpacking and the readings behind them.
std::vector<std::uint8_t> withGoodSums(std::vector<std::uint8_t> b);

// The bytes as the unpacked payload of the one chunk of a good file.
std::vector<std::uint8_t> asOneChunk(std::span<const std::uint8_t> payload);

}  // namespace dwtest
