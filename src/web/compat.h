// Read before every C++ source of the browser build: what emscripten's C and
// C++ libraries lack, and the game uses.
#pragma once

#include <cstddef>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// A page's memory never shrinks, so there is nothing to hand back.
inline int malloc_trim(std::size_t /*pad*/) {
    return 0;
}
