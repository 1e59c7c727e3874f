// Every asset file replaced, one at a time, by something the game cannot
// use: each run must end with one line naming the file, at its status,
// without a crash or a hang.
#include "dwgame/assets.h"
#include "dwgame/scenes.h"
#include "fakes/fake_platform.h"
#include "helpers.h"
#include "platform/ogg_pages.h"
#include "png_file.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
#ifndef _WIN32
using dwtest::GameRun;
#endif
using dwtest::ScratchDir;
using dwtest::slurp;
using dwtest::spill;

// The last three are files the game must refuse unread: a FIFO with no
// writer, a link to /dev/zero and a 2 GB sparse file.
enum class Kind { Missing, Empty, Truncated, RandomBytes, OtherKind, Directory, Fifo, EndlessDevice, Sparse };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Missing: return "missing";
    case Kind::Empty: return "empty";
    case Kind::Truncated: return "truncated";
    case Kind::RandomBytes: return "random bytes";
    case Kind::OtherKind: return "another kind of file";
    case Kind::Directory: return "a directory";
    case Kind::Fifo: return "a FIFO";
    case Kind::EndlessDevice: return "a link to /dev/zero";
    case Kind::Sparse: return "a 2 GB sparse file";
    }
    return "?";
}

constexpr std::array<Kind, 6> kKinds{Kind::Missing,     Kind::Empty,     Kind::Truncated,
                                     Kind::RandomBytes, Kind::OtherKind, Kind::Directory};
#ifndef _WIN32
constexpr std::array<Kind, 3> kUnreadKinds{Kind::Fifo, Kind::EndlessDevice, Kind::Sparse};

// The reason for one of kUnreadKinds.
std::string unreadReason(Kind k) {
    return k == Kind::Sparse ? "file too large (over 64 MB)" : "not a regular file";
}
#endif

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A res/ folder in `scratch`: every generated file linked but `name`,
// which is replaced by `kind`, and those also left out.
fs::path makeRes(const ScratchDir& scratch, const std::string& name, Kind kind,
                 const std::vector<std::string>& alsoMissing = {}) {
    std::vector<std::string> leaveOut = alsoMissing;
    leaveOut.push_back(name);
    const fs::path res = scratch.linkRes(leaveOut);
    const fs::path real = fs::absolute("res");
    const std::string original = slurp(real / name);
    switch (kind) {
    case Kind::Missing: break;
    case Kind::Empty: spill(res / name, ""); break;
    case Kind::Truncated: spill(res / name, original.substr(0, original.size() / 2)); break;
    case Kind::RandomBytes: {
        std::mt19937 gen(static_cast<unsigned>(std::hash<std::string>{}(name)));
        std::string bytes(4096, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(gen() & 0xff);
        }
        spill(res / name, bytes);
        break;
    }
    case Kind::OtherKind:
        // A picture where a sound belongs, a sound where a picture or track belongs.
        spill(res / name, slurp(real / (endsWith(name, ".png") ? "hurt.wav" : "dwicon.png")));
        break;
    case Kind::Directory: fs::create_directory(res / name); break;
    case Kind::Fifo:
    case Kind::EndlessDevice:
    case Kind::Sparse:
#ifndef _WIN32
        if (kind == Kind::Fifo) {
            ::mkfifo((res / name).c_str(), 0644);
        } else if (kind == Kind::EndlessDevice) {
            fs::create_symlink("/dev/zero", res / name);
        } else {
            spill(res / name, "");
            fs::resize_file(res / name, std::uintmax_t{2} << 30);
        }
#endif
        break;
    }
    return res;
}

// The real game started from `dir`, which holds the res/ under test.
#ifndef _WIN32
GameRun runGameIn(const fs::path& dir) {
    dwtest::RunOptions options;
    options.cwd = dir;
    return dwtest::runGame({}, options);
}

