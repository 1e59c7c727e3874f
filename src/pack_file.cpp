#include "pack_file.h"

#include "platform/errors.h"
#include "platform/utf8_path.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <string>

namespace dw {

FilePtr openPackFile(const std::string& path) {
#ifdef _WIN32
    // The wide name, so folders beyond ASCII open whatever the code page.
    return FilePtr(_wfopen(pathFromUtf8(path).c_str(), L"rb"));
#else
    // Non-blocking, so a FIFO with no writer opens at once and is then refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
    }
    return file;
#endif
}

std::string packFileRefusal(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 st {};
    const bool known = _fstat64(_fileno(file), &st) == 0;
    const bool regular = known && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st {};
    const bool known = ::fstat(::fileno(file), &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
#endif
    if (!regular) {
        return "not a regular file";
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPackFileBytes) {
        return "file too large (over " + std::to_string(kMaxPackFileBytes >> 20) + " MB)";
    }
    return {};
}

SDL_RWops* packFileStream(const std::string& path) {
    FilePtr file = openPackFile(path);
    if (!file) {
        throw MediaError("Couldn't open " + path);
    }
    if (const std::string why = packFileRefusal(file.get()); !why.empty()) {
        throw MediaError(why);
    }
#ifdef _WIN32
    // The media library's own C runtime may not be ours: it opens the file
    // again, by name.
    file.reset();
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
#else
    SDL_RWops* rw = SDL_RWFromFP(file.get(), SDL_TRUE);
    if (rw) {
        static_cast<void>(file.release());
    }
#endif
    if (!rw) {
        throw MediaError(SDL_GetError());
    }
    return rw;
}

}  // namespace dw
