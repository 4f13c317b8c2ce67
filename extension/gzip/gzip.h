#ifndef EXTENSION_GZIP_GZIP_H_
#define EXTENSION_GZIP_GZIP_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// gzip form of data into output, whose capacity *output_length gives. 0 on
// success (and *output_length = bytes written); non-zero for empty input, too
// little output space or a zlib error.
ZORVANE_EXPORT int gzcompress(uint8_t* data, size_t length, uint8_t* output, size_t* output_length);
// Inflates a gzip stream into output, whose capacity *output_length gives,
// stopping at the end of the stream, a full output or used-up input; 0 with
// *output_length = bytes produced, -1 on a damaged stream or zlib error.
// Never reads outside [data, data + length).
ZORVANE_EXPORT int gzdecompress(uint8_t* data, size_t length, uint8_t* output, size_t* output_length);
// The gzip form of data when it is shorter than data itself; otherwise (and
// for empty data) an empty string.
ZORVANE_EXPORT std::string GetGZipData(std::string data);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_GZIP_GZIP_H_
