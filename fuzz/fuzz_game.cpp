// State fuzzer: the input bytes are a script of passes (see game_script.h)
// driving the whole game on the dummy drivers through the fake seam. A
// broken rule aborts, so libFuzzer keeps the input as a crash.
#include "fakes/game_script.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// One started game for the whole run: start-up reads every asset, far
// slower than a script, so each input begins from a reset instead.
dwtest::Session& session() {
    static const std::unique_ptr<dwtest::Session> s = std::make_unique<dwtest::Session>();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Made before the session, so it is shut down after it.
    static const dw::SdlLibrary library;
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = dwtest::playScript(session(), data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
