// What a crafted pack can cost: sounds whose headers promise a conversion
// of gigabytes, and a picture carrying a huge text chunk. Each header is
// read before the media library sees the file, and the real game's peak
// resident memory stays under the bound docs/robustness.md states.
#include "helpers.h"
#include "pack_file.h"
#include "platform/errors.h"
#include "platform/ogg_pages.h"
#include "platform/wav_format.h"
#include "png_file.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwtest::ScratchDir;
using dwtest::slurp;
using dwtest::spill;

std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xffU);
    }
    return out;
}

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kMuLaw = 7;
constexpr std::uint16_t kImaAdpcm = 0x11;

// A WAVE file of one format chunk and one data chunk holding `data`.
std::string wavFile(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data) {
    const std::uint32_t block = channels * ((bits + 7U) / 8U);
    const std::string fmt =
        le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
    const std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" +
                             le(static_cast<std::uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// The generated track with the rate of its identification header set to
// `rate`, the first page's checksum made to match.
std::string oggAtRate(std::string ogg, std::uint32_t rate) {
    const std::size_t start = 27 + static_cast<unsigned char>(ogg[26]);
    std::size_t body = 0;
    for (std::size_t i = 27; i < start; ++i) {
        body += static_cast<unsigned char>(ogg[i]);
    }
    ogg.replace(start + 12, 4, le(rate, 4));
    ogg.replace(22, 4, std::string(4, '\0'));
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < start + body; ++i) {
        crc ^= std::uint32_t{static_cast<unsigned char>(ogg[i])} << 24;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04c11db7U : crc << 1;
        }
    }
    ogg.replace(22, 4, le(crc, 4));
    return ogg;
}

std::string be32(std::uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xffU);
    }
    return out;
}

// A PNG chunk of `type` holding `data`, its checksum right.
std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

dw::WavFormat formatOf(const std::string& bytes) {
    // Closed on a refusal too, which leaves by an exception.
    const std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> rw(
        SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), SDL_RWclose);
    return dw::readWavFormat(rw.get());
}

// The mixer as the game opens it on the test's dummy device.
constexpr dw::MixerFormat kMixer{44100, 2, 2};
// The most samples of 44100 Hz mono the game takes for that mixer: as
// floats, in stereo, before and after the rate changes (which it does not
// here), 16 bytes each, 8 MB in all.
constexpr std::uint32_t kLongest = 1U << 19;
// Nearly as many bytes at 8000 Hz, which become five and a half times as many samples.
constexpr std::uint32_t kLongest8k = 161000;

TEST(EffectHeaders, TheRateAndTheMemoryOfTheConversionDecide) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string refusal;  // empty when accepted
    };
    const std::string second16(2 * 44100, '\0');
    const std::string rateBounds = " Hz (8000 to 192000 Hz accepted)";
    const Case cases[] = {
        {"as generated", slurp("res/rain.wav"), ""},
        {"1 MB declared at 1 Hz", wavFile(kPcm, 1, 1, 16, std::string(1 << 20, '\0')),
         "sample rate 1" + rateBounds},
        {"300 KB of mu-law at 1 Hz", wavFile(kMuLaw, 1, 1, 8, std::string(300 << 10, '\0')),
         "sample rate 1" + rateBounds},
        {"7999 Hz", wavFile(kPcm, 1, 7999, 16, second16), "sample rate 7999" + rateBounds},
        {"8000 Hz", wavFile(kPcm, 1, 8000, 16, second16), ""},
        {"192000 Hz", wavFile(kPcm, 1, 192000, 16, second16), ""},
        {"192001 Hz", wavFile(kPcm, 1, 192001, 16, second16), "sample rate 192001" + rateBounds},
        {"the longest", wavFile(kPcm, 1, 44100, 16, std::string(2 * kLongest, '\0')), ""},
        {"a sample longer", wavFile(kPcm, 1, 44100, 16, std::string(2 * kLongest + 2, '\0')),
         "sound too long (9 MB in memory, at most 8 MB)"},
        {"the longest at 8000 Hz", wavFile(kPcm, 1, 8000, 8, std::string(kLongest8k, '\0')), ""},
        {"a second longer at 8000 Hz", wavFile(kPcm, 1, 8000, 8, std::string(kLongest8k + 8000, '\0')),
         "sound too long (9 MB in memory, at most 8 MB)"},
        // 1 MB of 8-bit samples at 192000 Hz is 8 MB as stereo floats, before the rate drops.
        {"1 MB of bytes at 192000 Hz", wavFile(kPcm, 1, 192000, 8, std::string(1 << 20, '\0')),
         "sound too long (10 MB in memory, at most 8 MB)"},
        // ADPCM holds a sample in 4 bits: 300 KB is 600 K samples.
        {"IMA ADPCM", wavFile(kImaAdpcm, 1, 44100, 4, std::string(300 << 10, '\0')),
         "sound too long (10 MB in memory, at most 8 MB)"},
        {"no channels", wavFile(kPcm, 0, 44100, 16, second16), "no channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dw::effectRefusal(formatOf(c.bytes), kMixer), c.refusal);
    }
}

