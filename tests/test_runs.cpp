// The best runs: which are kept and in what order, the list file kept safe,
// and a kept run whose recording replays to its points.
#include "dwgame/game.h"
#include "dwgame/run_watch.h"
#include "fakes/fake_platform.h"
#include "helpers.h"
#include "platform/recorded_platform.h"
#include "platform/recording/pack_hash.h"
#include "platform/recording/writer.h"
#include "platform/runs.h"
#include "platform/runs_session.h"
#include "platform/utf8_path.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KeptRun = dw::Run;

// Checks how finished runs are ranked, stored and replayed, from a merge in memory up to the real
// game. After the first test the runs go through a store on a scratch folder, where runs.tsv is
// the list and a lock file guards it. The end-to-end test plays a scripted game, keeps the
// recording taken at its game over and replays it in a child process. The remaining tests look at
// what is left on disk when the list is unusable, the writer is killed or the recording does not
// fit.
KeptRun run(const std::string& mode, int points, const std::string& when,
            const std::string& file = "run-a.dwr") {
    return {mode, points, 10, 50, 1, when, "1.0", file};
}

// Mode and points of each kept run, as "free:30".
std::vector<std::string> shape(const std::vector<KeptRun>& runs) {
    std::vector<std::string> out;
    for (const KeptRun& r : runs) {
        // The default file name is left out to keep the expected lists short. Runs that tie on
        // points get names of their own, so that 50 points in run-old.dwr reads
        // "free:50@run-old.dwr".
        out.push_back(r.mode + ":" + std::to_string(r.points) + (r.file == "run-a.dwr" ? "" : "@" + r.file));
    }
    return out;
}

