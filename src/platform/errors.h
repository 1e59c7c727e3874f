#pragma once

#include <stdexcept>
#include <string>

namespace dw {

// A failure that ends the program. It travels up to main, which writes
// `stdoutLine` (when set) to standard output, what() to standard error and
// returns `status`, so every destructor on the way runs.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& stderrText, int exitStatus = 2, std::string outLine = {})
        : std::runtime_error(stderrText), status(exitStatus), stdoutLine(std::move(outLine)) {}

    int status;
    std::string stdoutLine;
};

}  // namespace dw
