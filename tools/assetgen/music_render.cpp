/*
 * Turns a song's notes into one stereo buffer scaled to a given peak. Each note is drawn sample by
 * sample, tones from an oscillator, envelope and filter picked by instrument, drums from noise and
 * decaying tones, and is summed into a shared bus that holds a dry mix and an echo send. The echo
 * reads the send only once the last note is in, then adds to the dry mix, which becomes the
 * output. Fading the end of a one-shot and scaling to the peak come last, in that order. A looping
 * song folds what rings past its end onto its start.
 */
#include "music_render.h"

#include "sfx_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;

enum class Osc { Pulse, Triangle, BellTone, TriPulse };

// patchFor overrides only some of these fields, so a changed default reaches each instrument that
// leaves it alone: Lead, Lead2, Pad and Pluck, for instance, are pulse voices only because of the
// default osc.
struct Patch {
    Osc osc = Osc::Pulse;
    double duty = 0.25;
    double attack = 0.01, decay = 0.1, sustain = 0.8, release = 0.1;  // seconds / level
    double cutoff = 4000.0;       // Hz at full envelope, 0 = open
    double cutoffTrack = 0.0;     // how far the cutoff follows the envelope (0..1)
    double detuneCents = 0.0;     // a second oscillator this far apart thickens held notes
    double vibDepth = 0.0;        // semitones
    double vibRate = 5.5;         // Hz
    double vibDelay = 0.25;       // seconds before vibrato fades in
    double pan = 0.0;             // -1 left .. 1 right
    float gain = 0.3f;
    float send = 0.0f;            // echo send
};

Patch patchFor(Instrument in) {
    Patch p;
    switch (in) {
    case Instrument::Lead:
        p.duty = 0.25;
        p.attack = 0.012;
        p.decay = 0.18;
        p.sustain = 0.7;
        p.release = 0.14;
        p.cutoff = 3200.0;
        p.cutoffTrack = 0.3;
        p.vibDepth = 0.14;
        p.pan = -0.1;
        p.gain = 0.30f;
        p.send = 0.45f;
        break;
    case Instrument::Lead2:
        p.duty = 0.125;
        p.attack = 0.01;
        p.decay = 0.15;
        p.sustain = 0.6;
        p.release = 0.12;
        p.cutoff = 3600.0;
        p.cutoffTrack = 0.3;
        p.vibDepth = 0.1;
        p.pan = 0.35;
        p.gain = 0.20f;
        p.send = 0.4f;
        break;
    case Instrument::Bell:
        p.osc = Osc::BellTone;
        p.attack = 0.004;
        p.decay = 0.7;
        p.sustain = 0.0;
        p.release = 0.3;
        p.cutoff = 0.0;
        p.pan = 0.3;
        p.gain = 0.22f;
        p.send = 0.5f;
        break;
    case Instrument::Pad:
        p.duty = 0.5;
        p.attack = 0.25;
        p.decay = 0.6;
        p.sustain = 0.75;
        p.release = 0.45;
        p.cutoff = 1400.0;
        p.detuneCents = 7.0;
        p.pan = 0.0;
        p.gain = 0.075f;
        p.send = 0.15f;
        break;
    case Instrument::Pluck:
        p.duty = 0.3;
        p.attack = 0.003;
        p.decay = 0.22;
        p.sustain = 0.0;
        p.release = 0.08;
        p.cutoff = 3000.0;
        p.cutoffTrack = 0.7;
        p.pan = 0.4;
        p.gain = 0.13f;
        p.send = 0.35f;
        break;
    case Instrument::Bass:
        p.osc = Osc::TriPulse;
        p.duty = 0.5;
        p.attack = 0.004;
        p.decay = 0.25;
        p.sustain = 0.65;
        p.release = 0.07;
        p.cutoff = 900.0;
        p.cutoffTrack = 0.4;
        p.pan = 0.0;
        p.gain = 0.42f;
        p.send = 0.0f;
        break;
    default:
        break;
    }
    return p;
}

