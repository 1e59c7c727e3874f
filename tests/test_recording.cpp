#include "fakes/fake_platform.h"

#include "dwgame/summary.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dw::Event;
using dw::Key;
using dw::Reading;
using Bytes = std::vector<std::uint8_t>;

fs::path scratchFile(const std::string& name) {
    return fs::temp_directory_path() / ("dwrec-" + std::to_string(::getpid()) + "-" + name);
}

// A scratch file removed when it goes out of scope. Declared before the
// reader of the file, it outlives it: Windows removes no file still open.
struct ScratchFile {
    explicit ScratchFile(const std::string& name) : path(scratchFile(name)) {}
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const fs::path path;
};

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A wall clock that moves on a little at every reading, as a real one does,
// so that a reading given back in the wrong place shows.
class DriftingClock : public dwtest::FakeClock {
public:
    double now() override {
        nowValue += 3e-6;
        return nowValue;
    }
    // Passes of uneven length, as on a busy machine.
    void waitFrame() override {
        static constexpr std::uint64_t lengths[] = {33, 33, 34, 33, 50, 33};
        advanceMs(lengths[static_cast<std::size_t>(waits++) % std::size(lengths)]);
    }
};

// Keeps every reading the game was given, as bits, and passes the call on.
class TapClock : public dw::Clock {
public:
    explicit TapClock(dw::Clock& inner) : inner_(inner) {}
    std::vector<std::uint64_t> seen;
    double now() override {
        const double v = inner_.now();
        seen.push_back(std::bit_cast<std::uint64_t>(v));
        return v;
    }
    std::uint64_t ticks() override {
        const std::uint64_t v = inner_.ticks();
        seen.push_back(v);
        return v;
    }
    void startFrameClock() override { inner_.startFrameClock(); }
    void waitFrame() override { inner_.waitFrame(); }

private:
    dw::Clock& inner_;
};

// What one pass showed and played.
struct PassLog {
    std::vector<dw::DrawRecord> draws;
    std::vector<dwtest::Cue> cues;
};

bool sameDraws(const std::vector<dw::DrawRecord>& a, const std::vector<dw::DrawRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.x == y.x && x.y == y.y && x.opacity == y.opacity;
    });
}

// A game on the dummy video driver behind any clock and input; every pass's
// draws and cues are kept.
struct Rig {
    Rig(dw::Clock& clock, dw::Input& input, dwtest::FakeClock& cueClock)
        : mixer(cueClock), platform{clock, input, mixer, window}, g(platform) {
        g.screen->drawLog = &draws;
        mixer.game = &g;
        dw::startup(g);
    }
    void pass() {
        draws.clear();
        const std::size_t from = mixer.cues.size();
        dw::pass(g);
        log.push_back({draws, mixer.since(from)});
    }

    dwtest::FakeMixer mixer;
    dw::SdlWindow window;
    dw::Platform platform;
    dw::Game g;
    std::vector<dw::DrawRecord> draws;
    std::vector<PassLog> log;
};

// One step of a scripted game: what to press and hold, then how many passes.
struct Step {
    std::vector<Key> press;
    std::vector<Key> hold;
    int passes;
};

// Title, help and back, start (the Z also opens an umbrella), walking both
// ways, a pause and a resume, then standing in the rain until the game is
// over, a retry, a little more play and Escape.
const std::vector<Step>& script() {
    static const std::vector<Step> steps{
        {{}, {}, 20},        {{Key::Down}, {}, 3}, {{Key::Z}, {}, 30},     {{Key::X}, {}, 3},
        {{Key::Up}, {}, 30}, {{Key::Z}, {}, 40},   {{}, {Key::Right}, 45}, {{}, {Key::Left, Key::Up}, 30},
        {{}, {Key::X}, 1},   {{}, {}, 25},         {{Key::C}, {}, 30},     {{Key::Z}, {Key::Down}, 60},
        {{}, {}, 2500},      {{Key::Z}, {}, 40},   {{}, {Key::Right}, 20}, {{Key::Escape}, {}, 1},
    };
    return steps;
}

// Plays the script; with `rig` set it plays through it.
void playScript(dwtest::FakeInput& input, const std::function<void()>& pass,
                const std::function<bool()>& gameOver) {
    for (const Step& s : script()) {
        input.held = {};
        for (const Key k : s.hold) {
            input.held.set(k, true);
        }
        for (const Key k : s.press) {
            input.queue.push_back(Event::keyDown(k));
        }
        for (int i = 0; i < s.passes; ++i) {
            pass();
            // Standing still ends as soon as the game is over.
            if (s.passes > 1000 && gameOver()) {
                break;
            }
        }
    }
}

struct Recorded {
    std::vector<PassLog> log;
    std::vector<std::uint64_t> clockReadings;
    int finalHealth;
    int finalPoints;
    bool sawGameOver;
    int hurtCues;
};

Recorded recordScript(const fs::path& file) {
    const dw::SdlLibrary library;
    DriftingClock clock;
    dwtest::FakeInput input;
    dw::RecordingWriter writer(file.string(), 0x1234);
    dw::RecordingClock rclock(clock, writer);
    TapClock tap(rclock);
    dw::RecordingInput rinput(input, writer);
    Rig rig(tap, rinput, clock);
    bool sawGameOver = false;
    playScript(
        input, [&] { rig.pass(); },
        [&] {
            sawGameOver = sawGameOver || rig.g.gameState == dw::Scene::gameOver;
            return rig.g.gameState == dw::Scene::gameOver;
        });
    EXPECT_FALSE(rig.g.gameOn);
    writer.finish();
    int hurt = 0;
    for (const dwtest::Cue& c : rig.mixer.cues) {
        hurt += c.name == "hurt.wav";
    }
    return {rig.log, tap.seen, rig.g.player1.health, rig.g.player1.points, sawGameOver, hurt};
}

// What a whole file reads as, chunk by chunk.
struct WholeFile {
    std::uint64_t assetHash = 0;
    std::vector<Reading> readings;
    bool ended = false;
    std::size_t cutAt = 0;
    std::string cutWhy;
};

WholeFile readWhole(std::span<const std::uint8_t> bytes) {
    dw::RecordingReader reader(std::make_unique<dw::MemorySource>(Bytes(bytes.begin(), bytes.end())));
    WholeFile out;
    out.assetHash = reader.header().assetHash;
    dw::ChunkReadings chunk;
    while (reader.next(chunk)) {
        out.readings.insert(out.readings.end(), chunk.readings.begin(), chunk.readings.end());
    }
    out.ended = reader.ended();
    out.cutAt = reader.cutAt();
    out.cutWhy = reader.cutWhy();
    return out;
}

WholeFile parseFile(const fs::path& p) {
    return readWhole(readFile(p));
}

dw::ReplayCursor cursorOf(std::span<const std::uint8_t> bytes, const std::string& name = "f") {
    return dw::ReplayCursor(std::make_unique<dw::MemorySource>(Bytes(bytes.begin(), bytes.end())), name);
}

dw::ReplayCursor cursorOf(const fs::path& file) {
    return dw::ReplayCursor(std::make_unique<dw::FileSource>(file.string()), file.string());
}

TEST(Replay, ScriptedGameReplaysPassForPass) {
    const ScratchFile scratch("scripted.dwr");
    const fs::path& file = scratch.path;
    const Recorded rec = recordScript(file);
    // The script reaches the parts of the game that read the clocks most.
    ASSERT_TRUE(rec.sawGameOver);
    ASSERT_GT(rec.hurtCues, 5);

    const dw::SdlLibrary library;
    dwtest::FakeClock cueClock;
    dw::ReplayCursor cursor = cursorOf(file);
    dw::ReplayClock clock(cursor, nullptr);
    TapClock tap(clock);
    dw::ReplayInput input(cursor, nullptr);
    Rig rig(tap, input, cueClock);
    while (rig.g.gameOn && rig.log.size() < rec.log.size() + 10) {
        rig.pass();
    }
    EXPECT_NO_THROW(cursor.finish());
    // Every clock reading comes back bit for bit, in its place.
    EXPECT_EQ(tap.seen, rec.clockReadings);
    ASSERT_EQ(rig.log.size(), rec.log.size());
    EXPECT_EQ(cursor.passesDone(), rec.log.size());
    for (std::size_t i = 0; i < rec.log.size(); ++i) {
        ASSERT_TRUE(sameDraws(rig.log[i].draws, rec.log[i].draws)) << "pass " << i + 1;
        ASSERT_EQ(rig.log[i].cues, rec.log[i].cues) << "pass " << i + 1;
    }
    EXPECT_EQ(rig.g.player1.health, rec.finalHealth);
    EXPECT_EQ(rig.g.player1.points, rec.finalPoints);
}

