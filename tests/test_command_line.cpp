// The real binary, once per option and per bad command line: its status,
// what it prints, what it leaves behind. A windowed run ends on its own as
// a windowed replay of a recording made here by the binary itself.
#include "helpers.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The real binary through POSIX processes; on Windows, scripts/test-windows.sh
// checks the exe itself.
#ifndef _WIN32
namespace {

using dwtest::GameProcess;
using dwtest::GameRun;
using dwtest::RunOptions;
using dwtest::ScratchDir;
namespace fs = std::filesystem;

using dwtest::kHeaderBytes;

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// The tags of each chunk of a recording, read from the file's layout (a
// 22-byte header, then length, checksum and packed bytes per chunk, one raw
// deflate stream through them all) with zlib; empty with `why` set when
// the file does not read so.
std::vector<std::string> chunkTags(const std::string& file, std::string& why) {
    std::vector<std::string> out;
    if (file.size() < kHeaderBytes || file.compare(0, 8, "DWREPLAY") != 0) {
        why = "no header";
        return {};
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        why = "zlib";
        return {};
    }
    std::size_t at = kHeaderBytes;
    while (at < file.size()) {
        if (file.size() - at < 8 || file.size() - at - 8 < le32(file, at)) {
            why = "a chunk cut short at byte " + std::to_string(at);
            break;
        }
        const std::uint32_t length = le32(file, at);
        std::string packed = file.substr(at + 8, length);
        std::string unpacked;
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(packed.size());
        int rc = Z_OK;
        do {
            unsigned char buf[4096];
            z.next_out = buf;
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_SYNC_FLUSH);
            unpacked.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        } while ((rc == Z_OK || rc == Z_BUF_ERROR) && (z.avail_in > 0 || z.avail_out == 0));
        if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
            why = "damaged deflate data in the chunk at byte " + std::to_string(at);
            break;
        }
        // A varint count of tags, then the tags.
        std::uint64_t count = 0;
        std::size_t i = 0;
        for (int shift = 0; i < unpacked.size(); shift += 7) {
            const auto b = static_cast<unsigned char>(unpacked[i++]);
            count |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                break;
            }
        }
        if (unpacked.size() - i < count) {
            why = "fewer tags than counted in the chunk at byte " + std::to_string(at);
            break;
        }
        out.push_back(unpacked.substr(i, count));
        at += 8 + length;
    }
    inflateEnd(&z);
    if (!why.empty()) {
        return {};
    }
    return out;
}

// The end marker is the very last tag, and the only one.
void expectEndMarker(const fs::path& file) {
    std::string why;
    const std::vector<std::string> chunks = chunkTags(dwtest::slurp(file), why);
    ASSERT_EQ(why, "");
    ASSERT_FALSE(chunks.empty()) << "no chunk after the header";
    std::string tags;
    for (const std::string& c : chunks) {
        tags += c;
    }
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), '\x09') << "the last tag is " << int(tags.back());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), '\x09'), 1);
}

std::string dummyNote(int scale) {
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(0, &usable);
    return "drizzlewick: scale " + std::to_string(scale) + " does not fit the display's usable " +
           std::to_string(usable.w) + " x " + std::to_string(usable.h) + " pixels; using scale 1\n";
}