// Level of a note t seconds after it starts, with gate the time it is let go. The fall has a time
// constant of a quarter of decay, so after decay seconds under 2% of the drop remains. Release
// begins from whatever level was reached, so a short note does not jump: a Lead let go at 0.006 s,
// halfway through its 0.012 s attack, releases from 0.5 and is at 0.125 halfway through the
// release.
double envelopeAt(const Patch& p, double t, double gate) {
    auto held = [&p](double u) {
        if (u < p.attack) return u / p.attack;
        u -= p.attack;
        // Exponential fall to the sustain level.
        return p.sustain + (1.0 - p.sustain) * std::exp(-u / std::max(p.decay / 4.0, 1e-4));
    };
    if (t < gate) return held(t);
    const double r = (t - gate) / p.release;
    if (r >= 1.0) return 0.0;
    const double k = 1.0 - r;
    return held(gate) * k * k;
}

// Coefficient for a filter step of the form y += c * (x - y). The cap at 18 kHz keeps c from
// creeping up to 1 for very high cutoffs.
double onePole(double hz) { return 1.0 - std::exp(-kTwoPi * std::min(hz, 18000.0) / kRate); }

// Writes into the song's buffers, folding past the end when the song loops.
struct Bus {
    std::vector<float> dryL, dryR, sendL, sendR;
    std::int64_t period;
    bool loops;
    void add(std::int64_t at, float l, float r, float sl, float sr) {
        if (loops) {
            // When looping, the buffers are exactly one period long, so the remainder is a valid
            // index however far a release runs over. Without looping, samples past the tail are
            // dropped instead. Neither path handles a negative position, so notes must start at 0
            // or later.
            at %= period;
        } else if (at >= static_cast<std::int64_t>(dryL.size())) {
            return;
        }
        const auto i = static_cast<std::size_t>(at);
        dryL[i] += l;
        dryR[i] += r;
        sendL[i] += sl;
        sendR[i] += sr;
    }
};

// Equal-power pan scaled by the square root of 2, so a centred voice passes at gain 1 on both
// sides and the squares of the two gains add up to 2 at any position.
void panGains(double pan, float& l, float& r) {
    const double a = (pan + 1.0) * std::numbers::pi / 4.0;
    l = static_cast<float>(std::cos(a) * std::numbers::sqrt2);
    r = static_cast<float>(std::sin(a) * std::numbers::sqrt2);
}

// The naive square jumps up at phase 0 and down at duty. Each jump gets its own polyBlep
// correction, added for the rise and subtracted for the fall, to soften the aliasing. The second
// phase is wrapped back into 0..1 because it is measured from the falling edge.
double pulse(double phase, double dt, double duty) {
    double s = phase < duty ? 1.0 : -1.0;
    s += polyBlep(phase, dt);
    double shifted = phase - duty;
    if (shifted < 0.0) shifted += 1.0;
    s -= polyBlep(shifted, dt);
    return s;
}

double triangle(double phase) { return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; }

void renderTone(const NoteEvent& n, Bus& bus) {
    const Patch p = patchFor(n.instrument);
    const double gate = static_cast<double>(n.length) / kRate;
    // The note sounds for its gate plus the release, so it overlaps whatever follows it.
    const auto total = static_cast<std::int64_t>((gate + p.release) * kRate);
    const double f0 = 440.0 * std::exp2((n.midi - 69) / 12.0);
    const double detune = std::exp2(p.detuneCents / 1200.0);
    float gl, gr;
    panGains(p.pan, gl, gr);
    // The second phase starts away from the first so that a detuned pair does not begin in step.
    double ph1 = 0.0, ph2 = 0.37, lp1 = 0.0, lp2 = 0.0;
    for (std::int64_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = envelopeAt(p, t, gate);
        double f = f0;
        // The sine is timed from vibDelay, so it starts at zero and the pitch moves off without a
        // step. Depth grows over a further 0.25 s, so a Lead note reaches its full 0.14 semitones
        // half a second in.
        if (p.vibDepth > 0.0 && t > p.vibDelay) {
            const double ramp = std::min(1.0, (t - p.vibDelay) / 0.25);
            f *= std::exp2(ramp * p.vibDepth / 12.0 * std::sin(kTwoPi * p.vibRate * (t - p.vibDelay)));
        }
        const double dt1 = f / kRate;
        const double dt2 = dt1 * detune;
        double s = 0.0;
        switch (p.osc) {
        case Osc::Pulse:
            s = pulse(ph1, dt1, p.duty);
            if (p.detuneCents != 0.0) s = 0.5 * (s + pulse(ph2, dt2, p.duty));
            break;
        case Osc::Triangle:
            s = triangle(ph1);
            break;
        case Osc::BellTone:
            s = 0.7 * triangle(ph1) + 0.3 * std::sin(kTwoPi * ph2) * std::exp(-t * 6.0);
            break;
        case Osc::TriPulse:
            s = 0.8 * triangle(ph1) + 0.25 * pulse(ph1, dt1, p.duty);
            break;
        }
        // Two one-pole stages in series give a steeper slope than one. The cutoff follows the
        // envelope by cutoffTrack: Pluck has 3000 Hz and 0.7, so it closes from 3000 Hz at full
        // level towards 900 Hz as it dies.
        if (p.cutoff > 0.0) {
            const double c = onePole(p.cutoff * (1.0 - p.cutoffTrack + p.cutoffTrack * env));
            lp1 += c * (s - lp1);
            lp2 += c * (lp1 - lp2);
            s = lp2;
        }
        const auto v = static_cast<float>(s * env * n.velocity * p.gain);
        // The send is taken after panning, so an echo keeps the stereo placement of its note until
        // echo() swaps the sides.
        bus.add(n.start + i, v * gl, v * gr, v * gl * p.send, v * gr * p.send);
        ph1 += dt1;
        if (ph1 >= 1.0) ph1 -= 1.0;
        // For a bell the second phase drives the sine an octave up; for the other voices it drives
        // the detuned pulse. One subtraction is enough to wrap, as long as a step stays below a
        // full cycle.
        ph2 += p.osc == Osc::BellTone ? 2.0 * dt1 : dt2;
        if (ph2 >= 1.0) ph2 -= 1.0;
    }
}

