// Where the game's files are read from: res/ under the working directory
// first, as always, then the data folder of the installation the binary
// belongs to, so an installed game starts from anywhere.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace dw {

// Every file the game reads from its data folder.
inline constexpr std::array<const char*, 22> kGameFiles = {
    "gamestart.wav", "gamestart2.wav", "help.wav",       "back.wav",    "weapon.wav",  "rain.wav",
    "splish.wav",    "splish2.wav",    "hurt.wav",       "dead.wav",    "dwicon.png",  "myChar.png",
    "enem.png",      "item.png",       "splash.png",     "helpbg.png",  "pausebg.png", "dedsplash.png",
    "bg1.png",       "titletheme.ogg", "gametheme1.ogg", "dedtheme.ogg"};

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
