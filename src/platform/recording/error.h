#pragma once

#include <stdexcept>
#include <string>

namespace dw {

// A recording that cannot be written or replayed, or a replay whose game went
// its own way. Like MediaError it ends the program: main writes what() as one
// line to standard error and returns `status` (2 for the file, 3 for a
// divergence).
class RecordingError : public std::runtime_error {
public:
    RecordingError(const std::string& text, int exitStatus) : std::runtime_error(text), status(exitStatus) {}

    int status;
};

}  // namespace dw