const std::vector<std::string> kSheets{"myChar.png", "enem.png", "item.png"};
// The files read at start-up, and the track due on the first pass.
const std::vector<std::string> kStartupFiles{
    "gamestart.wav", "gamestart2.wav", "help.wav",      "back.wav", "weapon.wav",
    "rain.wav",      "splish.wav",     "splish2.wav",   "hurt.wav", "dead.wav",
    "dwicon.png",    "myChar.png",     "enem.png",      "item.png", "splash.png",
    "helpbg.png",    "pausebg.png",    "dedsplash.png", "bg1.png",  "titletheme.ogg"};

TEST(BadFiles, EachStartUpFileOfEachBadKindIsNamedWithItsStatus) {
    struct Case {
        std::string file;
        Kind kind;
        std::vector<std::string> alsoMissing;
        std::unique_ptr<ScratchDir> scratch;
        std::future<GameRun> run;
    };
    std::vector<Case> cases;
    for (const std::string& file : kStartupFiles) {
        for (const Kind kind : kKinds) {
            cases.push_back({file, kind, {}, nullptr, {}});
        }
        for (const Kind kind : kUnreadKinds) {
            cases.push_back({file, kind, {}, nullptr, {}});
        }
    }
    // An effect is read before any sheet, so the sheet line never shows.
    cases.push_back({"dead.wav", Kind::Missing, {"enem.png"}, nullptr, {}});
    for (Case& c : cases) {
        c.scratch = std::make_unique<ScratchDir>("bad");
        makeRes(*c.scratch, c.file, c.kind, c.alsoMissing);
    }
    // Two at a time: each run is short, and the machine is shared.
    for (std::size_t i = 0; i < cases.size(); i += 2) {
        for (std::size_t j = i; j < std::min(i + 2, cases.size()); ++j) {
            cases[j].run = std::async(std::launch::async, runGameIn, cases[j].scratch->dir);
        }
        for (std::size_t j = i; j < std::min(i + 2, cases.size()); ++j) {
            cases[j].run.wait();
        }
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.file + ", " + kindName(c.kind) + (c.alsoMissing.empty() ? "" : ", more missing"));
        const GameRun r = c.run.get();
        const bool sheet = std::count(kSheets.begin(), kSheets.end(), c.file) > 0;
        EXPECT_FALSE(r.timedOut) << "still running at the bound";
        EXPECT_EQ(r.signal, 0) << r.describe();
        EXPECT_EQ(r.status, sheet ? 1 : 2) << r.err;
        EXPECT_EQ(r.out, sheet ? "Unable to load spritesheet image: res/" + c.file + "\n" : "");
        // One line: the file, then the reason.
        const std::string prefix = "res/" + c.file + ": ";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0U) << r.err;
        EXPECT_GT(r.err.size(), prefix.size() + 1) << "no reason given";
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (std::count(kUnreadKinds.begin(), kUnreadKinds.end(), c.kind) > 0) {
            EXPECT_EQ(r.err, prefix + unreadReason(c.kind) + "\n");
        }
    }
}

// Recording and replaying hash the pack before it loads: the files play
// refuses unread are refused there too, at once, with play's line.
TEST(BadFiles, ThePacksHashRefusesWhatPlayRefusesWithTheSameLine) {
    const std::string demo = fs::absolute(fs::path(DW_TEST_DATA) / "demo.dwr").string();
    struct Case {
        std::string file;
        Kind kind;
    };
    const Case cases[] = {
        {"dwicon.png", Kind::EndlessDevice},
        {"dwicon.png", Kind::Sparse},
        {"hurt.wav", Kind::Fifo},
        // Play opens these only when their rule fires.
        {"dedtheme.ogg", Kind::Fifo},
        {"gametheme1.ogg", Kind::Sparse},
    };
    for (const Case& c : cases) {
        for (const std::string mode : {"--record", "--replay"}) {
            SCOPED_TRACE(c.file + ", " + kindName(c.kind) + ", " + mode);
            ScratchDir scratch("hash");
            makeRes(scratch, c.file, c.kind);
            dwtest::RunOptions options;
            options.cwd = scratch.dir;
            options.boundSeconds = 20;
            const std::vector<std::string> args =
                mode == "--record" ? std::vector<std::string>{"--record", (scratch / "r.dwr").string()}
                                   : std::vector<std::string>{"--replay", demo, "--headless"};
            const GameRun r = dwtest::runGame(args, options);
            EXPECT_TRUE(r.exited(2)) << r.describe();
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "res/" + c.file + ": " + unreadReason(c.kind) + "\n");
        }
    }
}

