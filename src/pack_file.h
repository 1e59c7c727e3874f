// Opening a file of the asset pack: only a regular file of bounded size is
// read, and nothing the folder holds can make start-up wait (a FIFO, a
// device such as /dev/zero), since each is refused once open.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace dw {

// The largest file read from the pack; the game's own are far smaller.
inline constexpr std::size_t kMaxPackFileBytes = std::size_t{64} << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file of the pack by its folder and name, joined with the system's own
// separator, so that a message names a path the player can paste.
inline std::string packFilePath(const std::string& dir, const std::string& name) {
#ifdef _WIN32
    return dir + '\\' + name;
#else
    return dir + '/' + name;
#endif
}

// The file at `path` (UTF-8) opened for reading without waiting on it; null
// when it cannot be opened.
FilePtr openPackFile(const std::string& path);

// Why an open file is not one the game reads: "not a regular file", or
// "file too large (over 64 MB)"; empty when it is.
std::string packFileRefusal(std::FILE* file);

// The file as a stream for the media library, checked as above. Throws
// MediaError with the reason alone ("Couldn't open PATH" when it cannot be
// opened, as the library itself says).
SDL_RWops* packFileStream(const std::string& path);

}  // namespace dw
