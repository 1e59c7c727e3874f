// The status font never fails: whatever the lookup finds or misses, a font
// of size 16 is open and renders the status lines.
#include "dwgame/assets.h"
#include "dwgame/play.h"
#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

const char* const kBuiltInFamily = "DejaVu Sans Mono";
const char* const kBuiltInSource = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

int textWidth(TTF_Font* f, const char* text) {
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(f, text, &w, &h);
    return w;
}

TEST(StatusFont, AnythingTheLookupCannotOpenFallsBackToTheBuiltInFont) {
    struct Case {
        std::string name;
        std::optional<std::string> file;
        std::string family;
    };
    const Case cases[] = {
        {"nothing found", std::nullopt, kBuiltInFamily},
        {"a file that is gone", "/nonexistent/CourierNew.ttf", kBuiltInFamily},
        {"a picture, not a font", (fs::absolute("res") / "dwicon.png").string(), kBuiltInFamily},
        {"a directory", "/", kBuiltInFamily},
        {"an empty name", "", kBuiltInFamily},
        {"an installed font", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
         "Liberation Mono"},
    };
    // The same face read from its file, to compare sizes with.
    const FontPtr reference(TTF_OpenFont(kBuiltInSource, 16));
    ASSERT_TRUE(reference) << TTF_GetError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FontPtr font(dw::openStatusFont(c.file, 16));
        ASSERT_TRUE(font);
        EXPECT_EQ(std::string(TTF_FontFaceFamilyName(font.get())), c.family);
        if (c.family == kBuiltInFamily) {
            // Size 16, exactly as the face read from disk.
            EXPECT_EQ(TTF_FontHeight(font.get()), TTF_FontHeight(reference.get()));
            EXPECT_EQ(textWidth(font.get(), "Umbrellas: 6"), textWidth(reference.get(), "Umbrellas: 6"));
            EXPECT_TRUE(TTF_FontFaceIsFixedWidth(font.get()));
        }
    }
}

// Runs with a font configuration that knows no fonts at all.
class NoFonts : public ::testing::Test {
protected:
    void SetUp() override {
        conf = fs::temp_directory_path() / ("dwnofonts-" + std::to_string(::getpid()) + ".conf");
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE")) {
            saved = old;
        }
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
    void TearDown() override {
        if (saved) {
            ::setenv("FONTCONFIG_FILE", saved->c_str(), 1);
        } else {
            ::unsetenv("FONTCONFIG_FILE");
        }
        fs::remove(conf);
    }
    fs::path conf;
    std::optional<std::string> saved;
};

TEST_F(NoFonts, StartUpGoesOnAndTheStatusLinesRender) {
    ASSERT_FALSE(dw::findFont("Courier New").has_value());
    dwtest::Session s;
    ASSERT_TRUE(s.g.myfont);
    EXPECT_EQ(std::string(TTF_FontFaceFamilyName(s.g.myfont.get())), kBuiltInFamily);
    const dw::Image line = dw::hud(s.g, "Health", 100);
    ASSERT_TRUE(line);
    EXPECT_EQ(line.name(), "hud:Health: 100");
    EXPECT_GT(line.width(), 50);
    EXPECT_GT(line.height(), 10);
}

TEST_F(NoFonts, TheRealGameKeepsRunningAndSaysNothing) {
    const fs::path dir = fs::temp_directory_path() / ("dwnofonts-run-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cmd = "cd '" + dir.string() + "' && ln -sfn '" + fs::absolute("res").string() +
                            "' res && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 '" +
                            fs::absolute(DWGAME_EXE).string() + "' >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    auto slurp = [&dir](const char* name) {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string out = slurp("out.txt");
    const std::string err = slurp("err.txt");
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 124) << "ended before the time limit: " << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

}  // namespace
