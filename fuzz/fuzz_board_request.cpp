// A submission comes from anyone: whatever its fields and bytes, the board
// answers it in JSON with a status it means, settles it, and never crashes.
// The input is four field lengths, the fields (name, player, submission id,
// points) and the recording.
#include "board/board.h"
#if __has_include("board/verify.h")
#include "board/verify.h"
#else
#include "board/fake_verify.h"
#endif

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace {

// One board on a throwaway database, shared by every input of the process. The verify function may
// hold this object's address, so it cannot be copied.
struct Fixture {
    Fixture() {
        // A file left by an earlier process with the same id would bring its old runs along.
        std::filesystem::remove(path);
        store = dw::board::openSqlite(path.string());
        dw::board::Settings s;
        // Every input comes from one address, and a 429 counts as a failure below, so both limits
        // are set out of reach.
        s.perAddress = 1 << 30;
        s.perPlayer = 1 << 30;
        s.maxBody = 1 << 16;
#if __has_include("board/verify.h")
        verify = [this](std::span<const std::uint8_t> bytes) {
            const auto v = verifier.verify(bytes);
            return dw::board::Check{v.ok, v.reason, v.points, v.seconds, v.rain, v.inputsHash};
        };
#else
        verify = dw::board::test::fakeVerify;
#endif
        const std::string secret = "0123456789abcdef0123456789abcdef";
        board = std::make_unique<dw::board::Board>(
            s, *store, verify, std::vector<std::uint8_t>(secret.begin(), secret.end()),
            *dw::board::BoardClock::startingAt("2026-05-17T12:00:00Z"));
    }
    // The board holds a reference to the store, so it goes first; the database and its two side
    // files can be removed once the store is closed.
    ~Fixture() {
        board.reset();
        store.reset();
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path.string() + end);
        }
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("dw-fuzz-board-" + std::to_string(::getpid()));
#if __has_include("board/verify.h")
    // Quick under the sanitizers: a small file can hold an hour of idle passes.
    dw::board::Verifier verifier{"res", {.maxPasses = 6000, .maxBytes = std::size_t{1} << 16}};
#endif
    std::unique_ptr<dw::board::Store> store;
    dw::board::VerifyFn verify;
    std::unique_ptr<dw::board::Board> board;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    if (size < 4) {
        return 0;
    }
    std::string fields[4];
    std::size_t at = 4;
    for (int i = 0; i < 4; ++i) {
        // Each length is 0 to 47, cut to the bytes that remain. With 10 bytes of input, a first
        // length byte of 50 gives 2, and a second of 40 is cut to the 4 left, so the later fields
        // and the recording are empty.
        const std::size_t n = std::min<std::size_t>(data[i] % 48, size - at);
        fields[i].assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    const dw::board::Reply r =
        f.board->submit({fields[0], fields[1], fields[2], fields[3], "127.0.0.1", {data + at, size - at}});
    // A 503 aborts too: each accepted run is worked before the next input, so the queue should not
    // fill.
    if (r.body.empty() || r.body[0] != '{' || (r.status != 202 && r.status != 400 && r.status != 413)) {
        std::abort();
    }
    if (r.status == 202) {
        f.board->workOnce();
        // Skips the six characters of {"id": to reach the number.
        const auto id = std::strtoll(r.body.c_str() + 6, nullptr, 10);
        const dw::board::Reply status = f.board->runStatus(id);
        // One call to workOnce must have settled the run, whatever the verdict.
        if (status.status != 200 || status.body.find("\"status\":\"pending\"") != std::string::npos) {
            std::abort();
        }
        // The reply is not looked at; this exercises the ranking query around the new run.
        f.board->board("2026-05-17", std::to_string(id));
    }
    return 0;
}
