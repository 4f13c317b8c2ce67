#ifndef CORE_CORE_LINK_FRAME_SINK_H_
#define CORE_CORE_LINK_FRAME_SINK_H_

#include <cstddef>

#include "zorvane_export.h"

namespace base {
namespace core {

// Where a sender hands finished wire bytes: the link socket, which copies them and
// writes them on its link thread. Tests capture the bytes instead.
class ZORVANE_EXPORT LinkFrameSink {
 public:
  // Copies `size` bytes; the caller's buffer may go as soon as this returns.
  virtual void PostSendTask(const char* data, size_t size) = 0;

 protected:
  ~LinkFrameSink() = default;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_FRAME_SINK_H_
