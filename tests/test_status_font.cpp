// The status font never fails: whatever the lookup finds or misses, a font
// of size 16 is open and renders the status lines.
#include "dwgame/assets.h"
#include "dwgame/play.h"
#include "fakes/fake_platform.h"
#include "helpers.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

// The file the build made the built-in font from.
const char* const kBuiltInSource = DW_DEFAULT_FONT;

// Other installed fonts come through fontconfig: Linux only.
#ifndef _WIN32
std::string familyOf(TTF_Font* f) {
    const char* name = f ? TTF_FontFaceFamilyName(f) : nullptr;
    return name ? name : "";
}

int textWidth(TTF_Font* f, const char* text) {
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(f, text, &w, &h);
    return w;
}

// An installed font that is not the built-in one, as the lookup finds it.
std::optional<std::string> anotherInstalledFont(const std::string& builtInFamily) {
    for (const char* family : {"Liberation Mono", "DejaVu Sans Mono", "DejaVu Sans"}) {
        const auto file = dw::findFont(family);
        const FontPtr font(file ? TTF_OpenFont(file->c_str(), 16) : nullptr);
        if (font && familyOf(font.get()) != builtInFamily) {
            return file;
        }
    }
    return std::nullopt;
}

TEST(StatusFont, AnythingTheLookupCannotOpenFallsBackToTheBuiltInFont) {
    // The same face read from its file, to compare with.
    const FontPtr reference(TTF_OpenFont(kBuiltInSource, 16));
    ASSERT_TRUE(reference) << kBuiltInSource << ": " << TTF_GetError();
    const std::string builtInFamily = familyOf(reference.get());
    ASSERT_NE(builtInFamily, "");
    const auto installed = anotherInstalledFont(builtInFamily);
    ASSERT_TRUE(installed)
        << "no installed font but the built-in one (fonts-liberation is in the setup list)";
    const FontPtr installedFace(TTF_OpenFont(installed->c_str(), 16));
    struct Case {
        std::string name;
        std::optional<std::string> file;
        std::string family;
    };
    const Case cases[] = {
        {"nothing found", std::nullopt, builtInFamily},
        {"a file that is gone", "/nonexistent/CourierNew.ttf", builtInFamily},
        {"a picture, not a font", (fs::absolute("res") / "dwicon.png").string(), builtInFamily},
        {"a directory", "/", builtInFamily},
        {"an empty name", "", builtInFamily},
        {"an installed font", *installed, familyOf(installedFace.get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FontPtr font(dw::openStatusFont(c.file, 16));
        ASSERT_TRUE(font);
        EXPECT_EQ(familyOf(font.get()), c.family);
        if (c.family == builtInFamily) {
            // Size 16, exactly as the face read from disk.
            EXPECT_EQ(TTF_FontHeight(font.get()), TTF_FontHeight(reference.get()));
            EXPECT_EQ(textWidth(font.get(), "Umbrellas: 6"), textWidth(reference.get(), "Umbrellas: 6"));
            EXPECT_TRUE(TTF_FontFaceIsFixedWidth(font.get()));
        }
    }
}
#endif

// The lookup Windows builds use: Courier New is the fonts folder's own
// cour.ttf, and nothing stands in for a family that is not there.
TEST(StatusFont, TheWindowsLookupTakesOnlyTheFileOfTheFamily) {
    const dwtest::ScratchDir scratch{"fonts"};
    const fs::path dir = scratch.dir;
    fs::create_directories(dir / "cour.ttf");
    EXPECT_FALSE(dw::findFontIn(dir, "Courier New")) << "a folder named like the file";
    fs::remove(dir / "cour.ttf");
    EXPECT_FALSE(dw::findFontIn(dir, "Courier New")) << "an empty fonts folder";
    dwtest::spill(dir / "cour.ttf", "x");
    dwtest::spill(dir / "LiberationMono-Regular.ttf", "x");
    EXPECT_EQ(dw::findFontIn(dir, "Courier New"), (dir / "cour.ttf").string());
    EXPECT_FALSE(dw::findFontIn(dir, "Liberation Mono")) << "only the families the game asks for";
    EXPECT_FALSE(dw::findFontIn(dir / "nonexistent", "Courier New"));
#ifdef _WIN32
    const auto fonts = dw::windowsFontsDir();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fs::is_directory(*fonts)) << fonts->string();
    EXPECT_EQ(dw::findFont("Courier New"), dw::findFontIn(*fonts, "Courier New"));
#endif
}

// The rest drive fontconfig and the real game: Linux only.
#ifndef _WIN32
// Runs with a font configuration that knows no fonts at all.
class NoFonts : public ::testing::Test {
protected:
    void SetUp() override {
        dwtest::spill(conf, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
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
    }
    dwtest::ScratchDir scratch{"nofonts"};
    fs::path conf = scratch / "fonts.conf";
    std::optional<std::string> saved;
};

TEST_F(NoFonts, StartUpGoesOnAndTheStatusLinesRender) {
    ASSERT_FALSE(dw::findFont("Courier New").has_value());
    dwtest::Session s;
    ASSERT_TRUE(s.g.myfont);
    const FontPtr reference(TTF_OpenFont(kBuiltInSource, 16));
    ASSERT_TRUE(reference) << TTF_GetError();
    EXPECT_EQ(familyOf(s.g.myfont.get()), familyOf(reference.get()));
    const dw::Image line = dw::hud(s.g, "Health", 100);
    ASSERT_TRUE(line);
    EXPECT_EQ(line.name(), "hud:Health: 100");
    EXPECT_GT(line.width(), 50);
    EXPECT_GT(line.height(), 10);
}

// The real game, with no font to find, replays a few recorded passes in its
// window to their end: it ran them all, ended with status 0 and said nothing.
TEST_F(NoFonts, TheRealGameKeepsRunningAndSaysNothing) {
    const fs::path recording = scratch / "brief.dwr";
    const dwtest::GameRun made = dwtest::recordBriefly(recording);
    ASSERT_TRUE(made.exited(0)) << made.describe();
    dwtest::RunOptions options;
    options.env = {"FONTCONFIG_FILE=" + conf.string()};
    const dwtest::GameRun r = dwtest::runGame({"--replay", recording.string()}, options);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
#endif

}  // namespace
