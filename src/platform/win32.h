// What the game does its own way on Windows: where the fonts are, and how a
// failure reaches a player who started the game with no console to read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dw {

// The file of `family` in a Windows fonts folder; only the families the game
// asks for are known. Nothing when that file is not there. Built everywhere,
// so it is tested everywhere.
std::optional<std::string> findFontIn(const std::filesystem::path& fontsDir, const std::string& family);

}  // namespace dw

#ifdef _WIN32

namespace dw {

// Windows' own fonts folder.
std::optional<std::filesystem::path> windowsFontsDir();

// A game built for the GUI subsystem starts without standard output and
// error unless they were redirected. Started from a console, they are joined
// to it; started with none (a double-click), failures are shown in a box.
void joinParentConsole();

// Shows the one line of a failure in a message box when standard error goes
// nowhere anyone can read it.
void showFailureIfUnseen(const std::string& line);

// A process of that id is running, or may be: only an id no process has is
// surely free.
bool processRunning(int pid);

}  // namespace dw

#endif
