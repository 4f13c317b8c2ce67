#ifndef EXTENSION_MEMORY_VARINT_H_
#define EXTENSION_MEMORY_VARINT_H_

// The one 7-bit length-prefix codec of the library: seven bits per byte,
// least significant group first, the high bit set on every byte but the
// last, and never more than four bytes (values up to 2^28 - 1). Writers
// refuse larger values and readers refuse a fourth byte that still has its
// high bit, so what one side writes the other always reads. Header code,
// so every library of the process cuts the same bytes.

#include <cstddef>
#include <cstdint>

namespace nbase {

inline constexpr size_t kVarintMaxBytes = 4;
inline constexpr uint32_t kVarintMaxValue = (1u << (7 * kVarintMaxBytes)) - 1;

// Writes `value` into `out` (room for kVarintMaxBytes); answers the number of
// bytes written, 0 when the value needs more than four bytes.
inline size_t EncodeVarint(uint32_t value, char* out) {
  if (value > kVarintMaxValue)
    return 0;
  size_t n = 0;
  while (value > 0x7F) {
    out[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<char>(value);
  return n;
}

struct VarintRead {
  enum Status { kComplete, kNeedMore, kMalformed };
  Status status = kNeedMore;
  uint32_t value = 0;
  // Bytes of the prefix: all of it when complete, those examined otherwise.
  size_t length = 0;
};

// Reads a prefix from the start of `data`. kNeedMore when the bytes end inside
// the prefix; kMalformed when the fourth byte still has its high bit.
inline VarintRead DecodeVarint(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  VarintRead read;
  while (read.length < size) {
    const uint8_t byte = bytes[read.length];
    read.value |= static_cast<uint32_t>(byte & 0x7F) << (7 * read.length);
    ++read.length;
    if ((byte & 0x80) == 0) {
      read.status = VarintRead::kComplete;
      return read;
    }
    if (read.length == kVarintMaxBytes) {
      read.status = VarintRead::kMalformed;
      return read;
    }
  }
  read.status = VarintRead::kNeedMore;
  return read;
}

}  // namespace nbase

#endif  // EXTENSION_MEMORY_VARINT_H_
