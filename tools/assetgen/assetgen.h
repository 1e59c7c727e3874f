// The asset generator: every picture, sound and track of the game is made here,
// deterministically, from code and note data.
#pragma once

#include <array>
#include <string>

namespace assetgen {

// Each writer puts its files into `dir` (which exists) and returns false after
// printing a message to stderr when something could not be written.
bool writePictures(const std::string& dir);  // dwicon.png, the sheets, the scenes
bool writeEffects(const std::string& dir);   // the ten WAV effects
bool writeMusic(const std::string& dir);     // the three OGG tracks

// The desktop icons, as dir/hicolor/NxN/apps/drizzlewick.png, and the larger
// ones a browser asks of an installed page, as dir/web/icon-N.png.
inline constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};
inline constexpr std::array<int, 2> kWebIconSizes = {192, 512};
bool writeIcons(const std::string& dir);

}  // namespace assetgen