// Every regular file under `dir`, with its bytes.
std::vector<std::pair<std::string, std::string>> filesUnder(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!fs::exists(dir)) {
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_directory()) {
            out.emplace_back(fs::relative(e.path(), dir).string(), dwtest::slurp(e.path()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CommandLine, EachOptionAndEachBadLineOnTheRealBinary) {
    // The display the dummy driver reports: one scale fits it.
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    ASSERT_LT(usable.w, 2 * 640) << "the notes below expect only scale 1 to fit";

    ScratchDir scratch("options");
    const fs::path recording = scratch / "brief.dwr";
    {
        SCOPED_TRACE("--record FILE");
        const GameRun r = dwtest::recordBriefly(recording);
        EXPECT_TRUE(r.exited(0)) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        expectEndMarker(recording);
    }
    ASSERT_GT(dwtest::slurp(recording).size(), kHeaderBytes) << "the rows below replay this recording";
    const std::string rec = recording.string();
    // Pinned here, so a slip in the wording shows.
    const std::string usageText =
        "Usage: drizzlewick [OPTION]...\n"
        "Walk through the rain, open an umbrella to burst the drops, and stay dry.\n"
        "\n"
        "  --fullscreen      start in fullscreen\n"
        "  --window          start in a window\n"
        "  --scale N         scale the 640x480 picture by N (1 to 16) in a window\n"
        "  --scale fill      fill the window or the screen, keeping 4:3, sharp\n"
        "  --record FILE     write the game to FILE as it is played\n"
        "  --replay FILE     play FILE back in the window (Escape stops it)\n"
        "  --daily [DATE]    play today's rain (or DATE's, as YYYY-MM-DD): the same\n"
        "                    rain for everyone that day\n"
        "  --headless        with --replay: run without a window, as fast as possible,\n"
        "                    and print a summary\n"
        "  --runs            print the kept best runs, one a line, and exit\n"
        "  --data DIR        read the game's files from DIR instead of looking for them\n"
        "  -h, --help        show this text and exit\n"
        "  --version         show the version and exit\n";
    // What a player has chosen before: fullscreen at 1x.
    const std::string remembered = "scale = 1\nfullscreen = 1\n";
    const std::string bad = "drizzlewick: ";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        bool rememberedFile = false;  // a settings file is there and must stay as it was
    };
    const std::vector<Case> cases{
        {{"--help"}, 0, usageText, ""},
        {{"-h"}, 0, usageText, ""},
        {{"--version"}, 0, std::string("drizzlewick ") + DW_VERSION + "\n", ""},
        {{"--replay", rec}, 0, "", ""},
        {{"--replay", rec}, 0, "", "", true},
        {{"--fullscreen", "--replay", rec}, 0, "", ""},
        {{"--window", "--replay", rec}, 0, "", "", true},
        {{"--scale", "1", "--replay", rec}, 0, "", "", true},
        {{"--scale", "2", "--replay", rec}, 0, "", dummyNote(2), true},
        {{"--window", "--scale", "16", "--replay", rec}, 0, "", dummyNote(16)},
        {{"--bogus"}, 2, "", bad + "unknown option --bogus\n" + usageText},
        {{"fullscreen"}, 2, "", bad + "unknown option fullscreen\n" + usageText},
        {{"--scale", "0"}, 2, "", bad + "--scale needs a whole number from 1 to 16, or fill\n" + usageText},
        {{"--scale", "17"}, 2, "", bad + "--scale needs a whole number from 1 to 16, or fill\n" + usageText},
        {{"--scale", "x"}, 2, "", bad + "--scale needs a whole number from 1 to 16, or fill\n" + usageText},
        {{"--scale"}, 2, "", bad + "--scale needs a whole number from 1 to 16, or fill\n" + usageText},
        {{"--record"}, 2, "", bad + "--record needs a file name\n" + usageText},
        {{"--headless"}, 2, "", bad + "--headless needs --replay FILE\n" + usageText},
        {{"--record", (scratch / "never.dwr").string(), "--scale", "0"},
         2,
         "",
         bad + "--scale needs a whole number from 1 to 16, or fill\n" + usageText},
        {{"--record", (scratch / "never.dwr").string(), "--replay", rec},
         2,
         "",
         bad + "--record and --replay cannot be used together\n" + usageText},
        // An option is never taken for a value, nor given twice, nor against another.
        {{"--record", "--fullscreen"},
         2,
         "",
         bad +
             "--record needs a file name, not the option --fullscreen (a file of that name is "
             "./--fullscreen)\n" +
             usageText},
        {{"--replay", "--headless"},
         2,
         "",
         bad +
             "--replay needs a file name, not the option --headless (a file of that name is ./--headless)\n" +
             usageText},
        {{"--record", (scratch / "never.dwr").string(), "--record", (scratch / "never.dwr").string()},
         2,
         "",
         bad + "--record is given twice\n" + usageText},
        {{"--fullscreen", "--window", "--replay", rec},
         2,
         "",
         bad + "--fullscreen and --window cannot be used together\n" + usageText},
    };
    // Left by a run of a game that took an option for a file name.
    fs::remove("--fullscreen");
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += " " + a;
        }
        SCOPED_TRACE(line + (c.rememberedFile ? " (with a remembered setting)" : ""));
        ScratchDir home("options-home");
        const fs::path settings = home / "drizzlewick" / "settings.ini";
        if (c.rememberedFile) {
            fs::create_directories(settings.parent_path());
            dwtest::spill(settings, remembered);
        }
        const auto before = filesUnder(home.dir);
        RunOptions options;
        options.env = {"XDG_DATA_HOME=" + home.dir.string()};
        const GameRun r = dwtest::runGame(c.args, options);
        EXPECT_TRUE(r.exited(c.status)) << r.describe();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Options hold for their run only, and a run that changes nothing
        // writes nothing.
        EXPECT_EQ(filesUnder(home.dir), before);
        EXPECT_FALSE(fs::exists(scratch / "never.dwr")) << "a refused line still wrote its recording";
        EXPECT_FALSE(fs::exists("--fullscreen")) << "an option was taken for a file name";
    }

    // The recording replays headless to its summary: the end marker is where
    // the game ended. Headless needs no display, nor a driver asked for.
    RunOptions noDisplay;
    noDisplay.env = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    const GameRun headless = dwtest::runGame({"--replay", rec, "--headless"}, noDisplay);
    EXPECT_TRUE(headless.exited(0)) << headless.describe();
    EXPECT_EQ(headless.out.rfind("passes: ", 0), 0U) << headless.out;
    EXPECT_NE(headless.out.find("\nwindow hash: "), std::string::npos) << headless.out;
    EXPECT_EQ(headless.err, "");
}

