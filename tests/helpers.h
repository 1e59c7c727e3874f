// What the tests that touch files or run the real game share: scratch
// folders, whole-file reads and writes, and the game binary run with a bound
// on its time. A run that reaches the bound is killed and reported as such:
// it never stands for "the game kept running".
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace dwtest {

namespace fs = std::filesystem;

// The file's bytes as they are; empty when it cannot be read.
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spill(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// A fresh folder of its own under the system's temporary folder, removed
// with all it holds at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "scratch") {
        static std::atomic<int> next{0};
        dir = fs::temp_directory_path() /
              ("dw-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    fs::path operator/(const fs::path& p) const { return dir / p; }

    // res/ in here, linking each generated file (the working directory's
    // res/) but those left out.
    fs::path linkRes(const std::vector<std::string>& leaveOut = {}) const {
        const fs::path res = dir / "res";
        fs::create_directories(res);
        for (const auto& entry : fs::directory_iterator(fs::absolute("res"))) {
            const std::string name = entry.path().filename().string();
            if (std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end()) {
#ifdef _WIN32
                // Links need a right an ordinary Windows user lacks.
                fs::copy_file(entry.path(), res / name);
#else
                fs::create_symlink(entry.path(), res / name);
#endif
            }
        }
        return res;
    }

    fs::path dir;
};

// Running the real game is POSIX only: on Windows, scripts/test-windows.sh
// checks the exe itself.
#ifndef _WIN32
// How a run of the game ended.
struct GameRun {
    int status = -1;        // the exit status; -1 when it did not exit
    int signal = 0;         // the signal that ended it, if one did
    bool timedOut = false;  // still running at the bound, then killed
    std::string out;
    std::string err;

    bool exited(int want) const { return !timedOut && signal == 0 && status == want; }
    // For failure messages.
    std::string describe() const {
        std::string how = timedOut ? "still running at the bound, killed"
                          : signal ? "ended by signal " + std::to_string(signal)
                                   : "exit status " + std::to_string(status);
        return how + "; stdout: [" + out + "] stderr: [" + err + "]";
    }
};

struct RunOptions {
    // The working directory; by default the test's own, which holds res/.
    fs::path cwd;
    // NAME=value entries set over the test's own environment, after the
    // dummy drivers and a data folder of the run's own (so no run reads or
    // writes the real home); a bare NAME removes it.
    std::vector<std::string> env;
    // The bound on the run's time: only a guard against a hang.
    double boundSeconds = 60;
    // Standard output: empty for a file of the run's own (GameRun::out), a
    // path to open for writing (such as /dev/full), or "-" for closed.
    std::string stdoutTo;
#ifdef DWGAME_EXE
    fs::path exe = fs::absolute(DWGAME_EXE);
#else
    fs::path exe;
#endif
};

// The game binary started with `args`, its output kept in files of its own.
class GameProcess {
public:
    GameProcess(const std::vector<std::string>& args, RunOptions options)
        : options_(std::move(options)), logs_("run") {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            const auto eq = kv.find('=');
            env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
        }
        env["SDL_VIDEODRIVER"] = "dummy";
        env["SDL_AUDIODRIVER"] = "dummy";
        env["XDG_DATA_HOME"] = (logs_ / "data").string();
        for (const std::string& kv : options_.env) {
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                env.erase(kv);
            } else {
                env[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) {
            envText.push_back(k + "=" + v);
        }
        std::vector<std::string> argText{options_.exe.string()};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argText) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string outPath = (logs_ / "out").string();
        const std::string errPath = (logs_ / "err").string();
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (options_.stdoutTo == "-") {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            const std::string& to = options_.stdoutTo.empty() ? outPath : options_.stdoutTo;
            posix_spawn_file_actions_addopen(&actions, 1, to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string cwd = options_.cwd.empty() ? "" : fs::absolute(options_.cwd).string();
        if (!cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        }
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start " + argText[0] + ": " + std::strerror(failed));
        }
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(options_.boundSeconds));
    }
    ~GameProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Whether it still runs; false once it has ended (its end is kept).
    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            ended(raw);
            return false;
        }
        return true;
    }
    void sendSignal(int sig) const {
        if (pid_ > 0) {
            ::kill(pid_, sig);
        }
    }
    // Whether the running game has a handler of its own for `sig`: then it
    // runs the game's code, past the exec and past what it set up before.
    bool catches(int sig) const {
        // Before its exec the child still has this process's handlers.
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec) != fs::canonical(options_.exe)) {
            return false;
        }
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (pid_ > 0 && std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1u) != 0;
            }
        }
        return false;
    }
    // Polls `done` while the game runs, up to the bound; true when it held.
    template <class Pred>
    bool waitUntil(Pred done) {
        while (std::chrono::steady_clock::now() < deadline_) {
            if (done()) {
                return true;
            }
            if (!running()) {
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Waits for the end, up to the bound; past it the game is killed.
    GameRun wait() {
        while (running()) {
            if (std::chrono::steady_clock::now() >= deadline_) {
                ::kill(pid_, SIGKILL);
                int raw = 0;
                ::waitpid(pid_, &raw, 0);
                ended(raw);
                result_.timedOut = true;
                result_.signal = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result_.out = slurp(logs_ / "out");
        result_.err = slurp(logs_ / "err");
        return result_;
    }
    // The folder given to the run as its data home.
    fs::path dataHome() const { return logs_ / "data"; }

private:
    void ended(int raw) {
        pid_ = -1;
        if (WIFEXITED(raw)) {
            result_.status = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            result_.signal = WTERMSIG(raw);
        }
    }
    RunOptions options_;
    ScratchDir logs_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    GameRun result_;
};

// Runs the game to its end (or the bound).
inline GameRun runGame(const std::vector<std::string>& args, RunOptions options = {}) {
    GameProcess p(args, std::move(options));
    return p.wait();
}

// A recording's header; a longer file holds a chunk.
inline constexpr std::size_t kHeaderBytes = 22;

// Plays the game with --record FILE until its first chunk is on disk in
// FILE.part (so the loop runs), then asks it to close as a window manager
// would: SDL turns SIGTERM into a close request. A few passes, ending in the
// quit, after which the recording is FILE.
inline GameRun recordBriefly(const fs::path& file, RunOptions options = {}) {
    GameProcess game({"--record", file.string()}, std::move(options));
    const bool wrote = game.waitUntil([&] {
        std::error_code ec;
        const auto size = fs::file_size(file.string() + ".part", ec);
        return !ec && size > kHeaderBytes;
    });
    game.sendSignal(SIGTERM);
    GameRun r = game.wait();
    if (!wrote) {
        r.err += " [no chunk was written]";
    }
    return r;
}
#endif

}  // namespace dwtest
