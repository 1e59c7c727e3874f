/*
 * Turns short text notations for melodies, chords and patterns into note events on a grid of
 * sixteenth steps. The writing methods share one note list and place their notes through add,
 * which converts steps to samples. chords fills a table with one entry per half bar; bass,
 * arpeggio and pad read it, so it must be filled for a stretch of bars before they are called on
 * it. loop and once copy the notes into a Song for the renderer. Malformed notes, lengths, chords
 * or degrees throw.
 */
#include "music/score.h"

#include "synth.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace assetgen {
namespace {

constexpr int kStepsPerBar = 16;
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};

// Reads a letter and an optional # or b at position i and moves i past them, so the caller can go
// on with the octave or chord quality.
int pitchClass(const std::string& s, std::size_t& i) {
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (i >= s.size() || s[i] < 'A' || s[i] > 'G') {
        throw std::invalid_argument("bad pitch in '" + s + "'");
    }
    int pc = base[s[i] - 'A'];
    ++i;
    if (i < s.size() && s[i] == '#') {
        ++pc;
        ++i;
    } else if (i < s.size() && s[i] == 'b') {
        --pc;
        ++i;
    }
    // Keeps the result in 0..11: a flattened C gives -1, which becomes 11, and a sharpened B gives
    // 12, which becomes 0.
    return (pc + 12) % 12;
}

std::vector<std::string> tokens(std::string text) {
    std::replace(text.begin(), text.end(), '|', ' ');
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) {
        out.push_back(t);
    }
    return out;
}

// Splits "X:n" or "X:n." into its head, its length (or -1) and the detached mark.
void splitLength(const std::string& tok, std::string& head, int& len, bool& detached) {
    const auto colon = tok.find(':');
    head = tok.substr(0, colon);
    // -1 tells the caller to keep the length already in force. "C5:4." yields the head "C5", the
    // length 4 and the detached mark.
    len = -1;
    detached = false;
    if (colon == std::string::npos) {
        return;
    }
    std::string n = tok.substr(colon + 1);
    if (!n.empty() && n.back() == '.') {
        detached = true;
        n.pop_back();
    }
    len = std::stoi(n);
    if (len <= 0) {
        throw std::invalid_argument("bad length in '" + tok + "'");
    }
}

// Moves a note by scale steps within a major key. In C, E (64) up two degrees has rel 4, degree 2
// and target 4, giving G (67). Only the pitch class of keyRoot matters, not its octave. A note
// outside the scale is treated as the degree below it, and its offset of a semitone is added back
// at the end.
int diatonicShift(int midi, int keyRoot, int degrees) {
    const int rel = ((midi - keyRoot) % 12 + 12) % 12;
    int degree = 0;
    for (int d = 0; d < 7; ++d) {
        if (kMajorScale[d] <= rel) {
            degree = d;
        }
    }
    const int octaveBase = midi - rel;
    const int target = degree + degrees;
    // Rounds down for negative targets too, so that idx stays in 0..6. C (60) down two degrees has
    // target -2, octave -1 and idx 5, giving A (57).
    const int oct = target >= 0 ? target / 7 : -((-target + 6) / 7);
    const int idx = target - oct * 7;
    return octaveBase + oct * 12 + kMajorScale[idx] + (rel - kMajorScale[degree]);
}

int parseNote(const std::string& name) {
    std::size_t i = 0;
    const int pc = pitchClass(name, i);
    if (i >= name.size()) {
        throw std::invalid_argument("no octave in '" + name + "'");
    }
    const int octave = std::stoi(name.substr(i));
    // C4 becomes 60 and A4 becomes 69, the numbering renderTone tunes to.
    return 12 * (octave + 1) + pc;
}

int degreeOffset(const std::string& d, const std::vector<int>& tones) {
    // Degrees index the chord's own tones, so "3" on a sus4 chord gives its fourth. The fallbacks
    // are a major third and a fifth, used where no chord has been set.
    auto tone = [&tones](std::size_t i, int fallback) { return i < tones.size() ? tones[i] : fallback; };
    if (d == "1") {
        return 0;
    }
    if (d == "3") {
        return tone(1, 4);
    }
    if (d == "5") {
        return tone(2, 7);
    }
    if (d == "7") {
        // Without a seventh the root's octave is played instead. This covers triads and also add9,
        // whose fourth tone is 14.
        return tones.size() > 3 && tones[3] < 12 ? tones[3] : 12;
    }
    if (d == "8") {
        return 12;
    }
    if (d == "10") {
        return tone(1, 4) + 12;
    }
    if (d == "12") {
        return tone(2, 7) + 12;
    }
    if (d == "5-") {
        return tone(2, 7) - 12;
    }
    throw std::invalid_argument("unknown degree '" + d + "'");
}

}  // namespace

