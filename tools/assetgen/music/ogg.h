// Ogg Vorbis encoding of a rendered track.
#pragma once

#include <string>

#include "music/render.h"

namespace assetgen {

// Encodes at `rate` Hz with VBR `quality`. The stream serial is fixed and no
// tag holds a date, so the same audio always gives the same bytes. The last
// granule position is the exact sample count, so decoders play no padding.
bool writeOgg(const std::string& path, const Stereo& audio, int rate, float quality, int serial,
              const char* title);

}  // namespace assetgen
