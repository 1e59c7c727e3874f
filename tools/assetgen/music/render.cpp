/*
 * Turns a list of note events into a finished stereo mix. mixSong sizes one shared Bus, and
 * renderTone or renderDrum adds each note to its dry, echo and reverb buffers; only when all notes
 * are in do echo and reverb read their send buffers and add the wet sound to the dry pair. For a
 * looping song, notes fold past the end to the start and the effects run two laps, so the end
 * flows into the beginning. For a song played once, the tail is faded out. normalise then scales
 * both channels by one gain.
 */
#include "music/render.h"

#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Kept as a double so that times and frequencies divide without integer truncation.
constexpr double kRate = kSampleRate;

enum class Osc { Pulse, BellTone, TriPulse };

// The settings of one pitched instrument. patchFor overrides only what differs from these
// defaults; it leaves the reverb send alone, so the pitched instruments all share 0.15.
struct Patch {
    Osc osc = Osc::Pulse;
    double duty = 0.25;
    // Envelope: attack, decay and release in seconds, sustain as a level.
    double attack = 0.01, decay = 0.1, sustain = 0.8, release = 0.1;
    double cutoff = 4000.0;    // Hz at full envelope, 0 = open
    double cutoffTrack = 0.0;  // how far the cutoff follows the envelope (0..1)
    double detuneCents = 0.0;  // a second oscillator this far apart thickens held notes
    double vibDepth = 0.0;     // semitones
    double vibRate = 5.5;      // Hz
    double vibDelay = 0.25;    // seconds before vibrato fades in
    double pan = 0.0;          // -1 left .. 1 right
    float gain = 0.3f;
    float send = 0.0f;   // echo send
    float verb = 0.15f;  // reverb send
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
        // With no sustain level the note dies away even while it is held, as Pluck does too.
        p.sustain = 0.0;
        p.release = 0.3;
        // Zero skips the filter altogether, leaving the triangle and sine unfiltered.
        p.cutoff = 0.0;
        p.pan = 0.3;
        p.gain = 0.4f;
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
        p.gain = 0.26f;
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
    default: break;
    }
    return p;
}

// Writes into the song's buffers, folding past the end when the song loops.
struct Bus {
    std::vector<float> dryL, dryR, echoL, echoR, verb;
    std::int64_t period;
    bool loops;
    // The sends are taken after panning. Echo keeps its two sides, while the reverb input is a
    // mono sum.
    void add(std::int64_t at, float l, float r, float echoSend, float verbSend) {
        if (loops) {
            // The remainder folds a tail of any length, even one longer than the whole period:
            // with a period of 1000, sample 2300 lands on 300.
            at %= period;
        } else if (at >= static_cast<std::int64_t>(dryL.size())) {
            // A song played once has nowhere to put sound past its tail, so it is dropped here and
            // the note renderers need not check the end.
            return;
        }
        const auto i = static_cast<std::size_t>(at);
        dryL[i] += l;
        dryR[i] += r;
        echoL[i] += l * echoSend;
        echoR[i] += r * echoSend;
        verb[i] += (l + r) * verbSend;
    }
};

// Smoothing factor of a one-pole low-pass, used as y += c * (x - y). The cutoff is capped at 18
// kHz.
double onePole(double hz) {
    return 1.0 - std::exp(-kTwoPi * std::min(hz, 18000.0) / kRate);
}

// Constant-power panning, scaled so that a centred sound has gain 1 on both sides. At pan 0 the
// angle is a quarter of pi and both gains are 1; at -1 the left gets about 1.41 and the right 0.
void panGains(double pan, float& l, float& r) {
    const double a = (pan + 1.0) * std::numbers::pi / 4.0;
    l = static_cast<float>(std::cos(a) * std::numbers::sqrt2);
    r = static_cast<float>(std::sin(a) * std::numbers::sqrt2);
}

