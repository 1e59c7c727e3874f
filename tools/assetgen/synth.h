// The synthesiser the sound effects and the music share: one voice is an
// oscillator with a pitch path, a volume envelope and a pair of one-pole
// filters; an effect is a few voices mixed together. Everything is plain floats at one sample rate.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

// Our own noise source, so every run gives the same bytes on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    float bipolar() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }

private:
    std::uint32_t state_;
};

enum class Wave { Square, Triangle, Saw, Sine, Noise };

struct Voice {
    Wave wave = Wave::Square;
    double start = 0.0;         // seconds into the effect
    double freq = 440.0;        // Hz at the start
    double slide = 0.0;         // octaves per second
    double jumpAt = -1.0;       // seconds after start; <0 means no jump
    double jumpRatio = 1.0;     // pitch factor applied at the jump
    double jumpGlide = 0.004;   // seconds the jump takes, so it does not tick
    double vibDepth = 0.0;      // semitones
    double vibRate = 0.0;       // Hz
    double duty = 0.5;          // square only
    double dutySweep = 0.0;     // per second
    double attack = 0.005;      // seconds
    double sustain = 0.1;       // seconds at full level
    double punch = 0.0;         // extra level at the start of the sustain
    double decay = 0.1;         // seconds
    double decayCurve = 1.0;    // >1 falls faster at first
    double lowpass = 0.0;       // Hz, 0 = off
    double lowpassSweep = 0.0;  // octaves per second
    double highpass = 0.0;      // Hz, 0 = off
    float volume = 1.0f;
    std::uint32_t seed = 1;

    double length() const { return attack + sustain + decay; }
};

// Mixes the voice into `out` (grown as needed).
void renderVoice(const Voice& v, std::vector<float>& out);

// Band-limiting correction for a jump of a naive oscillator at phase 0;
// without it high notes alias into a harsh whine. `dt` is the phase step.
double polyBlep(double t, double dt);

// Scales to the given peak (dBFS) and fades the ends so nothing clicks.
void finishEffect(std::vector<float>& s, double peakDb, double fadeMs);

}  // namespace assetgen
