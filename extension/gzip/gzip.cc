/*
 * Compresses and inflates whole memory buffers with zlib, keeping no state between calls. Both
 * directions use the same window setting, so the inflater reads what the compressor writes.
 * GetGZipData puts the compressor behind a string interface and turns any failure into an empty
 * string.
 */
#include "extension/gzip/gzip.h"

#include <zlib.h>

#include <vector>

namespace base {
namespace extension {

namespace {
constexpr int kGzipWindowBits = 31;  // 15 plus 16 selects the gzip wrapper
constexpr int kMemoryLevel = 8;
}  // namespace

int gzcompress(uint8_t* data, size_t length, uint8_t* output, size_t* output_length) {
  if (!data || length == 0 || !output || !output_length) return -1;
  z_stream stream = {};
  int err = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                         Z_DEFAULT_STRATEGY);
  if (err != Z_OK) return err;
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(*output_length);
  err = deflate(&stream, Z_FINISH);
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  // With Z_FINISH, Z_OK means the output space ran out. It is changed to Z_BUF_ERROR because Z_OK
  // is 0, which callers would take for success.
  if (err != Z_STREAM_END) return err == Z_OK ? Z_BUF_ERROR : err;
  *output_length = written;
  return 0;
}

int gzdecompress(uint8_t* data, size_t length, uint8_t* output, size_t* output_length) {
  if (!data || !output || !output_length) return -1;
  z_stream stream = {};
  stream.next_in = data;
  stream.avail_in = 0;
  stream.next_out = output;
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return -1;
  // One byte in and one byte out per step: inflate then never looks beyond
  // the bytes it has been offered, whatever the stream claims.
  while (stream.total_out < *output_length && stream.total_in < length) {
    // Both counts are set again each round because inflate uses them up. next_in moves only past
    // consumed bytes, so an unconsumed byte is simply offered again.
    stream.avail_in = 1;
    stream.avail_out = 1;
    const int err = inflate(&stream, Z_NO_FLUSH);
    if (err == Z_STREAM_END) break;
    if (err != Z_OK) {
      inflateEnd(&stream);
      return -1;
    }
  }
  *output_length = stream.total_out;
  inflateEnd(&stream);
  return 0;
}

std::string GetGZipData(std::string data) {
  if (data.empty()) return std::string();
  // Having no more room than the input makes compression fail when it would enlarge the data: 10
  // bytes cannot hold even the 18 bytes of gzip header and trailer.
  std::vector<uint8_t> output(data.size());
  size_t output_length = output.size();
  if (gzcompress(reinterpret_cast<uint8_t*>(&data[0]), data.size(), output.data(), &output_length) != 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(output.data()), output_length);
}

}  // namespace extension
}  // namespace base
