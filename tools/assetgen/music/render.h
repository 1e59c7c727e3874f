// The music synthesiser: note events played by a few fixed instruments into a
// stereo buffer, with a ping-pong echo on a send bus.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

enum class Instrument {
    Lead,   // soft pulse with a late vibrato
    Lead2,  // thinner pulse, for a second lead or harmony
    Bell,   // triangle plus sine octave, quick decay
    Pad,    // slow filtered pulse, for held chords
    Pluck,  // short pulse, for arpeggios
    Bass,   // triangle
    Kick,
    Snare,
    HiHat,
    OpenHat,
};

struct NoteEvent {
    std::int64_t start = 0;   // sample
    std::int64_t length = 0;  // samples the key is held; the release follows
    int midi = 60;
    float velocity = 1.0f;
    Instrument instrument = Instrument::Lead;
};

struct Song {
    std::int64_t length = 0;  // samples; for a looping song, the period
    bool loops = false;
    std::int64_t tail = 0;   // samples of ring-out kept after `length` when it does not loop
    double echoDelay = 0.3;  // seconds
    double echoFeedback = 0.3;
    double echoLevel = 0.3;
    double reverbLevel = 0.3;
    std::vector<NoteEvent> notes;
};

struct Stereo {
    std::vector<float> left, right;
};

// Renders the song. A looping song comes out exactly one period long and
// periodic: note tails and echoes that run past the end sound at the start.
// A non-looping song gets its tail and a fade to exact silence at the end.
// The result peaks at `peakDb`.
Stereo renderSong(const Song& song, double peakDb);

// The two halves of renderSong: the mix at the instruments' own levels, and
// the scaling of a mix to a peak.
Stereo mixSong(const Song& song);
void normalise(Stereo& audio, double peakDb);

}  // namespace assetgen
