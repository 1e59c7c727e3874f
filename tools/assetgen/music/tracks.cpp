// The three tracks as note data.
#include "assetgen.h"
#include "music/ogg.h"
#include "music/score.h"
#include "synth.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

namespace assetgen {
namespace {

constexpr float kQuality = 0.3f;
constexpr double kMusicPeakDb = -3.0;  // room for the codec's overshoot and for effects on top

// Calm, in F major: a sung A section, a B section that climbs, and a
// four-bar interlude of bells that hands back to the top.
Song titleTheme() {
    Score s(98.0, 20);
    s.chords(0, "Fmaj7 Am7 Bbmaj7 C  Dm7 Am7 Gm7 Csus4,C");
    s.chords(8, "Bbmaj7 C Am7 Dm7  Gm7 C7 Fmaj7 F");
    s.chords(16, "Bbmaj7 Am7 Gm7 Csus4,C");

    s.melody(Instrument::Lead, 0,
             "A4:4 C5:4 E5:6 F5:2 | E5:4 C5:4 A4:8 | D5:4 F5:4 A5:6 G5:2 | G5:12 r:4 |"
             "F5:6 E5:2 D5:4 A4:4 | C5:4 E5:4 A5:8 | Bb5:4 A5:2 G5:2 F5:4 D5:4 | F5:8 E5:8");
    const char* b =
        "F5:6 D5:2 F5:4 A5:4 | G5:6 E5:2 C5:8 | E5:4 A5:4 C6:4 B5:2 A5:2 | A5:8 F5:4 D5:4 |"
        "D5:4 G5:4 Bb5:6 A5:2 | G5:4 E5:4 C5:4 Bb4:4 | A4:4 C5:4 F5:8 | r:16";
    s.melody(Instrument::Lead, 8, b);
    s.melody(Instrument::Bell, 8, b, 0.45f, 12);
    const char* bells = "F5:4 A5:4 D6:8 | C6:4 G5:4 E5:8 | D5:4 F5:4 Bb5:8 | A5:4 F5:4 E5:4 C5:4";
    s.melody(Instrument::Bell, 16, bells);
    s.harmony(Instrument::Lead2, 16, bells, 5, -2, 0.6f);

    s.pad(0, 20, 53);
    s.bass(0, 8, "1:8 5:8", 0.9f);
    s.bass(8, 8, "1:6 5:2 8:4 5:4", 0.9f);
    s.bass(16, 4, "1:8 5-:8", 0.85f);
    s.arpeggio(Instrument::Pluck, 0, 8, "1:2 5:2 8:2 10:2 12:2 10:2 8:2 5:2", 53, 0.7f);
    s.arpeggio(Instrument::Pluck, 8, 8, "1:2 5:2 8:2 5:2 10:2 5:2 8:2 5:2", 53, 0.8f);
    s.arpeggio(Instrument::Pluck, 16, 4, "1:4 5:4 8:4 10:4", 53, 0.8f);
    s.drums(Instrument::HiHat, 8, 8, "..x...x...x...x.", 0.9f);
    s.drums(Instrument::Kick, 8, 8, "x.......x.......", 0.45f);

    Song song = s.loop();
    song.echoDelay = 3 * 60.0 / 98.0 / 4.0;  // a dotted eighth
    song.echoFeedback = 0.35;
    song.echoLevel = 0.45;
    song.reverbLevel = 0.5;
    return song;
}

// Livelier, in G major: an intro of drums and bells, a tune, a B section in
// the relative minor, the tune again with a harmony, and a bridge that builds
// back into the intro.
Song gameTheme() {
    Score s(140.0, 32);
    s.chords(0, "G Em C D");
    s.chords(4, "G D Em C  G D C D");
    s.chords(12, "Em Bm C G  Am Em C D");
    s.chords(20, "G D Em C  G D C D");
    s.chords(28, "Am Bm C D");

    s.melody(Instrument::Bell, 0,
             "r:8 D6:2 B5:2 G5:4 | r:8 E6:2 B5:2 G5:4 | r:8 E6:2 C6:2 G5:4 | r:8 F#6:2 D6:2 A5:4", 0.6f);
    const char* a1 =
        "B4:2 D5:2 G5:3 F#5:1 G5:4 D5:4 | A5:3 G5:1 F#5:2 E5:2 D5:4 A4:4 |"
        "B4:2 E5:2 G5:3 F#5:1 G5:4 B5:4 | A5:2 G5:2 E5:2 C5:2 E5:8 |"
        "B4:2 D5:2 G5:3 F#5:1 G5:4 D5:4 | A5:3 B5:1 A5:2 F#5:2 D5:4 F#5:4 |"
        "G5:2 E5:2 C5:2 E5:2 G5:4 C6:4 |";
    const std::string a = std::string(a1) + "B5:4 A5:4 F#5:4 D5:4";
    const std::string a2 = std::string(a1) + "A5:4 F#5:4 D5:4 E5:4";
    s.melody(Instrument::Lead, 4, a);
    s.melody(
        Instrument::Lead, 12,
        "E5:4 B4:2 E5:2 G5:4 B5:4 | A5:2 F#5:2 D5:4 F#5:4 B4:4 | C5:4 E5:2 G5:2 C6:6 B5:2 | B5:4 G5:4 D5:8 |"
        "C6:4 A5:2 E5:2 A5:4 G5:4 | G5:4 E5:2 B4:2 E5:8 | E5:2 F#5:2 G5:4 C6:4 E5:4 | F#5:4 A5:4 D6:4 C6:2 "
        "A5:2");
    s.melody(Instrument::Lead, 20, a2);
    s.harmony(Instrument::Lead2, 20, a2, 7, -2, 0.8f);
    s.melody(Instrument::Lead, 28, "E5:8 C5:8 | D5:8 F#5:8 | E5:8 G5:8 | F#5:4 A5:4 D6:4 r:4");
    s.melody(Instrument::Bell, 28, "r:4 A5:4 r:4 E6:4 | r:4 B5:4 r:4 F#6:4 | r:4 C6:4 r:4 G6:4 | r:16", 0.5f);

    s.pad(12, 20, 55, 0.9f);
    s.bass(0, 12, "1:3 1:1. 8:2. 1:2 5:2. 1:2 8:2. 5:2.");
    s.bass(12, 8, "1:3 1:3 5:2 8:3 5:3 3:2");
    s.bass(20, 8, "1:3 1:1. 8:2. 1:2 5:2. 1:2 8:2. 5:2.");
    s.bass(28, 4, "1:6 1:2 5-:8");
    s.arpeggio(Instrument::Pluck, 0, 12, "1:2 5:2 8:2 5:2 10:2 8:2 5:2 3:2", 60, 0.7f);
    s.arpeggio(Instrument::Pluck, 12, 8, "1:1 5:1 8:1 10:1", 60, 0.5f);
    s.arpeggio(Instrument::Pluck, 20, 8, "1:2 5:2 8:2 5:2 10:2 8:2 5:2 3:2", 60, 0.6f);
    s.arpeggio(Instrument::Pluck, 28, 4, "1:4 5:4 8:4 10:4", 60, 0.7f);

    s.drums(Instrument::Kick, 0, 4, "x.......x.......");
    s.drums(Instrument::HiHat, 0, 4, "x.X.x.X.x.X.x.X.");
    s.drums(Instrument::Snare, 2, 2, "....x.......x...");
    for (int bar : {4, 20}) {
        s.drums(Instrument::Kick, bar, 8, "X.....x.X.......");
        s.drums(Instrument::Snare, bar, 8, "....X.......X...");
        s.drums(Instrument::HiHat, bar, 8, "x.X.x.X.x.X.x...");
        s.drums(Instrument::OpenHat, bar, 8, "..............x.");
    }
    s.drums(Instrument::Kick, 12, 8, "X.......x.x.....");
    s.drums(Instrument::Snare, 12, 8, "....X.......X..x");
    s.drums(Instrument::HiHat, 12, 8, "x.xxx.xxx.xxx.xx", 0.8f);
    s.drums(Instrument::Kick, 28, 4, "X.......");
    s.drums(Instrument::HiHat, 28, 4, "x...x...x...x...");
    s.drums(Instrument::Snare, 28, 3, "........X.......");
    s.drums(Instrument::Snare, 31, 1, "....x.x.xxxxXXXX");

    Song song = s.loop();
    song.echoDelay = 3 * 60.0 / 140.0 / 4.0;
    song.echoFeedback = 0.3;
    song.echoLevel = 0.3;
    song.reverbLevel = 0.35;
    return song;
}

// A falling line in D minor over Gm, A7, Dm, ringing out into silence.
Song deadTheme() {
    Score s(84.0, 2);
    s.chords(0, "Gm,A7 Dm");
    const char* fall = "Bb5:2 A5:2 G5:2 D5:2 E5:2 C#5:2 A4:4 | D5:8 r:8";
    s.melody(Instrument::Lead, 0, fall);
    s.melody(Instrument::Bell, 0, fall, 0.5f, -12);
    s.pad(0, 2, 50);
    s.bass(0, 2, "1:8 1:8 1:16");

    // It ends where the last note lets go, a bar and a half in, and rings out.
    Song song = s.once(24, 1.3);
    song.echoDelay = 3 * 60.0 / 84.0 / 4.0;
    song.echoFeedback = 0.3;
    song.echoLevel = 0.4;
    song.reverbLevel = 0.6;
    return song;
}

struct Track {
    const char* file;
    const char* title;
    Song (*make)();
    int serial;
};

bool writeTrack(const std::string& dir, const Track& t) {
    Song song;
    try {
        song = t.make();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: bad note data: %s\n", t.file, e.what());
        return false;
    }
    const Stereo audio = renderSong(song, kMusicPeakDb);
    return writeOgg(dir + "/" + t.file, audio, kSampleRate, kQuality, t.serial, t.title);
}

}  // namespace

bool writeMusic(const std::string& dir) {
    static const Track tracks[] = {
        {"titletheme.ogg", "Title theme", titleTheme, 0x44570001},
        {"gametheme1.ogg", "Game theme", gameTheme, 0x44570002},
        {"dedtheme.ogg", "Game over", deadTheme, 0x44570003},
    };
    // The tracks share nothing, so they are made side by side: the build
    // waits for the generator on every clean build.
    constexpr std::size_t kCount = std::size(tracks);
    std::array<bool, kCount> ok{};
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < kCount; ++i) {
        workers.emplace_back([&dir, &ok, i] { ok[i] = writeTrack(dir, tracks[i]); });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    return std::all_of(ok.begin(), ok.end(), [](bool b) { return b; });
}

}  // namespace assetgen