#endif

// The play and game-over tracks are due only later in a game, so these are
// driven through the seam with the real mixer.
class RealMixerGame {
public:
    explicit RealMixerGame(const fs::path& res) {
        g.resDir = res.string();
        dw::startup(g);
    }
    dwtest::FakeClock clock;
    dwtest::FakeInput input;
    dw::SdlMixer mixer;
    dw::SdlWindow window;
    dw::Platform platform{clock, input, mixer, window};
    dw::Game g{platform};
};

TEST(BadFiles, ThePlayAndGameOverTracksAreNamedWhenTheirRuleFires) {
    struct Route {
        std::string file;
        dw::Scene failsIn;
    };
    const Route routes[] = {{"gametheme1.ogg", dw::Scene::game}, {"dedtheme.ogg", dw::Scene::gameOver}};
    for (const Route& route : routes) {
        for (const Kind kind : kKinds) {
            SCOPED_TRACE(route.file + ", " + kindName(kind));
            ScratchDir scratch("track");
            const fs::path res = makeRes(scratch, route.file, kind);
            RealMixerGame m(res);
            // Title, then Z starts a game; death comes at once for the second track.
            m.input.queue.push_back(dw::Event::keyDown(dw::Key::Z));
            double silenceFrom = 0;
            std::string caught;
            int status = 0;
            std::string outLine = "unset";
            for (int i = 0; i < 200 && caught.empty(); ++i) {
                if (route.failsIn == dw::Scene::gameOver && m.g.gameState == dw::Scene::game) {
                    m.g.player1.health = 0;
                }
                try {
                    dw::pass(m.g);
                    silenceFrom = m.g.sil_time;
                } catch (const dw::MediaError& e) {
                    caught = e.what();
                    status = e.status;
                    outLine = e.stdoutLine;
                }
            }
            ASSERT_FALSE(caught.empty()) << "never failed";
            EXPECT_EQ(m.g.gameState, route.failsIn);
            EXPECT_EQ(caught.rfind((res / route.file).string() + ": ", 0), 0U) << caught;
            EXPECT_EQ(status, 2);
            EXPECT_EQ(outLine, "");
            // It failed when its rule fired: after the silence, not before.
            EXPECT_GT(m.clock.now() - silenceFrom, 1.3);
            EXPECT_LT(m.clock.now() - silenceFrom, 1.3 + 0.1);
        }
    }
}

// A PNG chunk of `type` holding `data`, its checksum right.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((data.size() >> shift) & 0xff);
    }
    const std::string body = type + data;
    std::uint32_t crc = 0xffffffffU;
    for (const char ch : body) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    crc ^= 0xffffffffU;
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((crc >> shift) & 0xff);
    }
    return out;
}

// A PNG start declaring the given size, with a valid header chunk.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    std::string size;
    for (const std::uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            size += static_cast<char>((v >> shift) & 0xff);
        }
    }
    // 8-bit RGBA
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", size + std::string("\x08\x06\x00\x00\x00", 5));
}

