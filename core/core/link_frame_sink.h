#ifndef CORE_CORE_LINK_FRAME_SINK_H_
#define CORE_CORE_LINK_FRAME_SINK_H_

#include <cstddef>

#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// One frame's wire bytes in the buffer they were packed into, from `offset`
// to the end (the length prefix need not start the buffer).
struct PackedFrame {
  nbase::PackBuffer buffer;
  size_t offset = 0;

  const char* data() const { return buffer.data() + offset; }
  size_t size() const { return buffer.size() - offset; }
};

// Where a sender hands finished wire bytes: the link socket, which writes them
// on its link thread. Tests capture the bytes instead.
class ZORVANE_EXPORT LinkFrameSink {
 public:
  // Copies `size` bytes; the caller's buffer may go as soon as this returns.
  virtual void PostSendTask(const char* data, size_t size) = 0;
  // Takes the packed frame over, so that a large one travels to the writing
  // thread without a copy. A sink that keeps nothing copies its bytes.
  virtual void PostPackedFrame(PackedFrame frame) { PostSendTask(frame.data(), frame.size()); }
  // A buffer to pack the next frame into: one the sink has done with, so
  // that a large frame does not need fresh memory each time; or an empty one.
  virtual nbase::PackBuffer TakeSpareBuffer() { return nbase::PackBuffer(); }
  // Takes back a buffer taken with TakeSpareBuffer that the sender did not
  // post (a small frame goes as a copy of its bytes).
  virtual void GiveBackBuffer(nbase::PackBuffer /*buffer*/) {}

 protected:
  ~LinkFrameSink() = default;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_FRAME_SINK_H_
