// The ten sound effects, each a handful of synth voices.
#include "assetgen.h"
#include "sfx/wav.h"
#include "synth.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace assetgen {
namespace {

constexpr double kPeakDb = -1.0;
constexpr double kFadeMs = 4.0;

// Equal temperament from A4, note 69, at 440 Hz. Twelve notes double the frequency, so 81 gives
// 880 Hz and 57 gives 220 Hz.
double hz(int midi) {
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

// All voices go through renderVoice into the same buffer, each placed by its own start time. An
// empty list gives an empty buffer.
std::vector<float> mix(const std::vector<Voice>& voices) {
    std::vector<float> out;
    for (const Voice& v : voices) {
        renderVoice(v, out);
    }
    return out;
}

// A staccato square note with a triangle an octave below for body; returns
// the square, for touches of vibrato and sweep.
Voice& chipNote(std::vector<Voice>& vs, double at, int midi, double hold, double decay, float vol) {
    Voice sq;
    sq.wave = Wave::Square;
    sq.start = at;
    sq.freq = hz(midi);
    sq.duty = 0.25;
    sq.attack = 0.003;
    sq.sustain = hold;
    sq.punch = 0.3;
    sq.decay = decay;
    sq.decayCurve = 1.6;
    sq.lowpass = 7000.0;
    sq.volume = vol;
    vs.push_back(sq);
    // Copied after the square is fully set up, so both layers share start and envelope. A field
    // set on the square after this line does not reach the triangle.
    Voice tri = sq;
    tri.wave = Wave::Triangle;
    tri.freq = hz(midi - 12);
    tri.lowpass = 0.0;
    tri.volume = vol * 0.6f;
    vs.push_back(tri);
    // The square is second from the end because the triangle was pushed last. The reference points
    // into the vector, so it is good only until the next push_back, which may move the elements.
    return vs[vs.size() - 2];
}

std::vector<float> back() {
    Voice v;
    v.wave = Wave::Square;
    v.duty = 0.25;
    v.freq = hz(81);
    v.jumpAt = 0.03;
    v.jumpRatio = 1.5;
    v.attack = 0.002;
    v.sustain = 0.045;
    v.decay = 0.045;
    v.lowpass = 5000.0;
    // The copy keeps the jump and the envelope, so the triangle moves with the square, an octave
    // below it: 440 Hz against 880 Hz.
    Voice t = v;
    t.wave = Wave::Triangle;
    t.freq = hz(69);
    t.lowpass = 0.0;
    t.volume = 0.5f;
    return mix({v, t});
}

std::vector<float> gameStart2() {
    std::vector<Voice> vs;
    // C, E and G at 0, 0.075 and 0.15 s. The held C an octave above the first comes at 0.225 s,
    // the next step of the same rhythm, so a new spacing in the loop needs a new time there too.
    const int run[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i) {
        chipNote(vs, 0.075 * i, run[i], 0.03, 0.05, 0.8f);
    }
    // The held top note rings with a chord under it.
    const double at = 0.225;
    // Finish all changes through this reference before the chord voices are pushed below, since
    // growing the vector can leave it dangling. They touch only the square; its triangle stays
    // plain.
    Voice& top = chipNote(vs, at, 84, 0.22, 0.4, 0.85f);
    top.vibDepth = 0.12;
    top.vibRate = 6.0;
    top.dutySweep = 0.3;
    // E and G complete the C major chord whose root comes from the top note and the triangle an
    // octave under it.
    for (int m : {76, 79}) {
        Voice tri;
        tri.wave = Wave::Triangle;
        tri.start = at;
        tri.freq = hz(m);
        tri.attack = 0.01;
        tri.sustain = 0.2;
        tri.decay = 0.4;
        tri.decayCurve = 1.5;
        tri.volume = 0.35f;
        vs.push_back(tri);
    }
    Voice sparkle;
    sparkle.wave = Wave::Square;
    sparkle.start = at + 0.02;
    sparkle.freq = hz(91);
    sparkle.duty = 0.125;
    sparkle.attack = 0.002;
    sparkle.sustain = 0.02;
    sparkle.decay = 0.25;
    sparkle.decayCurve = 2.5;
    sparkle.lowpass = 9000.0;
    sparkle.volume = 0.18f;
    vs.push_back(sparkle);
    return mix(vs);
}

std::vector<float> gameStart() {
    Voice v;
    v.wave = Wave::Square;
    v.freq = hz(57);
    v.slide = 3.0;
    v.vibDepth = 0.4;
    v.vibRate = 11.0;
    v.duty = 0.2;
    v.dutySweep = 0.6;
    v.attack = 0.01;
    v.sustain = 0.3;
    v.decay = 0.2;
    v.decayCurve = 1.5;
    v.lowpass = 6000.0;
    v.volume = 0.7f;
    // Slide and vibrato come along in the copy, so the octave between 220 Hz and 110 Hz holds
    // through the whole sweep.
    Voice oct = v;
    oct.wave = Wave::Triangle;
    oct.freq = hz(45);
    oct.lowpass = 0.0;
    oct.volume = 0.5f;
    Voice shimmer;
    shimmer.wave = Wave::Noise;
    shimmer.freq = 600.0;
    shimmer.slide = 2.0;
    // The slow attack makes the noise swell under the sweep. Its 0.2 + 0.1 + 0.2 s end at about
    // the same moment as the 0.51 s of the main voice.
    shimmer.attack = 0.2;
    shimmer.sustain = 0.1;
    shimmer.decay = 0.2;
    shimmer.highpass = 4000.0;
    shimmer.volume = 0.15f;
    shimmer.seed = 77;
    return mix({v, oct, shimmer});
}

// A struck bell: a sine with a quieter inharmonic partial that dies sooner.
void bell(std::vector<Voice>& vs, double at, int midi, float vol) {
    Voice f;
    f.wave = Wave::Sine;
    f.start = at;
    f.freq = hz(midi);
    f.attack = 0.004;
    f.sustain = 0.0;
    f.decay = 0.9;
    f.decayCurve = 2.2;
    f.volume = vol;
    vs.push_back(f);
    Voice p = f;
    // 2.76 is not a whole multiple, so this partial falls outside the harmonic series and gives
    // the metallic edge. For note 79, about 784 Hz, it lies near 2164 Hz.
    p.freq = hz(midi) * 2.76;
    p.decay = 0.35;
    p.decayCurve = 2.5;
    p.volume = vol * 0.22f;
    vs.push_back(p);
    // Copied from the fundamental, not from the partial above, so it keeps the fundamental's decay
    // curve. It adds a true octave that fades sooner than the fundamental.
    Voice o = f;
    o.freq = hz(midi) * 2.0;
    o.decay = 0.5;
    o.volume = vol * 0.18f;
    vs.push_back(o);
}

std::vector<float> help() {
    std::vector<Voice> vs;
    // G and the D a fifth above. The second is struck after 0.12 s, while the first, with its 0.9
    // s decay, is still ringing.
    bell(vs, 0.0, 79, 0.7f);
    bell(vs, 0.12, 86, 0.55f);
    return mix(vs);
}

std::vector<float> weapon() {
    Voice whoosh;
    whoosh.wave = Wave::Noise;
    whoosh.freq = 300.0;
    whoosh.slide = 3.0;
    whoosh.attack = 0.07;
    whoosh.sustain = 0.02;
    whoosh.decay = 0.05;
    whoosh.lowpass = 900.0;
    whoosh.lowpassSweep = 12.0;
    whoosh.volume = 1.4f;
    whoosh.seed = 11;
    // The snap, the thump and, 5 ms later, the ping are all timed from this moment. It falls in
    // the whoosh's decay, which runs from 0.09 to 0.14 s, so the crack overlaps the end of the
    // swing. Move it together with the whoosh's envelope.
    const double snapAt = 0.115;
    Voice snap;
    snap.wave = Wave::Noise;
    snap.start = snapAt;
    snap.freq = 4000.0;
    snap.attack = 0.001;
    snap.sustain = 0.004;
    snap.decay = 0.045;
    snap.decayCurve = 2.0;
    snap.highpass = 1200.0;
    snap.volume = 0.8f;
    snap.seed = 12;
    Voice thump;
    thump.wave = Wave::Triangle;
    thump.start = snapAt;
    thump.freq = 190.0;
    thump.slide = -3.0;
    thump.attack = 0.002;
    thump.sustain = 0.01;
    thump.decay = 0.12;
    thump.decayCurve = 1.5;
    thump.volume = 0.8f;
    Voice ping;
    ping.wave = Wave::Square;
    ping.start = snapAt + 0.005;
    ping.freq = hz(88);
    ping.duty = 0.25;
    ping.attack = 0.001;
    ping.sustain = 0.0;
    ping.decay = 0.09;
    ping.decayCurve = 2.0;
    ping.lowpass = 8000.0;
    ping.volume = 0.18f;
    return mix({whoosh, snap, thump, ping});
}

// A rising bloop, the sound of a droplet landing in water.
Voice plip(double at, double freq, float vol, double decay) {
    Voice v;
    v.wave = Wave::Sine;
    v.start = at;
    v.freq = freq;
    // A default for the splashes; rain() replaces it with a random slide for each drop.
    v.slide = 9.0;
    v.attack = 0.002;
    v.sustain = 0.005;
    v.decay = decay;
    v.decayCurve = 1.5;
    v.volume = vol;
    return v;
}

std::vector<float> rain() {
    // Made periodic: whatever runs past the end is folded onto the start.
    const std::size_t loop = static_cast<std::size_t>(2.0 * kSampleRate);
    // The overrun must hold the tail of the latest drop. With unit() between 0 and 1, a drop lasts
    // at most 0.002 + 0.005 + 0.042 = 0.049 s and starts by 2.0 s, so 0.12 s leaves room to spare.
    // A longer drop would be cut off by the resize below.
    const std::size_t over = static_cast<std::size_t>(0.12 * kSampleRate);

    Voice bed;
    bed.wave = Wave::Noise;
    bed.freq = 700.0;
    bed.attack = 0.0;
    // The bed holds one level across loop and overrun, with no attack or decay, since a swell or
    // fade here would be heard on each pass.
    bed.sustain = static_cast<double>(loop + over) / kSampleRate;
    bed.decay = 0.0;
    bed.lowpass = 3500.0;
    bed.highpass = 300.0;
    bed.volume = 0.45f;
    bed.seed = 5;
    std::vector<float> noise;
    renderVoice(bed, noise);
    // Forces the exact length, because the blend reads up to loop + over - 1 whatever length
    // renderVoice produced.
    noise.resize(loop + over, 0.0f);

    std::vector<float> drops;
    Noise rng(99);
    // Seventy drops over two seconds, about 35 a second, at pitches from 1400 to 4000 Hz.
    for (int i = 0; i < 70; ++i) {
        const double at = rng.unit() * 2.0;
        const double f = 1400.0 + 2600.0 * rng.unit();
        Voice d = plip(at, f, 0.15f + 0.25f * rng.unit(), 0.012 + 0.03 * rng.unit());
        d.slide = -1.0 + 4.0 * rng.unit();
        renderVoice(d, drops);
    }
    drops.resize(loop + over, 0.0f);

    std::vector<float> out(loop);
    for (std::size_t i = 0; i < loop; ++i) {
        out[i] = noise[i] + drops[i];
    }
    // Overwrites the first samples set by the loop above. At i = 0 the noise is purely
    // noise[loop], the sample that follows the last one of the loop, so the seam is continuous; by
    // the end of the blend it is the bed's own start again. Drops are added at full level because
    // each overrun is the rest of a drop already begun, not a second copy.
    for (std::size_t i = 0; i < over; ++i) {
        // Equal-power blend of the overrun into the start: uncorrelated noise keeps its level.
        const double w = 1.5707963267948966 * static_cast<double>(i) / static_cast<double>(over);
        out[i] = static_cast<float>(noise[i] * std::sin(w) + noise[loop + i] * std::cos(w)) + drops[i] +
                 drops[loop + i];
    }
    return out;
}

std::vector<float> splish() {
    Voice burst;
    burst.wave = Wave::Noise;
    burst.freq = 2500.0;
    burst.attack = 0.002;
    burst.sustain = 0.01;
    burst.decay = 0.2;
    burst.decayCurve = 2.0;
    burst.lowpass = 7000.0;
    burst.lowpassSweep = -4.0;
    burst.highpass = 250.0;
    burst.volume = 0.9f;
    burst.seed = 21;
    // Both droplets begin and end within the 0.212 s of the burst, so they colour the splash
    // instead of trailing after it.
    return mix({burst, plip(0.01, 700.0, 0.5f, 0.07), plip(0.07, 1100.0, 0.25f, 0.05)});
}

std::vector<float> splish2() {
    Voice burst;
    burst.wave = Wave::Noise;
    burst.freq = 2000.0;
    burst.attack = 0.003;
    burst.sustain = 0.02;
    burst.decay = 0.25;
    burst.decayCurve = 1.6;
    burst.lowpass = 3500.0;
    burst.lowpassSweep = -3.0;
    burst.highpass = 300.0;
    burst.volume = 1.0f;
    burst.seed = 31;
    Voice thup;
    thup.wave = Wave::Triangle;
    thup.freq = 150.0;
    thup.slide = -1.5;
    thup.attack = 0.002;
    thup.sustain = 0.0;
    thup.decay = 0.09;
    thup.volume = 0.6f;
    std::vector<Voice> vs{burst, thup};
    // Times and pitches are paired by index, and the loop bound must match their length. The
    // uneven gaps and pitches keep the drops from sounding like a tune, and each is 0.07 quieter
    // than the last: 0.5, 0.43, 0.36, 0.29.
    const double at[] = {0.03, 0.085, 0.13, 0.2};
    const double f[] = {650.0, 900.0, 750.0, 1200.0};
    for (int i = 0; i < 4; ++i) {
        vs.push_back(plip(at[i], f[i], 0.5f - 0.07f * static_cast<float>(i), 0.05));
    }
    return mix(vs);
}

std::vector<float> hurt() {
    Voice buzz;
    buzz.wave = Wave::Square;
    buzz.freq = 240.0;
    buzz.slide = -1.8;
    buzz.vibDepth = 1.2;
    buzz.vibRate = 28.0;
    buzz.duty = 0.4;
    buzz.attack = 0.003;
    buzz.sustain = 0.12;
    buzz.punch = 0.4;
    buzz.decay = 0.2;
    buzz.lowpass = 3500.0;
    buzz.volume = 0.7f;
    Voice growl = buzz;
    growl.wave = Wave::Saw;
    // One hertz above half of 240, so the saw's second harmonic starts at 242 Hz and beats slowly
    // against the square. Slide and vibrato are copied, so the two fall and shake together.
    growl.freq = 121.0;
    growl.volume = 0.5f;
    Voice hit;
    hit.wave = Wave::Noise;
    hit.freq = 1500.0;
    hit.attack = 0.001;
    hit.sustain = 0.01;
    hit.decay = 0.06;
    hit.lowpass = 4000.0;
    hit.volume = 0.5f;
    hit.seed = 41;
    return mix({buzz, growl, hit});
}

std::vector<float> dead() {
    std::vector<Voice> vs;
    // G, E flat, C and G, a falling C minor chord in steps of 0.14 s. The last note starts at 0.56
    // s, which is the fifth step, and a semitone below the final G, so it seems to slip under the
    // chord.
    const int fall[] = {79, 75, 72, 67};
    for (int i = 0; i < 4; ++i) {
        chipNote(vs, 0.14 * i, fall[i], 0.06, 0.07, 0.8f);
    }
    // The last note sinks and wobbles away.
    const double at = 0.56;
    Voice v;
    v.wave = Wave::Square;
    v.start = at;
    v.freq = hz(66);
    v.slide = -0.9;
    v.vibDepth = 0.35;
    v.vibRate = 5.5;
    v.duty = 0.5;
    v.dutySweep = -0.5;
    v.attack = 0.01;
    v.sustain = 0.2;
    v.decay = 0.5;
    v.decayCurve = 1.4;
    v.lowpass = 4000.0;
    v.lowpassSweep = -1.5;
    v.volume = 0.75f;
    // Copied after the slide and vibrato are set, so the triangle sinks and wobbles in step with
    // the square, an octave below.
    Voice t = v;
    t.wave = Wave::Triangle;
    t.freq = hz(54);
    t.lowpass = 0.0;
    t.volume = 0.55f;
    vs.push_back(v);
    vs.push_back(t);
    return mix(vs);
}

struct Effect {
    const char* file;
    std::vector<float> (*make)();
};

}  // namespace

// Stops at the first file that cannot be written: files already done stay in dir, and the effects
// after it are not made.
bool writeEffects(const std::string& dir) {
    const Effect effects[] = {
        {"gamestart.wav", gameStart}, {"gamestart2.wav", gameStart2}, {"help.wav", help},
        {"back.wav", back},           {"weapon.wav", weapon},         {"rain.wav", rain},
        {"splish.wav", splish},       {"splish2.wav", splish2},       {"hurt.wav", hurt},
        {"dead.wav", dead},
    };
    for (const Effect& e : effects) {
        std::vector<float> s = e.make();
        // Works on the samples in place, so it has to run before they are written.
        finishEffect(s, kPeakDb, kFadeMs);
        if (!writeWav(dir + "/" + e.file, s, kSampleRate)) {
            return false;
        }
    }
    return true;
}

}  // namespace assetgen
