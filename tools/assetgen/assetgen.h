// The asset generator: every picture, sound and track of the game is made here,
// deterministically, from code and note data.
#pragma once

#include <string>

namespace assetgen {

// Each writer puts its files into `dir` (which exists) and returns false after
// printing a message to stderr when something could not be written.
bool writePictures(const std::string& dir);  // dwicon.png, the sheets, the scenes
bool writeEffects(const std::string& dir);   // the ten WAV effects
bool writeMusic(const std::string& dir);     // the three OGG tracks

}  // namespace assetgen
