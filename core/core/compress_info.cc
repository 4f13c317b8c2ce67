#include "core/core/compress_info.h"

#include <zlib.h>

#include <algorithm>

namespace base {
namespace core {

namespace {

// Deflate's densest output: about 1032 bytes per compressed byte, plus the
// zlib header and check value around it.
constexpr size_t kMaxInflateRatio = 1032;
constexpr size_t kInflateSlack = 64;
// First output step; later steps double what was produced.
constexpr size_t kInflateStep = 64 * 1024;

// One deflate stream per thread, reset between bodies. Setting a stream up costs
// far more than compressing a small body, and a reset stream with the default
// level produces exactly the bytes that zlib's compress() does.
class ThreadDeflater {
 public:
  ThreadDeflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~ThreadDeflater() {
    if (ready_)
      deflateEnd(&stream_);
  }
  ThreadDeflater(const ThreadDeflater&) = delete;
  ThreadDeflater& operator=(const ThreadDeflater&) = delete;

  // Compresses into `out` (room for `*out_size` bytes); false when the stream is
  // unusable or the output did not fit.
  bool Deflate(const void* data, size_t size, Bytef* out, uLongf* out_size) {
    if (!ready_ || deflateReset(&stream_) != Z_OK)
      return false;
    stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(*out_size);
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END)
      return false;
    *out_size = stream_.total_out;
    return true;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

bool CompressInfo::compress(const void* data, size_t size) {
  length_ = 0;
  if (size > UINT32_MAX)
    return false;
  uLongf bound = compressBound(static_cast<uLong>(size));
  if (bound > UINT32_MAX - 4)
    return false;
  buffer_.resize(0);
  buffer_.resize(4 + bound);
  char* out = buffer_.data();
  const uint32_t raw_length = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((raw_length >> (8 * i)) & 0xFF);
  thread_local ThreadDeflater deflater;
  if (!deflater.Deflate(data, size, reinterpret_cast<Bytef*>(out + 4), &bound)) {
    buffer_.resize(0);
    return false;
  }
  buffer_.resize(4 + bound);
  length_ = 4 + bound;
  return true;
}

bool CompressInfo::compress_if_smaller(const void* data, size_t size) {
  if (size > kCompressProbeSize) {
    if (!compress(data, kCompressProbeSize) || length_ >= kCompressProbeSize) {
      buffer_.resize(0);
      length_ = 0;
      return false;
    }
  }
  if (compress(data, size) && length_ < size)
    return true;
  buffer_.resize(0);
  length_ = 0;
  return false;
}

bool CompressInfo::uncompress(const nbase::Unpack& unpack) {
  length_ = 0;
  buffer_.resize(0);
  const uint32_t announced = unpack.pop_uint32();
  if (announced > kMaxInflatedBodyLength)
    return false;
  const size_t stream_size = unpack.size();
  // No zlib stream inflates beyond this many bytes per compressed byte, so a
  // larger announcement is a damaged or hostile frame.
  if (announced > stream_size * kMaxInflateRatio + kInflateSlack)
    return false;
  const char* stream = stream_size ? unpack.pop_fetch_ptr(stream_size) : nullptr;
  return Inflate(stream, stream_size, announced);
}

// The output grows as zlib produces it, never ahead of it; one byte beyond
// the announced length tells an overlong stream apart from an exact one.
bool CompressInfo::Inflate(const char* stream, size_t stream_size, uint32_t announced) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream));
  z.avail_in = static_cast<uInt>(stream_size);
  const size_t limit = static_cast<size_t>(announced) + 1;
  int rc = Z_OK;
  while (rc == Z_OK) {
    const size_t produced = z.total_out;
    if (produced >= limit)
      break;
    const size_t step = std::min(limit - produced, std::max<size_t>(produced, kInflateStep));
    buffer_.resize(produced + step);
    z.next_out = reinterpret_cast<Bytef*>(buffer_.data() + produced);
    z.avail_out = static_cast<uInt>(step);
    rc = ::inflate(&z, Z_NO_FLUSH);
    buffer_.resize(z.total_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0)
      break;  // the stream ends before its end marker
  }
  const bool ok = rc == Z_STREAM_END && z.total_out <= announced;
  inflateEnd(&z);
  if (!ok) {
    buffer_.resize(0);
    return false;
  }
  length_ = buffer_.size();
  return true;
}

}  // namespace core
}  // namespace base
