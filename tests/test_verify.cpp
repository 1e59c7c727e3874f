// The board's verifier: the rules alone, replaying a recording with nothing
// drawn or played, must come to what the real headless replay comes to, on
// every recording we have; and it refuses what the board must not count,
// each for its own reason.
#include "board/quiet_replay.h"
#include "board/verify.h"
#include "dwgame/game.h"
#include "fakes/fake_platform.h"
#include "fakes/replay_steps.h"
#include "helpers.h"
#include "platform/daily.h"
#include "platform/recorded_platform.h"
#include "platform/recording/format.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"
#include "platform/sdl_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using dw::board::Refusal;
namespace fs = std::filesystem;

// Slurp gives chars, which may be signed; the range copy turns each into its unsigned byte, so a
// char of -1 becomes 255.
Bytes bytesOf(const fs::path& p) {
    const std::string s = dwtest::slurp(p);
    return {s.begin(), s.end()};
}

// The callers of this and of onOurPack are in the part left out on Windows, so the attribute keeps
// that build free of unused-function warnings.
[[maybe_unused]] void writeBytes(const fs::path& p, const Bytes& b) {
    dwtest::spill(p, std::string(b.begin(), b.end()));
}

// Loaded from res on the first call and kept for the rest of the process, so the crafted files and
// the quiet replays share one pack and one hash. The path is relative: the tests must run from the
// folder that holds res.
const dw::board::LoadedPack& pack() {
    static const dw::board::LoadedPack loaded("res");
    return loaded;
}

// The same bytes claiming our pack, with every checksum made right.
[[maybe_unused]] Bytes onOurPack(Bytes b) {
    // The pack's hash sits in header bytes 10 to 17, lowest byte first: a hash of
    // 0x1122334455667788 puts 0x88 at byte 10 and 0x11 at byte 17. Input shorter than a header has
    // no room for it and skips this step.
    if (b.size() >= dw::kRecordingHeaderSize) {
        for (std::size_t i = 0; i < 8; ++i) {
            b[10 + i] = static_cast<std::uint8_t>(pack().hash() >> (8 * i));
        }
    }
    return dwtest::withGoodSums(std::move(b));
}