void renderDrum(const NoteEvent& n, Bus& bus) {
    // Each hit gets its own noise, seeded by where it falls, so repeats differ a little.
    Noise noise(static_cast<std::uint32_t>(n.start * 2654435761u) ^ static_cast<std::uint32_t>(n.midi));
    double length = 0.1, pan = 0.0;
    float gain = 0.3f, send = 0.0f;
    switch (n.instrument) {
    case Instrument::Kick: length = 0.3; gain = 0.7f; break;
    case Instrument::Snare: length = 0.22; gain = 0.32f; pan = -0.1; send = 0.12f; break;
    case Instrument::HiHat: length = 0.07; gain = 0.10f; pan = 0.3; break;
    case Instrument::OpenHat: length = 0.28; gain = 0.08f; pan = 0.3; send = 0.1f; break;
    default: break;
    }
    float gl, gr;
    panGains(pan, gl, gr);
    const auto total = static_cast<std::int64_t>(length * kRate);
    double phase = 0.0, hp1 = 0.0, hp2 = 0.0, bp = 0.0;
    for (std::int64_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double end = 1.0 - t / length;  // lands every hit on exact zero
        double s = 0.0;
        switch (n.instrument) {
        // The pitch drops from 168 Hz towards 48 Hz with a 35 ms time constant. Phase is
        // accumulated, not computed from t, so that the sweep stays continuous; the noise is a
        // click that is gone within a few milliseconds.
        case Instrument::Kick: {
            const double f = 48.0 + 120.0 * std::exp(-t / 0.035);
            phase += f / kRate;
            s = std::sin(kTwoPi * phase) * std::exp(-t / 0.12) + 0.3 * noise.bipolar() * std::exp(-t / 0.004);
            break;
        }
        case Instrument::Snare: {
            const double w = noise.bipolar();
            // Subtracting the 1800 Hz low-pass leaves the highs, and the 6000 Hz low-pass then
            // trims the top, which leaves a band of noise over the 185 Hz body.
            hp1 += onePole(1800.0) * (w - hp1);
            bp += onePole(6000.0) * ((w - hp1) - bp);
            phase += 185.0 / kRate;
            s = 0.8 * bp * std::exp(-t / 0.06) + 0.5 * triangle(phase - std::floor(phase)) * std::exp(-t / 0.03);
            break;
        }
        case Instrument::HiHat:
        case Instrument::OpenHat: {
            const double w = noise.bipolar();
            // The same subtraction done twice, for a steeper cut below 7 kHz. Closed and open hats
            // differ here only in how fast they decay.
            hp1 += onePole(7000.0) * (w - hp1);
            const double h = w - hp1;
            hp2 += onePole(7000.0) * (h - hp2);
            s = (h - hp2) * std::exp(-t / (n.instrument == Instrument::HiHat ? 0.018 : 0.08));
            break;
        }
        default:
            break;
        }
        // The first millisecond ramps up from zero, so a noise burst cannot start with a click.
        const auto v = static_cast<float>(s * std::min(1.0, t / 0.001) * end * n.velocity * gain);
        bus.add(n.start + i, v * gl, v * gr, v * gl * send, v * gr * send);
    }
}