// A summary, a usage or a version that never arrived is a failure, said on
// standard error.
TEST(CommandLine, OutputThatCannotBeWrittenIsStatusTwoAndOneLine) {
    const std::string demo = (fs::path(DW_TEST_DATA) / "demo.dwr").string();
    const std::vector<std::vector<std::string>> lines{
        {"--help"}, {"--version"}, {"--replay", demo, "--headless"}};
    const std::vector<std::pair<std::string, std::string>> sinks{{"/dev/full", "No space left on device"},
                                                                 {"-", "Bad file descriptor"}};
    for (const auto& args : lines) {
        for (const auto& [sink, reason] : sinks) {
            SCOPED_TRACE(args.front() + " > " + sink);
            RunOptions options;
            options.stdoutTo = sink;
            const GameRun r = dwtest::runGame(args, options);
            EXPECT_TRUE(r.exited(2)) << r.describe();
            EXPECT_EQ(r.err, "drizzlewick: cannot write to standard output: " + reason + "\n");
        }
    }
}

// A recording takes its file's name only when it is whole: a start-up that
// fails leaves the file as it was, and a file another copy is recording to
// or replaying is refused.
TEST(CommandLine, ARecordingReplacesItsFileOnlyWhenWholeAndNeverShared) {
    ScratchDir scratch("keep");
    const std::string demo = dwtest::slurp(fs::path(DW_TEST_DATA) / "demo.dwr");
    const fs::path kept = scratch / "rr.dwr";
    const fs::path part = scratch / "rr.dwr.part";
    const std::string inUse =
        kept.string() + ": another copy of the game is recording to it or replaying it\n";
    {
        SCOPED_TRACE("start-up fails");
        dwtest::spill(kept, demo);
        const fs::path res = scratch.linkRes({"bg1.png"});
        dwtest::spill(res / "bg1.png", "not a picture");
        RunOptions broken;
        broken.env = {"SDL_AUDIODRIVER=no-such-driver"};
        const std::vector<std::pair<std::vector<std::string>, RunOptions>> runs{
            {{"--record", kept.string()}, broken},
            {{"--record", kept.string(), "--data", res.string()}, {}},
        };
        for (const auto& [args, options] : runs) {
            const GameRun r = dwtest::runGame(args, options);
            EXPECT_TRUE(!r.timedOut && r.signal == 0 && r.status != 0) << r.describe();
            EXPECT_EQ(dwtest::lineCount(r.err), 1) << r.err;
            EXPECT_TRUE(dwtest::slurp(kept) == demo) << "the file was changed";
            EXPECT_FALSE(fs::exists(part));
        }
    }
    {
        SCOPED_TRACE("two copies record to one file");
        GameProcess first({"--record", kept.string()}, {});
        ASSERT_TRUE(first.waitUntil([&] {
            std::error_code ec;
            return fs::file_size(part, ec) > kHeaderBytes && !ec;
        })) << first.wait().describe();
        EXPECT_TRUE(dwtest::slurp(kept) == demo) << "replaced before the recording was whole";
        const GameRun second = dwtest::runGame({"--record", kept.string()});
        EXPECT_TRUE(second.exited(2)) << second.describe();
        EXPECT_EQ(second.err, inUse);
        first.sendSignal(SIGTERM);
        const GameRun r = first.wait();
        EXPECT_TRUE(r.exited(0)) << r.describe();
        expectEndMarker(kept);
        EXPECT_FALSE(fs::exists(part));
        const GameRun replayed = dwtest::runGame({"--replay", kept.string(), "--headless"});
        EXPECT_TRUE(replayed.exited(0)) << replayed.describe();
    }
    {
        SCOPED_TRACE("recording to a file another copy replays");
        dwtest::spill(kept, demo);
        // The windowed replay of the demo lasts over a minute; SDL's handler
        // is set once the file is open.
        GameProcess replay({"--replay", kept.string()}, {});
        ASSERT_TRUE(replay.waitUntil([&] { return replay.catches(SIGTERM); })) << replay.wait().describe();
        const GameRun record = dwtest::runGame({"--record", kept.string()});
        EXPECT_TRUE(record.exited(2)) << record.describe();
        EXPECT_EQ(record.err, inUse);
        EXPECT_TRUE(dwtest::slurp(kept) == demo) << "the file being replayed was changed";
        EXPECT_FALSE(fs::exists(part));
        replay.sendSignal(SIGTERM);
        const GameRun r = replay.wait();
        EXPECT_TRUE(r.exited(0)) << r.describe();
    }
}

