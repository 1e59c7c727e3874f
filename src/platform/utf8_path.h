// The game's text is UTF-8 everywhere: SDL's folder names, the command line
// and the lines it prints. A std::filesystem::path made from a std::string
// on Windows reads it in the C library's code page instead (with mingw's
// runtime, byte by byte), so a folder or user name beyond ASCII would not be
// found. Paths go to and from text through these.
#pragma once

#include <filesystem>
#include <string>

namespace dw {

inline std::filesystem::path pathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
    return {std::u8string(utf8.begin(), utf8.end())};
#else
    return {utf8};
#endif
}

inline std::string utf8Of(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

}  // namespace dw
