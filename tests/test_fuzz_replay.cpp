// Replays every input the fuzzers keep: their seed corpora and every crash
// they ever found, which must all hold now.
#include "fakes/game_script.h"
#include "fakes/replay_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list instead of an exception, so each test decides
// whether that is a failure. Subfolders are not entered. The order of a directory_iterator is
// unspecified, so no test may depend on which input comes first.
std::vector<fs::path> inputsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& e : fs::directory_iterator(dir)) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: README.md is skipped, old-README.txt is kept.
            if (e.is_regular_file() && e.path().filename().string().rfind("README", 0) != 0) {
                files.push_back(e.path());
            }
        }
    }
    return files;
}

TEST(GameFuzzInputs, EveryKeptInputHoldsEveryRule) {
    const fs::path root = DW_FUZZ_DIR;
    std::vector<fs::path> files = inputsIn(root / "corpus" / "game");
    const std::vector<fs::path> crashes = inputsIn(root / "regressions" / "game");
    ASSERT_FALSE(files.empty()) << "no corpus in " << root;
    files.insert(files.end(), crashes.begin(), crashes.end());
    dwtest::Session s;
    int scenesSeen = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        // The extra brackets round the first iterator keep this from being read as the declaration
        // of a function.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        EXPECT_EQ(dwtest::playScript(s, bytes.data(), bytes.size()), "");
        // One bit for the scene each input ends in: a scene numbered 2 sets the value 4. Scenes
        // passed through on the way are not recorded. The check after the loop clears the splash
        // bit and wants another one left.
        scenesSeen |= 1 << static_cast<int>(s.g.gameState);
    }
    // The corpus reaches beyond the title screen.
    EXPECT_NE(scenesSeen & ~(1 << static_cast<int>(dw::Scene::splash)), 0);
}

// Binary mode keeps the bytes as stored, with no line-end translation on Windows. A file that
// cannot be opened reads as empty, not as an error.
std::vector<std::uint8_t> bytesOf(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplayFuzzInputs, EveryKeptRecordingIsRefusedInOneLineOrSteppedThrough) {
    const fs::path root = DW_FUZZ_DIR;
    std::vector<fs::path> files = inputsIn(root / "corpus" / "replay");
    const std::vector<fs::path> crashes = inputsIn(root / "regressions" / "replay");
    ASSERT_FALSE(files.empty()) << "no corpus in " << root;
    ASSERT_FALSE(crashes.empty());
    files.insert(files.end(), crashes.begin(), crashes.end());
    int refused = 0;
    int stopped = 0;
    int reachedEnd = 0;
    for (const fs::path& f : files) {
        const std::vector<std::uint8_t> bytes = bytesOf(f);
        // As the fuzzer takes each input.
        const std::vector<std::vector<std::uint8_t>> forms{bytes, dwtest::withGoodSums(bytes),
                                                           dwtest::asOneChunk(bytes)};
        // Outcomes are counted per form, so one file adds three of them, and the form's number in
        // the trace tells which one failed.
        for (std::size_t form = 0; form < forms.size(); ++form) {
            SCOPED_TRACE(f.filename().string() + " form " + std::to_string(form));
            const dwtest::ReplaySteps r = dwtest::stepRecording(forms[form]);
            for (const std::string& e : r.errors) {
                EXPECT_EQ(e.find('\n'), std::string::npos) << e;
                EXPECT_TRUE(e.rfind("fuzz: ", 0) == 0 || e.rfind("replay diverged at pass ", 0) == 0) << e;
            }
            if (!r.opened) {
                ++refused;
                EXPECT_EQ(r.errors.size(), 1u);
            } else if (r.reachedEnd) {
                ++reachedEnd;
                // Past the end marker every reading is a divergence.
                EXPECT_EQ(r.errors.size(), 5u);
            } else {
                // Opened but left before the end marker, so at least one error must say why.
                ++stopped;
                EXPECT_FALSE(r.errors.empty());
            }
        }
    }
    // The corpus reaches every outcome.
    EXPECT_GT(refused, 0);
    EXPECT_GT(stopped, 0);
    EXPECT_GT(reachedEnd, 0);
}

// The checks themselves: a state a fault would leave is caught.
TEST(GameFuzzInputs, EachBrokenRuleIsReported) {
    struct Fault {
        std::string name;
        std::function<void(dw::Game&)> apply;
        bool thenPass;  // the fault shows only in what a pass draws
        std::string reported;
    };
    // The first row changes nothing and expects no report even after another pass, which shows
    // that the reports in the other rows come from their faults.
    const std::vector<Fault> faults = {
        {"none", [](dw::Game&) {}, true, ""},
        {"health", [](dw::Game& g) { g.player1.health = 101; }, false, "health 101"},
        {"stock", [](dw::Game& g) { g.player1.umbrellas = -1; }, false, "umbrella stock -1"},
        {"scene", [](dw::Game& g) { g.gameState = dw::Scene::none; }, false, "scene 0"},
        {"rain",
         [](dw::Game& g) {
             while (g.drops.size() < 259) {
                 g.drops.emplace_back(dw::Drop(g, 100, 0, 10));
             }
         },
         false, "rain list holds 259"},
        {"picture", [](dw::Game& g) { g.bg1.setName("bg2.png"); }, true, "drew \"bg2.png\""},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        dwtest::Session s;
        // Taken before the fault, so nothing a fault changes can get into this set.
        const std::set<std::string> pictures = dwtest::loadedPictures(s.g);
        s.g.gameState = dw::Scene::game;
        s.pass();
        // The rules must hold before the fault goes in, or the report below would prove nothing
        // about it.
        ASSERT_EQ(dwtest::brokenRule(s, pictures), "");
        f.apply(s.g);
        if (f.thenPass) {
            s.pass();
        }
        EXPECT_EQ(dwtest::brokenRule(s, pictures), f.reported);
    }
}

}  // namespace
