#ifndef CORE_CORE_MONOTONIC_CLOCK_H_
#define CORE_CORE_MONOTONIC_CLOCK_H_

#include <cstdint>
#include <functional>

#include "zorvane_export.h"

namespace base {
namespace core {

// Milliseconds on a clock that never runs backwards. Elapsed-time rules (time-outs,
// resends, server pauses) read it, so setting the wall clock back cannot make an
// entry due at once; tests hand their own clock in to step time without waiting.
using MonotonicClock = std::function<int64_t()>;

ZORVANE_EXPORT int64_t MonotonicNowMs();

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_MONOTONIC_CLOCK_H_