// A whole file on our pack of the readings `write` encodes, in one chunk.
Bytes craft(const std::function<void(dw::RecordingEncoder&)>& write) {
    // The readings are encoded first, then taken out and packed behind the header. Nothing here
    // adds an end marker, so `write` must call end() itself if the file is to count as whole.
    dw::RecordingEncoder enc;
    write(enc);
    Bytes file = dw::recordingHeader(pack().hash());
    dw::ChunkPacker packer;
    const Bytes chunk = packer.pack(enc.take());
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// A day's rain left on the title for `passes`, then Escape.
Bytes titleOnly(int passes) {
    // Each loop turn is one pass with an empty event list, and the Escape takes a pass of its own,
    // so titleOnly(40) holds 41 passes. No game is started, which makes the file replay well and
    // yet have no run to give.
    return craft([passes](dw::RecordingEncoder& enc) {
        enc.rain(dw::publicRain({2026, 12, 16}));
        for (int i = 0; i < passes; ++i) {
            enc.events({});
            enc.passEnds();
        }
        enc.events({dw::Event::keyDown(dw::Key::Escape)});
        enc.passEnds();
        enc.end();
    });
}

// These words are also what kindOf returns for the real replay, so the two lists must be kept in
// step. There is no default case, so a compiler that checks switches can point out a new Refusal
// that has no name here.
const char* refusalName(Refusal r) {
    switch (r) {
    case Refusal::none: return "none";
    case Refusal::notRecording: return "notRecording";
    case Refusal::otherVersion: return "otherVersion";
    case Refusal::otherPack: return "otherPack";
    case Refusal::tooLarge: return "tooLarge";
    case Refusal::tooLong: return "tooLong";
    case Refusal::damaged: return "damaged";
    case Refusal::doesNotReplay: return "doesNotReplay";
    case Refusal::noRun: return "noRun";
    }
    return "?";
}

TEST(Verify, RefusesEachKindOfBadRunForItsOwnReason) {
    const Bytes demo = bytesOf(fs::path(DW_TEST_DATA) / "daily-demo.dwr");
    ASSERT_GT(demo.size(), 200U);
    // Byte 8 carries the format version and byte 12 lies inside the pack's hash. Both copies get
    // their checksums made right in the table below; otherwise they could be refused as damaged
    // before the field under test mattered.
    Bytes version = demo;
    version[8] = 2;
    Bytes otherPack = demo;
    otherPack[12] ^= 0x40;
    // This copy keeps its old checksums on purpose: one changed bit near the end must be caught by
    // the sum, not by the replay.
    Bytes flipped = demo;
    flipped[demo.size() - 3] ^= 0x10;
    Bytes after = demo;
    after.push_back(0);
    const Bytes diverges = craft([](dw::RecordingEncoder& enc) {
        enc.rain(dw::publicRain({2026, 12, 16}));
        // The title asks for the events first.
        enc.keyboard({});
        enc.end();
    });
    // One whole pass is recorded before the failure, so the failure belongs to the second, and the
    // reason must say pass 2.
    const Bytes failed = craft([](dw::RecordingEncoder& enc) {
        enc.rain(dw::publicRain({2026, 12, 16}));
        enc.events({});
        enc.passEnds();
        enc.failure({2, "res/titletheme.ogg: gone", ""});
        enc.end();
    });
    const dw::board::VerifyLimits plain;
    // Each of these limits changes one bound and leaves the others at their defaults, so a refusal
    // can come from that bound alone. small and exact stand on both sides of the byte limit: a
    // file of exactly maxBytes is accepted, and one byte more is refused.
    dw::board::VerifyLimits few;
    few.maxPasses = 100;
    dw::board::VerifyLimits small;
    small.maxBytes = demo.size() - 1;
    dw::board::VerifyLimits noCpu;
    noCpu.maxCpuSeconds = 0;
    dw::board::VerifyLimits exact;
    exact.maxBytes = demo.size();

    const struct {
        const char* name;
        Bytes bytes;
        dw::board::VerifyLimits limits;
        Refusal want;
        const char* says;
    } cases[] = {
        {"whole, at its byte bound", demo, exact, Refusal::none, ""},
        {"empty", {}, plain, Refusal::notRecording, "not a recording"},
        {"text",
         {'h', 'e', 'l', 'l', 'o', ' ', 'b', 'o', 'a', 'r', 'd', '!'},
         plain,
         Refusal::notRecording,
         "not a recording"},
        {"another format", dwtest::withGoodSums(version), plain, Refusal::otherVersion, "format 2"},
        {"another pack", dwtest::withGoodSums(otherPack), plain, Refusal::otherPack, "pictures and sounds"},
        {"a byte over its bound", demo, small, Refusal::tooLarge, "larger than"},
        {"more passes than its bound", demo, few, Refusal::tooLong, "100 passes"},
        {"over its CPU time", demo, noCpu, Refusal::tooLong, "longer to check"},
        {"cut in the middle",
         Bytes(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(demo.size() / 2)), plain,
         Refusal::damaged, "cut short"},
        {"the header alone", Bytes(demo.begin(), demo.begin() + 22), plain, Refusal::damaged, "end marker"},
        {"a damaged chunk", flipped, plain, Refusal::damaged, "checksum"},
        {"a byte after the end", after, plain, Refusal::damaged, "after the end marker"},
        {"readings the rules don't ask for", diverges, plain, Refusal::doesNotReplay, "pass 1"},
        {"a game that failed in play", failed, plain, Refusal::damaged, "stopped on an error at pass 2"},
        {"no game played", titleOnly(40), plain, Refusal::noRun, "game-over screen"},
    };
    const dw::board::Verifier verifier("res");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dw::board::Verdict v = dw::board::verifyRecording(c.bytes, "res", c.limits);
        // Compared by name so that a failure prints a word such as tooLong instead of a bare
        // number.
        EXPECT_EQ(refusalName(v.refusal), std::string(refusalName(c.want))) << v.reason;
        EXPECT_EQ(v.ok, c.want == Refusal::none);
        EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
        EXPECT_EQ(v.reason.find('\n'), std::string::npos);
        // A refused recording must carry no score and no hash, so a caller that forgets to look at
        // ok finds nothing to count.
        if (!v.ok) {
            EXPECT_EQ(v.points, 0);
            EXPECT_EQ(v.inputsHash, "");
        }
        // Verifier::verify is given no limits here, so only rows that use the default ones can be
        // compared with it. The row a byte over its bound, for example, is skipped.
        if (c.limits.maxPasses == plain.maxPasses && c.limits.maxBytes == plain.maxBytes &&
            c.limits.maxCpuSeconds == plain.maxCpuSeconds) {
            const dw::board::Verdict again = verifier.verify(c.bytes);
            EXPECT_EQ(again.refusal, v.refusal) << "a Verifier keeps the pack, and decides the same";
            EXPECT_EQ(again.reason, v.reason);
        }
    }
}

