/*
 * Keeps a random secret in a file, derives each day's 64-bit key from it, and tells the time with
 * an optional shift. Loading makes the file first when it is absent, then reads it back from disk
 * even if it was just made, so that boards started together end up with the same bytes. The key
 * depends only on those bytes and the date, so a restart on the same data folder gives the same
 * keys.
 */
#include "board/keys.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dw::board {

namespace {

constexpr std::size_t kSecretBytes = 32;

// Reads errno, so nothing that may change it can run between the failed call and this one.
std::runtime_error failure(const std::filesystem::path& p, const std::string& what) {
    return std::runtime_error(p.string() + ": " + what + ": " + std::strerror(errno));
}

void makeSecret(const std::filesystem::path& path) {
    std::uint8_t bytes[kSecretBytes];
    // getrandom may be interrupted by a signal or give fewer bytes than asked, so the loop goes on
    // from `got` until all 32 are filled.
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failure(path, "cannot read the system's random source");
        }
        got += static_cast<std::size_t>(n);
    }
    // Written whole under another name, then linked into place: a board
    // starting beside this one finds no secret or the whole one.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        throw failure(path, "cannot make the secret");
    }
    const bool written =
        write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && fsync(fd) == 0;
    close(fd);
    // link, unlike rename, never replaces an existing file. EEXIST means another board got there
    // first: its secret stands, this one is dropped, and the caller reads the winner's file.
    const bool linked = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    // unlink can change errno, which failure() still has to report.
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    if (!linked) {
        throw failure(path, "cannot write the secret");
    }
}

}  // namespace

std::vector<std::uint8_t> loadOrMakeSecret(const std::filesystem::path& dataDir) {
    const auto path = dataDir / "secret";
    if (::access(path.c_str(), F_OK) != 0) {
        makeSecret(path);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> secret{std::istreambuf_iterator<char>(in), {}};
    if (!in.eof() && !in.good()) {
        throw failure(path, "cannot read the secret");
    }
    if (secret.size() < 16) {
        throw std::runtime_error(path.string() + ": the secret is shorter than 16 bytes");
    }
    return secret;
}

std::uint64_t boardKey(std::span<const std::uint8_t> secret, const Date& day) {
    const std::string text = formatDate(day);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size) ||
        size < 8) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) {
        key = key << 8 | mac[i];
    }
    return key;
}

std::int64_t BoardClock::now() const {
    return static_cast<std::int64_t>(std::time(nullptr)) + offset;
}

std::optional<BoardClock> BoardClock::startingAt(const std::string& iso) {
    if (iso.size() != 20 || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':' || iso[19] != 'Z') {
        return std::nullopt;
    }
    const auto date = parseDate(iso.substr(0, 10));
    int parts[3] = {};
    // The hour, minute and second start at 11, 14 and 17, which the length check above keeps in
    // bounds.
    for (int i = 0; i < 3; ++i) {
        const char a = iso[11 + 3 * i];
        const char b = iso[12 + 3 * i];
        if (a < '0' || a > '9' || b < '0' || b > '9') {
            return std::nullopt;
        }
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    if (!date || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    // For 1970-01-02T01:02:03Z this is 86400 + 3600 + 120 + 3 = 90123. The offset is that less the
    // present time, so the clock starts there and then runs on.
    const std::int64_t at = daysSinceEpoch(*date) * 86400 + std::int64_t{parts[0]} * 3600 +
                            std::int64_t{parts[1]} * 60 + parts[2];
    return BoardClock{at - static_cast<std::int64_t>(std::time(nullptr))};
}

}  // namespace dw::board
