// Where the game's files are read from: the folder the command line names;
// else the data folder installed beside the binary, so an installed game
// starts from anywhere and a stray res/ where the player stands changes
// nothing; else (the build tree) res/ under the working directory, as always.
#pragma once

#include "pack_files.h"  // kGameFiles, every file the game reads from its data folder

#include <filesystem>
#include <optional>
#include <string>

namespace dw {

// The data folder relative to the binary's own folder.
#ifdef _WIN32
// Unzipped, it sits beside the exe.
inline constexpr const char* kInstalledRes = "res";
#else
inline constexpr const char* kInstalledRes = "../share/drizzlewick/res";
#endif

// A folder holds the game's files when any of them is there: a pack with a
// file missing is still the one the player meant, and its failure names that file.
bool holdsGameFiles(const std::filesystem::path& dir);

struct ResChoice {
    // The prefix every asset is read with; empty when no place will do.
    std::string resDir;
    // One line naming every place looked in, when resDir is empty.
    std::string error;
};

// `chosen` is the folder given with --data, if any; `cwdRes` is "res" in the
// game; `binDir` is the binary's folder, when known.
ResChoice chooseResDir(const std::optional<std::filesystem::path>& chosen,
                       const std::filesystem::path& cwdRes,
                       const std::optional<std::filesystem::path>& binDir);

// The folder of the running binary, as SDL finds it.
std::optional<std::filesystem::path> executableDir();

}  // namespace dw
