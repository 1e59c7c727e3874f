/*
 * Adds the monotonic time passed since construction to one wall reading; monotonic_ must stay
 * declared before startMonotonic_, whose initialiser calls it.
 */
#include "steady_now.h"

#include <utility>

namespace dw {

SteadyNow::SteadyNow(const Source& wall, Source monotonic)
    : monotonic_(std::move(monotonic)), startWall_(wall()), startMonotonic_(monotonic_()) {}

double SteadyNow::now() const {
    return startWall_ + (monotonic_() - startMonotonic_);
}

}  // namespace dw
