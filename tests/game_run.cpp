/*
 * Starts the game as a child process with its own settings folder and output files, then polls
 * until it ends or the time is up. Once the child is seen to catch SIGTERM, the requested signal
 * is sent, a single time. The output is read back only after the child has been reaped, and then
 * the scratch files are removed.
 */
#include "game_run.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace dwtest {

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart. Within one process the names
// repeat, so two runs must not overlap.
fs::path scratchFile(const std::string& name) {
    return fs::temp_directory_path() / ("dwrun-" + std::to_string(::getpid()) + "-" + name);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

GameRun windowedGame(const std::vector<std::string>& args, int stop) {
    const fs::path home = scratchFile("home");
    const fs::path out = scratchFile("out.txt");
    const fs::path err = scratchFile("err.txt");
    fs::create_directories(home);
    std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home.string(),
                                 "XDG_DATA_HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string()};
    // Inherited SDL, HOME and XDG settings are dropped so they cannot compete with the ones set
    // above.
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("SDL_", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("XDG_", 0) != 0) {
            env.push_back(v);
        }
    }
    const std::string exe = fs::absolute(DWGAME_EXE).string();
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // These arrays point into the strings of `env` and `argv`, so neither vector may change from
    // here until the exec.
    std::vector<char*> envp;
    std::vector<char*> argp;
    for (std::string& v : env) {
        envp.push_back(v.data());
    }
    for (std::string& a : argv) {
        argp.push_back(a.data());
    }
    envp.push_back(nullptr);
    argp.push_back(nullptr);
    // Opened before the fork so the child inherits both; the parent closes its own copies
    // afterwards.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execve(exe.c_str(), argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    int raw = 0;
    bool ended = false;
    // With no signal asked for, it counts as already sent.
    bool signalled = stop == 0;
    // 6000 turns of 10 ms make about a minute.
    for (int tick = 0; tick < 6000 && !ended; ++tick) {
        ended = ::waitpid(pid, &raw, WNOHANG) == pid;
        // Only once the child runs the game: before its exec it still has
        // this process's handlers, SDL's among them.
        std::error_code ec;
        // A link that cannot be read gives an empty path, which matches nothing, so the next turn
        // tries again.
        const bool isGame =
            fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::canonical(exe);
        if (!ended && !signalled && isGame) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                // SigCgt is a hexadecimal mask of caught signals, with signal n at bit n - 1.
                // SIGTERM is 15, so a mask of 4000 has it set. SIGTERM is the one tested even when
                // `stop` is another signal.
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1u) != 0) {
                    ::kill(pid, stop);
                    signalled = true;
                }
            }
        }
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
    }
    // `ended` stays false after the kill above, so a run that timed out reports -1 whatever `raw`
    // holds.
    GameRun r{ended && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove_all(home);
    fs::remove(out);
    fs::remove(err);
    return r;
}

}  // namespace dwtest

#endif
