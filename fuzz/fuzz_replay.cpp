// The replay reader takes files from anyone: whatever the bytes, it must
// refuse them with one line or give readings that can be stepped through,
// in the memory of one chunk, and never crash.
#include "fakes/replay_steps.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    dwtest::stepRecording(in);
    dwtest::stepRecording(dwtest::withGoodSums({in.begin(), in.end()}));
    dwtest::stepRecording(dwtest::asOneChunk(in));
    return 0;
}
