// Making the part file a recording is written to before it takes its name.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace dw {

struct RecordingFileCloser {
    // Closed by its owner when the close matters; this only frees a file
    // given up on.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using OwnedFile = std::unique_ptr<std::FILE, RecordingFileCloser>;

struct NewPartFile {
    OwnedFile file;
    // One line when a leftover part file was moved aside to make room.
    std::string notice;
};

// Creates `part` afresh, for writing, locked. Never through a link and never
// over a file already there: a regular file no other copy holds (a crash's
// part file) is first moved aside to the first free `part.N`, and `notice`
// says so; a link, a directory, a file with other names or one another copy
// holds is left as it is. Throws RecordingError (status 2) naming what is in
// the way, or the part file with the system's reason; `inUse` is the line
// for a part file another copy holds.
NewPartFile createPartFile(const std::string& part, const std::string& inUse);

// Whether a FILE of the player's own says it must not be written: no write
// permission in its mode (which holds for root too), or, elsewhere than on
// Windows, someone else's file this user may not write.
bool isReadOnlyFile(const std::string& path);

// `text` with its control characters written out (`\n`, `\x1b`), so that a
// file name in a message keeps it one line.
std::string oneLine(const std::string& text);

}  // namespace dw
