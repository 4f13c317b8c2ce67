#ifndef CORE_CORE_COMPRESS_INFO_H_
#define CORE_CORE_COMPRESS_INFO_H_

#include <cstddef>
#include <cstdint>

#include "extension/memory/packet.h"

namespace base {
namespace core {

// Largest body a compressed frame may inflate to. A length field above it is a
// damaged or hostile frame, and honouring it would allocate whatever it claims.
inline constexpr uint32_t kMaxInflatedBodyLength = 32u * 1024 * 1024;

// Bytes of a large body deflated first to judge whether the rest is worth it.
inline constexpr size_t kCompressProbeSize = 64 * 1024;

// A frame body in its compressed wire form: the uncompressed length as 4 bytes,
// then the zlib stream.
class CompressInfo {
 public:
  CompressInfo() = default;
  CompressInfo(const CompressInfo&) = delete;
  CompressInfo& operator=(const CompressInfo&) = delete;

  // Compressed wire form of `data` into the buffer.
  [[nodiscard]] bool compress(const void* data, size_t size);
  // As compress, but only when the result is shorter than `data`: false, with
  // the buffer empty, for a body that does not shrink. A large body whose
  // first kCompressProbeSize bytes do not shrink is taken as one that will
  // not (media and already compressed data look so from their start), so its
  // whole length is never deflated for nothing.
  [[nodiscard]] bool compress_if_smaller(const void* data, size_t size);
  // Reads the announced length and inflates the rest of `unpack`. False for a
  // damaged stream, one that inflates past the announced length, or an announced
  // length above kMaxInflatedBodyLength or beyond what the stream's size can
  // inflate to.
  [[nodiscard]] bool uncompress(const nbase::Unpack& unpack);

  const char* data() const { return buffer_.data(); }
  uint64_t length() const { return length_; }

 private:
  bool Inflate(const char* stream, size_t stream_size, uint32_t announced);

  nbase::PackBuffer buffer_;
  uint64_t length_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_COMPRESS_INFO_H_