TEST(Replay, GameThatGoesItsOwnWayStopsWithDivergence) {
    const ScratchFile scratch("diverge.dwr");
    const fs::path& file = scratch.path;
    recordScript(file);

    const dw::SdlLibrary library;
    dwtest::FakeClock cueClock;
    dw::ReplayCursor cursor = cursorOf(file);
    dw::ReplayClock clock(cursor, nullptr);
    dw::ReplayInput input(cursor, nullptr);
    Rig rig(clock, input, cueClock);
    // A game that dies at its first hit, as if its rules had changed since.
    rig.g.player1.health = 5;
    std::size_t hitAt = 0;
    try {
        while (rig.g.gameOn) {
            rig.pass();
            if (hitAt == 0 && rig.g.player1.health <= 0) {
                hitAt = rig.log.size();
            }
        }
        FAIL() << "the replay ran to its end";
    } catch (const dw::RecordingError& e) {
        EXPECT_EQ(e.status, 3);
        const std::string want = "replay diverged at pass ";
        ASSERT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
        const auto pass = std::stoul(std::string(e.what()).substr(want.size()));
        // The death comes in the pass after the hit, and its music fade reads
        // the wall clock where the recorded game went on to the points rule.
        ASSERT_GT(hitAt, 0u);
        EXPECT_EQ(pass, hitAt + 1) << e.what();
        EXPECT_EQ(pass, cursor.pass());
    }
}

// Encodes readings as a header and one chunk per group.
Bytes fileOf(const std::vector<std::function<void(dw::RecordingEncoder&)>>& chunks,
             std::uint64_t assetHash = 7) {
    Bytes out = dw::recordingHeader(assetHash);
    dw::RecordingEncoder enc;
    dw::ChunkPacker packer;
    for (const auto& write : chunks) {
        write(enc);
        const Bytes c = packer.pack(enc.take());
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

TEST(RecordingFormat, ReadingsComeBackExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> nows{1'800'000'000.25,
                                   1'800'000'000.25,
                                   std::nextafter(1'800'000'000.25, 2e9),
                                   1'799'999'000.0,
                                   0.0,
                                   -3.5,
                                   nan,
                                   1e300};
    const std::vector<std::uint64_t> ticks{0, 0, 31, 32, 5, ~0ull, 1000};
    dw::KeyState someKeys;
    someKeys.set(Key::Left, true);
    someKeys.set(Key::X, true);
    dw::KeyState allKeys;
    allKeys.down.fill(true);
    const std::vector<dw::KeyState> keys{someKeys, someKeys, {}, allKeys, allKeys};
    const std::vector<Event> events{Event::keyDown(Key::Z), Event::quit(), Event{},
                                    Event::keyDown(Key::Escape)};

    const Bytes file = fileOf({[&](dw::RecordingEncoder& e) {
                                   e.startFrameClock(123456);
                                   for (const double n : nows) {
                                       e.now(n);
                                   }
                                   e.events({});
                                   e.events(events);
                               },
                               [&](dw::RecordingEncoder& e) {
                                   for (const auto t : ticks) {
                                       e.ticks(t);
                                   }
                                   for (const auto& k : keys) {
                                       e.keyboard(k);
                                   }
                                   e.waitFrame(123400);
                                   e.waitFrame(200000);
                                   e.end();
                               }});
    const WholeFile rec = readWhole(file);
    EXPECT_TRUE(rec.ended);
    EXPECT_EQ(rec.assetHash, 7u);
    dw::ReplayCursor c = cursorOf(file);
    EXPECT_EQ(c.startFrameClock(), 123456u);
    for (const double n : nows) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.now()), std::bit_cast<std::uint64_t>(n));
    }
    EXPECT_TRUE(c.events().empty());
    const std::vector<Event> got = c.events();
    ASSERT_EQ(got.size(), events.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, events[i].kind);
        EXPECT_EQ(got[i].key, events[i].key);
    }
    for (const auto t : ticks) {
        EXPECT_EQ(c.ticks(), t);
    }
    for (const auto& k : keys) {
        EXPECT_EQ(c.keyboard().down, k.down);
    }
    EXPECT_EQ(c.waitFrame(), 123400u);
    EXPECT_EQ(c.waitFrame(), 200000u);
    EXPECT_EQ(c.playedMs(), 200000u - 123456u);
    EXPECT_NO_THROW(c.finish());
}

// A good little file: a start, one pass, and the end.
Bytes goodFile() {
    return fileOf({[](dw::RecordingEncoder& e) {
                       e.startFrameClock(1000);
                       e.now(1.8e9);
                       e.ticks(1000);
                   },
                   [](dw::RecordingEncoder& e) {
                       e.events({Event::keyDown(Key::Z)});
                       e.waitFrame(1033);
                   },
                   [](dw::RecordingEncoder& e) { e.end(); }});
}

Bytes with(Bytes b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
}

