// What the real game does with what it finds where its recording goes: the
// part file is its own, made afresh; nothing else there is written through,
// emptied or replaced, and each refusal is one line naming the file.
#include "helpers.h"
#include "platform/recording/error.h"
#include "platform/recording/reader.h"
#include "platform/recording/writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using dwtest::slurp;

// Sets the recording writer and the real game against whatever already lies at a recording's path
// or its part path, then checks the exit status, the text on stderr and the files left behind. The
// first test holds the part file open within the test process; the command tests, built only off
// Windows, start the game itself on a fresh scratch folder. Each case of the large table is laid
// out, run, compared and then inspected on disk, in that order. The byte strings put down
// beforehand are compared again afterwards, which is how a write through or an emptied file would
// show.
[[maybe_unused]] void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Whether `p` holds a recording with its end marker.
bool wholeRecording(const fs::path& p) {
    // A reader that throws fails the test here with its message, so the log says why. A file that
    // merely lacks its end marker returns false and leaves the failing to the caller's EXPECT.
    try {
        dw::RecordingReader reader(std::make_unique<dw::FileSource>(p.string()));
        dw::ChunkReadings chunk;
        // The chunks themselves are not looked at. They are read through because ended() is asked
        // once next() has nothing more to give.
        while (reader.next(chunk)) {
        }
        return reader.ended();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
}

// Gives the target as the link stores it, unresolved, so a relative target compares as plain text.
// If `p` is no longer a link, the error code takes the failure and the result is empty, which
// fails the comparison instead of throwing. Its callers are compiled off Windows only, hence
// maybe_unused.
[[maybe_unused]] std::string linkTarget(const fs::path& p) {
    std::error_code ec;
    return fs::read_symlink(p, ec).string();
}

const std::string kNotes = "the player's own notes, 25";

// A part file another copy of the game is writing, or replaying, is its own:
// a second recording is refused and leaves it where and as it is.
TEST(RecordingWriter, APartFileInUseIsNeitherMovedNorTouched) {
    const dwtest::ScratchDir folder("parts");
    const std::string file = (folder.dir / "game.dwr").string();
    const std::string part = dw::RecordingWriter::partPath(file);
    // The refusal names the file that was asked for, not the part file that is held.
    const std::string inUse = file + ": another copy of the game is recording to it or replaying it";
    // Expects the constructor itself to throw. Shared by both holders of the part file, a live
    // writer and a replay.
    const auto refused = [&] {
        try {
            dw::RecordingWriter second(file, 9);
            ADD_FAILURE() << "a second recording of one file";
        } catch (const dw::RecordingError& e) {
            EXPECT_EQ(std::string(e.what()), inUse);
        }
        // A leftover part file would be moved to a numbered name such as this; one in use must not
        // be.
        EXPECT_FALSE(fs::exists(part + ".1"));
    };
    {
        dw::RecordingWriter first(file, 9);
        first.encoder().startFrameClock(0);
        first.passEnded(0);
        // Taken after a pass has been recorded and compared after the refusal, so a truncation or
        // an extra byte from the second writer would show.
        const std::string written = slurp(part);
        refused();
        EXPECT_EQ(slurp(part), written);
        first.finish();
    }
    EXPECT_TRUE(wholeRecording(file));
    // Puts a finished recording at the part path. Nothing is left at `file`, so the open
    // FileSource is the one thing that can cause the second refusal.
    fs::rename(file, part);
    {
        // A replay of a crash's part file.
        const dw::FileSource replay(part);
        refused();
    }
    EXPECT_TRUE(wholeRecording(part));
}

#ifndef _WIN32
using dwtest::GameRun;

// The real game recording to `args`, closed as a window manager closes it
// once it runs (at once, when it refused to start).
GameRun recordUntilClosed(const std::vector<std::string>& args) {
    dwtest::GameProcess game(args, {});
    // A SIGTERM that came before the game had set its handler would take the default action and
    // kill it before it could finish the recording.
    game.waitUntil([&] { return game.catches(SIGTERM); });
    game.sendSignal(SIGTERM);
    return game.wait();
}
// The start of a crash's part file: a header and then nothing.
const std::string kLeftover = std::string("DWREPLAY\x01\x00", 10) + std::string(12, '\x07');

TEST(RecordCommand, WhatIsFoundWhereTheRecordingGoesIsNeverWrittenThrough) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& dir)> make;
        // 2 for a refusal, 0 for a game that ran and ended its recording on the signal.
        int status;
        std::string err;  // PART and FILE stand for the paths
        std::function<void(const fs::path& dir)> after;
    };
    // PART stays a plain word here, because the scratch folder that gives the real path is made
    // later, one for each case.
    const auto refused = [](const std::string& what) {
        return "PART: " + what + ", not a part file the game left; move it away to record\n";
    };
    const auto notesKept = [](const fs::path& dir) {
        EXPECT_EQ(slurp(dir / "notes.txt"), kNotes);
        // symlink_status does not follow links, so even a dangling link at game.dwr would count as
        // something left there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "game.dwr")));
    };
    const std::vector<Case> cases{
        {"a link to a file",
         [](const fs::path& dir) {
             put(dir / "notes.txt", kNotes);
             // The relative target resolves against the link's own folder, so it means the
             // notes.txt beside it.
             fs::create_symlink("notes.txt", dir / "game.dwr.part");
         },
         2, refused("a link"),
         [&](const fs::path& dir) {
             notesKept(dir);
             EXPECT_EQ(linkTarget(dir / "game.dwr.part"), "notes.txt");
         }},
        {"a dangling link",
         [](const fs::path& dir) { fs::create_symlink("elsewhere.dwr", dir / "game.dwr.part"); }, 2,
         refused("a link"),
         [](const fs::path& dir) {
             // Opening a dangling link for writing would create its target, so the target must
             // still be missing.
             EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "elsewhere.dwr")));
             EXPECT_EQ(linkTarget(dir / "game.dwr.part"), "elsewhere.dwr");
         }},
        {"a hard link",
         [](const fs::path& dir) {
             put(dir / "notes.txt", kNotes);
             fs::create_hard_link(dir / "notes.txt", dir / "game.dwr.part");
         },
         2, refused("a file with other names (a hard link)"),
         [&](const fs::path& dir) {
             notesKept(dir);
             std::error_code ec;
             // Replacing the part path with a new file would have dropped the count from 2 to 1.
             EXPECT_EQ(fs::hard_link_count(dir / "notes.txt", ec), 2u);
         }},
        {"a directory",
         [](const fs::path& dir) {
             fs::create_directory(dir / "game.dwr.part");
             put(dir / "game.dwr.part" / "inside", kNotes);
         },
         2, refused("a directory"),
         [](const fs::path& dir) { EXPECT_EQ(slurp(dir / "game.dwr.part" / "inside"), kNotes); }},
        {"a leftover from a crash", [](const fs::path& dir) { put(dir / "game.dwr.part", kLeftover); }, 0,
         "PART: left by a recording that did not end; moved to PART.1\n",
         [](const fs::path& dir) {
             // The old bytes moved unchanged, and the new recording has reached its final name, so
             // no part file remains.
             EXPECT_EQ(slurp(dir / "game.dwr.part.1"), kLeftover);
             EXPECT_TRUE(wholeRecording(dir / "game.dwr"));
             EXPECT_FALSE(fs::exists(dir / "game.dwr.part"));
         }},
        {"a leftover beside an older one",
         [](const fs::path& dir) {
             put(dir / "game.dwr.part", kLeftover);
             // The first number is taken, so the leftover has to go to .2 and this one must keep
             // its content.
             put(dir / "game.dwr.part.1", kNotes);
         },
         0, "PART: left by a recording that did not end; moved to PART.2\n",
         [](const fs::path& dir) {
             EXPECT_EQ(slurp(dir / "game.dwr.part.1"), kNotes);
             EXPECT_EQ(slurp(dir / "game.dwr.part.2"), kLeftover);
             EXPECT_TRUE(wholeRecording(dir / "game.dwr"));
         }},
        {"a read-only recording",
         [](const fs::path& dir) {
             put(dir / "game.dwr", kLeftover);
             // Read for owner, group and others is 0400 + 0040 + 0004, the 0444 expected after the
             // run.
             fs::permissions(dir / "game.dwr",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         2, "FILE: cannot write the recording: the file is read-only\n",
         [](const fs::path& dir) {
             EXPECT_EQ(slurp(dir / "game.dwr"), kLeftover);
             std::error_code ec;
             // As numbers, so that a failure shows the mode.
             EXPECT_EQ(static_cast<int>(fs::status(dir / "game.dwr", ec).permissions() & fs::perms::all),
                       0444);
             // The refusal comes without a part file being left beside the recording.
             EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "game.dwr.part")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dwtest::ScratchDir folder("parts");
        const fs::path file = folder.dir / "game.dwr";
        c.make(folder.dir);
        const GameRun r = recordUntilClosed({"--record", file.string()});
        std::string err = c.err;
        for (const auto& [name, path] :
             {std::pair{"PART", file.string() + ".part"}, {"FILE", file.string()}}) {
            // Replaces one marker of four letters at a time until none is left, since a text may
            // hold it twice: "PART: ... moved to PART.1" gets the path in both places, the second
            // followed by ".1".
            for (std::size_t at; (at = err.find(name)) != std::string::npos;) {
                err.replace(at, 4, path);
            }
        }
        EXPECT_TRUE(r.exited(c.status)) << r.describe();
        // The whole of stderr is compared, so a second line or a stray warning fails too.
        EXPECT_EQ(r.err, err);
        c.after(folder.dir);
    }
}

// A file name with a line break in it still makes one line.
TEST(RecordCommand, ANameWithControlCharactersStaysOneLine) {
    const dwtest::ScratchDir folder("parts");
    const fs::path file = folder.dir / "x\ny.dwr";
    // A directory at the part path makes the game refuse and so print the name.
    fs::create_directory(folder.dir / "x\ny.dwr.part");
    // The line break must come out as a backslash and an n, and the escape character of the replay
    // case as the four characters \x1b, so neither reaches the terminal raw.
    const std::string shown = folder.dir.string() + "/x\\ny.dwr";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--record", file.string()},
         shown + ".part: a directory, not a part file the game left; move it away to record\n"},
        {{"--replay", (folder.dir / "x\ny\x1b[2J").string()},
         folder.dir.string() + "/x\\ny\\x1b[2J: cannot read the recording: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const GameRun r = dwtest::runGame(c.args);
        EXPECT_TRUE(r.exited(2)) << r.describe();
        EXPECT_EQ(r.err, c.err);
    }
}

#endif

}  // namespace