Score::Score(double bpm, int bars)
    : stepSamples_(kSampleRate * 60.0 / bpm / 4.0),
      steps_(bars * kStepsPerBar),
      chordPerHalfBar_(static_cast<std::size_t>(bars * 2)) {}

std::int64_t Score::sampleAt(int step) const {
    // Rounds from the absolute step, so rounding errors do not add up over a long score.
    return static_cast<std::int64_t>(std::llround(step * stepSamples_));
}

void Score::add(Instrument in, int step, int steps, int midi, float velocity) {
    NoteEvent n;
    n.start = sampleAt(step);
    // Taken as the difference of two grid positions, so a note ends exactly where the next step
    // begins.
    n.length = sampleAt(step + steps) - n.start;
    n.midi = midi;
    // Busy parts get a little unevenness in touch, so they do not sound stamped out.
    const bool busy = in == Instrument::Pluck || in == Instrument::HiHat || in == Instrument::OpenHat;
    // Draws come from one generator with a fixed seed: the same calls give the same score, but
    // reordering calls that add busy parts changes their velocities.
    n.velocity = busy ? velocity * (0.88f + 0.24f * touch_.unit()) : velocity;
    n.instrument = in;
    notes_.push_back(n);
}

void Score::melody(Instrument in, int bar, const std::string& text, float velocity, int transpose) {
    int step = bar * kStepsPerBar;
    // A quarter note until a token sets another length.
    int len = 4;
    for (const std::string& tok : tokens(text)) {
        std::string head;
        int l;
        bool detached;
        splitLength(tok, head, l, detached);
        if (l > 0) {
            len = l;
        }
        if (head != "r") {
            // Downbeats lean a little harder than the notes between them.
            const float accent = step % kStepsPerBar == 0 ? 1.0f : step % 4 == 0 ? 0.93f : 0.86f;
            const int held = detached ? std::max(1, len / 2) : len;
            add(in, step, held, parseNote(head) + transpose, velocity * accent);
            // Leave a breath between notes so repeated pitches are heard twice.
            NoteEvent& n = notes_.back();
            if (!detached) {
                // The gap is a tenth of the note, capped at 2000 samples: a note of 5000 samples
                // loses 500, one of 30000 loses 2000. Detached notes already have their gap.
                n.length -= std::min<std::int64_t>(n.length / 10, 2000);
            }
        }
        step += len;
    }
    if ((step - bar * kStepsPerBar) % kStepsPerBar != 0) {
        throw std::invalid_argument("melody does not fill whole bars: " + text.substr(0, 40));
    }
}

void Score::harmony(Instrument in, int bar, const std::string& text, int keyRoot, int degrees,
                    float velocity) {
    // An index stays good when the vector grows, where a pointer or iterator would not. Only the
    // notes melody adds from here on are shifted.
    const std::size_t first = notes_.size();
    melody(in, bar, text, velocity);
    for (std::size_t i = first; i < notes_.size(); ++i) {
        notes_[i].midi = diatonicShift(notes_[i].midi, keyRoot, degrees);
    }
}

void Score::chords(int bar, const std::string& text) {
    std::size_t half = static_cast<std::size_t>(bar) * 2;
    for (const std::string& tok : tokens(text)) {
        std::vector<std::string> parts;
        std::stringstream ss(tok);
        for (std::string p; std::getline(ss, p, ',');) {
            parts.push_back(p);
        }
        for (std::size_t k = 0; k < 2; ++k) {
            // A single name fills both halves of the bar; with "Csus4,C" each half takes its own.
            const std::string& name = parts[std::min(k, parts.size() - 1)];
            std::size_t i = 0;
            Chord c;
            c.root = pitchClass(name, i);
            const std::string q = name.substr(i);
            if (q.empty()) {
                c.tones = {0, 4, 7};
            } else if (q == "m") {
                c.tones = {0, 3, 7};
            } else if (q == "7") {
                c.tones = {0, 4, 7, 10};
            } else if (q == "maj7") {
                c.tones = {0, 4, 7, 11};
            } else if (q == "m7") {
                c.tones = {0, 3, 7, 10};
            } else if (q == "sus2") {
                c.tones = {0, 2, 7};
            } else if (q == "sus4") {
                c.tones = {0, 5, 7};
            } else if (q == "add9") {
                c.tones = {0, 4, 7, 14};
            } else {
                throw std::invalid_argument("unknown chord '" + name + "'");
            }
            if (half >= chordPerHalfBar_.size()) {
                throw std::invalid_argument("chords run past the end");
            }
            chordPerHalfBar_[half++] = c;
        }
    }
}