// The passes a committed recording's summary gives.
std::uint64_t committedPasses(const std::string& name) {
    // The label \"passes: \" is eight characters long, so the number begins eight past where it is
    // found, and stoull stops at the first character that is not a digit: \"passes: 1234\"
    // followed by a new line gives 1234.
    const std::string summary = dwtest::slurp(fs::path(DW_TEST_DATA) / name);
    return std::stoull(summary.substr(summary.find("passes: ") + 8));
}

TEST(Verify, GivesTheLastFinishedRunOfARecording) {
    const dw::board::Verifier verifier("res");
    // The daily demo: title, help, a start, a game stood out in the rain, a
    // retry, Escape. Its summary is committed beside it.
    const dw::board::Verdict daily = verifier.verify(bytesOf(fs::path(DW_TEST_DATA) / "daily-demo.dwr"));
    ASSERT_TRUE(daily.ok) << daily.reason;
    ASSERT_TRUE(daily.rain.has_value());
    EXPECT_EQ(*daily.rain, dw::publicRain({2026, 1, 1}));
    EXPECT_LE(daily.health, 0) << "a run ends at the game-over screen when its health is gone";
    EXPECT_GT(daily.points, 0);
    EXPECT_EQ(daily.passes, committedPasses("daily-demo.summary"));
    EXPECT_GT(daily.seconds, 0);
    // passes counts the whole session, with its menus and both games, while seconds counts only
    // the run that is given. The seconds must therefore stay below a thirtieth of the passes: a
    // session of 3000 passes allows at most 99.
    EXPECT_LT(daily.seconds, static_cast<int>(daily.passes / 30));
    EXPECT_EQ(daily.inputsHash.size(), 16U);

    // This recording is of a game without a day's rain. It still verifies, but its verdict must
    // leave rain empty so that it cannot be taken for a daily run.
    const dw::board::Verdict free = verifier.verify(bytesOf(fs::path(DW_TEST_DATA) / "demo.dwr"));
    ASSERT_TRUE(free.ok) << free.reason;
    EXPECT_FALSE(free.rain.has_value());
    EXPECT_LE(free.health, 0);
    EXPECT_EQ(free.passes, committedPasses("demo.summary"));
    EXPECT_NE(free.inputsHash, daily.inputsHash);
}

