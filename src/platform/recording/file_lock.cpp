#include "file_lock.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace dw {

#ifdef _WIN32

bool tryLock(std::FILE* file, LockKind kind) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    // Windows locks are mandatory over their bytes: one far past any
    // recording leaves reading and writing the file alone.
    OVERLAPPED where{};
    where.OffsetHigh = 0x7fffffff;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle, flags, 0, 1, 0, &where) != 0;
}

bool isRegularFile(std::FILE* file) {
    struct _stat64 st {};
    return _fstat64(_fileno(file), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool isFileAt(std::FILE* /*file*/, const char* /*path*/) {
    // A file open here cannot be renamed or removed by another copy.
    return true;
}

bool truncateFile(std::FILE* file) {
    return _chsize(_fileno(file), 0) == 0;
}

#else

bool tryLock(std::FILE* file, LockKind kind) {
    return ::flock(::fileno(file), (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool isRegularFile(std::FILE* file) {
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFileAt(std::FILE* file, const char* path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(::fileno(file), &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool truncateFile(std::FILE* file) {
    return ::ftruncate(::fileno(file), 0) == 0;
}

#endif

}  // namespace dw