const Score::Chord& Score::chordAt(int step) const {
    return chordPerHalfBar_[static_cast<std::size_t>(step / (kStepsPerBar / 2))];
}

// A low limit of 40 puts every chord root between 40 and 51; C becomes 48.
void Score::bass(int bar, int bars, const std::string& pattern, float velocity) {
    arpeggio(Instrument::Bass, bar, bars, pattern, 40, velocity);
}

void Score::arpeggio(Instrument in, int bar, int bars, const std::string& pattern, int low, float velocity) {
    const auto toks = tokens(pattern);
    int step = bar * kStepsPerBar;
    const int end = (bar + bars) * kStepsPerBar;
    // The length carries over into the next repeat of the pattern. In "1 5:4 8" the first "1"
    // lasts 2 steps, but on the second pass it lasts 4.
    int len = 2;
    while (step < end) {
        for (const std::string& tok : toks) {
            if (step >= end) {
                break;
            }
            std::string head;
            int l;
            bool detached;
            splitLength(tok, head, l, detached);
            if (l > 0) {
                len = l;
            }
            // The last note is cut short so that it does not run past the stretch of bars.
            const int steps = std::min(len, end - step);
            if (head != "r") {
                // Looked up where the note starts, so a note held over a chord change keeps the
                // old chord.
                const Chord& c = chordAt(step);
                const int root = low + ((c.root - low) % 12 + 12) % 12;
                const float accent = step % 4 == 0 ? 1.0f : 0.85f;
                add(in, step, detached ? std::max(1, steps / 2) : steps, root + degreeOffset(head, c.tones),
                    velocity * accent);
            }
            step += steps;
        }
    }
}

void Score::pad(int bar, int bars, int low, float velocity) {
    const int first = bar * 2, last = (bar + bars) * 2;
    int h = first;
    while (h < last) {
        const Chord& c = chordPerHalfBar_[static_cast<std::size_t>(h)];
        int k = h + 1;
        // Equal neighbouring half bars merge into one held note, so the pad is not struck again
        // while the harmony stays the same.
        while (k < last && chordPerHalfBar_[static_cast<std::size_t>(k)].root == c.root &&
               chordPerHalfBar_[static_cast<std::size_t>(k)].tones == c.tones) {
            ++k;
        }
        for (int t : c.tones) {
            const int pc = (c.root + t) % 12;
            // Folds each tone into the twelve semitones from `low`. With low = 55, a C chord
            // becomes C 60, E 64 and G 55.
            const int midi = low + ((pc - low) % 12 + 12) % 12;
            add(Instrument::Pad, h * kStepsPerBar / 2, (k - h) * kStepsPerBar / 2, midi, velocity);
        }
        h = k;
    }
}

void Score::drums(Instrument in, int bar, int bars, const std::string& pattern, float velocity) {
    const int n = static_cast<int>(pattern.size());
    for (int s = 0; s < bars * kStepsPerBar; ++s) {
        // The pattern wraps by its own length, not by the bar, so one of 12 characters shifts
        // against the beat.
        const char ch = pattern[static_cast<std::size_t>(s % n)];
        if (ch == 'x' || ch == 'X') {
            // For the drum instruments the single step and the pitch 60 are placeholders, because
            // renderDrum sets its own length and pitch.
            add(in, bar * kStepsPerBar + s, 1, 60, velocity * (ch == 'X' ? 1.0f : 0.7f));
        }
    }
}

// Notes that ring past the last step need no trimming, since the renderer folds them back to the
// start.
Song Score::loop() const {
    Song s;
    s.length = sampleAt(steps_);
    s.loops = true;
    s.notes = notes_;
    return s;
}

// Copies the whole note list; the renderer drops whatever falls beyond the end step plus the tail.
Song Score::once(int endStep, double tailSeconds) const {
    Song s;
    s.length = sampleAt(endStep);
    s.loops = false;
    s.tail = static_cast<std::int64_t>(tailSeconds * kSampleRate);
    s.notes = notes_;
    return s;
}

}  // namespace assetgen
