// Where the game's files are read from: res/ under the working directory
// first, as always, then the data folder of the installation the binary
// belongs to, so an installed game starts from anywhere.
#pragma once

#include "pack_files.h"  // kGameFiles, every file the game reads from its data folder

#include <filesystem>
#include <optional>
#include <string>

namespace dw {

// The data folder relative to the binary's own folder.
inline constexpr const char* kInstalledRes = "../share/drizzlewick/res";

// A folder holds the game's files when any of them is there: a pack with a
// file missing is still the one the player meant, and its failure names that file.
bool holdsGameFiles(const std::filesystem::path& dir);

struct ResChoice {
    // The prefix every asset is read with; empty when neither place will do.
    std::string resDir;
    // One line naming both places looked in, when resDir is empty.
    std::string error;
};

// `cwdRes` is "res" in the game; `binDir` is the binary's folder, when known.
ResChoice chooseResDir(const std::filesystem::path& cwdRes,
                       const std::optional<std::filesystem::path>& binDir);

// The folder of the running binary, as SDL finds it.
std::optional<std::filesystem::path> executableDir();

}  // namespace dw