TEST(OversizedPictures, TheHeaderSizeIsReadAndBigOnesRefused) {
    struct Case {
        std::string bytes;
        bool recognised;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {pngHeader(640, 480), true, 640, 480},
        {pngHeader(30000, 30000), true, 30000, 30000},
        {pngHeader(4096, 1), true, 4096, 1},
        {pngHeader(0xffffffffU, 2), true, 0xffffffffU, 2},
        {pngHeader(640, 480).substr(0, 23), false, 0, 0},
        {"GIF89a" + std::string(40, '\0'), false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto size =
            dw::pngDeclaredSize(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        ASSERT_EQ(size.has_value(), c.recognised);
        if (size) {
            EXPECT_EQ(size->width, c.w);
            EXPECT_EQ(size->height, c.h);
        }
    }
}

#ifndef _WIN32
TEST(OversizedPictures, AHugeDeclaredSizeEndsStartUpWithItsLine) {
    // Beyond the header nothing else is needed: the decoder must never see it.
    const std::string huge = pngHeader(30000, 30000) + std::string(170, '\0');
    struct Case {
        std::string file;
        std::string bytes;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"splash.png", huge, 2, "",
         "res/splash.png: picture too large (30000 \u00d7 30000, at most 1280 \u00d7 960)\n"},
        {"dwicon.png", pngHeader(1, 5000) + std::string(170, '\0'), 2, "",
         "res/dwicon.png: picture too large (1 \u00d7 5000, at most 256 \u00d7 256)\n"},
        {"myChar.png", huge, 1, "Unable to load spritesheet image: res/myChar.png\n",
         "res/myChar.png: picture too large (30000 \u00d7 30000, at most 1280 \u00d7 960)\n"},
        // Larger than any window manager takes as an icon (an X error ended the game).
        {"dwicon.png", pngHeader(4096, 4096) + std::string(170, '\0'), 2, "",
         "res/dwicon.png: picture too large (4096 \u00d7 4096, at most 256 \u00d7 256)\n"},
        // Twice the window each way is the most a picture may be.
        {"bg1.png", pngHeader(1280, 961) + std::string(170, '\0'), 2, "",
         "res/bg1.png: picture too large (1280 \u00d7 961, at most 1280 \u00d7 960)\n"},
        // A file far longer than any picture the game accepts is not read whole.
        {"bg1.png", pngHeader(640, 480) + std::string((std::size_t{64} << 20) + 1, '\0'), 2, "",
         "res/bg1.png: file too large (over 64 MB)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        ScratchDir scratch("huge");
        const fs::path res = makeRes(scratch, c.file, Kind::Missing);
        spill(res / c.file, c.bytes);
        const GameRun r = runGameIn(scratch.dir);
        EXPECT_TRUE(r.exited(c.status)) << r.describe();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A 16 × 16 RGBA PNG whose chunks are whole but whose image data, the rows
// each after their filter byte, are `rows` compressed.
std::string pngWithRows(const std::string& rows) {
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    return pngHeader(16, 16) +
           pngChunk("IDAT", std::string(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size))) +
           pngChunk("IEND", "");
}

TEST(BadFiles, APictureTheDecoderRefusesGivesTheGamesLineAlone) {
    const std::string row = std::string(1, '\0') + std::string(16 * 4, '\x40');
    std::string rows;
    for (int i = 0; i < 16; ++i) {
        rows += row;
    }
    std::string badFilter = rows;
    badFilter[row.size() * 3] = '\x09';  // filter types stop at 4
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"image data ending at half the rows", pngWithRows(rows.substr(0, rows.size() / 2))},
        {"an unknown row filter", pngWithRows(badFilter)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch("decoder");
        const fs::path res = makeRes(scratch, "splash.png", Kind::Missing);
        spill(res / "splash.png", c.bytes);
        const GameRun r = runGameIn(scratch.dir);
        EXPECT_TRUE(r.exited(2)) << r.describe();
        EXPECT_EQ(r.err.rfind("res/splash.png: ", 0), 0U) << r.err;
        EXPECT_EQ(dwtest::lineCount(r.err), 1) << r.err;
    }
}
#endif

// Real pictures at the limits and one pixel past them: the largest useful
// ones decode, and the window icon has a limit of its own.
TEST(OversizedPictures, TheLimitsFollowWhatTheGameDraws) {
    struct Case {
        int w, h;
        dw::PngSize largest;
        bool accepted;
    };
    const Case cases[] = {
        {1280, 960, dw::kLargestPicture, true},  {1281, 960, dw::kLargestPicture, false},
        {1280, 961, dw::kLargestPicture, false}, {256, 256, dw::kLargestIcon, true},
        {257, 256, dw::kLargestIcon, false},     {256, 257, dw::kLargestIcon, false},
    };
    ScratchDir scratch("limits");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " against " +
                     std::to_string(c.largest.width) + " x " + std::to_string(c.largest.height));
        const dw::SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_RGBA32));
        ASSERT_TRUE(made);
        const std::string path = (scratch / "p.png").string();
        ASSERT_EQ(IMG_SavePNG(made.get(), path.c_str()), 0) << IMG_GetError();
        if (c.accepted) {
            const dw::SurfacePtr read = dw::loadPngFile(path, c.largest);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->w, c.w);
            EXPECT_EQ(read->h, c.h);
        } else {
            try {
                dw::loadPngFile(path, c.largest);
                ADD_FAILURE() << "accepted";
            } catch (const dw::MediaError& e) {
                EXPECT_EQ(std::string(e.what()).rfind("picture too large", 0), 0U) << e.what();
            }
        }
    }
}