// Must name each instrument that renderDrum draws. One left out would go to renderTone and sound
// with patchFor's defaults.
bool isDrum(Instrument in) {
    return in == Instrument::Kick || in == Instrument::Snare || in == Instrument::HiHat ||
           in == Instrument::OpenHat;
}

// Ping-pong echo. On a loop it runs twice round, so the second lap starts
// with the echoes of the end already in the line.
void echo(const Song& song, Bus& bus) {
    const auto n = static_cast<std::int64_t>(bus.dryL.size());
    const auto d = static_cast<std::int64_t>(std::lround(song.echoDelay * kRate));
    // The delay must be positive, since each sample reads echo values already written d samples
    // earlier. A delay as long as the buffer or longer gives no echo at all.
    if (d <= 0 || d >= n) return;
    std::vector<float> eL(bus.dryL.size(), 0.0f), eR(bus.dryL.size(), 0.0f);
    const auto fb = static_cast<float>(song.echoFeedback);
    const int laps = song.loops ? 2 : 1;
    for (int lap = 0; lap < laps; ++lap) {
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t j = i - d;
            if (j < 0) {
                if (!song.loops) continue;
                j += n;
            }
            const auto k = static_cast<std::size_t>(j);
            // Each side reads the other, so a sound on the left is first echoed on the right and
            // then on the left, fb times quieter. The assignment replaces the value from the first
            // lap, so a second lap does not double the echo.
            eL[static_cast<std::size_t>(i)] = bus.sendR[k] + fb * eR[k];
            eR[static_cast<std::size_t>(i)] = bus.sendL[k] + fb * eL[k];
        }
    }
    const auto level = static_cast<float>(song.echoLevel);
    for (std::size_t i = 0; i < bus.dryL.size(); ++i) {
        bus.dryL[i] += level * eL[i];
        bus.dryR[i] += level * eR[i];
    }
}

}  // namespace

Stereo renderSong(const Song& song, double peakDb) {
    // A loop needs no room for a tail because the bus wraps it round; a one-shot keeps the tail
    // samples after its length.
    const std::int64_t size = song.length + (song.loops ? 0 : song.tail);
    Bus bus;
    bus.period = song.length;
    bus.loops = song.loops;
    for (auto* b : {&bus.dryL, &bus.dryR, &bus.sendL, &bus.sendR}) b->assign(static_cast<std::size_t>(size), 0.0f);

    for (const NoteEvent& n : song.notes) {
        if (isDrum(n.instrument)) {
            renderDrum(n, bus);
        } else {
            renderTone(n, bus);
        }
    }
    echo(song, bus);

    Stereo out{std::move(bus.dryL), std::move(bus.dryR)};
    if (!song.loops) {
        // The end fades to exact silence, so a track played once stops cleanly.
        const std::size_t fade = std::min(out.left.size(), static_cast<std::size_t>(song.tail));
        for (std::size_t i = 0; i < fade; ++i) {
            // Counting from i + 1 makes x exactly 1 on the last sample, where the cosine curve
            // reaches 0.
            const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
            const auto g = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
            const std::size_t k = out.left.size() - fade + i;
            out.left[k] *= g;
            out.right[k] *= g;
        }
    }
    // One peak is taken over both channels, so a single gain keeps the stereo balance. A silent
    // song skips the scaling, which would divide by zero. With peakDb at -3 the loudest sample
    // ends near 0.708.
    float peak = 0.0f;
    for (const auto* ch : {&out.left, &out.right})
        for (float x : *ch) peak = std::max(peak, std::fabs(x));
    if (peak > 0.0f) {
        const auto g = static_cast<float>(std::pow(10.0, peakDb / 20.0) / peak);
        for (auto* ch : {&out.left, &out.right})
            for (float& x : *ch) x *= g;
    }
    return out;
}

}  // namespace assetgen
