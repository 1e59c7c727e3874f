#include "part_file.h"

#include "error.h"
#include "file_lock.h"
#include "platform/utf8_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dw {

namespace fs = std::filesystem;

namespace {

// The most leftovers kept beside one recording before the game asks for
// room instead.
constexpr int kMaxAside = 999;

RecordingError cannotWrite(const std::string& part, const std::string& reason) {
    return RecordingError(part + ": cannot write the recording: " + reason, 2);
}

RecordingError inTheWay(const std::string& part, const std::string& what) {
    return RecordingError(part + ": " + what + ", not a part file the game left; move it away to record", 2);
}

#ifdef _WIN32

// A new file, or null with errno set; never one already there.
std::FILE* createNew(const std::string& path) {
    const int fd = _wopen(pathFromUtf8(path).c_str(),
                          _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) {
        _close(fd);
    }
    return f;
}

std::FILE* openExisting(const std::string& path) {
    return _wfopen(pathFromUtf8(path).c_str(), L"rb");
}

// 0 when moved, EEXIST when `to` is taken, or another errno.
int moveNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING nothing at `to` is replaced, and a
    // file another copy has open is not moved.
    if (MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(), 0)) {
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return EEXIST;
    }
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? EBUSY : EIO;
}

#else

std::FILE* createNew(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
    }
    return f;
}

std::FILE* openExisting(const std::string& path) {
    // Not through a link, and a FIFO put there meanwhile does not block.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
    }
    return f;
}

int moveNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    // A file system that cannot refuse to replace: the name was free a
    // moment ago.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

#endif

// Moves the leftover at `part`, open and locked as `held` (kept so until it
// has moved), to the first free `part.N`; returns that name.
std::string moveAside(const std::string& part, [[maybe_unused]] OwnedFile held, const std::string& inUse) {
#ifdef _WIN32
    // Windows moves no file that is open; one another copy opens meanwhile
    // is not moved either.
    held.reset();
#endif
    for (int n = 1; n <= kMaxAside; ++n) {
        std::string aside = part + "." + std::to_string(n);
        const int error = moveNoReplace(part, aside);
        if (error == 0) {
            return aside;
        }
        if (error == EBUSY) {
            throw RecordingError(inUse, 2);
        }
        if (error != EEXIST) {
            throw RecordingError(part +
                                     ": left by a recording that did not end, and cannot be moved aside: " +
                                     std::strerror(error),
                                 2);
        }
    }
    throw RecordingError(part + ": left by a recording that did not end, and " + part + ".1 to " + part +
                             "." + std::to_string(kMaxAside) + " are all taken; move them away to record",
                         2);
}

// Deals with what is at `part`: refuses it, or moves it aside and returns the
// line that says so. Returns nothing when it went meanwhile.
std::string clearLeftover(const std::string& part, const std::string& inUse) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(pathFromUtf8(part), ec);
    if (!fs::exists(st)) {
        if (ec && ec != std::errc::no_such_file_or_directory) {
            throw cannotWrite(part, ec.message());
        }
        return {};
    }
    if (fs::is_symlink(st)) {
        throw inTheWay(part, "a link");
    }
    if (fs::is_directory(st)) {
        throw inTheWay(part, "a directory");
    }
    if (!fs::is_regular_file(st)) {
        throw inTheWay(part, "not a regular file");
    }
    if (fs::hard_link_count(pathFromUtf8(part), ec) > 1 && !ec) {
        throw inTheWay(part, "a file with other names (a hard link)");
    }
    OwnedFile held(openExisting(part));
    if (!held) {
        if (errno == ENOENT) {
            return {};
        }
        throw errno == ELOOP ? inTheWay(part, "a link") : cannotWrite(part, std::strerror(errno));
    }
    if (!isRegularFile(held.get())) {
        throw inTheWay(part, "not a regular file");
    }
    // One that another copy writes or replays is theirs.
    if (!tryLock(held.get(), LockKind::exclusive)) {
        throw RecordingError(inUse, 2);
    }
    if (!isFileAt(held.get(), part.c_str())) {
        return {};
    }
    const std::string aside = moveAside(part, std::move(held), inUse);
    return part + ": left by a recording that did not end; moved to " + aside;
}

}  // namespace

NewPartFile createPartFile(const std::string& part, const std::string& inUse) {
    NewPartFile made;
    // A second round only when the name was taken again in between.
    for (int round = 0; round < 3; ++round) {
        made.file.reset(createNew(part));
        if (made.file) {
            // Another copy that finds it before this lock takes it for a
            // leftover and moves it away: then it is no longer ours.
            if (!tryLock(made.file.get(), LockKind::exclusive) || !isFileAt(made.file.get(), part.c_str())) {
                made.file.reset();
                throw RecordingError(inUse, 2);
            }
            return made;
        }
        if (errno != EEXIST) {
            throw cannotWrite(part, std::strerror(errno));
        }
        if (std::string notice = clearLeftover(part, inUse); !notice.empty()) {
            made.notice = std::move(notice);
        }
    }
    throw RecordingError(inUse, 2);
}

bool isReadOnlyFile(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(pathFromUtf8(path), ec);
    if (status.type() != fs::file_type::regular) {
        return false;
    }
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & write) == fs::perms::none) {
        return true;
    }
#ifndef _WIN32
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) {
        return true;
    }
#endif
    return false;
}

std::string oneLine(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace dw
