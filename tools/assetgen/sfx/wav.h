// A RIFF WAVE writer for 16-bit PCM.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Writes mono samples in [-1, 1] (clamped) at `rate` Hz. Returns false after
// printing a message when the file cannot be written.
bool writeWav(const std::string& path, const std::vector<float>& samples, int rate);

}  // namespace assetgen
