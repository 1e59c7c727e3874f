// Where the game finds its files: the folder given with --data, else the data
// folder installed beside its binary, else res/ under the working directory.
#include "fakes/short_game.h"
#include "platform/datadir.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Pack { none, full, one, stranger, dirNamedLikeAFile };

// A scratch tree: work/ (the working directory) and prefix/ (an installation).
class Tree {
public:
    Tree() {
        // Named beyond ASCII, as a player's folder may be.
        root = fs::temp_directory_path() / fs::path(u8"dwdata-Zoë-日本-");
        root += std::to_string(::getpid()) + "-" + std::to_string(next()++);
        fs::create_directories(root / "work");
        fs::create_directories(root / "prefix" / "bin");
    }
    ~Tree() { fs::remove_all(root); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    fs::path cwdRes() const { return root / "work" / "res"; }
    fs::path givenRes() const { return root / "given"; }
    fs::path installedRes() const { return (root / "prefix" / "bin" / dw::kInstalledRes).lexically_normal(); }

    static void fill(const fs::path& dir, Pack pack) {
        if (pack == Pack::none) {
            return;
        }
        fs::create_directories(dir);
        switch (pack) {
        case Pack::full:
            for (const char* name : dw::kGameFiles) {
                std::ofstream(dir / name) << "x";
            }
            break;
        case Pack::one: std::ofstream(dir / "dedtheme.ogg") << "x"; break;
        case Pack::stranger: std::ofstream(dir / "notes.txt") << "x"; break;
        case Pack::dirNamedLikeAFile: fs::create_directories(dir / "dwicon.png"); break;
        case Pack::none: break;
        }
    }

    fs::path root;

private:
    static int& next() {
        static int n = 0;
        return n;
    }
};

TEST(DataDir, TheGivenFolderThenTheInstallationThenTheWorkingDirectory) {
    enum class Want { cwd, installed, given, neither, notGiven };
    struct Case {
        const char* name;
        Pack cwd;
        Pack installed;
        std::optional<Pack> given;  // --data
        Want want;
    };
    const Case cases[] = {
        {"installed, with a full res/ where the player stands", Pack::full, Pack::full, {}, Want::installed},
        {"installed, with a stray res/ where the player stands", Pack::one, Pack::full, {}, Want::installed},
        {"only installed", Pack::none, Pack::full, {}, Want::installed},
        // A broken pack is still the one meant; its failure names the missing file.
        {"one file installed", Pack::full, Pack::one, {}, Want::installed},
        {"the build tree: nothing installed", Pack::full, Pack::none, {}, Want::cwd},
        {"one file beside us, nothing installed", Pack::one, Pack::none, {}, Want::cwd},
        {"an installed folder of something else", Pack::full, Pack::stranger, {}, Want::cwd},
        {"a folder is not a file", Pack::full, Pack::dirNamedLikeAFile, {}, Want::cwd},
        {"neither", Pack::none, Pack::none, {}, Want::neither},
        {"neither holds the files", Pack::stranger, Pack::stranger, {}, Want::neither},
        {"--data before both", Pack::full, Pack::full, Pack::full, Want::given},
        {"--data with one file", Pack::full, Pack::full, Pack::one, Want::given},
        {"--data without the files, whatever else there is", Pack::full, Pack::full, Pack::stranger,
         Want::notGiven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree t;
        Tree::fill(t.cwdRes(), c.cwd);
        Tree::fill(t.installedRes(), c.installed);
        std::optional<fs::path> given;
        if (c.given) {
            Tree::fill(t.givenRes(), *c.given);
            given = t.givenRes();
        }
        // SDL gives the binary's folder with a trailing separator.
        const dw::ResChoice got = dw::chooseResDir(given, t.cwdRes(), t.root / "prefix" / "bin" / "");
        const auto names = [&got](const fs::path& p) {
            return got.error.find(dw::utf8Of(p)) != std::string::npos;
        };
        switch (c.want) {
        case Want::cwd:
            EXPECT_EQ(got.resDir, dw::utf8Of(t.cwdRes()));
            EXPECT_EQ(got.error, "");
            break;
        case Want::installed:
            EXPECT_EQ(got.resDir, dw::utf8Of(t.installedRes()));
            EXPECT_EQ(got.error, "");
            break;
        case Want::given:
            EXPECT_EQ(got.resDir, dw::utf8Of(t.givenRes()));
            EXPECT_EQ(got.error, "");
            break;
        case Want::neither:
            EXPECT_EQ(got.resDir, "");
            EXPECT_TRUE(names(t.cwdRes())) << got.error;
            EXPECT_TRUE(names(t.installedRes())) << got.error;
            EXPECT_EQ(got.error.find('\n'), std::string::npos) << got.error;
            break;
        case Want::notGiven:
            EXPECT_EQ(got.resDir, "");
            EXPECT_TRUE(names(t.givenRes())) << got.error;
            EXPECT_FALSE(names(t.cwdRes()) || names(t.installedRes()))
                << "only the given folder was looked in";
            EXPECT_EQ(got.error.find('\n'), std::string::npos) << got.error;
            break;
        }
    }
}

TEST(DataDir, ARelativeResIsKeptAsGivenAndAnUnknownBinaryFolderIsSaid) {
    const Tree t;
    Tree::fill(t.cwdRes(), Pack::full);
    const fs::path old = fs::current_path();
    fs::current_path(t.root / "work");
    const dw::ResChoice here = dw::chooseResDir(std::nullopt, "res", std::nullopt);
    const dw::ResChoice given = dw::chooseResDir(fs::path("res"), "elsewhere", std::nullopt);
    fs::remove_all(t.cwdRes());
    const dw::ResChoice gone = dw::chooseResDir(std::nullopt, "res", std::nullopt);
    fs::current_path(old);
    // The prefix every asset path and failure text begins with, unchanged.
    EXPECT_EQ(here.resDir, "res");
    EXPECT_EQ(given.resDir, "res");
    EXPECT_EQ(gone.resDir, "");
    EXPECT_NE(gone.error.find(dw::utf8Of(t.cwdRes())), std::string::npos) << gone.error;
    EXPECT_NE(gone.error.find("folder is unknown"), std::string::npos) << gone.error;
}

// Every list of the pack's files, each made from cmake/pack_files.cmake, names
// exactly what the generator wrote.
TEST(DataDir, EveryListOfThePackIsTheGeneratedPack) {
    std::vector<std::string> generated;
    for (const auto& entry : fs::directory_iterator("res")) {
        if (entry.is_regular_file()) {
            generated.push_back(entry.path().filename().string());
        }
    }
    std::sort(generated.begin(), generated.end());
    ASSERT_FALSE(generated.empty());

    std::vector<std::string> installChecked;
    std::ifstream txt("pack_files.txt");
    for (std::string line; std::getline(txt, line);) {
        installChecked.push_back(line);
    }
    struct Row {
        const char* user;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"the data-folder lookup and the pack hash (kGameFiles)",
         {dw::kGameFiles.begin(), dw::kGameFiles.end()}},
        {"the install check (pack_files.txt)", installChecked},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.user);
        std::vector<std::string> listed = r.names;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, generated);
    }
}