TEST(OggPages, OnlyAWholeStreamPasses) {
    const std::string whole = slurp("res/dedtheme.ogg");
    ASSERT_GT(whole.size(), 1000U);
    std::string unclosed = whole;
    // The flags of the last page: find its capture pattern from the end.
    const std::size_t lastPage = unclosed.rfind("OggS");
    unclosed[lastPage + 5] = static_cast<char>(unclosed[lastPage + 5] & ~0x04);
    struct Case {
        std::string name;
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {"as generated", whole, true},
        {"cut in half", whole.substr(0, whole.size() / 2), false},
        {"last byte missing", whole.substr(0, whole.size() - 1), false},
        {"cut inside the last page header", whole.substr(0, lastPage + 10), false},
        {"cut just before the last page", whole.substr(0, lastPage), false},
        {"last page does not close the stream", unclosed, false},
        {"trailing junk", whole + "x", false},
        {"empty", "", false},
        {"not Ogg", std::string(64, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why =
            dw::oggIncompleteReason(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(why.empty(), c.whole) << why;
    }
}

}  // namespace

namespace {

TEST(PngChunks, OnlyAWholeUndamagedFileGoesToTheDecoder) {
    const std::string whole = slurp("res/enem.png");
    ASSERT_GT(whole.size(), 100U);
    const std::size_t idat = whole.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string flipped = whole;
    flipped[idat + 6] = static_cast<char>(flipped[idat + 6] ^ 0x10);
    std::string longChunk = whole;
    longChunk[idat - 4] = '\x7f';  // the length of the data chunk, far past the end
    std::size_t idatLength = 0;
    for (std::size_t i = idat - 4; i < idat; ++i) {
        idatLength = idatLength << 8 | static_cast<unsigned char>(whole[i]);
    }
    const std::size_t idatChecksum = idat + 4 + idatLength;
    struct Case {
        std::string name;
        std::string bytes;
        std::string reasonStart;  // empty for a whole file
    };
    const Case cases[] = {
        {"as generated", whole, ""},
        {"cut in half", whole.substr(0, whole.size() / 2), "file cut short"},
        {"end chunk missing", whole.substr(0, whole.size() - 12), "file cut short"},
        {"a byte of the data flipped", flipped, "damaged chunk"},
        {"a length past the end", longChunk, "file cut short"},
        {"cut inside the data chunk's checksum", whole.substr(0, idatChecksum + 2),
         "file cut short in a chunk at byte " + std::to_string(idat - 4)},
        {"signature only", whole.substr(0, 8), "file cut short"},
        {"no signature", whole.substr(8), "not a PNG file"},
        {"empty", "", "not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why =
            dw::pngDamageReason(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        if (c.reasonStart.empty()) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(why.rfind(c.reasonStart, 0), 0U) << why;
        }
    }
}

}  // namespace
