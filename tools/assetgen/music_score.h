// Note data for the tracks: a small text notation for melodies, chords named
// per bar, and accompaniment patterns that follow the chords.
#pragma once

#include <string>
#include <vector>

#include "music_render.h"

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
// 5, 7, 8 (the root an octave up), 10 (the third an octave up) or 5- (the
// fifth below the root), played from the chord sounding at that step; "r" rests.
class Score {
public:
    Score(double bpm, int bars);

    void melody(Instrument in, int bar, const std::string& text, float velocity = 1.0f, int transpose = 0);
    // The melody again, moved along the scale of `keyRoot` major by `degrees` steps.
    void harmony(Instrument in, int bar, const std::string& text, int keyRoot, int degrees, float velocity = 1.0f);
    void chords(int bar, const std::string& text);
    void bass(int bar, int bars, const std::string& pattern, float velocity = 1.0f);
    void arpeggio(Instrument in, int bar, int bars, const std::string& pattern, int low, float velocity = 1.0f);
    // Held chords, voiced near `low` and led smoothly from chord to chord.
    void pad(int bar, int bars, int low, float velocity = 1.0f);
    // One character per step: "x" hit, "X" accented hit, "." nothing; the
    // pattern repeats for `bars` bars.
    void drums(Instrument in, int bar, int bars, const std::string& pattern, float velocity = 1.0f);

    Song song(bool loops, double tailSeconds) const;
    std::int64_t sampleAt(int step) const;

private:
    struct Chord {
        int root = 0;
        std::vector<int> tones;  // semitones above the root
    };
    const Chord& chordAt(int step) const;
    void add(Instrument in, int step, int steps, int midi, float velocity);

    double stepSamples_;
    int steps_;
    std::vector<Chord> chordPerHalfBar_;
    std::vector<NoteEvent> notes_;
};

int parseNote(const std::string& name);

}  // namespace assetgen