// The real game through the shell: on Windows, scripts/test-windows.sh starts
// the unzipped exe from another folder instead.
#ifndef _WIN32
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct GameRun {
    int status;
    std::string out;
    std::string err;
};

// Runs `exe` in `cwd` with `args` on the dummy drivers, its data directory in
// the scratch tree. The time limit only guards against a hang: every run here
// ends by itself, by failing or at the end of a replayed game.
GameRun runIn(const Tree& t, const fs::path& cwd, const fs::path& exe, const std::string& args) {
    const fs::path logs = t.root / "logs";
    fs::create_directories(logs);
    const std::string cmd = "cd '" + cwd.string() + "' && XDG_DATA_HOME='" + (t.root / "data-home").string() +
                            "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + exe.string() +
                            "' " + args + " >'" + (logs / "out.txt").string() + "' 2>'" +
                            (logs / "err.txt").string() + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(logs / "out.txt"), slurp(logs / "err.txt")};
}

TEST(DataDir, TheRealGameFindsItsFilesFromAnyFolder) {
    const Tree t;
    // A copy, not a link: the binary's folder is where the file really is.
    const fs::path exe = t.root / "prefix" / "bin" / "drizzlewick";
    fs::copy_file(fs::absolute(DWGAME_EXE), exe);
    const fs::path work = t.root / "work";
    // A few passes of the title and Escape: a game that found a pack like the
    // build's plays it and exits 0.
    const fs::path shortGame = t.root / "short.dwr";
    dwtest::writeShortGame(shortGame.string(), "res", 5);
    const std::string replay = "--replay '" + shortGame.string() + "'";
    auto install = [&t] {
        fs::create_directories(t.installedRes().parent_path());
        fs::create_directory_symlink(fs::absolute("res"), t.installedRes());
    };

    const GameRun lost = runIn(t, work, exe, replay);
    EXPECT_EQ(lost.status, 2);
    EXPECT_EQ(lost.out, "");
    EXPECT_EQ(std::count(lost.err.begin(), lost.err.end(), '\n'), 1) << lost.err;
    EXPECT_NE(lost.err.find(t.cwdRes().string()), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find(t.installedRes().string()), std::string::npos) << lost.err;

    // Chosen by hand, from a folder with nothing of the game's.
    const GameRun given = runIn(t, work, exe, "--data '" + fs::absolute("res").string() + "' " + replay);
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out + given.err, "");
    const GameRun givenWrong = runIn(t, work, exe, "--data '" + work.string() + "' " + replay);
    EXPECT_EQ(givenWrong.status, 2);
    EXPECT_EQ(givenWrong.err,
              "drizzlewick: the game's files are not in " + work.string() + " (given with --data)\n");

    // A pack with a file missing beside us, nothing installed: still ours, and
    // its failure names the file under res/.
    Tree::fill(t.cwdRes(), Pack::one);
    const GameRun broken = runIn(t, work, exe, "");
    EXPECT_EQ(broken.status, 2) << broken.err;
    EXPECT_NE(broken.err.find("res/"), std::string::npos) << broken.err;
    EXPECT_EQ(broken.err.find("share/drizzlewick"), std::string::npos) << broken.err;

    // Installed, the same stray res/ changes nothing.
    install();
    const GameRun installed = runIn(t, work, exe, replay);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out + installed.err, "");
    fs::remove_all(t.cwdRes());
    const GameRun clean = runIn(t, work, exe, replay);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out + clean.err, "");
    EXPECT_TRUE(fs::is_empty(work)) << "the game wrote into its working directory";
}
#endif

}  // namespace
