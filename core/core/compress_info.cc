#include "core/core/compress_info.h"

#include <zlib.h>

namespace base {
namespace core {

namespace {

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

bool CompressInfo::uncompress(const nbase::Unpack& unpack) {
  length_ = 0;
  const uint32_t announced = unpack.pop_uint32();
  if (announced > kMaxInflatedBodyLength)
    return false;
  const size_t stream_size = unpack.size();
  const char* stream = stream_size ? unpack.pop_fetch_ptr(stream_size) : nullptr;
  buffer_.resize(0);
  // One spare byte tells a stream that inflates past the announced length apart
  // from one that fills it exactly.
  buffer_.resize(static_cast<size_t>(announced) + 1);
  uLongf produced = static_cast<uLongf>(announced) + 1;
  const int rc = ::uncompress(reinterpret_cast<Bytef*>(buffer_.data()),
                              &produced, reinterpret_cast<const Bytef*>(stream),
                              static_cast<uLong>(stream_size));
  if (rc != Z_OK || produced > announced) {
    buffer_.resize(0);
    return false;
  }
  buffer_.resize(produced);
  length_ = produced;
  return true;
}

}  // namespace core
}  // namespace base
