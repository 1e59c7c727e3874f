// Note data for the tracks: a small text notation for melodies, chords named
// per bar, and accompaniment patterns that follow the chords.
#pragma once

#include <string>
#include <vector>

#include "music/render.h"
#include "synth.h"

namespace assetgen {

// Writes a song on a grid of sixteenth-note steps, sixteen to a 4/4 bar.
//
// Melody text: tokens separated by spaces. "C5", "F#4", "Bb3" are notes, "r" is
// a rest; ":n" after either gives its length in steps and stays in force for
// the tokens after it. "|" is ignored, for readability. A "." after the length
// plays the note detached (held for about half its length).
//
// Chord text: one chord name per bar ("Fmaj7 Am7 Bb C"); "Csus4,C" splits a
// bar in halves. Qualities: "", "m", "7", "maj7", "m7", "sus2", "sus4", "add9".
//
// Pattern text (bass and arpeggio): tokens "degree:len" where degree is 1, 3,
// 5, 7, 8, 10 or 12 (8 and up an octave higher) or 5- (the fifth below the
// root), played from the chord sounding at that step; "r" rests. The pattern
// repeats until the stretch of bars is filled.
class Score {
public:
    Score(double bpm, int bars);

    void melody(Instrument in, int bar, const std::string& text, float velocity = 1.0f, int transpose = 0);
    // The melody again, moved along the scale of `keyRoot` major by `degrees` steps.
    void harmony(Instrument in, int bar, const std::string& text, int keyRoot, int degrees,
                 float velocity = 1.0f);
    void chords(int bar, const std::string& text);
    void bass(int bar, int bars, const std::string& pattern, float velocity = 1.0f);
    void arpeggio(Instrument in, int bar, int bars, const std::string& pattern, int low,
                  float velocity = 1.0f);
    // Held chords, every tone in the octave from `low` up, so the voices move
    // little from chord to chord.
    void pad(int bar, int bars, int low, float velocity = 1.0f);
    // One character per step: "x" hit, "X" accented hit, "." nothing; the
    // pattern repeats for `bars` bars.
    void drums(Instrument in, int bar, int bars, const std::string& pattern, float velocity = 1.0f);

    // The whole score as a loop.
    Song loop() const;
    // The score up to `endStep`, then `tailSeconds` for the notes to ring out.
    Song once(int endStep, double tailSeconds) const;

private:
    struct Chord {
        int root = 0;
        std::vector<int> tones;  // semitones above the root
    };
    const Chord& chordAt(int step) const;
    std::int64_t sampleAt(int step) const;
    void add(Instrument in, int step, int steps, int midi, float velocity);

    double stepSamples_;
    int steps_;
    std::vector<Chord> chordPerHalfBar_;
    std::vector<NoteEvent> notes_;
    Noise touch_{0x5eed};
};

}  // namespace assetgen
