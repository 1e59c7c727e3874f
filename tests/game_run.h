// The real game run through its command line, on the dummy drivers.
#pragma once

#ifndef _WIN32

#include <string>
#include <vector>

namespace dwtest {

struct GameRun {
    int status;
    std::string out;
    std::string err;
};

// The real game in a window on the dummy drivers, its settings kept apart;
// `stop` when set is sent once the media library
// has taken SIGTERM over (it turns SIGINT and SIGTERM into the window's
// close). Waits at most a minute for the game to end; past that it is killed
// and `status` is -1, as it is when a signal ended it.
GameRun windowedGame(const std::vector<std::string>& args, int stop = 0);

}  // namespace dwtest

#endif
