/*
 * Renders voices sample by sample and adds them into a shared float buffer, which a last pass
 * scales and fades. For each sample the pitch path sets the phase step, the oscillator reads the
 * phase, and the filters and envelope shape the result before the phase advances. Finishing
 * belongs after the last voice is mixed, since its gain depends on the peak of the sum.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Each stage subtracts its length from t, so the next one starts at zero. A stage of zero length
// is skipped, which also avoids dividing by it. With punch 0.5 the sustain starts at 1.5 and falls
// to 1.0, where the decay takes over.
double envelope(const Voice& v, double t) {
    if (t < v.attack) {
        return v.attack > 0.0 ? t / v.attack : 1.0;
    }
    t -= v.attack;
    if (t < v.sustain) {
        return 1.0 + v.punch * (1.0 - t / v.sustain);
    }
    t -= v.sustain;
    if (t < v.decay) {
        return std::pow(1.0 - t / v.decay, v.decayCurve);
    }
    return 0.0;
}

double onePoleCoef(double hz) {
    const double c = 1.0 - std::exp(-kTwoPi * hz / kSampleRate);
    return std::clamp(c, 0.0, 1.0);
}

}  // namespace

// Nonzero only within one step of the wrap: it climbs from 0 to 1 just before, then from -1 back
// to 0 after. This suits a rising jump of 2; falling edges subtract it.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

void renderVoice(const Voice& v, std::vector<float>& out) {
    const auto first = static_cast<std::size_t>(std::lround(v.start * kSampleRate));
    const auto count = static_cast<std::size_t>(std::lround(v.length() * kSampleRate));
    if (out.size() < first + count) {
        out.resize(first + count, 0.0f);
    }

    Noise noise(v.seed);
    double phase = 0.0;
    double held = noise.bipolar();
    double lp1 = 0.0, lp2 = 0.0, hpState = 0.0;
    const double dtSec = 1.0 / kSampleRate;

    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) * dtSec;
        double f = v.freq * std::exp2(v.slide * t);
        if (v.jumpAt >= 0.0 && t >= v.jumpAt) {
            // The exponent runs from 0 to 1, so the glide is even in octaves: ratio 2 is at about
            // 1.414 halfway.
            const double done = v.jumpGlide > 0.0 ? std::min(1.0, (t - v.jumpAt) / v.jumpGlide) : 1.0;
            f *= std::pow(v.jumpRatio, done);
        }
        if (v.vibDepth > 0.0) {
            f *= std::exp2(v.vibDepth / 12.0 * std::sin(kTwoPi * v.vibRate * t));
        }
        f = std::clamp(f, 20.0, 20000.0);  // a long slide stops short of DC and of Nyquist
        const double dt = f / kSampleRate;

        double s = 0.0;
        switch (v.wave) {
        case Wave::Square: {
            const double duty = std::clamp(v.duty + v.dutySweep * t, 0.05, 0.95);
            s = phase < duty ? 1.0 : -1.0;
            s += polyBlep(phase, dt);
            // Moves the falling edge to phase 0 for polyBlep: phase 0.1 with duty 0.25 wraps to
            // 0.85.
            double shifted = phase - duty;
            if (shifted < 0.0) {
                shifted += 1.0;
            }
            s -= polyBlep(shifted, dt);
            break;
        }
        case Wave::Triangle: s = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
        case Wave::Saw: s = 2.0 * phase - 1.0 - polyBlep(phase, dt); break;
        case Wave::Sine: s = std::sin(kTwoPi * phase); break;
        case Wave::Noise: s = held; break;
        }

        if (v.lowpass > 0.0) {
            const double a = onePoleCoef(v.lowpass * std::exp2(v.lowpassSweep * t));
            lp1 += a * (s - lp1);
            lp2 += a * (lp1 - lp2);
            s = lp2;
        }
        if (v.highpass > 0.0) {
            // The state tracks the low frequencies, and subtracting it leaves the highs.
            hpState += onePoleCoef(v.highpass) * (s - hpState);
            s -= hpState;
        }

        out[first + i] += static_cast<float>(s * envelope(v, t) * v.volume);

        // Noise picks a fresh value several times a period, so its pitch sets its colour.
        constexpr double steps = 32.0;
        // At 440 Hz this gives about 14080 fresh values a second; from about 1378 Hz up every
        // sample gets one.
        const double before = std::floor(phase * steps);
        phase += dt;
        // One subtraction is enough, as the clamp on f keeps dt below 0.46.
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        if (v.wave == Wave::Noise && std::floor(phase * steps) != before) {
            held = noise.bipolar();
        }
    }
}

void finishEffect(std::vector<float>& s, double peakDb, double fadeMs) {
    if (s.empty()) {
        return;
    }
    float peak = 0.0f;
    for (float x : s) {
        peak = std::max(peak, std::fabs(x));
    }
    if (peak > 0.0f) {
        // With peakDb -6 and a peak of 2.0 the gain is about 0.25. Silence skips this, avoiding a
        // division by zero.
        const auto gain = static_cast<float>(std::pow(10.0, peakDb / 20.0) / peak);
        for (float& x : s) {
            x *= gain;
        }
    }
    // Capping at half the length keeps the two ramps from overlapping in short effects.
    const auto fade = std::min(s.size() / 2, static_cast<std::size_t>(fadeMs * kSampleRate / 1000.0));
    for (std::size_t i = 0; i < fade; ++i) {
        // A raised-cosine ramp: no corner at either end of the fade.
        const auto g = static_cast<float>(
            0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fade)));
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

}  // namespace assetgen
