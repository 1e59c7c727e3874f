// drizzlewick-board: takes runs of today's rain, replays each by the game's
// rules and keeps a board of the ones that make what they claim.
#include "board/board.h"
#include "board/http.h"
#include "board/verify.h"

#include <httplib.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kUsage =
    "usage: drizzlewick-board [--host ADDR] [--port N] [--data DIR] [--db postgresql://...]\n"
    "                         [--site DIR] [--res DIR] [--workers N] [--threads N]\n"
    "                         [--per-address N] [--per-player N] [--trusted-proxy ADDR]\n"
    "                         [--max-body BYTES] [--queue N] [--db-connections N]\n"
    "                         [--page-origin https://HOST[:PORT],...]\n"
    "DW_BOARD_CLOCK=YYYY-MM-DDTHH:MM:SSZ starts the board's clock at that time (for tests).\n";

// The handler below is given nothing but the signal's number, so it reaches the server through
// this pointer, which is null until main has made one.
httplib::Server* running = nullptr;

void stop(int) {
    if (running) {
        running->stop();
    }
}

// Exits with 2, which sets bad settings apart from the 1 that main returns when start-up fails.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "drizzlewick-board: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

int number(const std::string& flag, const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // `end` must have reached the end of the text, so "80x" is refused. strtol clamps a number too
    // large for long, which the upper bound then refuses; that bound also keeps the cast to int
    // from losing anything.
    if (*text == '\0' || *end != '\0' || n < 0 || n > 1'000'000'000) {
        usage(flag + " takes a whole number");
    }
    return static_cast<int>(n);
}

// Each of a comma-separated list, checked now: a mistyped origin would
// otherwise only show as a page whose browser refuses the board's answers.
void addOrigins(std::vector<std::string>& origins, const std::string& list) {
    // For "a,b" the first turn takes the text up to the comma at 1, the next starts at 2 and runs
    // to the end. An empty list, or a trailing comma, gives an empty origin, which is checked like
    // the others.
    std::size_t at = 0;
    for (;;) {
        const auto comma = list.find(',', at);
        const std::string origin =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (const auto why = dw::board::originProblem(origin); !why.empty()) {
            std::string message = "--page-origin \"";
            message.append(origin).append("\" ").append(why);
            usage(message);
        }
        origins.push_back(origin);
        if (comma == std::string::npos) {
            return;
        }
        at = comma + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string data = "board-data";
    std::string db;
    std::string res = "res";
    // PostgreSQL's own default allows 100 connections for all the boards.
    int dbConnections = 8;
    dw::board::Settings settings;
    dw::board::HttpSettings http;
    // Options are read in pairs. A repeated one overwrites the earlier value, save --page-origin,
    // which adds to the list.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option but --help takes a value. A flag in last place is refused here before its
        // name is looked at, hence the two readings in the message.
        if (i + 1 >= argc) {
            usage(flag + ": needs a value, or is not an option");
        }
        const char* value = argv[++i];
        if (flag == "--host") {
            host = value;
        } else if (flag == "--port") {
            port = number(flag, value);
        } else if (flag == "--data") {
            data = value;
        } else if (flag == "--db") {
            db = value;
        } else if (flag == "--site") {
            http.site = value;
        } else if (flag == "--res") {
            res = value;
        } else if (flag == "--workers") {
            settings.workers = number(flag, value);
        } else if (flag == "--threads") {
            // number() lets 0 through, but here it becomes 1.
            http.threads = std::max(1, number(flag, value));
        } else if (flag == "--per-address") {
            settings.perAddress = number(flag, value);
        } else if (flag == "--per-player") {
            settings.perPlayer = number(flag, value);
        } else if (flag == "--trusted-proxy") {
            settings.trustedProxy = value;
        } else if (flag == "--max-body") {
            settings.maxBody = static_cast<std::size_t>(number(flag, value));
        } else if (flag == "--db-connections") {
            dbConnections = std::max(1, number(flag, value));
        } else if (flag == "--page-origin") {
            addOrigins(http.pageOrigins, value);
        } else if (flag == "--queue") {
            settings.maxPending = static_cast<std::size_t>(number(flag, value));
        } else {
            usage(flag + ": not an option");
        }
    }
    // rfind with position 0 can only match at the start, so this tests the prefix. It comes before
    // the data folder is made or the secret written.
    if (!db.empty() && db.rfind("postgresql://", 0) != 0 && db.rfind("postgres://", 0) != 0) {
        usage("--db takes a postgresql:// address");
    }

    dw::board::BoardClock clock;
    if (const char* at = std::getenv("DW_BOARD_CLOCK")) {
        const auto set = dw::board::BoardClock::startingAt(at);
        if (!set) {
            usage("DW_BOARD_CLOCK is not YYYY-MM-DDTHH:MM:SSZ");
        }
        clock = *set;
    }

    try {
        if (std::filesystem::create_directories(data)) {
            ::chmod(data.c_str(), 0700);  // the secret's folder; one given is left as it is
        }
        auto secret = dw::board::loadOrMakeSecret(data);
        // SQLite's file lies in the data folder beside the secret. PostgreSQL gets a connection
        // for each worker on top of --db-connections: with the default 8 and 2 workers, 10 are
        // opened.
        auto store = db.empty()
                         ? dw::board::openSqlite((std::filesystem::path(data) / "board.sqlite").string())
                         : dw::board::openPostgres(db, dbConnections + settings.workers);
        const dw::board::Verifier verifier(res, {.maxBytes = settings.maxBody});
        // The lambda holds `verifier` by reference. Locals are destroyed in reverse order, so the
        // server goes first, then the board, and the verifier and the store outlast both.
        dw::board::VerifyFn verify = [&verifier](std::span<const std::uint8_t> bytes) {
            const auto v = verifier.verify(bytes);
            return dw::board::Check{v.ok, v.reason, v.points, v.seconds, v.rain, v.inputsHash};
        };
        dw::board::Board board(settings, *store, verify, std::move(secret), clock);
        auto server = dw::board::makeServer(board, http);
        // Set before the handlers are installed, so that a signal finds the server.
        running = server.get();
        std::signal(SIGINT, stop);
        std::signal(SIGTERM, stop);
        // Binding comes before the workers start, so a port already taken ends the program with no
        // worker to stop.
        if (!server->bind_to_port(host, port)) {
            std::fprintf(stderr, "drizzlewick-board: cannot listen on %s:%d\n", host.c_str(), port);
            return 1;
        }
        board.startWorkers();
        std::fprintf(stderr, "drizzlewick-board: serving http://%s:%d/ (%s)\n", host.c_str(), port,
                     db.empty() ? "SQLite" : "PostgreSQL");
        // Blocks until the server is stopped, as by SIGINT or SIGTERM; the workers are then
        // stopped while the board and its store still exist.
        server->listen_after_bind();
        board.stopWorkers();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "drizzlewick-board: %s\n", e.what());
        return 1;
    }
    return 0;
}
