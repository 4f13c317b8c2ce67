#ifndef CORE_CORE_LINK_SENDER_H_
#define CORE_CORE_LINK_SENDER_H_

#include "core/core/link_frame.h"
#include "core/core/link_frame_sink.h"

namespace base {
namespace core {

// Frames whose packed form (length slot, header, body) is longer than this are
// sent with a compressed body, when compressing makes the body shorter.
inline constexpr size_t kLinkFrameCompressAbove = 1023;
// Frames up to this many wire bytes are posted as a copy of their bytes; a
// longer one goes with the buffer it was packed into.
inline constexpr size_t kLinkFramePostedAsCopyUpTo = 16 * 1024;

// Packs frames, compresses large bodies and posts the bytes to its sink. Runs on
// the sending thread; every buffer is local to one call.
class LinkSender {
 public:
  explicit LinkSender(LinkFrameSink* sink = nullptr) : sink_(sink) {}

  void set_sink(LinkFrameSink* sink) { sink_ = sink; }
  LinkFrameSink* sink() const { return sink_; }

  // Packs, compresses when large and shrinking, and posts. `frame` is left
  // unchanged: the compressed flag goes on the copy that is packed. False when nothing was
  // posted (no sink, or a frame too long for its length prefix).
  [[nodiscard]] bool send(const LinkFrame& frame, const nbase::Marshallable& body);
  // Packs and posts without the compression step.
  [[nodiscard]] bool pack_send(const LinkFrame& frame, const nbase::Marshallable& body);

 private:
  LinkFrameSink* sink_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_SENDER_H_
