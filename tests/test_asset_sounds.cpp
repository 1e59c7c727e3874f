// The generated effects and tracks, checked through the mixer the game uses.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The decoded sound as the mixer holds it: interleaved 16-bit frames.
struct Pcm {
    std::vector<std::int16_t> samples;
    int channels = 0;
    int rate = 0;
    // A failed load leaves channels at 0, and the check turns that into 0 frames instead of a
    // division by zero. 88200 samples in 2 channels are 44100 frames.
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    // Frame 3 of channel 1 in stereo is sample 3 * 2 + 1 = 7. Nothing checks the range, so callers
    // first assert that there are enough frames.
    int at(std::size_t frame, int ch) const {
        return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)];
    }
};

// GoogleTest runs the suite set-up once for each suite derived from this, so the device is opened
// and closed separately for the effects and for the tracks, and opened_ is written anew each time.
class AssetSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The files are under test, not the sound card: without a driver named
        // in the environment, use the one that needs no device.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
        opened_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
                  Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) == 0;
    }
    static void TearDownTestSuite() {
        if (opened_)
            Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // A fatal failure here makes GoogleTest skip the test body, so nothing is loaded without an
    // open device.
    void SetUp() override { ASSERT_TRUE(opened_) << Mix_GetError(); }

    // Loads a file whole, as the game loads its effects.
    static Pcm load(const std::string& file) {
        Pcm pcm;
        // The mixer decodes the file and converts it to the open device's format, which is why the
        // tracks can be loaded this way too and why the rate and channels are asked of the device
        // below.
        Mix_Chunk* chunk = Mix_LoadWAV(("res/" + file).c_str());
        EXPECT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
        if (!chunk)
            return pcm;
        Uint16 format = 0;
        Mix_QuerySpec(&pcm.rate, &format, &pcm.channels);
        EXPECT_EQ(format, AUDIO_S16SYS);
        const auto* p = reinterpret_cast<const std::int16_t*>(chunk->abuf);
        // alen counts bytes, two to a sample. The samples are copied because freeing the chunk
        // releases its buffer.
        pcm.samples.assign(p, p + chunk->alen / 2);
        Mix_FreeChunk(chunk);
        return pcm;
    }

    static inline bool opened_ = false;
};

// Names each case after its file.
template <class Case>
std::string fileStem(const ::testing::TestParamInfo<Case>& c) {
    // GoogleTest allows only letters, digits and underscores in a case name, so "help.wav" becomes
    // "help". Two files of one suite must not share a stem, as case names must be unique.
    const std::string name = c.param.file;
    return name.substr(0, name.find('.'));
}

struct Effect {
    const char* file;
};
void PrintTo(const Effect& e, std::ostream* os) {
    *os << e.file;
}

class SoundEffectFile : public AssetSounds, public ::testing::WithParamInterface<Effect> {};

TEST_P(SoundEffectFile, LoadsShortNearFullScaleAndStartsAndEndsInSilence) {
    const Pcm pcm = load(GetParam().file);
    ASSERT_GT(pcm.frames(), 0u);
    const double seconds = static_cast<double>(pcm.frames()) / pcm.rate;
    EXPECT_GE(seconds, 0.05);
    EXPECT_LE(seconds, 2.5);

    int peak = 0;
    // Widened to int, -32768 has the absolute value 32768, so full scale on either side fails the
    // clipping check.
    for (std::int16_t s : pcm.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 32767 / 2) << "quieter than -6 dBFS";
    EXPECT_LT(peak, 32767) << "clipped";

    // A click is a jump from or to silence at either end.
    for (int ch = 0; ch < pcm.channels; ++ch) {
        EXPECT_LE(std::abs(pcm.at(0, ch)), 300);
        EXPECT_LE(std::abs(pcm.at(pcm.frames() - 1, ch)), 300);
    }
}

INSTANTIATE_TEST_SUITE_P(AssetSounds, SoundEffectFile,
                         ::testing::Values(Effect{"gamestart.wav"}, Effect{"gamestart2.wav"},
                                           Effect{"help.wav"}, Effect{"back.wav"}, Effect{"weapon.wav"},
                                           Effect{"rain.wav"}, Effect{"splish.wav"}, Effect{"splish2.wav"},
                                           Effect{"hurt.wav"}, Effect{"dead.wav"}),
                         fileStem<Effect>);

struct Track {
    const char* file;
    bool loops;
    double minSeconds, maxSeconds;
};
void PrintTo(const Track& t, std::ostream* os) {
    *os << t.file;
}

class MusicTrackFile : public AssetSounds, public ::testing::WithParamInterface<Track> {};

TEST_P(MusicTrackFile, OpensAsOggMusicOfItsLength) {
    Mix_Music* music = Mix_LoadMUS((std::string("res/") + GetParam().file).c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(music), MUS_OGG);
    // The mixer gives -1 when it cannot tell the length, which fails the lower bound.
    const double seconds = Mix_MusicDuration(music);
    EXPECT_GE(seconds, GetParam().minSeconds);
    EXPECT_LE(seconds, GetParam().maxSeconds);
    Mix_FreeMusic(music);
}

TEST_P(MusicTrackFile, JoinsItsStartWithoutAClickOrEndsInSilence) {
    const Pcm pcm = load(GetParam().file);
    // More than a second of sound keeps the two 10 ms windows inside the track and apart, so n -
    // window cannot wrap below zero.
    ASSERT_GT(pcm.frames(), static_cast<std::size_t>(pcm.rate));
    const std::size_t n = pcm.frames();
    const auto window = static_cast<std::size_t>(pcm.rate / 100);  // 10 ms

    for (int ch = 0; ch < pcm.channels; ++ch) {
        // The sums are doubles because three squares near full scale already overflow a 32-bit
        // int.
        double tailSquares = 0.0, headSquares = 0.0;
        int tailPeak = 0, ownStep = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const int head = pcm.at(i, ch), tail = pcm.at(n - window + i, ch);
            headSquares += double(head) * head;
            tailSquares += double(tail) * tail;
            tailPeak = std::max(tailPeak, std::abs(tail));
            // The first frame of each window has no earlier one inside it, and i - 1 would wrap at
            // 0.
            if (i > 0) {
                ownStep = std::max(ownStep, std::abs(head - pcm.at(i - 1, ch)));
                ownStep = std::max(ownStep, std::abs(tail - pcm.at(n - window + i - 1, ch)));
            }
        }
        if (GetParam().loops) {
            // Played round, the last sample runs into the first: that step must
            // look like any other step of the music next to it, and the music
            // must still be sounding there rather than leave a gap.
            const int seam = std::abs(pcm.at(0, ch) - pcm.at(n - 1, ch));
            EXPECT_LE(seam, ownStep) << "channel " << ch;
            EXPECT_GT(std::sqrt(tailSquares / static_cast<double>(window)), 300.0)
                << "silent end, channel " << ch;
            EXPECT_GT(std::sqrt(headSquares / static_cast<double>(window)), 300.0)
                << "silent start, channel " << ch;
        } else {
            // A track that does not loop is judged by its end alone, and by its loudest sample
            // there rather than the mean.
            EXPECT_LE(tailPeak, 100) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AssetSounds, MusicTrackFile,
                         ::testing::Values(Track{"titletheme.ogg", true, 30.0, 60.0},
                                           Track{"gametheme1.ogg", true, 45.0, 90.0},
                                           Track{"dedtheme.ogg", false, 3.0, 6.0}),
                         fileStem<Track>);

}  // namespace