TEST(EffectHeaders, TheChunksAreWalkedAsTheDecoderWalksThem) {
    const std::string pcm = wavFile(kPcm, 1, 44100, 16, std::string(1000, '\0'));
    const std::size_t fmtAt = 12;
    const std::size_t dataAt = fmtAt + 24;
    const std::string riff = pcm.substr(0, fmtAt);
    const std::string fmt = pcm.substr(fmtAt, 24);
    const std::string data = pcm.substr(dataAt);
    // An odd-sized chunk is followed by a pad byte.
    const std::string odd = std::string("LIST") + le(3, 4) + "abc" + '\0';
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t dataBytes;  // when read
        std::string reason;       // when refused
    };
    const Case cases[] = {
        {"plain", pcm, 1000, ""},
        {"a padded chunk first", riff + odd + fmt + data, 1000, ""},
        {"data declared past the end", pcm.substr(0, pcm.size() - 400), 600, ""},
        {"data before the format", riff + data + fmt, 0, "WAVE data before its format chunk"},
        // The first format counts, as for the decoder.
        {"a second format at 1 Hz", riff + fmt + wavFile(kPcm, 1, 1, 16, "").substr(fmtAt, 24) + data, 1000,
         ""},
        {"no data", riff + fmt, 0, "WAVE file without a data chunk"},
        {"format cut short", riff + fmt.substr(0, 20), 0, "WAVE format chunk cut short"},
        {"a picture", slurp("res/dwicon.png"), 0, "not a WAVE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const dw::WavFormat f = formatOf(c.bytes);
            EXPECT_EQ(c.reason, "") << "read";
            EXPECT_EQ(f.dataBytes, c.dataBytes);
            EXPECT_EQ(f.rate, 44100U);
        } catch (const dw::MediaError& e) {
            EXPECT_EQ(e.what(), c.reason);
        }
    }
}

TEST(TrackHeaders, EveryVorbisStreamMustHaveARateTheGamePlays) {
    const std::string track = slurp("res/titletheme.ogg");
    ASSERT_GT(track.size(), 1000U);
    struct Case {
        const char* what;
        std::string bytes;
        std::string refusal;
    };
    const Case cases[] = {
        {"as generated", track, ""},
        {"at 1 Hz", oggAtRate(track, 1), "sample rate 1 Hz (8000 to 192000 Hz accepted)"},
        {"at 8000 Hz", oggAtRate(track, 8000), ""},
        // A second stream chained after the first, with a header of its own.
        {"a second stream at 1 Hz", track + oggAtRate(track, 1),
         "sample rate 1 Hz (8000 to 192000 Hz accepted)"},
        {"no Vorbis header", std::string("OggS") + std::string(23, '\0'), "not an Ogg Vorbis stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(dw::vorbisFormatRefusal(bytes, c.bytes.size()), c.refusal);
    }
}

// Only the chunks the decoder draws from reach it: the transparency of a
// palette is one of them, the text beside it is not.
TEST(PngChunks, ThePalettesTransparencyIsKeptBesideText) {
    const std::string header = be32(2) + be32(1) + std::string("\x08\x03\x00\x00\x00", 5);
    const std::string row("\x00\x00\x01", 3);  // no filter, entries 0 and 1
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(row.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
                       static_cast<uLong>(row.size())),
              Z_OK);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                            pngChunk("tEXt", std::string("Comment") + '\0' + std::string(100000, 'a')) +
                            pngChunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6)) +
                            pngChunk("tRNS", std::string(1, '\0')) +
                            pngChunk("IDAT", std::string(packed.begin(), packed.begin() + packedSize)) +
                            pngChunk("IEND", "");
    ScratchDir scratch("chunks");
    spill(scratch / "p.png", png);
    const dw::SurfacePtr read = dw::loadPngFile((scratch / "p.png").string());
    ASSERT_TRUE(read);
    const dw::SurfacePtr rgba(SDL_ConvertSurfaceFormat(read.get(), SDL_PIXELFORMAT_RGBA32, 0));
    ASSERT_TRUE(rgba);
    const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
    EXPECT_EQ(pixels[3], 0) << "the first entry is transparent";
    EXPECT_EQ(pixels[4 + 2], 0xff) << "the second entry is blue";
    EXPECT_EQ(pixels[4 + 3], 0xff) << "the second entry is opaque";
}

#ifndef _WIN32
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecker = true;
#elif defined(__has_feature)
constexpr bool kAddressChecker = __has_feature(address_sanitizer);
#else
constexpr bool kAddressChecker = false;
#endif

// `png` with a text chunk of `size` bytes after its header chunk.
std::string pngWithText(const std::string& png, std::size_t size) {
    const std::size_t afterHeader = 8 + 25;
    return png.substr(0, afterHeader) +
           pngChunk("tEXt", std::string("Comment") + '\0' + std::string(size, 'a')) + png.substr(afterHeader);
}

