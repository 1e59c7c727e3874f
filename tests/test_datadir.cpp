// Where the game finds its files: beside the working directory first, then in
// the data folder of the installation its binary belongs to.
#include "platform/datadir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        root = fs::temp_directory_path() /
               ("dwdata-" + std::to_string(::getpid()) + "-" + std::to_string(next()++));
        fs::create_directories(root / "work");
        fs::create_directories(root / "prefix" / "bin");
    }
    ~Tree() { fs::remove_all(root); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    fs::path cwdRes() const { return root / "work" / "res"; }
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

TEST(DataDir, TheWorkingDirectoryComesFirstThenTheInstallation) {
    enum class Want { cwd, installed, neither };
    struct Case {
        const char* name;
        Pack cwd;
        Pack installed;
        Want want;
    };
    const Case cases[] = {
        {"both full", Pack::full, Pack::full, Want::cwd},
        {"only installed", Pack::none, Pack::full, Want::installed},
        {"a res/ of something else", Pack::stranger, Pack::full, Want::installed},
        {"a folder is not a file", Pack::dirNamedLikeAFile, Pack::full, Want::installed},
        // A broken pack is still the one meant; its failure names the missing file.
        {"one file beside us", Pack::one, Pack::full, Want::cwd},
        {"one file installed", Pack::none, Pack::one, Want::installed},
        {"neither", Pack::none, Pack::none, Want::neither},
        {"neither holds the files", Pack::stranger, Pack::stranger, Want::neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree t;
        Tree::fill(t.cwdRes(), c.cwd);
        Tree::fill(t.installedRes(), c.installed);
        // SDL gives the binary's folder with a trailing separator.
        const dw::ResChoice got =
            dw::chooseResDir(t.cwdRes(), fs::path((t.root / "prefix" / "bin").string() + "/"));
        switch (c.want) {
        case Want::cwd:
            EXPECT_EQ(got.resDir, t.cwdRes().string());
            EXPECT_EQ(got.error, "");
            break;
        case Want::installed:
            EXPECT_EQ(got.resDir, t.installedRes().string());
            EXPECT_EQ(got.error, "");
            break;
        case Want::neither:
            EXPECT_EQ(got.resDir, "");
            EXPECT_NE(got.error.find(t.cwdRes().string()), std::string::npos) << got.error;
            EXPECT_NE(got.error.find(t.installedRes().string()), std::string::npos) << got.error;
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
    const dw::ResChoice here = dw::chooseResDir("res", std::nullopt);
    fs::remove_all(t.cwdRes());
    const dw::ResChoice gone = dw::chooseResDir("res", std::nullopt);
    fs::current_path(old);
    // The prefix every asset path and failure text begins with, unchanged.
    EXPECT_EQ(here.resDir, "res");
    EXPECT_EQ(gone.resDir, "");
    EXPECT_NE(gone.error.find(t.cwdRes().string()), std::string::npos) << gone.error;
    EXPECT_NE(gone.error.find("folder is unknown"), std::string::npos) << gone.error;
}

// The list the game looks for is exactly what the generator writes.
TEST(DataDir, TheGameFilesAreTheGeneratedPack) {
    std::vector<std::string> generated;
    for (const auto& entry : fs::directory_iterator("res")) {
        if (entry.is_regular_file()) {
            generated.push_back(entry.path().filename().string());
        }
    }
    std::vector<std::string> listed(dw::kGameFiles.begin(), dw::kGameFiles.end());
    std::sort(generated.begin(), generated.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, generated);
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

// Runs `exe` in `cwd` with no input on the dummy drivers; the game ends only by
// failing, so the time limit's status 124 means it was still running.
GameRun runIn(const fs::path& cwd, const fs::path& exe, const fs::path& logs) {
    const std::string cmd =
        "cd '" + cwd.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 4 '" +
        exe.string() + "' >'" + (logs / "out.txt").string() + "' 2>'" + (logs / "err.txt").string() + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(logs / "out.txt"), slurp(logs / "err.txt")};
}

TEST(DataDir, TheRealGameStartsFromAnyFolderOnceInstalled) {
    const Tree t;
    // A copy, not a link: the binary's folder is where the file really is.
    const fs::path exe = t.root / "prefix" / "bin" / "drizzlewick";
    fs::copy_file(fs::absolute(DWGAME_EXE), exe);
    const fs::path logs = t.root / "logs";
    fs::create_directories(logs);

    const GameRun lost = runIn(t.root / "work", exe, logs);
    EXPECT_EQ(lost.status, 2);
    EXPECT_EQ(lost.out, "");
    EXPECT_EQ(std::count(lost.err.begin(), lost.err.end(), '\n'), 1) << lost.err;
    EXPECT_NE(lost.err.find(t.cwdRes().string()), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find(t.installedRes().string()), std::string::npos) << lost.err;

    fs::create_directories(t.installedRes().parent_path());
    fs::create_directory_symlink(fs::absolute("res"), t.installedRes());
    const GameRun found = runIn(t.root / "work", exe, logs);
    EXPECT_EQ(found.status, 124) << found.err;
    EXPECT_EQ(found.out, "");
    EXPECT_EQ(found.err, "");

    // A pack with a file missing beside us is still ours: its failure names
    // the file under res/, not the installation.
    Tree::fill(t.cwdRes(), Pack::one);
    const GameRun broken = runIn(t.root / "work", exe, logs);
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.status, 124);
    EXPECT_NE(broken.err.find("res/"), std::string::npos) << broken.err;
    EXPECT_EQ(broken.err.find("share/drizzlewick"), std::string::npos) << broken.err;
}
#endif

}  // namespace
