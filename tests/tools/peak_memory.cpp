// Runs a program and writes its peak resident memory, in KB, to a file.
// Measured from a small process of its own: a child's peak also counts the
// memory of the process it was started from (the kernel keeps the larger
// figure across exec), and a test process holding crafted files is large.
// Usage: peak_memory OUT-FILE SECONDS PROGRAM [ARG...]. A program still
// running after SECONDS is killed, and its peak written all the same; the
// status is the program's own.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile pid_t child = 0;

void atBound(int /*sig*/) {
    kill(child, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: peak_memory OUT-FILE SECONDS PROGRAM [ARG...]\n");
        return 125;
    }
    const pid_t self = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("peak_memory: fork");
        return 125;
    }
    if (pid == 0) {
        // Ends with this process, which the tests kill at their own bound.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self) {
            _exit(127);
        }
        execv(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    child = pid;
    struct sigaction onAlarm {};
    onAlarm.sa_handler = atBound;
    onAlarm.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &onAlarm, nullptr);
    alarm(static_cast<unsigned>(std::atoi(argv[2])));
    int raw = 0;
    struct rusage usage {};
    if (wait4(pid, &raw, 0, &usage) != pid) {
        std::perror("peak_memory: wait4");
        return 125;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 125;
    }
    if (WIFSIGNALED(raw)) {
        std::signal(WTERMSIG(raw), SIG_DFL);
        std::raise(WTERMSIG(raw));
        return 128 + WTERMSIG(raw);
    }
    return WEXITSTATUS(raw);
}
