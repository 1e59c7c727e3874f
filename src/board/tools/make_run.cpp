// dw-make-run: plays scripted keys through the game's rules in a day's rain
// and writes the recording of one run, from the title to its game over, for
// the board's tests to submit.
//
//   dw-make-run --res DIR --date YYYY-MM-DD [--key HEX] (--keys FILE | --every N) --out FILE.dwr
//
// --key is the day's key as up to 16 hex digits (the public key of the date
// without it). A script (--keys) has one action a line, "PASS press KEY",
// "PASS hold KEY" or "PASS release KEY", passes counted from 1, KEY one of
// up down left right z x c r escape; "#" starts a comment. A press is a
// key-down read in that pass; a hold lasts from its pass until its release.
// --every N presses Z in pass 10 (Start on the title) and every N passes
// after it (an umbrella each). After the script the game runs on untouched
// until the run is over; Escape in the next pass ends the recording. It
// prints the run's points, seconds, health, umbrellas and the passes.
#define SDL_MAIN_HANDLED

#include "board/quiet_game.h"
#include "dwgame/run_watch.h"
#include "platform/daily.h"
#include "platform/errors.h"
#include "platform/recorded_platform.h"
#include "platform/recording/error.h"
#include "platform/recording/writer.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A run that has not ended after an hour of play never will.
constexpr int kMaxPasses = 30 * 60 * 60;
constexpr int kFirstPress = 10;

struct Action {
    enum class Kind { press, hold, release } kind;
    dw::Key key;
};

using Script = std::map<int, std::vector<Action>>;

dw::Key keyNamed(const std::string& name) {
    static const std::map<std::string, dw::Key> keys{
        {"up", dw::Key::Up},       {"down", dw::Key::Down}, {"left", dw::Key::Left},
        {"right", dw::Key::Right}, {"z", dw::Key::Z},       {"x", dw::Key::X},
        {"c", dw::Key::C},         {"r", dw::Key::R},       {"escape", dw::Key::Escape}};
    const auto it = keys.find(name);
    if (it == keys.end()) {
        throw std::runtime_error("no key named \"" + name + "\"");
    }
    return it->second;
}

Script readScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error(path + ": cannot read the script");
    }
    Script script;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::string where = path;
        where += ":";
        where += std::to_string(number);
        std::istringstream words(line);
        int pass = 0;
        std::string what;
        std::string key;
        std::string extra;
        if (!(words >> pass >> what >> key) || (words >> extra) || pass < 1) {
            throw std::runtime_error(where + ": not \"PASS ACTION KEY\"");
        }
        static const std::map<std::string, Action::Kind> kinds{
            {"press", Action::Kind::press}, {"hold", Action::Kind::hold}, {"release", Action::Kind::release}};
        const auto kind = kinds.find(what);
        if (kind == kinds.end()) {
            where += ": no action \"";
            where += what;
            throw std::runtime_error(where + "\"");
        }
        script[pass].push_back({kind->second, keyNamed(key)});
    }
    return script;
}

Script everyScript(int every) {
    Script script;
    for (int pass = kFirstPress; pass <= kMaxPasses; pass += every) {
        script[pass].push_back({Action::Kind::press, dw::Key::Z});
    }
    return script;
}

// The pace below the rain's clock: the recording keeps no time, so none passes.
class NoPace : public dw::Clock {
public:
    double now() override { return 0; }
    std::uint64_t ticks() override { return 0; }
    void startFrameClock() override {}
    void waitFrame() override {}
};

class ScriptInput : public dw::Input {
public:
    std::vector<dw::Event> queued;
    dw::KeyState held;
    std::vector<dw::Event> events() override { return std::exchange(queued, {}); }
    dw::KeyState keyboard() override { return held; }
};

struct Args {
    std::string res;
    std::string date;
    std::optional<std::string> key;
    std::optional<std::string> keys;
    int every = 0;
    std::string out;
};

Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (i + 1 >= argc) {
            throw std::runtime_error(opt + " needs a value");
        }
        const std::string value = argv[++i];
        if (opt == "--res") {
            a.res = value;
        } else if (opt == "--date") {
            a.date = value;
        } else if (opt == "--key") {
            a.key = value;
        } else if (opt == "--keys") {
            a.keys = value;
        } else if (opt == "--every") {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), a.every);
            if (ec != std::errc() || end != value.data() + value.size() || a.every < 1) {
                throw std::runtime_error("--every wants a number of passes, not \"" + value + "\"");
            }
        } else if (opt == "--out") {
            a.out = value;
        } else {
            throw std::runtime_error("unknown option " + opt);
        }
    }
    if (a.res.empty() || a.date.empty() || a.out.empty() || a.keys.has_value() == (a.every > 0)) {
        throw std::runtime_error("want --res, --date, --out and one of --keys and --every");
    }
    return a;
}

dw::DailyRain rainOf(const Args& a) {
    const std::optional<dw::Date> date = dw::parseDate(a.date);
    if (!date) {
        throw std::runtime_error("--date wants YYYY-MM-DD, not \"" + a.date + "\"");
    }
    dw::DailyRain rain = dw::publicRain(*date);
    if (a.key) {
        const std::string& k = *a.key;
        const auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), rain.key, 16);
        if (k.empty() || k.size() > 16 || ec != std::errc() || end != k.data() + k.size()) {
            throw std::runtime_error("--key wants up to 16 hex digits, not \"" + k + "\"");
        }
    }
    return rain;
}

int makeRun(const Args& a) {
    const dw::DailyRain rain = rainOf(a);
    const Script script = a.keys ? readScript(*a.keys) : everyScript(a.every);
    const dw::board::LoadedPack pack(a.res);

    dw::RecordingWriter writer(a.out, pack.hash());
    NoPace pace;
    dw::RecordingClock recording(pace, writer, rain);
    dw::DailyClock clock(rain, recording);
    ScriptInput keys;
    dw::RecordingInput input(keys, writer);
    dw::board::QuietGame quiet(pack, clock, input);
    dw::Game& g = quiet.game();
    dw::RunWatch runs(g, quiet.cues());
    int pass = 1;
    for (; g.gameOn; ++pass) {
        if (runs.finished().empty() && pass > kMaxPasses) {
            break;
        }
        if (!runs.finished().empty()) {
            keys.queued = {dw::Event::keyDown(dw::Key::Escape)};
        } else if (const auto it = script.find(pass); it != script.end()) {
            for (const Action& act : it->second) {
                if (act.kind == Action::Kind::press) {
                    keys.queued.push_back(dw::Event::keyDown(act.key));
                } else {
                    keys.held.set(act.key, act.kind == Action::Kind::hold);
                }
            }
        }
        runs.before();
        dw::pass(g);
        runs.after();
    }
    if (runs.finished().empty()) {
        writer.discard();
        std::fprintf(stderr, "dw-make-run: no run reached the game-over screen in %d passes\n", pass - 1);
        return 1;
    }
    writer.finish();
    if (writer.failed()) {
        return 2;
    }
    const dw::FinishedRun& run = runs.finished().front();
    std::printf("points: %d\nseconds: %d\nhealth: %d\numbrellas: %d\npasses: %d\n", run.points,
                run.passes / 30, run.health, run.umbrellas, pass - 1);
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    try {
        return makeRun(parseArgs(argc, argv));
    } catch (const dw::MediaError& e) {
        std::fprintf(stderr, "dw-make-run: %s\n", e.what());
    } catch (const dw::RecordingError& e) {
        std::fprintf(stderr, "dw-make-run: %s\n", e.what());
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "dw-make-run: %s\n", e.what());
    }
    return 2;
}
