// Advisory locks that keep two copies of the game off one recording: a
// replay holds its file shared, a recording holds its own file and the one
// it will replace exclusively. A lock lasts until its file is closed.
#pragma once

#include <cstdio>

namespace dw {

enum class LockKind { shared, exclusive };

// False when another holder's lock is in the way; never waits.
bool tryLock(std::FILE* file, LockKind kind);

// Whether `file` is a regular file (not a device, a pipe or a terminal).
bool isRegularFile(std::FILE* file);

// Whether `file` is still the file found at `path` (it was not renamed or
// removed since it was opened).
bool isFileAt(std::FILE* file, const char* path);

// Empties a file opened for appending.
bool truncateFile(std::FILE* file);

}  // namespace dw
