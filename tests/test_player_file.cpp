// How the settings reach the disk: whole or not at all, through links, in
// the file's own mode, in place where a rename would change what the file
// is, and what killed copies left behind cleared away.
#include "platform/utf8_path.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#endif
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwtest::modeOf;
using dwtest::readText;
using dwtest::writeText;
using Mode = dwtest::Mode;
using TempDir = dwtest::SettingsDir;

TEST(Settings, SavedByRenamingATemporaryFileOfItsOwn) {
    TempDir t;
    const dw::SettingsFile file(dw::utf8Of(t.dir) + "/drizzlewick/");
    EXPECT_TRUE(file.load().warnings.empty()) << "no file is the first run, not a fault";
    // Another copy of the game, saving at the same moment, has its own
    // temporary file; ours leaves it alone.
    const fs::path theirs = t.dir / "drizzlewick" / "settings.ini.tmp";
    writeText(theirs, "scale = 5\n");
    EXPECT_EQ(file.save("scale = 3\nfullscreen = 1\n"), "");
    EXPECT_EQ(file.save("scale = 2\n"), "");
    const auto back = file.load();
    EXPECT_TRUE(back.warnings.empty());
    EXPECT_EQ(back.settings, (dw::DisplaySettings{2, false}));
    EXPECT_EQ(readText(theirs), "scale = 5\n");
    // Beside theirs, only the settings file is left: ours was renamed onto it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(t.dir / "drizzlewick")) {
        EXPECT_TRUE(e.path() == theirs || e.path().filename() == "settings.ini") << e.path();
        ++entries;
    }
    EXPECT_EQ(entries, 2);

    // A directory where the file should be: not loaded, not replaced, and the
    // system's reason said.
    const dw::SettingsFile blocked(dw::utf8Of(t.dir) + "/blocked/");
    fs::create_directories(t.dir / "blocked" / "settings.ini");
    const auto unread = blocked.load();
    EXPECT_EQ(unread.warnings.size(), 1u);
    EXPECT_FALSE(unread.readable);
    const std::string refused = blocked.save("scale = 2\n");
    EXPECT_NE(refused.find("(Is a directory)"), std::string::npos) << refused;
    EXPECT_TRUE(fs::is_directory(t.dir / "blocked" / "settings.ini"));
    // The rename failed, and its temporary file went with it.
    for (const auto& e : fs::directory_iterator(t.dir / "blocked")) {
        EXPECT_EQ(e.path().filename(), "settings.ini") << e.path();
    }
    EXPECT_NE(dw::SettingsSaver(blocked, unread, {}).changed({2, false}), "");
    EXPECT_TRUE(fs::is_directory(t.dir / "blocked" / "settings.ini"));
    // A settings folder that cannot be made, even by root: beneath a plain file.
    writeText(t.dir / "plain", "x");
    const std::string unmade =
        dw::SettingsFile(dw::utf8Of(t.dir) + "/plain/drizzlewick/").save("scale = 2\n");
    EXPECT_NE(unmade.find("(Not a directory)"), std::string::npos) << unmade;
    // No data directory at all.
    const dw::SettingsFile none({}, "no home");
    EXPECT_EQ(none.load().warnings.size(), 1u);
    EXPECT_NE(none.save("scale = 2\n"), "");
}

