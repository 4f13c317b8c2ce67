#ifndef EXTENSION_ENCRYPT_MD5_H_
#define EXTENSION_ENCRYPT_MD5_H_

#include "zorvane_export.h"

// MD5 (RFC 1321) without OpenSSL, for callers that want a digest or its hex
// text directly: key fitting, file checks, identifiers.

namespace base {
namespace extension {

struct ZORVANE_EXPORT md5context_s {
  unsigned int state[4];   // chaining values A, B, C, D
  unsigned int count[2];   // bytes taken in so far: low word, then high word
  unsigned char buffer[64];  // the partial block
};

ZORVANE_EXPORT void md5init(md5context_s* context);
// One call takes less than 4 GiB: only the low 32 bits of `size` are counted.
ZORVANE_EXPORT void md5update(md5context_s* context, const unsigned char* data, unsigned long size);
ZORVANE_EXPORT void md5transform(unsigned int* state, const unsigned int* block);
// Writes the 16-byte digest and wipes the context.
ZORVANE_EXPORT void md5final(unsigned char* digest, md5context_s* context);
// `text` gets 32 lower-case hex digits and a NUL. 0 on success, -1 when
// `text` is null.
[[nodiscard]] ZORVANE_EXPORT int md5compute(const char* data, unsigned long size, char (*text)[33]);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_MD5_H_
