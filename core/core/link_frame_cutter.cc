/*
 * Buffers an incoming byte stream and hands out its length-prefixed frames in place. Append adds
 * bytes at the end; Cut moves read_ past each complete frame before calling the handler, then
 * erases the used front once. During that call the handler may take the whole buffer if its frame
 * ends it, and GiveBack's callback returns the room to a mutex-guarded slot that MakeRoomFor draws
 * on for a later large frame.
 */
#include "core/core/link_frame_cutter.h"

#include "extension/memory/varint.h"

namespace base {
namespace core {

namespace {
// No length is read before this many bytes are buffered.
constexpr size_t kMinBytesBeforeLength = 4;
constexpr uint32_t kMinFrameLength = 5;
}  // namespace

void LinkFrameCutter::Append(const char* data, size_t size) { buffer_.append(data, size); }

void LinkFrameCutter::Clear() {
  buffer_.clear();
  read_ = 0;
}

void LinkFrameCutter::ReleaseRoom() {
  (void)TakeReturned();
  if (size() == 0) {
    std::string().swap(buffer_);
    read_ = 0;
  }
}

std::function<void(std::string)> LinkFrameCutter::GiveBack() const {
  // Held weakly, so a callback that outlives the cutter just lets the bytes go.
  std::weak_ptr<Returned> to = returned_;
  return [to](std::string bytes) {
    std::shared_ptr<Returned> returned = to.lock();
    if (!returned)
      return;
    std::lock_guard<std::mutex> guard(returned->lock);
    if (bytes.capacity() > returned->bytes.capacity())
      returned->bytes.swap(bytes);
  };
}

std::string LinkFrameCutter::TakeReturned() {
  std::string bytes;
  std::lock_guard<std::mutex> guard(returned_->lock);
  bytes.swap(returned_->bytes);
  return bytes;
}

std::string LinkFrameCutter::TakeBufferOfLastFrame(size_t min_size) {
  std::string taken;
  // Cut has already moved read_ past this frame, so equality means no bytes follow it.
  if (handing_size_ == 0 || handing_size_ < min_size || read_ != buffer_.size())
    return taken;
  const char* const bytes = buffer_.data();
  taken.swap(buffer_);
  // Only bytes on the heap keep their address when they change hands.
  if (taken.data() != bytes) {
    taken.swap(buffer_);
    return std::string();
  }
  read_ = 0;
  return taken;
}

bool LinkFrameCutter::Cut(const FrameHandler& on_frame) {
  bool intact = true;
  // Four bytes hold the longest prefix a frame may have, so a prefix still incomplete here is
  // malformed, not merely late.
  while (size() >= kMinBytesBeforeLength) {
    const char* front = buffer_.data() + read_;
    const nbase::VarintRead prefix = nbase::DecodeVarint(front, size());
    if (prefix.status != nbase::VarintRead::kComplete || prefix.value < kMinFrameLength ||
        prefix.value > max_frame_length_) {
      intact = false;
      break;
    }
    const size_t frame_size = prefix.length + prefix.value;
    if (size() < frame_size) {
      MakeRoomFor(frame_size);
      break;
    }
    read_ += frame_size;
    handing_size_ = frame_size;
    const bool go_on = !on_frame || on_frame(front, frame_size);
    handing_size_ = 0;
    if (!go_on)
      break;
  }
  if (!intact) {
    Clear();
    return false;
  }
  Compact();
  return true;
}

// A large frame arrives in many reads: its whole length is reserved at its
// first bytes, so the buffer grows once instead of at every read.
void LinkFrameCutter::MakeRoomFor(size_t frame_size) {
  // With capacity 100, read_ 60 and a 50-byte frame, only 40 bytes remain; compacting frees the
  // front, and 100 then suffices without allocating.
  if (buffer_.capacity() - read_ >= frame_size)
    return;
  Compact();
  if (buffer_.capacity() < frame_size) {
    std::string room = TakeReturned();
    if (room.capacity() >= frame_size) {
      room.assign(buffer_);
      buffer_.swap(room);
    }
  }
  buffer_.reserve(frame_size);
}

void LinkFrameCutter::Compact() {
  if (read_ == 0)
    return;
  bytes_moved_ += buffer_.size() - read_;
  buffer_.erase(0, read_);
  read_ = 0;
}

}  // namespace core
}  // namespace base