// Verdicts reached one at a time serve as the standard; then two threads share the same Verifier,
// and each of their verdicts must match it. State kept inside the Verifier between calls would
// show up here as a difference.
TEST(Verify, ServesSeveralThreadsAtOnce) {
    const dw::board::Verifier verifier("res");
    const std::vector<Bytes> files{bytesOf(fs::path(DW_TEST_DATA) / "daily-demo.dwr"),
                                   bytesOf(fs::path(DW_TEST_DATA) / "demo.dwr"), titleOnly(500)};
    std::vector<dw::board::Verdict> alone;
    for (const Bytes& f : files) {
        alone.push_back(verifier.verify(f));
    }
    std::vector<std::future<std::vector<dw::board::Verdict>>> workers;
    for (int t = 0; t < 2; ++t) {
        // The verifier and the files are captured by reference. That holds because both are
        // declared before the futures, and a future from std::async waits for its thread when it
        // is destroyed, even if the test leaves early.
        workers.push_back(std::async(std::launch::async, [&verifier, &files, t] {
            std::vector<dw::board::Verdict> got;
            for (std::size_t i = 0; i < files.size() * 2; ++i) {
                // Starting at t sets the threads one file apart: with three files, thread 0 takes
                // 0, 1, 2, 0, 1, 2 and thread 1 takes 1, 2, 0, 1, 2, 0. The check below finds the
                // expected verdict with the same sum, so the two must change together.
                got.push_back(verifier.verify(files[(i + static_cast<std::size_t>(t)) % files.size()]));
            }
            return got;
        }));
    }
    for (int t = 0; t < 2; ++t) {
        const std::vector<dw::board::Verdict> got = workers[static_cast<std::size_t>(t)].get();
        for (std::size_t i = 0; i < got.size(); ++i) {
            const dw::board::Verdict& want = alone[(i + static_cast<std::size_t>(t)) % files.size()];
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].ok, want.ok);
            EXPECT_EQ(got[i].reason, want.reason);
            EXPECT_EQ(got[i].points, want.points);
            EXPECT_EQ(got[i].passes, want.passes);
            EXPECT_EQ(got[i].inputsHash, want.inputsHash);
        }
    }
}

#ifndef _WIN32

// The summary a headless replay prints, but for the window's hash: the
// verifier has no picture.
std::string withoutPicture(const std::string& summary) {
    // Everything from the label on is dropped, so a line printed after the window hash would go
    // uncompared. Text without the label comes back whole, which lets both summaries go through
    // this function.
    const auto at = summary.find("window hash: ");
    return at == std::string::npos ? summary : summary.substr(0, at);
}

// What kind of end the real replay came to, in the verifier's words.
std::string kindOf(const dwtest::GameRun& r) {
    if (r.exited(0)) {
        return "whole";
    }
    const std::pair<const char*, const char*> kinds[] = {
        {"not a recording", "notRecording"},   {"format version", "otherVersion"},
        {"different asset pack", "otherPack"}, {"replay diverged", "doesNotReplay"},
        {"longer than a day", "tooLong"},
    };
    // The first text found in the error output decides. Any other failure counts as damaged, so
    // rewording one of these messages in the game makes the agreement test fail with a mismatch of
    // kinds.
    for (const auto& [says, kind] : kinds) {
        if (r.err.find(says) != std::string::npos) {
            return kind;
        }
    }
    return "damaged";
}

std::string kindOf(const dw::board::QuietReplay& q) {
    // The headless replay only asks whether a recording plays to its end, not whether a game was
    // finished in it. noRun is the board's own demand, so for this comparison it counts as whole.
    return q.refusal == Refusal::none || q.refusal == Refusal::noRun ? "whole" : refusalName(q.refusal);
}

// The file is only there to read if the tool succeeded, so callers check tool.exited(0) first.
struct MadeRun {
    dwtest::GameRun tool;
    fs::path file;
};

MadeRun makeRun(const fs::path& dir, const std::string& name, const std::string& script,
                const std::vector<std::string>& rain) {
    // The key script is written beside the recording under the same name, so two runs in one
    // folder need different names. The rain arguments are passed on as they are, and a --date
    // without a --key asks for the public rain.
    MadeRun made{{}, dir / (name + ".dwr")};
    const fs::path keys = dir / (name + ".keys");
    dwtest::spill(keys, script);
    std::vector<std::string> args{"--res", "res", "--keys", keys.string(), "--out", made.file.string()};
    args.insert(args.end(), rain.begin(), rain.end());
    dwtest::RunOptions options;
    options.exe = fs::absolute(DW_MAKE_RUN_EXE);
    made.tool = dwtest::runGame(args, options);
    return made;
}

const std::vector<std::string> kBoardRain{"--date", "2026-12-16", "--key", "0123456789abcdef"};

