// The real binary, once per option and per bad command line: its status,
// what it prints, what it leaves behind. A windowed run ends on its own as
// a windowed replay of a recording made here by the binary itself.
#include "helpers.h"
#include "platform/options.h"
#include "platform/settings.h"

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
    const std::string usageText = dw::usage();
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
        {{"--scale", "0"}, 2, "", bad + "--scale needs a whole number from 1 to 16\n" + usageText},
        {{"--scale", "17"}, 2, "", bad + "--scale needs a whole number from 1 to 16\n" + usageText},
        {{"--scale", "x"}, 2, "", bad + "--scale needs a whole number from 1 to 16\n" + usageText},
        {{"--scale"}, 2, "", bad + "--scale needs a whole number from 1 to 16\n" + usageText},
        {{"--record"}, 2, "", bad + "--record needs a file name\n" + usageText},
        {{"--headless"}, 2, "", bad + "--headless needs --replay FILE\n" + usageText},
        {{"--record", (scratch / "never.dwr").string(), "--scale", "0"},
         2,
         "",
         bad + "--scale needs a whole number from 1 to 16\n" + usageText},
        {{"--record", (scratch / "never.dwr").string(), "--replay", rec},
         2,
         "",
         bad + "--record and --replay cannot be used together\n" + usageText},
    };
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

}  // namespace
#endif