double pulse(double phase, double dt, double duty) {
    double s = phase < duty ? 1.0 : -1.0;
    // The wave jumps up at phase 0 and down at phase duty. Each jump gets its own correction to
    // soften the edge, with the sign following its direction.
    s += polyBlep(phase, dt);
    double shifted = phase - duty;
    if (shifted < 0.0) {
        // Wrapped back into 0..1 so that the falling edge sits at phase zero of its own
        // correction.
        shifted += 1.0;
    }
    s -= polyBlep(shifted, dt);
    return s;
}

// Runs from -1 at phase 0 up to 1 at phase 0.5 and back; it is only valid for phases in 0..1.
double triangle(double phase) {
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

void renderTone(const NoteEvent& n, Bus& bus) {
    const Patch p = patchFor(n.instrument);
    const std::int64_t gate = n.length;
    // At least one sample, because the envelope divides by both the release and the attack length.
    const auto release = std::max<std::int64_t>(1, static_cast<std::int64_t>(p.release * kRate));
    const auto attack = std::max<std::int64_t>(1, static_cast<std::int64_t>(p.attack * kRate));
    // The time constant is a quarter of the decay time, so after `decay` seconds about 2% (e to
    // the -4) of the distance to the sustain level is left.
    const double decayMul = std::exp(-1.0 / std::max(1.0, p.decay / 4.0 * kRate));
    // MIDI note 69 is A at 440 Hz, and twelve semitones double the frequency.
    const double f0 = 440.0 * std::exp2((n.midi - 69) / 12.0);
    const double detune = std::exp2(p.detuneCents / 1200.0);
    float gl, gr;
    panGains(p.pan, gl, gr);

    // Pitch and filter move slowly, so they are worked out every few samples.
    constexpr int kControl = 16;
    // The second oscillator starts off phase from the first, so a detuned pair does not begin in
    // step.
    double ph1 = 0.0, ph2 = 0.37, lp1 = 0.0, lp2 = 0.0;
    double dt1 = f0 / kRate, dt2 = dt1 * detune, coef = 1.0;
    double level = 0.0, fall = 1.0, atGate = 0.0;
    for (std::int64_t i = 0; i < gate + release; ++i) {
        if (i < gate) {
            if (i < attack) {
                level = static_cast<double>(i) / static_cast<double>(attack);
            } else {
                fall *= decayMul;
                level = p.sustain + (1.0 - p.sustain) * fall;
            }
            // Remembers the last held level. A note let go during its attack then releases from
            // where it got to, not from full level, which avoids a jump.
            atGate = level;
        } else {
            // k falls from 1 towards 0 over the release, and squaring it makes the drop steep at
            // first and gentle at the end.
            const double k = 1.0 - static_cast<double>(i - gate) / static_cast<double>(release);
            level = atGate * k * k;
        }
        if (i % kControl == 0) {
            const double t = static_cast<double>(i) / kRate;
            double f = f0;
            if (p.vibDepth > 0.0 && t > p.vibDelay) {
                const double ramp = std::min(1.0, (t - p.vibDelay) / 0.25);
                // The sine starts from zero at the end of the delay and its depth ramps up over a
                // quarter of a second, so the pitch never jumps. A depth of 0.14 semitones moves
                // it by about 0.8% at most.
                f *= std::exp2(ramp * p.vibDepth / 12.0 * std::sin(kTwoPi * p.vibRate * (t - p.vibDelay)));
            }
            dt1 = f / kRate;
            // The bell's second oscillator is its octave; for the others it is the detuned copy.
            // The Pad's 7 cents put the two about 1.8 Hz apart at 440 Hz, heard as slow beating.
            dt2 = p.osc == Osc::BellTone ? 2.0 * dt1 : dt1 * detune;
            if (p.cutoff > 0.0) {
                // The cutoff slides between a floor and its full value as the envelope moves. The
                // Pluck, with 3000 Hz and a tracking of 0.7, goes from 900 Hz at silence to 3000
                // Hz at full level.
                coef = onePole(p.cutoff * (1.0 - p.cutoffTrack + p.cutoffTrack * level));
            }
        }
        double s = 0.0;
        switch (p.osc) {
        case Osc::Pulse:
            s = pulse(ph1, dt1, p.duty);
            if (p.detuneCents != 0.0) {
                s = 0.5 * (s + pulse(ph2, dt2, p.duty));
            }
            break;
        case Osc::BellTone:
            // The sine octave dies away faster than the body, like a struck bar.
            s = 0.7 * triangle(ph1) + 0.3 * std::sin(kTwoPi * ph2) * fall * fall;
            break;
        case Osc::TriPulse: s = 0.8 * triangle(ph1) + 0.25 * pulse(ph1, dt1, p.duty); break;
        }
        if (p.cutoff > 0.0) {
            // Two one-pole stages in series give a slope of 12 dB per octave.
            lp1 += coef * (s - lp1);
            lp2 += coef * (lp1 - lp2);
            s = lp2;
        }
        const auto v = static_cast<float>(s * level * n.velocity * p.gain);
        bus.add(n.start + i, v * gl, v * gr, p.send, p.verb);
        ph1 += dt1;
        // One subtraction is enough while a step stays below a full cycle.
        if (ph1 >= 1.0) {
            ph1 -= 1.0;
        }
        ph2 += dt2;
        if (ph2 >= 1.0) {
            ph2 -= 1.0;
        }
    }
}

void renderDrum(const NoteEvent& n, Bus& bus) {
    // Each hit gets its own noise, seeded by where it falls, so repeats differ a little.
    Noise noise(static_cast<std::uint32_t>(n.start * 2654435761u) ^ static_cast<std::uint32_t>(n.midi));
    double length = 0.1, pan = 0.0, body = 0.1;
    float gain = 0.3f, verb = 0.0f;
    switch (n.instrument) {
    case Instrument::Kick:
        length = 0.3;
        body = 0.12;
        gain = 0.4f;
        break;
    case Instrument::Snare:
        length = 0.22;
        body = 0.06;
        gain = 0.55f;
        pan = -0.1;
        verb = 0.25f;
        break;
    case Instrument::HiHat:
        length = 0.07;
        body = 0.018;
        gain = 0.5f;
        pan = 0.3;
        break;
    case Instrument::OpenHat:
        length = 0.28;
        body = 0.08;
        gain = 0.35f;
        pan = 0.3;
        verb = 0.2f;
        break;
    default: break;
    }
    float gl, gr;
    panGains(pan, gl, gr);
    const auto total = static_cast<std::int64_t>(length * kRate);
    // These factors shrink an envelope to 1/e of its value over the given number of seconds.
    const double bodyMul = std::exp(-1.0 / (body * kRate));
    const double snapMul = std::exp(-1.0 / (0.004 * kRate));
    const double toneMul = std::exp(-1.0 / (0.03 * kRate));
    const double sweepMul = std::exp(-1.0 / (0.035 * kRate));
    const double lowCut = onePole(n.instrument == Instrument::Snare ? 1800.0 : 7000.0);
    const double highCut = onePole(6000.0);
    double phase = 0.0, hp1 = 0.0, hp2 = 0.0, bp = 0.0;
    double env = 1.0, snap = 1.0, tone = 1.0, sweep = 1.0;
    for (std::int64_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0.0;
        switch (n.instrument) {
        case Instrument::Kick:
            // The pitch drops from 168 Hz towards 48 Hz as the sweep decays. The phase may grow
            // past 1 here because only a sine reads it.
            phase += (48.0 + 120.0 * sweep) / kRate;
            s = std::sin(kTwoPi * phase) * env + 0.3 * noise.bipolar() * snap;
            break;
        case Instrument::Snare: {
            const double w = noise.bipolar();
            // hp1 tracks the noise below 1800 Hz, so subtracting it leaves the highs; the next
            // stage cuts above 6000 Hz, which leaves a band of noise for the snare wires.
            hp1 += lowCut * (w - hp1);
            bp += highCut * ((w - hp1) - bp);
            phase += 185.0 / kRate;
            // Unlike the kick's sine, triangle needs a phase within 0..1.
            if (phase >= 1.0) {
                phase -= 1.0;
            }
            s = 0.8 * bp * env + 0.5 * triangle(phase) * tone;
            break;
        }
        case Instrument::HiHat:
        case Instrument::OpenHat: {
            const double w = noise.bipolar();
            hp1 += lowCut * (w - hp1);
            const double h = w - hp1;
            // A second high-pass on the result of the first steepens the cut below 7000 Hz,
            // leaving a thin hiss.
            hp2 += lowCut * (h - hp2);
            s = (h - hp2) * env;
            break;
        }
        default: break;
        }
        env *= bodyMul;
        snap *= snapMul;
        tone *= toneMul;
        sweep *= sweepMul;
        // A 1 ms onset and a linear run-out land every hit on exact zero.
        const double edge = std::min(1.0, t / 0.001) * (1.0 - t / length);
        const auto v = static_cast<float>(s * edge * n.velocity * gain);
        bus.add(n.start + i, v * gl, v * gr, 0.0f, verb);
    }
}

bool isDrum(Instrument in) {
    return in == Instrument::Kick || in == Instrument::Snare || in == Instrument::HiHat ||
           in == Instrument::OpenHat;
}

// Runs `step(i, lastLap)` over every sample; a loop goes round twice so that
// the second lap starts with the echoes of the end already in the delay lines.
template <class Step>
void laps(const Song& song, std::size_t n, Step step) {
    const int count = song.loops ? 2 : 1;
    for (int lap = 0; lap < count; ++lap) {
        for (std::size_t i = 0; i < n; ++i) {
            step(i, lap == count - 1);
        }
    }
}

// Ping-pong echo: each repeat crosses to the other side.
void echo(const Song& song, Bus& bus) {
    const std::size_t n = bus.dryL.size();
    const auto d = static_cast<std::size_t>(std::lround(song.echoDelay * kRate));
    // A delay of zero would read the sample being written, and one as long as the song would break
    // the wrap-around index below.
    if (d == 0 || d >= n) {
        return;
    }
    std::vector<float> eL(n, 0.0f), eR(n, 0.0f);
    const auto fb = static_cast<float>(song.echoFeedback);
    laps(song, n, [&](std::size_t i, bool) {
        // Without a loop there is nothing before the start to echo, so the first `d` samples stay
        // silent.
        if (i < d && !song.loops) {
            return;
        }
        // Adding n before subtracting d keeps the unsigned index from going below zero. With n =
        // 1000 and d = 300, sample 100 reads sample 800, near the end of the loop.
        const std::size_t k = i >= d ? i - d : i + n - d;
        // Input and feedback both come from the opposite side, which makes the repeats alternate.
        // On the second lap the values are overwritten, not summed, so the echo is not doubled.
        eL[i] = bus.echoR[k] + fb * eR[k];
        eR[i] = bus.echoL[k] + fb * eL[k];
    });
    // The wet signal goes into the dry buffers only, so echoes do not feed the reverb.
    const auto level = static_cast<float>(song.echoLevel);
    for (std::size_t i = 0; i < n; ++i) {
        bus.dryL[i] += level * eL[i];
        bus.dryR[i] += level * eR[i];
    }
}

// A small room: parallel damped combs into two allpasses per side, the right
// side's lines a little longer so the two sides differ.
class Room {
public:
    explicit Room(std::size_t spread) {
        // The lengths are in samples and share no simple ratio, which keeps the combs' repeats
        // from piling up on the same moments.
        for (std::size_t len : {1116u, 1188u, 1277u, 1356u, 1422u, 1491u}) {
            combs_.emplace_back(len + spread);
        }
        for (std::size_t len : {556u, 441u}) {
            passes_.emplace_back(len + spread);
        }
    }
    float step(float in) {
        float out = 0.0f;
        for (Line& c : combs_) {
            const float y = c.buf[c.pos];
            // Smoothing inside the feedback path takes away treble on every pass, so the tail
            // grows duller as it fades. Its gain is at most 1, so the loop gain stays at or below
            // 0.8 and the tail dies out.
            c.damp = y * 0.7f + c.damp * 0.3f;
            c.buf[c.pos] = in + c.damp * 0.8f;
            if (++c.pos == c.buf.size()) {
                c.pos = 0;
            }
            out += y;
        }
        for (Line& a : passes_) {
            // An allpass smears the combs' echoes in time while keeping the balance of frequencies
            // roughly even. The oldest sample is read before its slot is overwritten, so the delay
            // equals the buffer length.
            const float y = a.buf[a.pos];
            a.buf[a.pos] = out + y * 0.5f;
            if (++a.pos == a.buf.size()) {
                a.pos = 0;
            }
            out = y - out;
        }
        return out;
    }

private:
    struct Line {
        explicit Line(std::size_t n) : buf(n, 0.0f) {}
        std::vector<float> buf;
        std::size_t pos = 0;
        float damp = 0.0f;
    };
    std::vector<Line> combs_, passes_;
};

void reverb(const Song& song, Bus& bus) {
    // Both rooms get the same mono input; only the 23 extra samples in each right-hand line set
    // the sides apart.
    Room left(0), right(23);
    // Six combs that each ring up to five times their input: scale back to a send level.
    const auto level = static_cast<float>(song.reverbLevel) * 0.1f;
    laps(song, bus.dryL.size(), [&](std::size_t i, bool last) {
        const float l = left.step(bus.verb[i]), r = right.step(bus.verb[i]);
        // The first lap of a loop only fills the delay lines. Adding its output as well would
        // count the reverb twice.
        if (last) {
            bus.dryL[i] += level * l;
            bus.dryR[i] += level * r;
        }
    });
}

}  // namespace

