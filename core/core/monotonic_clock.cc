/*
 * Reads the steady clock in whole milliseconds; only differences between two readings carry
 * meaning.
 */
#include "core/core/monotonic_clock.h"

#include <chrono>

namespace base {
namespace core {

int64_t MonotonicNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace core
}  // namespace base
