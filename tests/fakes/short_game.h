// A recording of a short game, for tests that run the real program and need
// it to end on its own: replayed in a window on the dummy drivers, it shows
// the title for a few passes and quits with status 0.
#pragma once

#include <string>

namespace dwtest {

// Records `passes` passes of the title on the fakes, then Escape, into
// `path`, made for the pack in `resDir`.
void writeShortGame(const std::string& path, const std::string& resDir, int passes);

}  // namespace dwtest