// Both replays judge each file, and they must agree first on the kind of end and then, for whole
// files, on the summary text. Runs made by the tool are also held against the verdict and what the
// tool itself printed.
TEST(Verify, AgreesWithTheHeadlessReplayOnEveryRecording) {
    dwtest::ScratchDir scratch("verify-agree");
    std::vector<fs::path> files{fs::path(DW_TEST_DATA) / "demo.dwr",
                                fs::path(DW_TEST_DATA) / "daily-demo.dwr"};
    // Filled before the fuzzers' inputs join the list, since those may be refused. The runs made
    // below are added one by one, but not their cut or flipped copies.
    std::set<fs::path> mustBeWhole(files.begin(), files.end());
    // The fuzzers' inputs as they are, and claiming our pack, so that they
    // get past the header to the readings.
    for (const char* corpus : {"corpus/replay", "regressions/replay", "corpus/submission"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(DW_FUZZ_DIR) / corpus)) {
            files.push_back(entry.path());
            const fs::path ours = scratch / ("ours-" + entry.path().filename().string());
            writeBytes(ours, onOurPack(bytesOf(entry.path())));
            files.push_back(ours);
        }
    }
    // Runs of our own: standing in the rain, umbrellas and walks both ways,
    // menu moves and a pause, on the board's key and on the public one.
    std::string umbrellas =
        "10 press z\n400 hold left\n700 release left\n900 hold right\n1300 release right\n";
    // Presses at 70, 130 and so on up to 2950, 49 in all, so some fall while a direction is held
    // and some while none is.
    for (int p = 70; p < 3000; p += 60) {
        umbrellas += std::to_string(p) + " press z\n";
    }
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> rain;
    } made[] = {
        {"stand", "10 press z\n", kBoardRain},
        {"umbrellas", umbrellas, kBoardRain},
        {"pause", "5 press down\n6 press up\n20 press z\n60 hold x\n61 release x\n90 press c\n", kBoardRain},
        {"public-key", "10 press z\n50 press z\n", {"--date", "2026-01-01"}},
    };
    std::map<fs::path, std::string> toolSaid;
    for (const auto& m : made) {
        const MadeRun r = makeRun(scratch.dir, m.name, m.script, m.rain);
        ASSERT_TRUE(r.tool.exited(0)) << m.name << ": " << r.tool.describe();
        files.push_back(r.file);
        mustBeWhole.insert(r.file);
        toolSaid[r.file] = r.tool.out;
        // Cut after the first chunk and with a byte flipped in the last.
        Bytes b = bytesOf(r.file);
        // The recording must be at least 200 bytes long for this range to be valid. Neither broken
        // copy gets new checksums, so the damage stays visible to both replays.
        writeBytes(scratch / (std::string(m.name) + "-cut.dwr"), Bytes(b.begin(), b.begin() + 200));
        b[b.size() - 2] ^= 1;
        writeBytes(scratch / (std::string(m.name) + "-flipped.dwr"), b);
        files.push_back(scratch / (std::string(m.name) + "-cut.dwr"));
        files.push_back(scratch / (std::string(m.name) + "-flipped.dwr"));
    }
    // A bound the real replay has: a day of passes; no other.
    dw::board::VerifyLimits bounds;
    bounds.maxPasses = dw::kMaxReplayPasses;
    // The size and CPU bounds are put out of reach because the real replay's kinds have no match
    // for them; a refusal on either would look like a disagreement about the rules.
    bounds.maxBytes = std::numeric_limits<std::size_t>::max();
    bounds.maxCpuSeconds = 1e9;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const dwtest::GameRun real = dwtest::runGame({"--replay", f.string(), "--headless"});
        // Checked before the kinds are compared: a replay that crashed or hung would otherwise
        // fall through to damaged and could agree with the verifier by accident.
        ASSERT_FALSE(real.timedOut || real.signal != 0) << real.describe();
        const dw::board::QuietReplay quiet = dw::board::replayQuietly(bytesOf(f), pack(), bounds);
        ASSERT_EQ(kindOf(quiet), kindOf(real)) << quiet.reason << " | " << real.describe();
        if (kindOf(real) != "whole") {
            // Agreement alone is not enough, as both sides could wrongly refuse a good recording.
            // The demos and the tool's runs must therefore never get here.
            EXPECT_EQ(mustBeWhole.count(f), 0U) << real.describe();
            continue;
        }
        EXPECT_EQ(withoutPicture(quiet.summary.text()), withoutPicture(real.out));
        // Only files made by the tool have an entry; the demos and the fuzzers' inputs are done
        // once the summaries match.
        if (const auto said = toolSaid.find(f); said != toolSaid.end()) {
            // The tool's run ends at its game over, so the summary's final
            // state is the run's, and so is the verdict's.
            const dw::board::Verdict v = dw::board::verifyRecording(bytesOf(f), "res", {});
            ASSERT_TRUE(v.ok) << v.reason;
            const std::string points = "points: " + std::to_string(v.points) + "\n";
            EXPECT_EQ(said->second, points + "seconds: " + std::to_string(v.seconds) +
                                        "\nhealth: " + std::to_string(v.health) +
                                        "\numbrellas: " + std::to_string(v.umbrellas) +
                                        "\npasses: " + std::to_string(v.passes) + "\n");
            // The new line at the end of each searched text keeps a number from matching the start
            // of a longer one, as 12 would in 120.
            EXPECT_NE(real.out.find("final " + points), std::string::npos) << real.out;
            EXPECT_NE(real.out.find("final health: " + std::to_string(v.health) + "\n"), std::string::npos);
            EXPECT_NE(real.out.find("umbrellas caught: " + std::to_string(v.umbrellas) + "\n"),
                      std::string::npos);
            EXPECT_NE(real.out.find("passes: " + std::to_string(v.passes) + "\n"), std::string::npos);
        }
    }
}

