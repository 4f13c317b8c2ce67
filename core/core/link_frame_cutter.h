#ifndef CORE_CORE_LINK_FRAME_CUTTER_H_
#define CORE_CORE_LINK_FRAME_CUTTER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace base {
namespace core {

// Deciphered link bytes not yet cut into frames. Frames are handed out in
// place and the bytes they used are dropped once per Cut, not once per frame,
// so a unit of N short frames costs O(N). Owned by one thread (the link
// thread); only a buffer coming back (GiveBack) may come from another.
class LinkFrameCutter {
 public:
  // A frame is at least its 5-byte header; one longer than `max_frame_length`
  // (after the prefix) means the stream no longer lines up with frames.
  explicit LinkFrameCutter(uint32_t max_frame_length) : max_frame_length_(max_frame_length) {}

  // Called with each whole frame, prefix included; the bytes are valid only
  // during the call. Answering false stops the cut: the rest stays buffered.
  using FrameHandler = std::function<bool(const char* frame, size_t size)>;

  void Append(const char* data, size_t size);
  // Hands out every complete frame in order. False when the stream is broken
  // (a malformed prefix or a length out of range); the bytes are then dropped.
  [[nodiscard]] bool Cut(const FrameHandler& on_frame);
  void Clear();
  // Frees the buffer when nothing is buffered: a large frame's room is kept
  // for the next one until the owner says the link went quiet.
  void ReleaseRoom();

  // From a frame handler: when the frame being handled ends the buffered
  // bytes and is at least `min_size` long, hands over the whole buffer, in
  // which the frame keeps its address, instead of leaving it to be copied;
  // empty otherwise.
  std::string TakeBufferOfLastFrame(size_t min_size);
  // Where a taken buffer comes back, from any thread, once its frame is
  // done with: the room serves a later large frame instead of fresh memory.
  std::function<void(std::string)> GiveBack() const;

  // Bytes buffered and not yet handed out.
  size_t size() const { return buffer_.size() - read_; }
  // Bytes the buffer can hold before it must grow again.
  size_t capacity() const { return buffer_.capacity(); }
  // Bytes moved to the front by compaction since construction: tells a cut
  // that copies once per call from one that copies once per frame.
  uint64_t bytes_moved() const { return bytes_moved_; }

 private:
  void Compact();
  void MakeRoomFor(size_t frame_size);

  // A buffer given back and not yet used again.
  struct Returned {
    std::mutex lock;
    std::string bytes;
  };
  std::string TakeReturned();

  const uint32_t max_frame_length_;
  const std::shared_ptr<Returned> returned_ = std::make_shared<Returned>();
  std::string buffer_;
  size_t read_ = 0;  // start of the first byte not yet handed out
  size_t handing_size_ = 0;  // size of the frame in its handler, else 0
  uint64_t bytes_moved_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_FRAME_CUTTER_H_
