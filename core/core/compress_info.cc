#include "core/core/compress_info.h"

#include <zlib.h>

namespace base {
namespace core {

bool CompressInfo::compress(const void* data, size_t size) {
  length_ = 0;
  if (size > UINT32_MAX)
    return false;
  uLongf bound = compressBound(static_cast<uLong>(size));
  buffer_.resize(0);
  buffer_.resize(4 + bound);
  char* out = buffer_.data();
  const uint32_t raw_length = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((raw_length >> (8 * i)) & 0xFF);
  if (::compress(reinterpret_cast<Bytef*>(out + 4), &bound, static_cast<const Bytef*>(data),
                 static_cast<uLong>(size)) != Z_OK) {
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
