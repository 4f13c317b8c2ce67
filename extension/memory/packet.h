#ifndef EXTENSION_MEMORY_PACKET_H_
#define EXTENSION_MEMORY_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "base/strings/string_number_conversions.h"
#include "extension/memory/blockbuffer.h"
#include "extension/memory/nexception.h"
#include "extension/memory/varint.h"
#include "zorvane_export.h"

// Little-endian marshalling: fixed-width integers, 7-bit varints and
// length-prefixed byte strings. Header code, so every library of the process
// reads and writes the same bytes.

namespace nbase {

typedef BlockBuffer<default_block_allocator_malloc_free<32768>, 65536> PackBuffer;

namespace packet_detail {

// Decimal text to uint64; the value is used whatever the parse reports (an
// empty text gives 0, a stray character ends the number).
inline uint64_t DecimalToUint64(const std::string& text) {
  uint64_t value = 0;
  base::StringToUint64(text, &value);
  return value;
}

}  // namespace packet_detail

// Appends to a PackBuffer. The bytes this pack produced are the buffer's bytes
// from offset() to its end. A failed write throws and leaves the buffer as it
// was.
class ZORVANE_EXPORT Pack {
 public:
  explicit Pack(PackBuffer& buffer) : buffer_(buffer), offset_(buffer.size()) {}
  Pack(PackBuffer& buffer, size_t offset) : buffer_(buffer), offset_(offset) {}
  virtual ~Pack() {}

  Pack(const Pack&) = delete;
  Pack& operator=(const Pack&) = delete;

  const char* data() const { return buffer_.data() + offset_; }
  size_t size() const { return buffer_.size() - offset_; }
  size_t offset() const { return offset_; }
  PackBuffer* buffer() { return &buffer_; }
  bool reverse_byte_order() const { return reverse_; }
  void set_reverse_byte_order(bool reverse) { reverse_ = reverse; }

  Pack& push(const void* data, size_t n) {
    buffer_.append(static_cast<const char*>(data), n);
    return *this;
  }
  Pack& push_uint8(uint8_t v) { return push(&v, 1); }
  Pack& push_uint16(uint16_t v) { return push_fixed(v, 2); }
  Pack& push_uint32(uint32_t v) { return push_fixed(v, 4); }
  Pack& push_uint64(uint64_t v) { return push_fixed(v, 8); }

  // Values above kVarintMaxValue have no prefix a reader accepts: refused.
  Pack& push_varint(uint32_t v) {
    char bytes[kVarintMaxBytes];
    const size_t n = EncodeVarint(v, bytes);
    if (n == 0)
      throw NException("Variable length quantity is too long", kNExceptionVarintTooLong);
    return push(bytes, n);
  }

  Pack& push_varstr(const void* data, size_t n) {
    if (n > kVarintMaxValue)
      throw NException("push_varstr: varstr too big", kNExceptionBufferOverflow);
    const size_t before = buffer_.size();
    try {
      push_varint(static_cast<uint32_t>(n));
      push(data, n);
    } catch (...) {
      buffer_.resize(before);  // shrinking never allocates
      throw;
    }
    return *this;
  }
  Pack& push_varstr(const std::string& s) { return push_varstr(s.data(), s.size()); }

  Pack& push_varstr_as_uint64(const std::string& text) {
    return push_uint64(packet_detail::DecimalToUint64(text));
  }

 protected:
  Pack& push_fixed(uint64_t v, size_t width) {
    char bytes[8];
    for (size_t i = 0; i < width; ++i) {
      const size_t pos = reverse_ ? width - 1 - i : i;
      bytes[pos] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return push(bytes, width);
  }

  PackBuffer& buffer_;
  size_t offset_;
  bool reverse_ = false;
};

// Reads items in place from bytes it does not own. The pops are const and
// advance the cursor, so an Unpack passed by const reference is consumed as it
// is read. A read that fails throws without consuming the item it fails on;
// bytes of a varint taken before the failure, and the length of a varstr
// whose bytes are missing, stay consumed.
class ZORVANE_EXPORT Unpack {
 public:
  Unpack(const void* data, size_t size)
      : data_(static_cast<const char*>(data)), size_(size) {}
  virtual ~Unpack() {}

