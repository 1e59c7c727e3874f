// Printers for what the tests compare, so a failed check shows values and
// not an object's bytes. Every test that compares these includes this, so
// all print alike.
#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <ostream>

namespace dw {
// Alone or in a list. Declared beside the tests of one file only, a list
// compared in another printed as raw bytes: each file's printer must agree.
inline void PrintTo(const DisplaySettings& s, std::ostream* os) {
    *os << "{scale " << s.scale << (s.fullscreen ? ", fullscreen" : ", windowed");
    if (s.scaling != Scaling::Auto) {
        *os << (s.scaling == Scaling::Fill ? ", fill" : ", whole");
    }
    *os << "}";
}
}  // namespace dw

namespace dwtest {

// A file's mode, compared and printed in octal ("0600"). The standard's
// perms enum gets no printer of ours, since nothing may be added to std.
struct Mode {
    std::filesystem::perms bits;
    bool operator==(const Mode& o) const {
        return (bits & std::filesystem::perms::mask) == (o.bits & std::filesystem::perms::mask);
    }
};
inline void PrintTo(const Mode& m, std::ostream* os) {
    *os << "0" << std::oct << static_cast<unsigned>(m.bits & std::filesystem::perms::mask) << std::dec;
}
inline Mode modeOf(const std::filesystem::path& p) {
    return {std::filesystem::status(p).permissions()};
}

}  // namespace dwtest
