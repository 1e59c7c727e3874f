// The media library is started once for the whole test process: a second
// start and stop inside one test would free what the first still holds (a
// controller's joystick, a window, a font).
#define SDL_MAIN_HANDLED

#include "platform/sdl_platform.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MediaLibrary : public ::testing::Environment {
public:
    void SetUp() override { library_ = std::make_unique<dw::SdlLibrary>(); }
    void TearDown() override { library_.reset(); }

private:
    std::unique_ptr<dw::SdlLibrary> library_;
};

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns the environment from here on.
    ::testing::AddGlobalTestEnvironment(new MediaLibrary);
    return RUN_ALL_TESTS();
}