#ifndef _WIN32
// Dotfiles keep the file elsewhere and link it in, the file there perhaps
// not made yet; a player may have made it private, or read-only so that the
// game leaves it be.
TEST(Settings, WrittenThroughItsLinkInItsOwnModeAndAReadOnlyFileIsLeftAlone) {
    struct Row {
        const char* name;
        bool linked;  // settings.ini a relative link to a file kept in another folder
        unsigned mode;
        bool readOnly;
        bool made = true;  // false: the link leads to where the file is to be made
    };
    const Row rows[] = {
        {"private", false, 0600, false},
        {"shared with the group", false, 0640, false},
        {"a link to a file kept elsewhere", true, 0644, false},
        {"a link to a private file", true, 0600, false},
        {"a link to a file not made yet", true, 0, false, false},
        {"read-only", false, 0444, true},
        {"readable by its owner only", false, 0400, true},
        {"a link to a read-only file", true, 0444, true},
    };
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const std::string header = "# Drizzlewick window settings, written when you change them in the game.\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir t;
        const fs::path data = t.dir / "data";
        const fs::path kept = t.dir / "dotfiles";
        const fs::path real = r.linked ? kept / "drizzlewick.ini" : data / "settings.ini";
        fs::create_directories(data);
        fs::create_directories(real.parent_path());
        const std::string before = r.made ? "scale = 2\n" : "";
        // A file the game makes takes the mode the player's umask gives.
        const Mode mode{static_cast<fs::perms>(r.made ? r.mode : 0666 & ~umask)};
        if (r.made) {
            writeText(real, before);
            fs::permissions(real, mode.bits);
        }
        if (r.linked) {
            fs::create_symlink("../dotfiles/drizzlewick.ini", data / "settings.ini");
        }
        const dw::SettingsFile file(dw::utf8Of(data) + "/");
        dw::SettingsSaver saver(file, file.load(), {2, false});
        const std::string first = saver.changed({3, false});
        const std::string second = saver.changed({3, true});
        if (r.readOnly) {
            const fs::path named = r.linked ? fs::canonical(real) : data / "settings.ini";
            EXPECT_EQ(first, "settings not saved: " + dw::utf8Of(named) + " is read-only");
            EXPECT_EQ(second, "") << "said once";
            EXPECT_EQ(readText(real), before);
        } else {
            EXPECT_EQ(first, "");
            EXPECT_EQ(second, "");
            EXPECT_EQ(readText(real), (r.made ? "" : header) + "scale = 3\nfullscreen = 1\n");
        }
        EXPECT_EQ(fs::is_symlink(data / "settings.ini"), r.linked);
        EXPECT_EQ(modeOf(real), mode);
        // No temporary file left in either folder.
        for (const fs::path& dir : {data, kept}) {
            if (!fs::exists(dir)) {
                continue;
            }
            for (const auto& e : fs::directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
                EXPECT_TRUE(e.path() == real || e.path() == data / "settings.ini") << e.path();
            }
        }
    }
}