Stereo mixSong(const Song& song) {
    // A looping song gets no extra room, since its tails fold back; otherwise the tail is added to
    // the length.
    const std::int64_t size = song.length + (song.loops ? 0 : song.tail);
    Bus bus;
    bus.period = song.length;
    bus.loops = song.loops;
    for (auto* b : {&bus.dryL, &bus.dryR, &bus.echoL, &bus.echoR, &bus.verb}) {
        b->assign(static_cast<std::size_t>(size), 0.0f);
    }

    for (const NoteEvent& n : song.notes) {
        if (isDrum(n.instrument)) {
            renderDrum(n, bus);
        } else {
            renderTone(n, bus);
        }
    }
    echo(song, bus);
    reverb(song, bus);

    Stereo out{std::move(bus.dryL), std::move(bus.dryR)};
    if (!song.loops) {
        // The end fades to exact silence, so a track played once stops cleanly.
        const std::size_t fade = std::min(out.left.size(), static_cast<std::size_t>(song.tail));
        for (std::size_t i = 0; i < fade; ++i) {
            const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
            // A half cosine falling from just under 1 to 0: the last sample has x = 1, and so a
            // gain of 0.
            const auto g = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
            const std::size_t k = out.left.size() - fade + i;
            out.left[k] *= g;
            out.right[k] *= g;
        }
    }
    return out;
}

// Scales both channels by the same gain, which keeps the stereo balance. For a peak of 0.25 and a
// target of -6 dB the gain is about 0.501 / 0.25, or 2. Silence is left as it is, which avoids
// dividing by zero.
void normalise(Stereo& audio, double peakDb) {
    float peak = 0.0f;
    for (const auto* ch : {&audio.left, &audio.right}) {
        for (float x : *ch) {
            peak = std::max(peak, std::fabs(x));
        }
    }
    if (peak > 0.0f) {
        const auto g = static_cast<float>(std::pow(10.0, peakDb / 20.0) / peak);
        for (auto* ch : {&audio.left, &audio.right}) {
            for (float& x : *ch) {
                x *= g;
            }
        }
    }
}

Stereo renderSong(const Song& song, double peakDb) {
    Stereo out = mixSong(song);
    normalise(out, peakDb);
    return out;
}

}  // namespace assetgen
