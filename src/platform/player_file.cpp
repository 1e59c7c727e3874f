#include "player_file.h"

#include "utf8_path.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include "win32.h"

#include <io.h>
#include <process.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace dw {

namespace fs = std::filesystem;

namespace {

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// Another copy of the game may still be writing a temporary file of its pid.
bool pidRunning(int pid) {
#ifdef _WIN32
    return processRunning(pid);
#else
    // EPERM: running, as another user, whose file it is not ours to judge.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// A new file at `path`, or -1 with errno saying why not.
int createFile(const std::string& path) {
#ifdef _WIN32
    return ::_wopen(pathFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

int openExisting(const std::string& path) {
#ifdef _WIN32
    return ::_wopen(pathFromUtf8(path).c_str(), _O_WRONLY | _O_BINARY);
#else
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
#endif
}

// Puts `text` in the open file `fd` (in `mode`, where the system has modes),
// cut to its length, syncs it to the disk and closes it; the system's reason
// when something failed, else empty.
std::string fill(int fd, const std::string& text, [[maybe_unused]] std::optional<fs::perms> mode) {
    std::string why;
#ifndef _WIN32
    // Set on the open file, past the umask, before it takes the file's name.
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & fs::perms::mask)) != 0) {
        why = std::strerror(errno);
    }
#endif
    std::size_t done = 0;
    while (done < text.size() && why.empty()) {
#ifdef _WIN32
        const int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
#endif
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            why = std::strerror(errno);
        }
    }
#ifdef _WIN32
    if (why.empty() && ::_chsize_s(fd, static_cast<long long>(text.size())) != 0) {
        why = std::strerror(errno);
    }
    if (why.empty() && ::_commit(fd) != 0) {
        why = std::strerror(errno);
    }
    if (::_close(fd) != 0 && why.empty()) {
        why = std::strerror(errno);
    }
#else
    if (why.empty() && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        why = std::strerror(errno);
    }
    if (why.empty() && ::fsync(fd) != 0) {
        why = std::strerror(errno);
    }
    if (::close(fd) != 0 && why.empty()) {
        why = std::strerror(errno);
    }
#endif
    return why;
}

// So the rename itself survives a power cut; where a folder can't be synced,
// the file's own sync is what there is.
void syncFolder([[maybe_unused]] const fs::path& dir) {
#ifndef _WIN32
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// A new file renamed into the place of `path` would not be what it was:
// another name of the file would keep the old text, or the file would become
// this user's.
bool renameWouldChange(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    return fs::hard_link_count(pathFromUtf8(path), ec) > 1 && !ec;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_nlink > 1 || st.st_uid != ::geteuid());
#endif
}

// Written where it stands: every name, the owner and the mode stay, but a
// kill in mid-write can leave it part old, part new.
std::string writeInPlace(const std::string& path, const std::string& text) {
    const int fd = openExisting(path);
    const std::string why = fd < 0 ? std::strerror(errno) : fill(fd, text, std::nullopt);
    return why.empty() ? why : "cannot write " + path + " (" + why + ")";
}

}  // namespace

fs::path followLinks(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) {
        return path;
    }
    fs::path real = fs::canonical(path, ec);
    if (!ec) {
        return real;
    }
    // Not made yet: a relative link leads from the folder it is in.
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) {
        return path;
    }
    real = fs::weakly_canonical(to.is_absolute() ? to : path.parent_path() / to, ec);
    return ec ? path : real;
}

void removeStaleTemporaries(const fs::path& file) {
    const std::string prefix = utf8Of(file.filename()) + ".";
    const std::string suffix = ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = utf8Of(it->path().filename());
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix)) {
            continue;
        }
        const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (!pidRunning(std::stoi(pid))) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

bool readOnlyFile(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(pathFromUtf8(path), ec);
    if (status.type() != fs::file_type::regular) {
        return false;
    }
    // By its mode, which holds for root too.
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & write) == fs::perms::none) {
        return true;
    }
#ifndef _WIN32
    // Or someone else's file this user may not write.
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) {
        return true;
    }
#endif
    return false;
}

std::string writeWhole(const std::string& path, const std::string& text) {
    const fs::path target = pathFromUtf8(path);
    std::error_code ec;
    std::optional<fs::perms> mode;
    if (const auto status = fs::status(target, ec); fs::is_regular_file(status)) {
        mode = status.permissions();
        if (renameWouldChange(path)) {
            return writeInPlace(path, text);
        }
    }
    // Two copies of the game writing at once each write their own.
    const std::string temp = path + "." + std::to_string(processId()) + ".tmp";
    const int fd = createFile(temp);
    if (fd < 0) {
        const int err = errno;
        // A folder that may not be written, holding a file that may.
        if (mode && (err == EACCES || err == EPERM)) {
            return writeInPlace(path, text);
        }
        return "cannot write " + temp + " (" + std::strerror(err) + ")";
    }
    if (const std::string why = fill(fd, text, mode); !why.empty()) {
        fs::remove(pathFromUtf8(temp), ec);
        return "cannot write " + temp + " (" + why + ")";
    }
    // Replaces the old file in one step, on Windows as on Linux.
    fs::rename(pathFromUtf8(temp), target, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(pathFromUtf8(temp), ec);
        return "cannot replace " + path + " (" + why + ")";
    }
    syncFolder(target.parent_path());
    return {};
}

}  // namespace dw