// A headless replay reads no live events, so the signals are its only stop.
TEST(CommandLine, AHeadlessReplayStopsAtSigintSigtermAndSighupSayingWhere) {
    // The signal is sent as soon as the game has its handler, before it has
    // loaded its files: the demo's 2485 passes take far longer than that.
    const fs::path file = fs::path(DW_TEST_DATA) / "demo.dwr";
    const int passes = 2485;
    const struct {
        int signal;
        const char* name;
        int status;
    } rows[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GameProcess replay({"--replay", file.string(), "--headless"}, {});
        ASSERT_TRUE(replay.waitUntil([&] { return replay.catches(row.signal); })) << replay.wait().describe();
        replay.sendSignal(row.signal);
        const GameRun r = replay.wait();
        EXPECT_TRUE(r.exited(row.status)) << r.describe();
        EXPECT_EQ(r.out, "") << "a summary of a replay cut short";
        const std::string said = file.string() + ": stopped by " + row.name + "; replayed up to pass ";
        ASSERT_EQ(r.err.rfind(said, 0), 0u) << r.err;
        EXPECT_EQ(dwtest::lineCount(r.err), 1);
        EXPECT_LT(std::stoul(r.err.substr(said.size())), static_cast<unsigned long>(passes));
    }
}

}  // namespace
#endif