// A rename puts a new file in the old one's place: another name hard-linked
// to the old one keeps the old text, and the new file is the saving user's,
// made in a folder the user may write. Where that would change what the file
// is, it is written where it stands.
TEST(Settings, WrittenInPlaceWhereARenameWouldChangeWhatTheFileIs) {
    struct Row {
        const char* name;
        bool hardLinked;      // dotfiles/drizzlewick.ini is another name of the file
        bool folderReadOnly;  // the data folder may not be written, the file may
        bool someoneElses;    // the file is another user's (root saving it, say)
        bool asOrdinaryUser;
    };
    const Row rows[] = {
        {"hard-linked from a dotfiles folder", true, false, false, false},
        {"in a folder the player may not write", false, true, false, true},
        {"another user's file, saved by root", false, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.someoneElses && ::geteuid() != 0) {
            continue;  // only root may save a file of someone else's
        }
        TempDir t;
        const fs::path data = t.dir / "data";
        const fs::path settings = data / "settings.ini";
        const fs::path other = t.dir / "dotfiles" / "drizzlewick.ini";
        writeText(settings, "# mine\nscale = 2\n");
        fs::permissions(settings, static_cast<fs::perms>(0640));
        if (r.hardLinked) {
            fs::create_directories(other.parent_path());
            fs::create_hard_link(settings, other);
        }
        if (r.asOrdinaryUser || r.someoneElses) {
            dwtest::giveToOrdinaryUser(settings);
        }
        if (r.folderReadOnly) {
            fs::permissions(data, static_cast<fs::perms>(0555));
        }
        struct stat was {};
        ASSERT_EQ(::stat(settings.c_str(), &was), 0);
        const dw::SettingsFile file(dw::utf8Of(data) + "/");
        auto save = [&file] { return dw::SettingsSaver(file, file.load(), {2, false}).changed({3, false}); };
        const std::string said = r.asOrdinaryUser ? dwtest::asOrdinaryUser(save) : save();
        fs::permissions(data, static_cast<fs::perms>(0755));
        EXPECT_EQ(said, "");
        EXPECT_EQ(readText(settings), "# mine\nscale = 3\n");
        struct stat is {};
        ASSERT_EQ(::stat(settings.c_str(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino) << "the file was replaced, not written";
        EXPECT_EQ(is.st_uid, was.st_uid);
        EXPECT_EQ(is.st_nlink, was.st_nlink);
        EXPECT_EQ(modeOf(settings), Mode{static_cast<fs::perms>(0640)});
        if (r.hardLinked) {
            EXPECT_EQ(readText(other), "# mine\nscale = 3\n");
        }
        for (const auto& e : fs::directory_iterator(data)) {
            EXPECT_EQ(e.path(), settings) << "left behind";
        }
    }
}

// A process of the ordinary user's, as a copy of the game running as the
// player is, until the end of the test.
class OrdinaryUsersProcess {
public:
    OrdinaryUsersProcess() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[1]);
            if (::geteuid() == 0 && (::setgid(dwtest::kNobody) != 0 || ::setuid(dwtest::kNobody) != 0)) {
                ::_exit(1);
            }
            char c = 0;
            while (::read(fds[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        release_ = fds[1];
    }
    ~OrdinaryUsersProcess() {
        ::close(release_);
        ::waitpid(pid, nullptr, 0);
    }
    OrdinaryUsersProcess(const OrdinaryUsersProcess&) = delete;
    OrdinaryUsersProcess& operator=(const OrdinaryUsersProcess&) = delete;
    pid_t pid = -1;

private:
    int release_ = -1;
};

// A copy of the game killed while it saved left its temporary file; the next
// start-up removes it, beside the settings file and beside the file it links
// to. Temporary files of copies still running (the player's own, or another
// user's the player may not signal), and every file not of the game's own
// naming, are left alone. Run as an ordinary user, as a player runs it.
TEST(Settings, StaleTemporaryFilesAreRemovedAtStartUp) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    const OrdinaryUsersProcess ours;
    ASSERT_GT(ours.pid, 0);
    const std::string running = std::to_string(ours.pid);
    // Seen from nobody, this test is root's; seen from an ordinary user, the
    // first process is.
    const pid_t theirPid = ::geteuid() == 0 ? ::getpid() : 1;
    const bool theirsIsOthers = ::geteuid() == 0 || (::kill(theirPid, 0) != 0 && errno == EPERM);
    const std::string theirs = std::to_string(theirPid);
    struct Row {
        std::string name;
        bool kept;
    };
    const Row rows[] = {
        {"data/settings.ini." + gone + ".tmp", false},
        {"dotfiles/drizzlewick.ini." + gone + ".tmp", false},
        {"data/settings.ini." + running + ".tmp", true},
        {"dotfiles/drizzlewick.ini." + running + ".tmp", true},
        {"data/settings.ini." + theirs + ".tmp", true},
        {"data/settings.ini.tmp", true},
        {"data/settings.ini..tmp", true},
        {"data/settings.ini.x" + gone + ".tmp", true},
        {"data/settings.ini." + gone + ".tmp.bak", true},
        {"data/notes.ini." + gone + ".tmp", true},
        {"dotfiles/settings.ini." + gone + ".tmp", true},
        {"dotfiles/drizzlewick.ini", true},
    };
    TempDir t;
    for (const Row& r : rows) {
        writeText(t.dir / r.name, "scale = 2\n");
    }
    fs::create_symlink("../dotfiles/drizzlewick.ini", t.dir / "data" / "settings.ini");
    dwtest::giveToOrdinaryUser(t.dir / "data");
    dwtest::giveToOrdinaryUser(t.dir / "dotfiles");
    const dw::SettingsFile file(dw::utf8Of(t.dir / "data") + "/");
    EXPECT_EQ(
        dwtest::asOrdinaryUser([&file] {
            const dw::LoadedSettings got = file.load();
            return got.settings == dw::DisplaySettings{2, false} && got.warnings.empty() ? "read" : "misread";
        }),
        "read");
    for (const Row& r : rows) {
        if (r.name.find("." + theirs + ".") != std::string::npos && !theirsIsOthers) {
            continue;  // process 1 is this user's own here
        }
        EXPECT_EQ(fs::exists(t.dir / r.name), r.kept) << r.name;
    }
}
#endif

}  // namespace