TEST(Runs, TheTenBestOfEachKindInOrderAndTheLastThirtyDays) {
    // The window of days ends here: 17 to 30 November is 14 days and 1 to 16 December is 16,
    // thirty in all, so 2026-11-16 drops out. A run of 2026-12-17, one day ahead of this date, is
    // still kept.
    const dw::Date today{2026, 12, 16};
    std::vector<KeptRun> eleven;
    for (int p = 1; p <= 11; ++p) {
        // Points go from 10 to 110 and the seconds from 11 to 21, so no two runs tie and the
        // seconds stay two digits wide, which keeps the times in order as text.
        eleven.push_back(run("free", p * 10, "2026-12-16T00:00:" + std::to_string(10 + p) + "Z"));
    }
    // `listed` is what the file already holds, `added` what the session brings, and `kept` the
    // merged list from the top down.
    const struct {
        const char* name;
        std::vector<KeptRun> listed;
        std::vector<KeptRun> added;
        std::vector<std::string> kept;
    } cases[] = {
        {"the eleventh dropped",
         {},
         eleven,
         {"free:110", "free:100", "free:90", "free:80", "free:70", "free:60", "free:50", "free:40", "free:30",
          "free:20"}},
        {"a tie: the run played first stays above",
         {run("free", 50, "2026-12-16T00:00:05Z", "run-old.dwr")},
         {run("free", 50, "2026-12-16T00:00:01Z", "run-new.dwr"),
          run("free", 50, "2026-12-16T00:00:09Z", "run-late.dwr")},
         {"free:50@run-new.dwr", "free:50@run-old.dwr", "free:50@run-late.dwr"}},
        {"a tie at the same second: the one listed stays above",
         {run("free", 50, "2026-12-16T00:00:05Z", "run-old.dwr")},
         {run("free", 50, "2026-12-16T00:00:05Z", "run-new.dwr")},
         {"free:50@run-old.dwr", "free:50@run-new.dwr"}},
        {"the days: the last thirty kept, newest first, free play first",
         {run("2026-11-16", 5, "x"), run("2026-11-17", 6, "x"), run("2026-12-16", 7, "x")},
         {run("free", 1, "x"), run("2026-12-17", 8, "x")},
         {"free:1", "2026-12-17:8", "2026-12-16:7", "2026-11-17:6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(dw::mergeRuns(c.listed, c.added, today)), c.kept);
    }
    // A full list turns away a run below its tenth.
    const std::vector<KeptRun> full = dw::mergeRuns({}, eleven, today);
    // The tenth run also has 20 points. The new one is a day later, so the tie puts it eleventh
    // and the list comes back unchanged.
    EXPECT_EQ(dw::mergeRuns(full, {run("free", 20, "2026-12-17T00:00:00Z", "run-b.dwr")}, today), full);
    EXPECT_EQ(dw::bestPoints(full, "free"), 110);
    // No run of that day is listed; -1 tells this apart from a best of 0 points.
    EXPECT_EQ(dw::bestPoints(full, "2026-12-16"), -1);
    // 1797640195 is 20806 whole days and 1795 seconds, and 1795 seconds is 29 minutes and 55
    // seconds past midnight.
    EXPECT_EQ(dw::isoUtc(1'797'640'195), "2026-12-19T00:29:55Z");
    EXPECT_EQ(dw::isoUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(dw::runCaption("Drizzlewick", 123, 456), "Drizzlewick \u2014 123 points \u00b7 best 456");

    std::vector<KeptRun> back;
    // Whole runs are compared after the round trip, not just the mode and points that shape()
    // shows.
    ASSERT_TRUE(dw::parseRuns(dw::formatRuns(full), back));
    EXPECT_EQ(back, full);
}

#ifndef _WIN32
// The list kept through the store: merged under its lock, through a link, in
// its mode; a damaged, oversized or unwritable one left as it is.
TEST(Runs, TheListIsKeptWholeAndADamagedOneIsLeftAlone) {
    const dw::Date today = dw::todayUtc();
    {
        SCOPED_TRACE("a link, a private mode, two copies at once");
        dwtest::ScratchDir scratch("runs-link");
        fs::create_directories(scratch / "data");
        fs::create_directories(scratch / "elsewhere");
        // The target does not exist yet, so the first keep has to create mine.tsv through the link
        // and not put a file in the link's place.
        fs::create_symlink(scratch / "elsewhere" / "mine.tsv", scratch / "data" / "runs.tsv");
        const dw::RunsStore store((scratch / "data").string() + "/");
        ASSERT_EQ(store.keep({run("free", 5, "2026-12-16T00:00:00Z")}, today), "");
        // Set once the first keep has made the file, so the later keeps have a mode to preserve. A
        // list written afresh and moved into place would lose it unless the mode was carried over.
        fs::permissions(scratch / "elsewhere" / "mine.tsv", fs::perms::owner_read | fs::perms::owner_write);
        // Each thread reads, merges and writes the same list. Without one lock held over all three
        // steps, two could start from the same list and the later write would drop the other's
        // run.
        std::vector<std::thread> copies;
        for (int i = 0; i < 8; ++i) {
            // `i` is copied because the loop goes on changing it. The store and the date can be
            // references, as the threads are joined before either goes away.
            copies.emplace_back([&store, &today, i] {
                EXPECT_EQ(store.keep({run("free", 10 + i, "2026-12-16T00:00:01Z")}, today), "");
            });
        }
        for (std::thread& t : copies) {
            t.join();
        }
        EXPECT_TRUE(fs::is_symlink(scratch / "data" / "runs.tsv")) << "the link was replaced";
        EXPECT_EQ((fs::status(scratch / "elsewhere" / "mine.tsv").permissions() & fs::perms::mask),
                  fs::perms::owner_read | fs::perms::owner_write);
        const dw::RunsStore::Loaded got = store.load();
        EXPECT_EQ(got.warning, "");
        // Eight runs of 10 to 17 points and the first one of 5 make nine, below the limit of ten,
        // so none may be missing.
        EXPECT_EQ(shape(got.runs),
                  (std::vector<std::string>{"free:17", "free:16", "free:15", "free:14", "free:13", "free:12",
                                            "free:11", "free:10", "free:5"}))
            << "a copy's run was lost";
    }
    // One byte over the limit is enough to have the file turned away for its size, with a message
    // other than the one for damage.
    const std::string tooLarge(dw::kMaxRunsBytes + 1, '\n');
    // `text` is the whole content of the file and `said` the warning after its path. One text is a
    // full line whose file name leads out of the runs folder; that makes the whole list unusable,
    // just as a line with too few fields does.
    const struct {
        const char* name;
        std::string text;
        std::string said;
    } bad[] = {
        {"foreign", "[window]\nscale = 2\n", " is damaged or not a list of runs, skipped and left as it is"},
        {"a bad line", "drizzlewick runs 1\nfree\t12\t3\n",
         " is damaged or not a list of runs, skipped and left as it is"},
        {"a file it must not touch", "drizzlewick runs 1\nfree\t1\t1\t1\t1\tx\t1\t../settings.ini\n",
         " is damaged or not a list of runs, skipped and left as it is"},
        {"too large", tooLarge, " is larger than 256 KB, not read"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        dwtest::ScratchDir scratch("runs-bad");
        const fs::path list = scratch / "runs.tsv";
        dwtest::spill(list, b.text);
        const dw::RunsStore store(scratch.dir.string() + "/");
        const std::string line = "runs: " + list.string() + b.said;
        EXPECT_EQ(store.load().warning, line);
        // keep() stops for the same reason as load() and adds its own ending. Merging into a list
        // that could not be read would mean writing over it.
        EXPECT_EQ(store.keep({run("free", 5, "x")}, today), line + "; runs not kept");
        EXPECT_EQ(dwtest::slurp(list), b.text) << "rewritten";
    }
    {
        SCOPED_TRACE("a read-only folder");
        dwtest::ScratchDir scratch("runs-ro");
        fs::create_directories(scratch / "data");
        // Read and search without write: nothing new can be made in the folder. The lock file
        // comes first, which is why the message names it and not the list.
        fs::permissions(scratch / "data", fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        const std::string dir = (scratch / "data").string() + "/";
        // The superuser is not held back by permission bits, so the keep is made through
        // asOrdinaryUser.
        const std::string said = dwtest::asOrdinaryUser(
            [&dir, &today] { return dw::RunsStore(dir).keep({run("free", 5, "x")}, today); });
        EXPECT_EQ(said, "runs: not kept, cannot write " + dir + "runs.tsv.lock (Permission denied)");
        EXPECT_TRUE(fs::is_empty(scratch / "data"));
    }
}
#endif

// A scripted game to its game-over screen, recorded in memory as a session
// is, kept at its game over while the game goes on; the kept recording
// replays to the run's points.
TEST(Runs, AKeptRunReplaysToItsPoints) {
    dwtest::ScratchDir scratch("runs-e2e");
    const dw::RunsStore store((scratch / "drizzlewick").string() + "/");
    const std::string name = dw::runFileName(1);
    const std::string file = store.dir() + name;
    // These outlive the block below, which ends the game, its watch and the writer before the run
    // is kept and replayed.
    std::vector<dw::FinishedRun> finished;
    std::vector<std::uint8_t> atGameOver;
    int points = -1;
    {
        // Declared before the window so that SDL is started before the window is made and outlives
        // it.
        const dw::SdlLibrary library;
        dwtest::FakeInput input;
        dwtest::FakeClock pace;
        dwtest::FakeClock cueClock;
        dw::RecordingWriter writer(dw::assetPackHash("res"));
        // The recording clock and input wrap the fakes, so what the game is given by them goes to
        // the writer on its way.
        dw::RecordingClock clock(pace, writer, std::nullopt);
        dw::RecordingInput rinput(input, writer);
        dwtest::FakeMixer mixer(cueClock);
        // The game plays its cues through this counter, and the watch is given the same counter
        // beside the game.
        dw::CueCounter cues(mixer);
        dw::SdlWindow window;
        dw::Platform platform{clock, rinput, cues, window};
        dw::Game g(platform);
        dw::RunWatch watch(g, cues);
        dw::startup(g);
        // Start, a few umbrellas, then standing in the rain to the end.
        const struct {
            dw::Key press;
            int passes;
        } steps[] = {{dw::Key::Z, 30}, {dw::Key::Z, 200}, {dw::Key::Z, 5000}};
        // Each step queues one key and then runs at most its number of passes. The last limit of
        // 5000 is a bound and not an expectation: if the game is not over by then, the ASSERT
        // below fails and the loop does not go on for ever.
        for (const auto& s : steps) {
            input.queue.push_back(dw::Event::keyDown(s.press));
            for (int i = 0; i < s.passes && g.gameState != dw::Scene::gameOver; ++i) {
                // The watch has to be told on both sides of each pass, here and in the loop after
                // the game over.
                watch.before();
                dw::pass(g);
                watch.after();
            }
        }
        ASSERT_EQ(g.gameState, dw::Scene::gameOver);
        points = g.player1.points;
        // A copy of the recording up to the game over, taken while the writer goes on. This copy
        // is what gets kept; the passes recorded from here to finish() are not in it.
        atGameOver = writer.snapshot();
        input.queue.push_back(dw::Event::keyDown(dw::Key::Escape));
        for (int i = 0; i < 100 && g.gameOn; ++i) {
            watch.before();
            dw::pass(g);
            watch.after();
        }
        writer.finish();
        finished = watch.finished();
    }
    // The passes played after the game over must not count as a second run.
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].points, points);
    EXPECT_GT(finished[0].passes, 100);
    // Passes are turned into seconds at 30 a second, and the whole division drops a part second:
    // 1000 passes give 33. The file name is left empty, because keepRun is given the name
    // separately.
    std::vector<KeptRun> runs{{"free",
                               finished[0].points,
                               finished[0].passes / 30,
                               finished[0].health,
                               finished[0].umbrellas,
                               dw::isoUtc(finished[0].at),
                               "1.0",
                               {}}};
    ASSERT_EQ(dw::keepRun(store, runs[0], atGameOver, name), "");
    const dw::RunsStore::Loaded kept = store.load();
    ASSERT_EQ(kept.runs.size(), 1U);
    // The name handed to keepRun must have reached the listed run.
    EXPECT_EQ(store.dir() + kept.runs[0].file, file);
#ifndef _WIN32
    // A process of its own starts from the file alone, so the points it prints can come only from
    // the recording.
    const dwtest::GameRun replayed = dwtest::runGame({"--replay", file, "--headless"});
    ASSERT_TRUE(replayed.exited(0)) << replayed.describe();
    EXPECT_NE(replayed.out.find("final points: " + std::to_string(points) + "\n"), std::string::npos)
        << replayed.out;
    // --runs lists it, from the data folder.
    dwtest::RunOptions home;
    // The store was made in the "drizzlewick" folder under this one, so with it as the data home
    // the game finds the same list.
    home.env = {"XDG_DATA_HOME=" + scratch.dir.string()};
    const dwtest::GameRun listed = dwtest::runGame({"--runs"}, home);
    ASSERT_TRUE(listed.exited(0)) << listed.describe();
    // Rank, mode, points, seconds, time and full path, parted by tabs.
    EXPECT_EQ(listed.out, "1\tfree\t" + std::to_string(points) + "\t" + std::to_string(runs[0].seconds) +
                              "\t" + runs[0].when + "\t" + file + "\n");
    EXPECT_EQ(listed.err, "");
#endif
}

// Each run is kept as it comes, its recording under a name of its own; a
// list the keeper may not use is said once however many runs it holds back,
// and left as it is with no recording beside it.
TEST(Runs, TheKeeperKeepsEachRunAsItComesAndSaysATroubleOnce) {
    dwtest::ScratchDir scratch("runs-keeper");
    const dw::RunsStore store((scratch / "data").string() + "/");
    {
        // No trouble is expected, so a line from this keeper fails the test. The block ends the
        // keeper before the list is loaded, and both runs must be on disk by then.
        dw::RunKeeper keeper(store, [](const std::string& line) { ADD_FAILURE() << line; });
        keeper.keep(run("free", 5, "2026-01-01T00:00:00Z"), {1, 2, 3});
        keeper.keep(run("free", 7, "2026-01-01T00:00:01Z"), {4, 5});
    }
    const std::vector<KeptRun> kept = store.load().runs;
    ASSERT_EQ(shape(kept).size(), 2U);
    // The run kept second ranks first. The bytes below show that each recording still went with
    // its own run: 4 and 5 with the 7 points.
    EXPECT_EQ(kept[0].points, 7);
    EXPECT_NE(kept[0].file, kept[1].file);
    EXPECT_EQ(dwtest::slurp(store.dir() + kept[0].file), std::string("\x04\x05"));
    EXPECT_EQ(dwtest::slurp(store.dir() + kept[1].file), std::string("\x01\x02\x03"));

    const fs::path list = scratch / "bad" / "runs.tsv";
    fs::create_directories(list.parent_path());
    std::ofstream(list, std::ios::binary) << "not a list of runs\n";
    std::vector<std::string> said;
    {
        // `said` is declared before this block because the keeper writes to it by reference for as
        // long as it lives.
        dw::RunKeeper keeper(dw::RunsStore(list.parent_path().string() + "/"),
                             [&said](const std::string& line) { said.push_back(line); });
        keeper.keep(run("free", 5, "2026-01-01T00:00:00Z"), {1});
        keeper.keep(run("free", 6, "2026-01-01T00:00:01Z"), {2});
    }
    ASSERT_EQ(said.size(), 1U);
    EXPECT_NE(said[0].find("runs not kept"), std::string::npos) << said[0];
    EXPECT_EQ(dwtest::slurp(list), "not a list of runs\n");
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(list.parent_path())) {
        left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // The lock file may stay. A recording written before the list was found unusable would show up
    // here.
    EXPECT_EQ(left, (std::vector<std::string>{"runs.tsv", "runs.tsv.lock"}));
}

#ifndef _WIN32
// A copy killed (kill -9) at any moment while it keeps runs leaves the list
// whole, the old one or a newer one, and the next keep clears what it left.
TEST(Runs, AKillInMidWriteLeavesAWholeList) {
    // The delays move the kill from right after the fork to well into the child's writing, so that
    // it lands at different moments of a keep.
    for (const int delayUs : {0, 200, 1000, 3000, 10000}) {
        SCOPED_TRACE(delayUs);
        dwtest::ScratchDir scratch("runs-kill");
        const dw::RunsStore store(scratch.dir.string() + "/");
        // Written before the fork, so there is a whole list to find even when the child dies
        // before its first write.
        ASSERT_EQ(store.keep({run("free", 1, "2026-01-01T00:00:00Z")}, dw::Date{2026, 1, 1}), "");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The points rise with each turn, so each keep changes the list. The count is far more
            // than 10 ms allow, which leaves the child at work when the signal comes.
            for (int i = 0; i < 100000; ++i) {
                store.keep({run("free", 2 + i, "2026-01-01T00:00:01Z")}, dw::Date{2026, 1, 1});
            }
            // _exit ends the child without running the exit handlers and buffer flushes it copied
            // from the test program.
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delayUs));
        kill(child, SIGKILL);
        int status = 0;
        // Reaps the child, so nothing is still writing when the list is loaded.
        waitpid(child, &status, 0);
        const dw::RunsStore::Loaded after = store.load();
        EXPECT_EQ(after.warning, "");
        EXPECT_TRUE(after.writable);
        ASSERT_FALSE(after.runs.empty());
        // This keep must not be held up by a lock the dead child had, and it clears away what the
        // child left half done. After it the loop accepts only the list and files ending in .lock.
        EXPECT_EQ(store.keep({run("free", 0, "2026-01-01T00:00:02Z")}, dw::Date{2026, 1, 1}), "");
        for (const fs::directory_entry& e : fs::directory_iterator(scratch.dir)) {
            EXPECT_EQ(e.path().extension(), e.path().filename() == "runs.tsv" ? ".tsv" : ".lock") << e.path();
        }
    }
}

// No room for a run's recording (a full disk, here the file size limit):
// the run is not kept, one line says why, and nothing is left half written.
TEST(Runs, NoRoomForTheRecordingKeepsNothingAndSaysSo) {
    dwtest::ScratchDir scratch("runs-full");
    const dw::RunsStore store(scratch.dir.string() + "/");
    ASSERT_EQ(store.keep({run("free", 1, "2026-01-01T00:00:00Z")}, dw::Date{2026, 1, 1}), "");
    const std::string before = dwtest::slurp(scratch / "runs.tsv");
    // The child has its own copy of memory after the fork, so the line from keepRun comes back
    // through this pipe.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        // Passing the file size limit raises SIGXFSZ, which would end the child. With the signal
        // ignored, the write fails with an error instead, much as it does on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes are too few for the recording of 64 KB. The limit is set in the child, so the
        // parent's own files are not bound by it.
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string said = dw::keepRun(store, run("free", 9, "2026-01-01T00:00:01Z"),
                                             std::vector<std::uint8_t>(64 * 1024, 7), dw::runFileName(1));
        const ssize_t written = write(out[1], said.data(), said.size());
        // 0 only if the whole line went into the pipe; otherwise the parent would compare a cut
        // text.
        _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    // While the parent holds its own write end open, read() would never report the end of the pipe
    // and the loop below would not finish.
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n = 0; (n = read(out[0], buf, sizeof buf)) > 0;) {
        said.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A search with rfind from position 0 can match only at the very start, so 0 means that the
    // line begins with this text.
    EXPECT_EQ(said.rfind("runs: not kept, cannot write " + scratch.dir.string() + "/run-", 0), 0U) << said;
    EXPECT_NE(said.find("(File too large)"), std::string::npos) << said;
    // A run whose recording could not be written must not be listed either.
    EXPECT_EQ(dwtest::slurp(scratch / "runs.tsv"), before);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.dir)) {
        left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"runs.tsv", "runs.tsv.lock"}));
}
#endif

}  // namespace
