#ifndef CORE_CORE_HANDLE_GUARDED_H_
#define CORE_CORE_HANDLE_GUARDED_H_

#include <exception>
#include <utility>

#include "core/core/link_frame.h"

namespace base {
namespace core {

void LogDroppedFrame(const LinkFrame& frame, const char* why);

// Runs a service's handling of one frame. Every byte of a frame comes from the
// server, and a body that ends early or whose lengths run past its end throws
// while a service reads it: that frame is logged and dropped, and false is
// answered, so one malformed frame never ends the process and the next one is
// handled. A waitable request whose answer was dropped so stays in the table
// and ends with its time-out, like an answer that never came.
template <typename Handle>
bool HandleGuarded(const LinkFrame& frame, Handle&& handle) {
  try {
    std::forward<Handle>(handle)();
    return true;
  } catch (const std::exception& e) {
    LogDroppedFrame(frame, e.what());
  } catch (...) {
    LogDroppedFrame(frame, "not a standard exception");
  }
  return false;
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDLE_GUARDED_H_