// A first chunk whose payload is `payload`, framed with a right checksum.
Bytes withPayload(const Bytes& payload) {
    Bytes out = dw::recordingHeader(7);
    dw::ChunkPacker packer;
    const Bytes c = packer.pack(payload);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// An unpacked payload: the count of tags, the tags, then their numbers.
Bytes payload(const Bytes& tags, const Bytes& numbers) {
    Bytes out{static_cast<std::uint8_t>(tags.size())};
    out.insert(out.end(), tags.begin(), tags.end());
    out.insert(out.end(), numbers.begin(), numbers.end());
    return out;
}

// A first chunk holding `packed` as it is, with a right length and `sum`: the
// FNV-1a 32 of the length's four bytes and the data, worked out apart from
// the game's code.
Bytes withPacked(const Bytes& packed, std::uint32_t sum) {
    Bytes out = dw::recordingHeader(7);
    out.insert(out.end(), {static_cast<std::uint8_t>(packed.size()), 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    }
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

TEST(RecordingFormat, BadFilesNameWhereTheyWentWrong) {
    const Bytes good = goodFile();
    const std::size_t chunk1 = dw::kRecordingHeaderSize;
    struct Case {
        std::string name;
        Bytes bytes;
        std::size_t offset;
        std::string why;
    };
    Bytes afterEnd = good;
    afterEnd.push_back(0);
    Bytes longChunk = good;
    longChunk[chunk1 + 3] = 0x40;
    const std::vector<Case> cases{
        {"empty", {}, 0, "truncated inside the header"},
        {"half a header", Bytes(good.begin(), good.begin() + 15), 15, "truncated inside the header"},
        {"another kind of file", with(good, 0, 'P'), 0, "not a recording"},
        {"a short other file", {'G', 'I', 'F'}, 0, "not a recording"},
        {"a later format version", with(good, 8, 2), 8, "format version 2, this game reads version 1"},
        {"a damaged header", with(good, 12, static_cast<std::uint8_t>(good[12] ^ 1)), 18,
         "the header is damaged"},
        {"a damaged chunk", with(good, chunk1 + 9, static_cast<std::uint8_t>(good[chunk1 + 9] ^ 4)), chunk1,
         "a damaged chunk"},
        {"an impossible chunk length", longChunk, chunk1, "impossible length"},
        {"a zero chunk length", with(with(with(good, chunk1, 0), chunk1 + 1, 0), chunk1 + 2, 0), chunk1,
         "impossible length"},
        {"bytes after the end", afterEnd, good.size(), "data after the end marker"},
        {"readings after the end", withPayload(payload({0x09, 0x01}, {})), chunk1,
         "unpacked byte 2: data after the end marker"},
        {"a chunk that isn't packed", withPacked({0xff, 0xff, 0xff, 0xff}, 0x6fa3ad7du), chunk1,
         "doesn't unpack"},
        {"a chunk that closes the stream", withPacked({0x03, 0x00}, 0x061c0854u), chunk1,
         "closes the packed stream"},
        {"an unknown reading", withPayload(payload({0x01, 0xee}, {})), chunk1,
         "unpacked byte 2: an unknown reading"},
        {"more tags than there are", withPayload({0x05, 0x01}), chunk1, "unpacked byte 0: more tags than"},
        {"one tag more than there are", withPayload({0x02, 0x01}), chunk1, "unpacked byte 0: more tags than"},
        {"numbers left over", withPayload(payload({0x01}, {0x00})), chunk1,
         "unpacked byte 2: numbers left over"},
        {"a number running off its chunk", withPayload(payload({0x02}, {0x80, 0x80})), chunk1,
         "unpacked byte 4: a reading runs past"},
        {"a number too long",
         withPayload(payload({0x00}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})), chunk1,
         "unpacked byte 11: a number too large"},
        {"an event of no kind", withPayload(payload({0x05}, {0x01, 0x07, 0x00})), chunk1,
         "unpacked byte 3: an event of a kind"},
        {"an event of no key", withPayload(payload({0x05}, {0x01, 0x00, 0x0a})), chunk1,
         "unpacked byte 4: an event of a key"},
        {"no events counted", withPayload(payload({0x05}, {0x00})), chunk1,
         "unpacked byte 2: an event count of 0"},
        {"too many events", withPayload(payload({0x05}, {0x80, 0x80, 0x04})), chunk1,
         "unpacked byte 2: an event count of 65536"},
        {"more events than the chunk holds", withPayload(payload({0x05}, {0x02, 0x00, 0x00})), chunk1,
         "unpacked byte 2: an event count of 2"},
        {"a key the game lacks", withPayload(payload({0x07}, {0x80, 0x08})), chunk1,
         "unpacked byte 2: a key state with keys"},
        {"a repeat of no key state", withPayload(payload({0x01, 0x08}, {})), chunk1,
         "unpacked byte 2: a repeated key state"},
        {"a failure with no status", withPayload(payload({0x0a}, {0x00, 0x00, 0x00})), chunk1,
         "unpacked byte 2: a failure with status 0"},
        {"a failure's line longer than its chunk", withPayload(payload({0x0a}, {0x02, 0x05, 'a'})), chunk1,
         "unpacked byte 3: a line longer than its chunk"},
        {"readings after a failure", withPayload(payload({0x0a, 0x01}, {0x02, 0x00, 0x00})), chunk1,
         "unpacked byte 2: a reading after the game's failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readWhole(c.bytes);
            ADD_FAILURE() << "read without complaint";
        } catch (const dw::BadRecording& e) {
            EXPECT_EQ(e.offset, c.offset);
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("byte " + std::to_string(c.offset) + ": ", 0), 0u)
                << e.what();
        }
    }
}

TEST(RecordingFormat, CutFilesKeepTheirWholeChunks) {
    const Bytes good = goodFile();
    const WholeFile whole = readWhole(good);
    ASSERT_TRUE(whole.ended);
    // The chunks begin at these bytes.
    std::vector<std::size_t> starts{dw::kRecordingHeaderSize};
    while (starts.back() < good.size()) {
        const std::size_t at = starts.back();
        starts.push_back(at + 8 + (good[at] | good[at + 1] << 8));
    }
    ASSERT_EQ(starts.size(), 4u);
    struct Case {
        std::size_t cut;
        std::size_t cutAt;
        std::size_t readings;
        std::string why;
    };
    const std::vector<Case> cases{
        {starts[0], starts[0], 0, "stops without an end marker"},
        {starts[0] + 5, starts[0], 0, "truncated inside a chunk header"},
        {starts[1] - 1, starts[0], 0, "truncated inside a chunk of"},
        {starts[1], starts[1], 3, "stops without an end marker"},
        {starts[2] + 8, starts[2], 5, "truncated inside a chunk of"},
        {starts[3] - 1, starts[2], 5, "truncated inside a chunk of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const WholeFile r = readWhole(std::span(good).first(c.cut));
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.cutAt, c.cutAt);
        EXPECT_EQ(r.readings.size(), c.readings);
        EXPECT_NE(r.cutWhy.find(c.why), std::string::npos) << r.cutWhy;
    }
    // Replaying a cut file stops where it was cut, with status 2.
    dw::ReplayCursor cursor = cursorOf(std::span(good).first(starts[2]), "cut.dwr");
    cursor.startFrameClock();
    cursor.now();
    cursor.ticks();
    cursor.events();
    cursor.waitFrame();
    try {
        cursor.now();
        FAIL() << "read past the cut";
    } catch (const dw::RecordingError& e) {
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(std::string(e.what()), "cut.dwr: stops without an end marker at byte " +
                                             std::to_string(starts[2]) + "; replayed up to pass 2");
    }
}

TEST(RecordingFormat, ReadingOfTheWrongKindIsADivergence) {
    struct Case {
        std::string name;
        std::function<void(dw::ReplayCursor&)> read;
        std::string message;
    };
    const std::vector<Case> cases{
        {"clock for keys", [](dw::ReplayCursor& c) { c.keyboard(); },
         "replay diverged at pass 1: the game read the held keys where the recording has the wall clock"},
        {"events after the end",
         [](dw::ReplayCursor& c) {
             c.now();
             c.ticks();
             c.events();
             c.waitFrame();
             c.events();
         },
         "replay diverged at pass 2: the game read the event queue where the recording has the end marker"},
        {"loop left early",
         [](dw::ReplayCursor& c) {
             c.now();
             c.finish();
         },
         "replay diverged at pass 0: the game stopped where the recording goes on with the ticks"},
    };
    const Bytes good = goodFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dw::ReplayCursor cursor = cursorOf(good);
        cursor.startFrameClock();
        try {
            c.read(cursor);
            ADD_FAILURE() << "no divergence";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(e.status, 3);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A game that failed in play from outside its readings (a track changed on
// the disk) fails again in its replay, with the same lines and status, where
// it reads on; a game that stopped there instead went its own way.
TEST(RecordingFormat, AFailureInPlayComesBackWhereTheGameReadsOn) {
    const std::vector<dw::GameFailure> failures{
        {2, "/data/res/gametheme1.ogg: not a regular file", ""},
        {1, "a line\nof two", "Unable to load spritesheet image: res/enem.png"},
    };
    for (const dw::GameFailure& f : failures) {
        SCOPED_TRACE(f.stderrLine);
        const Bytes file = fileOf({[](dw::RecordingEncoder& e) {
                                       e.startFrameClock(0);
                                       e.now(1.8e9);
                                       e.waitFrame(33);
                                   },
                                   [&f](dw::RecordingEncoder& e) {
                                       e.ticks(40);
                                       e.failure(f);
                                       e.end();
                                   }});
        const WholeFile whole = readWhole(file);
        EXPECT_TRUE(whole.ended);
        dw::ReplayCursor cursor = cursorOf(file);
        cursor.startFrameClock();
        cursor.now();
        cursor.waitFrame();
        EXPECT_EQ(cursor.ticks(), 40u);
        try {
            cursor.events();
            ADD_FAILURE() << "no failure";
        } catch (const dw::MediaError& e) {
            EXPECT_EQ(std::string(e.what()), f.stderrLine);
            EXPECT_EQ(e.status, f.status);
            EXPECT_EQ(e.stdoutLine, f.stdoutLine);
        }
        dw::ReplayCursor stopped = cursorOf(file);
        stopped.startFrameClock();
        stopped.now();
        stopped.waitFrame();
        stopped.ticks();
        try {
            stopped.finish();
            ADD_FAILURE() << "no divergence";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(e.status, 3);
            EXPECT_EQ(std::string(e.what()),
                      "replay diverged at pass 1: the game stopped where the recording goes on with the "
                      "game's failure");
        }
    }
}

// A few kilobytes can hold millions of idle passes: a replay stops after a
// day of them.
TEST(ReplayCursor, AReplayStopsAfterADayOfPlay) {
    const std::uint64_t day = 30ull * 86400;
    Bytes file = dw::recordingHeader(7);
    dw::RecordingEncoder enc;
    dw::ChunkPacker packer;
    enc.startFrameClock(0);
    for (std::uint64_t pass = 0; pass <= day; ++pass) {
        enc.waitFrame(0);
        if (enc.pending() > dw::kMaxChunkPayload / 2) {
            const Bytes c = packer.pack(enc.take());
            file.insert(file.end(), c.begin(), c.end());
        }
    }
    enc.end();
    const Bytes c = packer.pack(enc.take());
    file.insert(file.end(), c.begin(), c.end());
    ASSERT_LT(file.size(), 100'000u);

    dw::ReplayCursor cursor = cursorOf(file, "idle.dwr");
    cursor.startFrameClock();
    for (std::uint64_t pass = 0; pass < day; ++pass) {
        cursor.waitFrame();
    }
    try {
        cursor.waitFrame();
        FAIL() << "replayed past a day of play";
    } catch (const dw::RecordingError& e) {
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(std::string(e.what()),
                  "idle.dwr: longer than a day of play (2592000 passes); stopped after pass 2592000");
    }
}

// A millisecond counter that moves only when slept on, napped on or told.
class StepTicks : public dw::TickSource {
public:
    std::uint64_t t = 50;
    std::uint64_t ticks() override { return t; }
    void sleepMs(std::uint32_t ms) override { step(ms); }
    void nap() override { step(1); }

private:
    // A wait that would never end fails the test instead of hanging it.
    void step(std::uint64_t ms) {
        t += ms;
        if (++steps_ > 100'000) {
            throw std::runtime_error("still waiting after 100,000 sleeps");
        }
    }
    int steps_ = 0;
};

TEST(ReplayClock, WindowedWaitsKeepTheRecordedPace) {
    struct Wait {
        std::uint64_t recorded;  // the tick the recorded wait ended at
        std::uint64_t work;      // how long the replayed pass took before its wait
        std::uint64_t endsAt;    // the replayed wait's end
    };
    // The recording starts at 1000, the replay at 50.
    const std::vector<Wait> waits{
        {1033, 10, 83}, {1066, 33, 116}, {1100, 60, 176},  // a slow pass goes on at once
        {1200, 5, 250},                                    // and the next is back on the recorded time
        {1201, 0, 251},
    };
    dw::RecordingEncoder enc;
    enc.startFrameClock(1000);
    for (const Wait& w : waits) {
        enc.waitFrame(w.recorded);
    }
    enc.end();
    Bytes file = dw::recordingHeader(0);
    dw::ChunkPacker packer;
    const Bytes chunk = packer.pack(enc.take());
    file.insert(file.end(), chunk.begin(), chunk.end());

    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        dw::ReplayCursor cursor = cursorOf(file);
        StepTicks real;
        dw::ReplayClock clock(cursor, headless ? nullptr : &real);
        clock.startFrameClock();
        std::uint64_t worked = 50;
        for (const Wait& w : waits) {
            real.t += w.work;
            worked += w.work;
            clock.waitFrame();
            // Headless never waits.
            EXPECT_EQ(real.t, headless ? worked : w.endsAt);
            worked = real.t;
        }
        EXPECT_EQ(cursor.playedMs(), 201u);
    }
}

TEST(ReplayInput, LiveKeysOnlyStopTheReplay) {
    struct Case {
        std::string name;
        std::vector<Event> live;
        bool stops;
    };
    const std::vector<Case> cases{
        {"nothing", {}, false},
        {"keys that would play", {Event::keyDown(Key::Down), Event::keyDown(Key::Z), Event{}}, false},
        {"Escape", {Event::keyDown(Key::Z), Event::keyDown(Key::Escape)}, true},
        {"the window closed", {Event::quit()}, true},
    };
    dw::RecordingEncoder enc;
    enc.events({Event::keyDown(Key::X)});
    dw::KeyState held;
    held.set(Key::Left, true);
    enc.keyboard(held);
    enc.end();
    Bytes file = dw::recordingHeader(0);
    dw::ChunkPacker packer;
    const Bytes chunk = packer.pack(enc.take());
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dw::ReplayCursor cursor = cursorOf(file);
        dwtest::FakeInput live;
        live.queue.assign(c.live.begin(), c.live.end());
        live.held.set(Key::Right, true);
        dw::ReplayInput input(cursor, &live);
        if (c.stops) {
            EXPECT_THROW(input.events(), dw::ReplayStopped);
            continue;
        }
        const std::vector<Event> got = input.events();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].key, Key::X);
        EXPECT_EQ(input.keyboard().down, held.down);
        EXPECT_TRUE(live.queue.empty());
    }
}

TEST(RecordingWriter, FlushesEveryHalfSecondOfGameAndMarksACleanEnd) {
    const fs::path file = scratchFile("flush.dwr");
    const fs::path part = dw::RecordingWriter::partPath(file.string());
    fs::remove(file);
    {
        dw::RecordingWriter w(file.string(), 9);
        EXPECT_EQ(readFile(part).size(), dw::kRecordingHeaderSize);
        w.encoder().startFrameClock(0);
        w.encoder().now(1.0);
        w.passEnded(0);
        const std::size_t first = readFile(part).size();
        EXPECT_GT(first, dw::kRecordingHeaderSize);
        // Table of (tick of the pass's end, whether the file grows).
        const std::vector<std::pair<std::uint64_t, bool>> passes{
            {33, false}, {499, false}, {500, true}, {533, false}, {1100, true}};
        std::size_t size = first;
        for (const auto& [ms, grows] : passes) {
            w.encoder().waitFrame(ms);
            w.passEnded(ms);
            const std::size_t now = readFile(part).size();
            EXPECT_EQ(now > size, grows) << "at " << ms;
            size = now;
        }
        // What was flushed reads back without an end marker.
        const WholeFile partial = parseFile(part);
        EXPECT_FALSE(partial.ended);
        EXPECT_EQ(partial.readings.size(), 7u);
        w.encoder().waitFrame(1133);
    }
    // Dropped without finish, as by a crash: the last pass is still written,
    // with no end, and the file keeps the name the part was written under.
    EXPECT_FALSE(fs::exists(file));
    const WholeFile dropped = parseFile(part);
    EXPECT_FALSE(dropped.ended);
    EXPECT_EQ(dropped.readings.size(), 8u);
    {
        dw::RecordingWriter w(file.string(), 9);
        w.encoder().startFrameClock(0);
        w.finish();
    }
    const WholeFile clean = parseFile(file);
    EXPECT_TRUE(clean.ended);
    EXPECT_EQ(clean.assetHash, 9u);
    EXPECT_FALSE(fs::exists(part));
    fs::remove(file);
}

// A snapshot at the game-over screen is a whole recording that replays to
// that screen with the run's points, and the file goes on to its own end.
TEST(RecordingWriter, ASnapshotReplaysToItsPassAndTheFileGoesOn) {
    const ScratchFile scratch("snapshot.dwr");
    Bytes snap;
    int snapPoints = -1;
    int snapHealth = -1;
    std::size_t snapPasses = 0;
    {
        const dw::SdlLibrary library;
        DriftingClock clock;
        dwtest::FakeInput input;
        dw::RecordingWriter writer(scratch.path.string(), 0x1234);
        writer.keepCopy();
        dw::RecordingClock rclock(clock, writer);
        dw::RecordingInput rinput(input, writer);
        Rig rig(rclock, rinput, clock);
        playScript(
            input, [&] { rig.pass(); },
            [&] {
                const bool over = rig.g.gameState == dw::Scene::gameOver;
                if (over && snap.empty()) {
                    snap = writer.snapshot();
                    snapPoints = rig.g.player1.points;
                    snapHealth = rig.g.player1.health;
                    snapPasses = rig.log.size();
                }
                return over;
            });
        writer.finish();
    }
    ASSERT_FALSE(snap.empty());
    ASSERT_GT(snapPoints, 0);
    // The file, after the snapshot, is still whole and reads past it.
    const WholeFile whole = parseFile(scratch.path);
    EXPECT_TRUE(whole.ended);
    EXPECT_EQ(whole.cutAt, 0u);
    const WholeFile cut = readWhole(snap);
    EXPECT_TRUE(cut.ended);
    EXPECT_LT(cut.readings.size(), whole.readings.size());

    const dw::SdlLibrary library;
    dwtest::FakeClock cueClock;
    dw::ReplayCursor cursor = cursorOf(snap);
    dw::ReplayClock clock(cursor, nullptr);
    dw::ReplayInput input(cursor, nullptr);
    Rig rig(clock, input, cueClock);
    bool ended = false;
    try {
        while (rig.g.gameOn && rig.log.size() < snapPasses + 10) {
            rig.pass();
        }
    } catch (const dw::ReplayEnded&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(rig.g.gameOn);
    EXPECT_NO_THROW(cursor.finish());
    EXPECT_EQ(cursor.passesDone(), snapPasses);
    EXPECT_EQ(rig.g.gameState, dw::Scene::gameOver);
    EXPECT_EQ(rig.g.player1.points, snapPoints);
    EXPECT_EQ(rig.g.player1.health, snapHealth);

    // Without a copy kept from the start there is nothing to give.
    const ScratchFile late("snapshot-late.dwr");
    dw::RecordingWriter w(late.path.string(), 9);
    w.encoder().startFrameClock(0);
    w.passEnded(0);
    w.keepCopy();
    EXPECT_TRUE(w.snapshot().empty());
    w.finish();
}

// A recording replaces FILE only once it is whole; a start-up that fails
// leaves FILE as it was, and two users of one file never meet.
TEST(RecordingWriter, AFileIsReplacedOnlyByAWholeRecordingAndNeverShared) {
    const fs::path file = scratchFile("kept.dwr");
    const std::string name = file.string();
    const fs::path part = dw::RecordingWriter::partPath(name);
    const Bytes old = goodFile();
    writeFile(file, old);
    const std::string inUse = name + ": another copy of the game is recording to it or replaying it";
    {
        dw::RecordingWriter w(name, 9);
        w.encoder().startFrameClock(0);
        w.passEnded(0);
        EXPECT_EQ(readFile(file), old);
        // A second recording to the same file, and a replay of it.
        try {
            dw::RecordingWriter second(name, 9);
            ADD_FAILURE() << "a second recording to one file";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(std::string(e.what()), inUse);
            EXPECT_EQ(e.status, 2);
        }
        try {
            dw::FileSource replay(name);
            ADD_FAILURE() << "a replay of a file being replaced";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(std::string(e.what()), name + ": another copy of the game is recording to it");
        }
        // Start-up failed.
        w.discard();
    }
    EXPECT_EQ(readFile(file), old);
    EXPECT_FALSE(fs::exists(part));
    {
        // A replay holds its file: recording to it is refused and leaves no part file.
        const dw::FileSource replay(name);
        EXPECT_THROW(dw::RecordingWriter(name, 9), dw::RecordingError);
        EXPECT_FALSE(fs::exists(part));
        const dw::FileSource another(name);
    }
    {
        dw::RecordingWriter w(name, 9);
        w.encoder().startFrameClock(0);
        w.finish();
    }
    EXPECT_TRUE(parseFile(file).ended);
    EXPECT_EQ(parseFile(file).assetHash, 9u);
    EXPECT_FALSE(fs::exists(part));
    fs::remove(file);
}

TEST(AssetPackHash, CoversEveryFileOfThePack) {
    // That the hashed list is the generated pack: DataDir.EveryListOfThePackIsTheGeneratedPack.
    const fs::path dir = scratchFile("res");
    fs::create_directories(dir);
    for (const std::string name : dw::kGameFiles) {
        fs::copy_file(fs::path("res") / name, dir / name, fs::copy_options::overwrite_existing);
    }
    const std::uint64_t pack = dw::assetPackHash("res");
    EXPECT_EQ(dw::assetPackHash(dir.string()), pack);
    // One byte changed, a file cut short, a file gone: each a pack of its own.
    const fs::path icon = dir / "dwicon.png";
    Bytes bytes = readFile(icon);
    bytes[bytes.size() / 2] ^= 1;
    writeFile(icon, bytes);
    const std::uint64_t oneByte = dw::assetPackHash(dir.string());
    bytes.pop_back();
    writeFile(icon, bytes);
    const std::uint64_t shorter = dw::assetPackHash(dir.string());
    fs::remove(icon);
    const std::uint64_t missing = dw::assetPackHash(dir.string());
    const std::vector<std::uint64_t> all{pack, oneByte, shorter, missing};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i], all[j]) << i << " and " << j;
        }
    }
    fs::remove_all(dir);
}