// The bounds docs/robustness.md states, in MB of resident memory: the game
// itself with the generated pack (17 to 26 MB measured), the ten effects at
// their longest, the pictures (those held, one more and one file's bytes
// while it loads), and a track's file read once when it opens.
constexpr long kProgramMb = 40;
constexpr long kEffectsMb = 80;
constexpr long kPicturesMb = 107;
constexpr long kTrackFileMb = 64;

const std::vector<std::string> kEffects{"gamestart.wav", "gamestart2.wav", "help.wav",   "back.wav",
                                        "weapon.wav",    "rain.wav",       "splish.wav", "splish2.wav",
                                        "hurt.wav",      "dead.wav"};

TEST(PackMemory, CraftedFilesAreRefusedOrHeldUnderTheStatedBound) {
    struct Case {
        const char* what;
        // Each file by name and what makes it, made when its run comes.
        std::vector<std::pair<std::string, std::function<std::string()>>> files;
        std::vector<std::string> missing;  // ends start-up after what is measured
        std::string err;
        long boundMb;
    };
    const std::string rateLine = ": sample rate 1 Hz (8000 to 192000 Hz accepted)\n";
    std::vector<std::pair<std::string, std::function<std::string()>>> longest;
    for (const std::string& name : kEffects) {
        longest.emplace_back(name, [] { return wavFile(kPcm, 1, 8000, 8, std::string(kLongest8k, '\x80')); });
    }
    // The title picture grown by a text chunk to `size` bytes in all.
    const auto splashOf = [](std::size_t size) {
        return [size] {
            const std::string splash = slurp("res/splash.png");
            const std::size_t chunk = 12 + std::string("Comment").size() + 1;
            return pngWithText(splash, size - splash.size() - chunk);
        };
    };
    const Case cases[] = {
        {"1 MB of PCM at 1 Hz",
         {{"hurt.wav", [] { return wavFile(kPcm, 1, 1, 16, std::string(1 << 20, '\0')); }}},
         {},
         "res/hurt.wav" + rateLine,
         kProgramMb + kEffectsMb},
        {"300 KB of mu-law at 1 Hz",
         {{"gamestart.wav", [] { return wavFile(kMuLaw, 1, 1, 8, std::string(300 << 10, '\x7f')); }}},
         {},
         "res/gamestart.wav" + rateLine,
         kProgramMb + kEffectsMb},
        // Streamed, yet converted from 1 Hz it took half a gigabyte.
        {"the title track at 1 Hz",
         {{"titletheme.ogg", [] { return oggAtRate(slurp("res/titletheme.ogg"), 1); }}},
         {},
         "res/titletheme.ogg" + rateLine,
         kProgramMb + kTrackFileMb},
        // Loaded, then the next picture is missing.
        {"a title picture carrying 60 MB of text",
         {{"splash.png", splashOf(std::size_t{60} << 20)}},
         {"helpbg.png"},
         "res/helpbg.png: Couldn't open res/helpbg.png\n",
         kProgramMb + kPicturesMb},
        // The largest file the pack may hold, and a byte more.
        {"a title picture of exactly 64 MB",
         {{"splash.png", splashOf(dw::kMaxPackFileBytes)}},
         {"helpbg.png"},
         "res/helpbg.png: Couldn't open res/helpbg.png\n",
         kProgramMb + kPicturesMb},
        {"a title picture a byte over 64 MB",
         {{"splash.png", splashOf(dw::kMaxPackFileBytes + 1)}},
         {},
         "res/splash.png: file too large (over 64 MB)\n",
         kProgramMb + kPicturesMb},
        // Loaded, then the icon after them is missing.
        {"every effect the longest accepted",
         longest,
         {"dwicon.png"},
         "res/dwicon.png: Couldn't open res/dwicon.png\n",
         kProgramMb + kEffectsMb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch("memory");
        std::vector<std::string> leaveOut = c.missing;
        for (const auto& [name, bytes] : c.files) {
            leaveOut.push_back(name);
        }
        const fs::path res = scratch.linkRes(leaveOut);
        for (const auto& [name, make] : c.files) {
            spill(res / name, make());
        }
        dwtest::RunOptions options;
        options.cwd = scratch.dir;
        options.exe = fs::absolute(DW_PEAK_MEMORY_EXE);
        const fs::path peak = scratch / "peak";
        // A game that kept running is killed (signal 9) with its peak kept.
        const dwtest::GameRun r =
            dwtest::runGame({peak.string(), "20", fs::absolute(DWGAME_EXE).string()}, options);
        EXPECT_TRUE(r.exited(2)) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        const long peakMb = std::atol(slurp(peak).c_str()) / 1024;
        std::printf("%s: peak resident %ld MB (bound %ld MB)\n", c.what, peakMb, c.boundMb);
        EXPECT_GT(peakMb, 0) << "no peak measured";
        // The address checker sets aside far more for itself.
        if (!kAddressChecker) {
            EXPECT_LT(peakMb, c.boundMb);
        }
    }
}
#endif

}  // namespace