TEST(Verify, CopiesOfOneRunShareTheirInputsHash) {
    dwtest::ScratchDir scratch("verify-copies");
    const std::string run = "10 press z\n40 hold right\n70 release right\n100 press z\n";
    // The same run begun later, after menu moves and a visit to help.
    const std::string later =
        "3 press down\n4 press up\n8 press down\n9 press z\n30 press x\n60 press up\n"
        "80 press z\n110 hold right\n140 release right\n170 press z\n";
    // The later script holds the same run moved by 70: its presses and holds at 10, 40, 70 and 100
    // come at 80, 110, 140 and 170. The other rows change one thing each: an extra press at 130,
    // the next day, or the last digit of the key.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> rain;
        bool same;
    } cases[] = {
        {"later", later, kBoardRain, true},
        {"another umbrella", run + "130 press z\n", kBoardRain, false},
        {"another day", run, {"--date", "2026-12-17", "--key", "0123456789abcdef"}, false},
        {"another key", run, {"--date", "2026-12-16", "--key", "0123456789abcdee"}, false},
    };
    const MadeRun first = makeRun(scratch.dir, "first", run, kBoardRain);
    ASSERT_TRUE(first.tool.exited(0)) << first.tool.describe();
    const dw::board::Verifier verifier("res");
    const dw::board::Verdict a = verifier.verify(bytesOf(first.file));
    ASSERT_TRUE(a.ok) << a.reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeRun other = makeRun(scratch.dir, c.name, c.script, c.rain);
        ASSERT_TRUE(other.tool.exited(0)) << other.tool.describe();
        const dw::board::Verdict b = verifier.verify(bytesOf(other.file));
        ASSERT_TRUE(b.ok) << b.reason;
        // The files themselves must differ, or an equal hash would prove nothing about leaving out
        // the menus around the run.
        EXPECT_NE(bytesOf(other.file), bytesOf(first.file));
        EXPECT_EQ(b.inputsHash == a.inputsHash, c.same);
        if (c.same) {
            EXPECT_EQ(b.points, a.points);
            EXPECT_EQ(b.seconds, a.seconds);
            EXPECT_NE(b.passes, a.passes) << "the sessions differ around the run";
        }
    }
}

