#ifndef EXTENSION_ENCRYPT_SHA1_H_
#define EXTENSION_ENCRYPT_SHA1_H_

#include <cstdint>

#include "zorvane_export.h"

// SHA-1 (FIPS 180-1) without OpenSSL, with the result codes callers test:
// 0 success, 1 null argument or message too long, 3 input after the result.

namespace base {
namespace extension {

enum {
  kSha1Success = 0,
  kSha1Null = 1,
  kSha1StateError = 3,
};

struct ZORVANE_EXPORT sha1context_s {
  uint32_t intermediate_hash[5];
  uint32_t length_low;   // message length in bits
  uint32_t length_high;
  int16_t block_index;   // bytes in the current block
  uint8_t message_block[64];
  int computed;
  int corrupted;         // 0 or the code every later call returns
};

[[nodiscard]] ZORVANE_EXPORT int sha1reset(sha1context_s* context);
[[nodiscard]] ZORVANE_EXPORT int sha1input(sha1context_s* context, const unsigned char* data, unsigned int size);
[[nodiscard]] ZORVANE_EXPORT int sha1result(sha1context_s* context, unsigned char* digest);
// Pads and writes the 20-byte digest without any checks.
ZORVANE_EXPORT void sha1final(unsigned char* digest, sha1context_s* context);
ZORVANE_EXPORT void SHA1PadMessage(sha1context_s* context);
ZORVANE_EXPORT void SHA1ProcessMessageBlock(sha1context_s* context);
// `text` gets 40 lower-case hex digits and a NUL; on a non-zero result only
// the NUL was written.
[[nodiscard]] ZORVANE_EXPORT int sha1compute(const char* data, unsigned long size, unsigned char (*text)[41]);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_SHA1_H_