// A game in play on the fakes, with the counting mixer between it and the cues.
TEST(ReplaySummary, CountsHitsAndCatchesFromOutsideTheGame) {
    const dw::SdlLibrary library;
    dwtest::FakeClock clock;
    dwtest::FakeInput input;
    dwtest::FakeMixer fake(clock);
    dw::CueCounter cues(fake);
    dw::SdlWindow window;
    dw::Platform platform{clock, input, cues, window};
    dw::Game g(platform);
    dw::startup(g);
    dw::SummaryWatch watch(g, cues);

    // Each case changes the state as a pass would, from the game scene.
    struct Case {
        std::string name;
        int opened;       // umbrellas opened in the pass
        int stockChange;  // besides the opening
        int healthChange;
        int caught;
    };
    const std::vector<Case> cases{
        {"a catch", 0, 1, 0, 1},
        {"an umbrella opened", 1, 0, 0, 0},
        {"opened and caught", 1, 1, -5, 1},
        {"a hit", 0, 0, -5, 0},
        {"a retry that reset the stock", 0, 3, 100, 0},
    };
    int caught = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.gameState = dw::Scene::game;
        g.player1.umbrellas = 3;
        g.player1.health = 50;
        watch.before();
        for (int i = 0; i < c.opened; ++i) {
            g.player1.umbrellas -= 1;
            g.mixer.playEffect(g.sfxArms);
        }
        g.player1.umbrellas += c.stockChange;
        g.player1.health += c.healthChange;
        watch.after();
        caught += c.caught;
        EXPECT_EQ(watch.summary(0, 0).caught, caught);
    }
    // Outside play a rise in the stock is no catch.
    g.gameState = dw::Scene::paused;
    watch.before();
    g.player1.umbrellas = 6;
    g.gameState = dw::Scene::splash;
    watch.after();
    g.mixer.playEffect(g.sfxHurt);
    g.mixer.playEffect(g.sfxHurt);
    const dw::ReplaySummary s = watch.summary(12, 400);
    EXPECT_EQ(s.caught, caught);
    EXPECT_EQ(s.hits, 2);
    EXPECT_EQ(s.stock, 6);
    EXPECT_EQ(s.visited, (std::vector<dw::Scene>{dw::Scene::splash}));
    EXPECT_EQ(s.sceneChanges, 1);
    EXPECT_EQ(s.windowHash, dw::surfaceHash(g.screen->surface()));
}