  // Points this unpack at other bytes.
  void reset(const void* data, size_t size, bool reverse_byte_order = false) const {
    data_ = static_cast<const char*>(data);
    size_ = size;
    reverse_ = reverse_byte_order;
  }

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool reverse_byte_order() const { return reverse_; }

  uint8_t pop_uint8() const {
    if (size_ < 1)
      throw NException("pop_uint8: not enough data", kNExceptionBufferOverflow);
    const uint8_t v = static_cast<uint8_t>(*data_);
    advance(1);
    return v;
  }
  bool pop_bool() const { return pop_uint8() != 0; }
  uint16_t pop_uint16() const {
    return static_cast<uint16_t>(pop_fixed(2, "pop_uint16: not enough data"));
  }
  uint32_t pop_uint32() const {
    return static_cast<uint32_t>(pop_fixed(4, "pop_uint32: not enough data"));
  }
  uint64_t pop_uint64() const { return pop_fixed(8, "pop_uint64: not enough data"); }

  // At most four bytes: values up to 2^28 - 1. Bytes examined before a
  // failure stay consumed.
  uint32_t pop_varint() const {
    const VarintRead read = DecodeVarint(data_, size_);
    advance(read.length);
    if (read.status == VarintRead::kNeedMore)
      throw NException("pop_uint8: not enough data", kNExceptionBufferOverflow);
    if (read.status == VarintRead::kMalformed)
      throw NException("Variable length quantity is too long", kNExceptionVarintTooLong);
    return read.value;
  }

  std::string pop_varstr() const {
    const size_t n = pop_varint();
    const char* p = pop_fetch_ptr(n);
    return std::string(p, n);
  }

  const char* pop_fetch_ptr(size_t n) const {
    if (size_ < n)
      throw NException("pop_fetch_ptr: not enough data", kNExceptionBufferOverflow);
    const char* p = data_;
    advance(n);
    return p;
  }

 private:
  uint64_t pop_fixed(size_t width, const char* short_message) const {
    if (size_ < width)
      throw NException(short_message, kNExceptionBufferOverflow);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      const size_t pos = reverse_ ? width - 1 - i : i;
      v |= static_cast<uint64_t>(static_cast<uint8_t>(data_[pos])) << (8 * i);
    }
    advance(width);
    return v;
  }

  void advance(size_t n) const {
    data_ += n;
    size_ -= n;
  }

  mutable const char* data_;
  mutable size_t size_;
  mutable bool reverse_ = false;
};

// Base of every type that writes itself into a Pack and reads itself from an
// Unpack.
class ZORVANE_EXPORT Marshallable {
 public:
  virtual void marshal(Pack& pack) const = 0;
  virtual void unmarshal(const Unpack& unpack) = 0;
  virtual ~Marshallable() {}
  virtual std::ostream& trace(std::ostream& os) const {
    return os << "trace Marshallable [ not immplement ]";
  }
};

// A body already in wire form: written unchanged, never read.
class ZORVANE_EXPORT Rawmable : public Marshallable {
 public:
  Rawmable(const char* data, size_t size) : data_(data), size_(size) {}
  void marshal(Pack& pack) const override { pack.push(data_, size_); }
  void unmarshal(const Unpack&) override {}

 private:
  const char* data_;
  size_t size_;
};

// The empty body.
class ZORVANE_EXPORT Voidmable : public Marshallable {
 public:
  void marshal(Pack&) const override {}
  void unmarshal(const Unpack&) override {}
};

}  // namespace nbase

#endif  // EXTENSION_MEMORY_PACKET_H_