// Status 2 stands for arguments or a script the tool cannot accept, and status 1 for a script that
// is played but finishes no run: quits.keys is well formed, but Escape ends the session before any
// game.
TEST(Verify, MakeRunRefusesWhatItCannotPlay) {
    dwtest::ScratchDir scratch("verify-tool");
    dwtest::spill(scratch / "bad.keys", "10 push z\n");
    dwtest::spill(scratch / "quits.keys", "10 press escape\n");
    const fs::path out = scratch / "out.dwr";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--date", "2026-12-16", "--every", "150"}, 2, "want --res"},
        {{"--res", "res", "--date", "2026-13-01", "--every", "150", "--out", out.string()}, 2, "YYYY-MM-DD"},
        {{"--res", "res", "--date", "2026-12-16", "--key", "12345678901234567", "--every", "150", "--out",
          out.string()},
         2,
         "16 hex digits"},
        {{"--res", "res", "--date", "2026-12-16", "--keys", (scratch / "bad.keys").string(), "--out",
          out.string()},
         2,
         "bad.keys:1: no action \"push\""},
        {{"--res", "res", "--date", "2026-12-16", "--keys", (scratch / "quits.keys").string(), "--out",
          out.string()},
         1,
         "no run reached the game-over screen"},
    };
    dwtest::RunOptions options;
    options.exe = fs::absolute(DW_MAKE_RUN_EXE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const dwtest::GameRun r = dwtest::runGame(c.args, options);
        EXPECT_TRUE(r.exited(c.status)) << r.describe();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dwtest::lineCount(r.err), 1) << r.err;
        // The rows that name an output share this path, so it must be absent after each one. The
        // .part name is checked too, so that a refusal leaves no half-written file behind.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(out.string() + ".part"));
    }
}

#endif

// A run kept at its game over is the session's recording cut there: the
// verifier replays it to that screen and gives that run, the last of the
// session, not an earlier one.
TEST(Verify, AKeptRunIsTheRunItsRecordingIsCutAt) {
    std::vector<Bytes> kept;
    std::vector<int> points;
    {
        // Declared first and so destroyed last: SDL is up before the window is made and stays up
        // until the window and the game are gone.
        const dw::SdlLibrary library;
        dwtest::FakeInput input;
        dwtest::FakeClock pace;
        dwtest::FakeClock cueClock;
        dw::RecordingWriter writer(pack().hash());
        const dw::DailyRain rain = dw::publicRain({2026, 1, 1});
        // The clocks are stacked: the recording clock wraps the fake one and writes to the writer,
        // and the daily clock on top gives the game its rain. Input goes through the same writer,
        // while the mixer has a clock of its own that is not recorded.
        dw::RecordingClock recording(pace, writer, rain);
        dw::DailyClock clock(rain, recording);
        dw::RecordingInput rinput(input, writer);
        dwtest::FakeMixer mixer(cueClock);
        dw::SdlWindow window;
        dw::Platform platform{clock, rinput, mixer, window};
        dw::Game g(platform);
        dw::startup(g);
        // Start and stand in the rain; Retry and stand again.
        for (int run = 0; run < 2; ++run) {
            input.queue.push_back(dw::Event::keyDown(dw::Key::Z));
            // These passes let the game leave the title or the game-over screen. Without them the
            // second round would still find gameOver at the loop below, stop at once and measure
            // the first run again.
            for (int i = 0; i < 30; ++i) {
                dw::pass(g);
            }
            // The bound keeps a game that never ends from hanging the test; the check after the
            // loop then reports it.
            for (int i = 0; i < 6000 && g.gameState != dw::Scene::gameOver; ++i) {
                dw::pass(g);
            }
            ASSERT_EQ(g.gameState, dw::Scene::gameOver);
            points.push_back(g.player1.points);
            // Taken in the same pass as the points, before anything else is recorded. The writer
            // carries on afterwards, so the second snapshot holds both games, and the verifier has
            // to pick the later one.
            kept.push_back(writer.snapshot());
            for (int i = 0; i < 40; ++i) {
                dw::pass(g);
            }
        }
    }
    const dw::board::Verifier verifier("res");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        const dw::board::Verdict v = verifier.verify(kept[i]);
        ASSERT_TRUE(v.ok) << v.reason;
        EXPECT_EQ(v.points, points[i]);
        EXPECT_LE(v.health, 0);
    }
    // The two runs are not copies of each other.
    EXPECT_NE(verifier.verify(kept[0]).inputsHash, verifier.verify(kept[1]).inputsHash);
}

}  // namespace