// A pass's queue: `count` events, every `step`-th a key-down (cycling
// through the keys), the others what the game ignores (mouse moves,
// key-ups, window events).
std::vector<Event> queueOf(std::size_t count, std::size_t step) {
    std::vector<Event> q(count);
    for (std::size_t i = 0; i < count; i += step) {
        q[i] = Event::keyDown(static_cast<Key>(i % dw::kKeyCount));
    }
    return q;
}

TEST(RecordingInput, RecordsWhatTheGameReactsToAndItsReplayTakesIt) {
    struct Case {
        std::string name;
        std::vector<Event> queued;
        std::size_t kept;  // the events the game and the file get
    };
    std::vector<Event> moves(6000);
    moves.push_back(Event::keyDown(Key::Escape));
    std::vector<Event> closed = queueOf(10, 3);
    closed.insert(closed.begin() + 4, Event::quit());
    const std::vector<Case> cases{
        {"6000 mouse moves and an Escape", moves, 1},
        {"key-downs, a close and the rest", closed, 5},
        {"a full queue of key-downs", queueOf(dw::kMaxEventsPerPass, 1), dw::kMaxEventsPerPass},
        {"more key-downs than one pass records", queueOf(dw::kMaxEventsPerPass + 7, 1),
         dw::kMaxEventsPerPass},
        {"a full queue, every other one a key-down", queueOf(dw::kMaxEventsPerPass, 2),
         (dw::kMaxEventsPerPass + 1) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile scratch("queue.dwr");
        const fs::path& file = scratch.path;
        std::vector<Event> given;
        {
            dwtest::FakeInput input;
            input.queue.assign(c.queued.begin(), c.queued.end());
            dw::RecordingWriter writer(file.string(), 5);
            dw::RecordingInput recording(input, writer);
            given = recording.events();
            writer.finish();
        }
        ASSERT_EQ(given.size(), c.kept);
        std::vector<Event> reacted;
        for (const Event& e : c.queued) {
            if (e.kind != Event::Kind::Other && reacted.size() < c.kept) {
                reacted.push_back(e);
            }
        }
        dw::ReplayCursor cursor = cursorOf(file);
        const std::vector<Event> replayed = cursor.events();
        ASSERT_EQ(replayed.size(), c.kept);
        for (std::size_t i = 0; i < c.kept; ++i) {
            ASSERT_EQ(given[i].kind, reacted[i].kind) << i;
            ASSERT_EQ(given[i].key, reacted[i].key) << i;
            ASSERT_EQ(replayed[i].kind, reacted[i].kind) << i;
            ASSERT_EQ(replayed[i].key, reacted[i].key) << i;
        }
        EXPECT_NO_THROW(cursor.finish());
    }
}

// Four chunks: the start, a first pass, a second pass, the end.
std::vector<Bytes> twoPassChunks() {
    dw::RecordingEncoder enc;
    dw::ChunkPacker packer;
    std::vector<Bytes> chunks;
    enc.startFrameClock(1000);
    enc.now(1.8e9);
    chunks.push_back(packer.pack(enc.take()));
    enc.events({Event::keyDown(Key::Z)});
    enc.waitFrame(1033);
    chunks.push_back(packer.pack(enc.take()));
    enc.now(1.8e9 + 0.033);
    enc.events({});
    enc.waitFrame(1066);
    chunks.push_back(packer.pack(enc.take()));
    enc.end();
    chunks.push_back(packer.pack(enc.take()));
    return chunks;
}

Bytes joined(const std::vector<Bytes>& chunks) {
    Bytes out = dw::recordingHeader(7);
    for (const Bytes& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

TEST(ReplayCursor, ADamagedChunkEndsTheReplayThereAfterThePassesBefore) {
    const std::vector<Bytes> chunks = twoPassChunks();
    const std::size_t chunk3 = dw::kRecordingHeaderSize + chunks[0].size() + chunks[1].size();
    const std::size_t chunk4 = chunk3 + chunks[2].size();
    struct Case {
        std::string name;
        Bytes bytes;
        int passesBefore;  // the passes that replay before the damage shows
        std::string line;
    };
    Bytes sumDamaged = joined(chunks);
    sumDamaged[chunk3 + 9] ^= 0x10;
    Bytes lengthZero = joined(chunks);
    std::fill_n(lengthZero.begin() + static_cast<std::ptrdiff_t>(chunk4), 4, 0);
    std::vector<Bytes> unknown = chunks;
    {
        // The same stream, its third chunk's readings replaced by a tag no game writes.
        dw::RecordingEncoder enc;
        dw::ChunkPacker packer;
        enc.startFrameClock(1000);
        enc.now(1.8e9);
        packer.pack(enc.take());
        enc.events({Event::keyDown(Key::Z)});
        enc.waitFrame(1033);
        packer.pack(enc.take());
        unknown[2] = packer.pack(Bytes{0x02, 0x01, 0xee});
        unknown.resize(3);
    }
    Bytes afterEnd = joined(chunks);
    afterEnd.push_back(0x00);
    const std::size_t end = afterEnd.size() - 1;
    const std::vector<Case> cases{
        {"a damaged chunk", sumDamaged, 1,
         "f: byte " + std::to_string(chunk3) + ": a damaged chunk (checksum); replayed up to pass 2"},
        {"a chunk of no length", lengthZero, 2,
         "f: byte " + std::to_string(chunk4) + ": a chunk of impossible length 0; replayed up to pass 3"},
        {"an unknown reading", joined(unknown), 1,
         "f: byte " + std::to_string(chunk3) + ": unpacked byte 2: an unknown reading (tag 238); " +
             "replayed up to pass 2"},
        {"data after the end marker", afterEnd, 2,
         "f: byte " + std::to_string(end) + ": data after the end marker; replayed up to pass 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dw::ReplayCursor cursor = cursorOf(c.bytes);
        EXPECT_EQ(cursor.startFrameClock(), 1000u);
        try {
            EXPECT_EQ(cursor.now(), 1.8e9);
            EXPECT_EQ(cursor.events().size(), 1u);
            EXPECT_EQ(cursor.waitFrame(), 1033u);
            EXPECT_EQ(cursor.now(), 1.8e9 + 0.033);
            EXPECT_TRUE(cursor.events().empty());
            EXPECT_EQ(cursor.waitFrame(), 1066u);
            cursor.finish();
            ADD_FAILURE() << "replayed to the end";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(e.status, 2);
            EXPECT_EQ(std::string(e.what()), c.line);
            EXPECT_EQ(cursor.passesDone(), static_cast<std::uint64_t>(c.passesBefore));
        }
    }
}

// Gives the chunk of a file and then fails, as an allocation for the next
// chunk would.
class FailingSource : public dw::ByteSource {
public:
    explicit FailingSource(Bytes bytes, std::size_t failFrom)
        : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        if (at_ >= failFrom_) {
            throw std::bad_alloc();
        }
        const std::size_t n = std::min(into.size(), bytes_.size() - at_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

private:
    Bytes bytes_;
    std::size_t failFrom_;
    std::size_t at_ = 0;
};

TEST(ReplayCursor, MemoryThatRunsOutIsOneLineAboutTheFile) {
    const std::vector<Bytes> chunks = twoPassChunks();
    const std::size_t chunk2 = dw::kRecordingHeaderSize + chunks[0].size();
    dw::ReplayCursor cursor(std::make_unique<FailingSource>(joined(chunks), chunk2), "f");
    cursor.startFrameClock();
    cursor.now();
    try {
        cursor.events();
        FAIL() << "read on without memory";
    } catch (const dw::RecordingError& e) {
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(std::string(e.what()),
                  "f: byte " + std::to_string(chunk2) +
                      ": not enough memory for the chunk there; replayed up to pass 1");
    }
}

// A live queue that gives an Escape at its `escapeAt`-th reading.
class LaterEscape : public dw::Input {
public:
    explicit LaterEscape(int escapeAt) : escapeAt_(escapeAt) {}
    int reads = 0;
    std::vector<Event> events() override {
        return ++reads == escapeAt_ ? std::vector<Event>{Event{}, Event::keyDown(Key::Escape)}
                                    : std::vector<Event>{Event{}};
    }
    dw::KeyState keyboard() override { return {}; }

private:
    int escapeAt_;
};

Bytes waitsFile(std::uint64_t start, const std::vector<std::uint64_t>& waitEnds) {
    dw::RecordingEncoder enc;
    enc.startFrameClock(start);
    for (const std::uint64_t w : waitEnds) {
        enc.waitFrame(w);
    }
    enc.end();
    Bytes file = dw::recordingHeader(0);
    dw::ChunkPacker packer;
    const Bytes chunk = packer.pack(enc.take());
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

TEST(ReplayClock, AWindowedReplayWaitsAtMostASecondAndListensWhileItWaits) {
    struct Wait {
        std::uint64_t recorded;  // the tick the recorded wait ended at
        std::uint64_t waited;    // how long the replay waits for it
    };
    const std::uint64_t t0 = 1000;
    const std::vector<Wait> waits{
        {t0 + 1000, 1000},                 // a second, in full
        {t0 + 2001, 1000},                 // just over, cut
        {t0 + 2001 + (1ull << 40), 1000},  // a stall of 35 years
        {t0 + 2034 + (1ull << 40), 33},    // and the pace after it
        {t0 + 5, 0},                       // ticks that go back
        {t0 + 38, 33},                     // and on from there
        {t0 + 38 + (1ull << 63), 1000},    // half the ticks there are
        {t0 + 71 + (1ull << 63), 33},
    };
    std::vector<std::uint64_t> ends;
    for (const Wait& w : waits) {
        ends.push_back(w.recorded);
    }
    const Bytes file = waitsFile(t0, ends);
    {
        dw::ReplayCursor cursor = cursorOf(file);
        StepTicks real;
        dw::ReplayClock clock(cursor, &real);
        clock.startFrameClock();
        for (const Wait& w : waits) {
            const std::uint64_t before = real.t;
            clock.waitFrame();
            EXPECT_EQ(real.t - before, w.waited) << "wait to " << w.recorded;
        }
    }
    // An Escape read between the slices of a long wait ends it there.
    for (const int escapeAt : {1, 3, 20}) {
        SCOPED_TRACE(escapeAt);
        dw::ReplayCursor cursor = cursorOf(waitsFile(t0, {t0 + (1ull << 40)}));
        StepTicks real;
        LaterEscape live(escapeAt);
        dw::ReplayClock clock(cursor, &real, &live);
        clock.startFrameClock();
        const std::uint64_t before = real.t;
        EXPECT_THROW(clock.waitFrame(), dw::ReplayStopped);
        EXPECT_EQ(live.reads, escapeAt);
        EXPECT_LE(real.t - before, static_cast<std::uint64_t>(escapeAt) * dw::kReplaySleepSliceMs);
    }
}

TEST(ReplayClock, AskedToStopByASignalAWindowedReplayStopsInItsWait) {
#ifdef SIGHUP
    // As the game does for a window.
    dw::quitOnHangup();
    const std::vector<int> signals{SIGINT, SIGTERM, SIGHUP};
#else
    const std::vector<int> signals{SIGINT, SIGTERM};
#endif
    for (const int sig : signals) {
        SCOPED_TRACE(sig);
        const dw::SdlLibrary library;
        dw::SdlInput live;
        dw::ReplayCursor cursor = cursorOf(waitsFile(0, {1ull << 40}));
        StepTicks real;
        dw::ReplayClock clock(cursor, &real, &live);
        clock.startFrameClock();
        // The media library (the game, for SIGHUP) turns the signal into the
        // window's close.
        std::raise(sig);
        EXPECT_THROW(clock.waitFrame(), dw::ReplayStopped);
    }
}

// Windows has no full device to write to (wine passes the name on to the
// build machine's, which a real Windows would not).
#ifndef _WIN32
TEST(RecordingWriter, AFailedWriteIsSaidOnceAndTheGameGoesOn) {
    std::vector<std::string> said;
    dw::RecordingWriter w("/dev/full", 9, [&said](const std::string& line) { said.push_back(line); });
    const std::string line = "/dev/full: cannot write the recording: No space left on device";
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.failure(), line);
    for (std::uint64_t ms = 0; ms < 5000; ms += 33) {
        w.encoder().now(1.0);
        w.encoder().events({Event::keyDown(Key::Z)});
        w.encoder().waitFrame(ms);
        w.passEnded(ms);
        // What the game reads while the recording is stopped is not kept.
        EXPECT_LT(w.encoder().pending(), 1000u);
    }
    w.finish();
    EXPECT_EQ(said, std::vector<std::string>{line});
}
#endif

}  // namespace

// The real game through the shell: on Windows, scripts/test-windows.sh
// replays the committed demo with the unzipped exe instead.
#ifndef _WIN32
namespace {

struct GameRun {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    const Bytes b = readFile(p);
    return {b.begin(), b.end()};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecker = true;
#elif defined(__has_feature)
constexpr bool kAddressChecker = __has_feature(address_sanitizer);
#else
constexpr bool kAddressChecker = false;
#endif

// The real game, headless, from the directory holding res/, with its output
// given by `feed` when set, and held to a gigabyte of memory (five times what
// the committed demo takes) where the address checker, which sets aside far
// more for itself, is not built in.
GameRun replayHeadless(const fs::path& file, const std::string& feed = "") {
    const fs::path out = scratchFile("out.txt");
    const fs::path err = scratchFile("err.txt");
    const std::string limit = kAddressChecker ? "" : "ulimit -v 1048576; ";
    const std::string cmd = limit + (feed.empty() ? "" : feed + " | ") + "'" +
                            fs::absolute(DWGAME_EXE).string() + "' --replay '" + file.string() +
                            "' --headless >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    GameRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// A file of `chunks` chunks each of a megabyte of repeated tick readings:
// about a kilobyte a chunk on the disk, a million readings each once read.
Bytes hugeCounts(std::uint64_t pack, int chunks) {
    Bytes file = dw::recordingHeader(pack);
    Bytes payload;
    const std::size_t tags = dw::kMaxChunkPayload - 3;
    dw::putVarint(payload, tags);
    payload.resize(payload.size() + tags, 0x01);
    dw::ChunkPacker packer;
    for (int i = 0; i < chunks; ++i) {
        const Bytes c = packer.pack(payload);
        file.insert(file.end(), c.begin(), c.end());
    }
    return file;
}

TEST(ReplayCommand, FilesThatDontFitGiveOneLineAndAStatus) {
    const std::uint64_t pack = dw::assetPackHash("res");
    const Bytes startOnly = fileOf({[](dw::RecordingEncoder& e) { e.startFrameClock(5000); }}, pack);
    Bytes bomb = dw::recordingHeader(pack);
    {
        dw::ChunkPacker packer;
        const Bytes c = packer.pack(Bytes(2 * dw::kMaxChunkPayload, 0x01));
        bomb.insert(bomb.end(), c.begin(), c.end());
    }
    const fs::path header = scratchFile("header.dwr");
    writeFile(header, dw::recordingHeader(pack));
    struct Case {
        std::string name;
        std::optional<Bytes> bytes;  // none: no such file, or `path`
        int status;
        std::string line;       // after the file name and ": "
        std::string path = {};  // read instead of a file with `bytes`
        std::string feed = {};  // a command whose output the game reads
    };
    const std::vector<Case> cases{
        {"no such file", std::nullopt, 2, "cannot read the recording: No such file or directory"},
        {"not a recording", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, 2,
         "byte 0: not a recording (no DWREPLAY mark)"},
        {"another asset pack", goodFile(), 2,
         "byte 10: made with a different asset pack (0000000000000007, res/ holds " + dw::hex64(pack) + ")"},
        {"cut short", startOnly, 2,
         "stops without an end marker at byte " + std::to_string(startOnly.size()) +
             "; replayed up to pass 1"},
        {"a game that ends at once",
         fileOf({[](dw::RecordingEncoder& e) {
                    e.startFrameClock(5000);
                    e.end();
                }},
                pack),
         3, "replay diverged at pass 1: the game read the wall clock where the recording has the end marker"},
        {"a chunk that unpacks too large", bomb, 2, "byte 22: a chunk that unpacks too large"},
        {"zeros for ever", std::nullopt, 2, "byte 0: not a recording (no DWREPLAY mark)", "/dev/zero"},
        {"a header, then zeros for ever", std::nullopt, 2, "byte 22: a chunk of impossible length 0",
         "/dev/stdin", "{ cat '" + header.string() + "'; cat /dev/zero; }"},
        {"64 million readings in a small file", hugeCounts(pack, 64), 3,
         "replay diverged at pass 1: the game read the frame clock's start where the recording has the "
         "ticks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.path.empty() ? scratchFile("bad.dwr") : fs::path(c.path);
        if (c.path.empty()) {
            fs::remove(file);
        }
        if (c.bytes) {
            writeFile(file, *c.bytes);
        }
        const GameRun r = replayHeadless(file, c.feed);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        const std::string prefix = c.status == 3 ? "" : file.string() + ": ";
        EXPECT_EQ(r.err, prefix + c.line + "\n");
        if (c.path.empty()) {
            fs::remove(file);
        }
    }
    fs::remove(header);
}

// Where each chunk of a whole file starts.
std::vector<std::size_t> chunkStarts(const Bytes& file) {
    std::vector<std::size_t> starts;
    for (std::size_t at = dw::kRecordingHeaderSize; at + dw::kChunkHeaderSize <= file.size();) {
        starts.push_back(at);
        at += dw::kChunkHeaderSize + static_cast<std::size_t>(dw::getLe(file, at, 4));
    }
    return starts;
}

TEST(ReplayCommand, ADamagedChunkEndsTheReplayWhereItIs) {
    const Bytes demo = readFile(fs::path(DW_TEST_DATA) / "demo.dwr");
    const std::vector<std::size_t> starts = chunkStarts(demo);
    ASSERT_GT(starts.size(), 40u);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{40}}) {
        const std::size_t at = starts[chunk];
        SCOPED_TRACE(at);
        // Cut there, the file replays up to a pass; damaged there, it must
        // replay as far.
        const fs::path cut = scratchFile("cut.dwr");
        writeFile(cut, Bytes(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(at)));
        const GameRun cutRun = replayHeadless(cut);
        const std::string cutLine = cut.string() + ": stops without an end marker at byte " +
                                    std::to_string(at) + "; replayed up to pass ";
        ASSERT_EQ(cutRun.err.rfind(cutLine, 0), 0u) << cutRun.err;
        const std::string pass = cutRun.err.substr(cutLine.size());  // with its newline
        ASSERT_GT(std::stoul(pass), chunk);

        const fs::path damaged = scratchFile("damaged.dwr");
        writeFile(damaged, with(demo, at + dw::kChunkHeaderSize + 2,
                                static_cast<std::uint8_t>(demo[at + dw::kChunkHeaderSize + 2] ^ 0x40)));
        const GameRun r = replayHeadless(damaged);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, damaged.string() + ": byte " + std::to_string(at) +
                             ": a damaged chunk (checksum); replayed up to pass " + pass);
        fs::remove(cut);
        fs::remove(damaged);
    }
}

// The first `passes` passes of a recording written anew, every wait from
// pass `stallAt` on pushed `stallMs` later, then an end marker.
Bytes stalled(const Bytes& file, std::uint64_t passes, std::uint64_t stallAt, std::uint64_t stallMs) {
    dw::RecordingReader reader(std::make_unique<dw::MemorySource>(file));
    dw::RecordingEncoder enc;
    dw::ChunkReadings chunk;
    std::uint64_t waits = 0;
    while (waits < passes && reader.next(chunk)) {
        for (const Reading& r : chunk.readings) {
            if (waits == passes) {
                break;
            }
            switch (r.kind) {
            case Reading::Kind::Now: enc.now(std::bit_cast<double>(r.value)); break;
            case Reading::Kind::Ticks: enc.ticks(r.value); break;
            case Reading::Kind::StartFrameClock: enc.startFrameClock(r.value); break;
            case Reading::Kind::WaitFrame:
                ++waits;
                enc.waitFrame(r.value + (waits >= stallAt ? stallMs : 0));
                break;
            case Reading::Kind::Events: enc.events(chunk.batch(r.value)); break;
            case Reading::Kind::Keyboard: enc.keyboard(dw::keysFromMask(r.value)); break;
            case Reading::Kind::End:
            case Reading::Kind::Failure: break;
            }
        }
    }
    enc.end();
    Bytes out = dw::recordingHeader(reader.header().assetHash);
    dw::ChunkPacker packer;
    const Bytes c = packer.pack(enc.take());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The real game in a window on the dummy drivers, its settings kept apart;
// `stop` when set is sent once the media library has taken the signal over
// (it turns SIGINT and SIGTERM into the window's close; the game does the same
// with SIGHUP once SIGTERM's handler is in). Waits at most a minute for the
// game to end; past that it is killed and `status` is -1.
GameRun windowedGame(const std::vector<std::string>& args, int stop = 0) {
    const fs::path home = scratchFile("home");
    const fs::path out = scratchFile("out.txt");
    const fs::path err = scratchFile("err.txt");
    fs::create_directories(home);
    std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home.string(),
                                 "XDG_DATA_HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string()};
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("SDL_", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("XDG_", 0) != 0) {
            env.push_back(v);
        }
    }
    const std::string exe = fs::absolute(DWGAME_EXE).string();
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp;
    std::vector<char*> argp;
    for (std::string& v : env) {
        envp.push_back(v.data());
    }
    for (std::string& a : argv) {
        argp.push_back(a.data());
    }
    envp.push_back(nullptr);
    argp.push_back(nullptr);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execve(exe.c_str(), argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    int raw = 0;
    bool ended = false;
    bool signalled = stop == 0;
    for (int tick = 0; tick < 6000 && !ended; ++tick) {
        ended = ::waitpid(pid, &raw, WNOHANG) == pid;
        // Only once the child runs the game: before its exec it still has
        // this process's handlers, SDL's among them.
        std::error_code ec;
        const bool isGame =
            fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::canonical(exe);
        if (!ended && !signalled && isGame) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1u) != 0) {
                    ::kill(pid, stop);
                    signalled = true;
                }
            }
        }
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
    }
    GameRun r{ended && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove_all(home);
    fs::remove(out);
    fs::remove(err);
    return r;
}

TEST(ReplayCommand, AWindowedReplayCutsAStallToASecond) {
    const Bytes demo = readFile(fs::path(DW_TEST_DATA) / "demo.dwr");
    // Pass 5 recorded as if the machine had slept for 35 years.
    const fs::path file = scratchFile("stall.dwr");
    writeFile(file, stalled(demo, 10, 5, 1ull << 40));
    const GameRun r = windowedGame({"--replay", file.string()});
    // The game goes on past the recording's end.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("replay diverged at pass 11: the game read ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with(" where the recording has the end marker\n")) << r.err;
    fs::remove(file);
}

TEST(RecordCommand, ARecordingEndsWithItsMarkerOrSaysWhyItCouldNot) {
    struct Case {
        std::string name;
        std::string file;  // empty: a scratch file
        int signal;
        int status;
        std::string err;
    };
    const std::vector<Case> cases{
        {"a file", "", SIGTERM, 0, ""},
        {"Ctrl+C", "", SIGINT, 0, ""},
        // The terminal closed.
        {"a hang-up", "", SIGHUP, 0, ""},
        {"a full disk", "/dev/full", SIGTERM, 2,
         "/dev/full: cannot write the recording: No space left on device\n"},
        // The file the game failed to make is named.
        {"no such folder", "/nonexistent/game.dwr", SIGTERM, 2,
         "/nonexistent/game.dwr.part: cannot write the recording: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.file.empty() ? scratchFile("recorded.dwr") : fs::path(c.file);
        const GameRun r = windowedGame({"--record", file.string()}, c.signal);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        if (c.file.empty()) {
            // Closed as a player closes it, the game wrote its end marker.
            EXPECT_FALSE(fs::exists(dw::RecordingWriter::partPath(file.string())));
            fs::remove(dw::RecordingWriter::partPath(file.string()));
            if (!fs::exists(file)) {
                ADD_FAILURE() << "no recording";
                continue;
            }
            const WholeFile rec = parseFile(file);
            EXPECT_TRUE(rec.ended);
            EXPECT_EQ(rec.assetHash, dw::assetPackHash("res"));
            EXPECT_GT(rec.readings.size(), 2u);
            EXPECT_EQ(rec.readings.back().kind, Reading::Kind::End);
            fs::remove(file);
        }
    }
}

}  // namespace
#endif
