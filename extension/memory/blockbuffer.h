#ifndef EXTENSION_MEMORY_BLOCKBUFFER_H_
#define EXTENSION_MEMORY_BLOCKBUFFER_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "extension/memory/nexception.h"
#include "zorvane_export.h"

namespace nbase {

// Hands out runs of fixed-size blocks with malloc/free.
template <size_t BlockSize>
struct ZORVANE_EXPORT default_block_allocator_malloc_free {
  static constexpr size_t requested_size = BlockSize;
  static char* ordered_malloc(size_t blocks) {
    return static_cast<char*>(std::malloc(requested_size * blocks));
  }
  static void ordered_free(char* area) { std::free(area); }
};

// A growable contiguous byte store. Storage grows in whole blocks, exactly to
// what a write needs (no doubling), and never beyond MaxBlocks blocks. A
// failed growth throws NException(code 5005) and leaves the buffer unchanged.
template <typename Allocator, size_t MaxBlocks>
class ZORVANE_EXPORT BlockBuffer {
 public:
  static constexpr size_t kBlockSize = Allocator::requested_size;
  static constexpr size_t kMaxBlocks = MaxBlocks;

  BlockBuffer() : data_(empty_area()), size_(0), blocks_(0) {}
  virtual ~BlockBuffer() { release(); }

  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;
  // Takes the other's storage over; the other is left empty. Lets a large
  // packed frame change hands without a copy.
  BlockBuffer(BlockBuffer&& other) noexcept : BlockBuffer() { swap(other); }
  BlockBuffer& operator=(BlockBuffer&& other) noexcept {
    if (this != &other) {
      release();
      size_ = 0;
      swap(other);
    }
    return *this;
  }
  void swap(BlockBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(blocks_, other.blocks_);
  }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t blocks() const { return blocks_; }
  size_t capacity() const { return blocks_ * kBlockSize; }
  size_t freespace() const { return capacity() - size_; }

  void append(const char* data, size_t n) {
    if (n == 0)
      return;
    if (!grow_for(n))
      throw NException("append buffer overflow", kNExceptionBufferOverflow);
    std::memcpy(data_ + size_, data, n);
    size_ += n;
  }

  void resize(size_t n) {
    if (n > size_) {
      if (!grow_for(n - size_))
        throw NException("resize buffer overflow", kNExceptionBufferOverflow);
      std::memset(data_ + size_, 0, n - size_);
    }
    size_ = n;
  }

  // Afterwards the capacity is at least n.
  void reserve(size_t n) {
    if (capacity() >= n)
      return;
    if (!grow_for(n - size_))
      throw NException("reserve buffer overflow", kNExceptionBufferOverflow);
  }

  void replace(size_t pos, const char* data, size_t n) {
    if (pos > kMaxBlocks * kBlockSize || n > kMaxBlocks * kBlockSize - pos)
      throw NException("replace buffer overflow", kNExceptionBufferOverflow);
    const size_t end = pos + n;
    if (end > size_) {
      if (!grow_for(end - size_))
        throw NException("replace buffer overflow", kNExceptionBufferOverflow);
      if (pos > size_)
        std::memset(data_ + size_, 0, pos - size_);
      size_ = end;
    }
    if (n != 0)
      std::memcpy(data_ + pos, data, n);
  }

 private:
  static char* empty_area() {
    static char area[1] = {0};
    return area;
  }

  // Makes room for `extra` more bytes after the used ones.
  bool grow_for(size_t extra) {
    if (extra <= freespace())
      return true;
    const size_t limit = kMaxBlocks * kBlockSize;
    if (extra > limit - size_)
      return false;
    const size_t blocks = (size_ + extra + kBlockSize - 1) / kBlockSize;
    char* area = Allocator::ordered_malloc(blocks);
    if (area == nullptr)
      return false;
    if (size_ != 0)
      std::memcpy(area, data_, size_);
    release();
    data_ = area;
    blocks_ = blocks;
    return true;
  }

  void release() {
    if (blocks_ != 0)
      Allocator::ordered_free(data_);
    data_ = empty_area();
    blocks_ = 0;
  }

  char* data_;
  size_t size_;
  size_t blocks_;
};

}  // namespace nbase

#endif  // EXTENSION_MEMORY_BLOCKBUFFER_H_
