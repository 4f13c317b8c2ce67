#ifndef EXTENSION_ENCRYPT_RANDOM_BYTES_H_
#define EXTENSION_ENCRYPT_RANDOM_BYTES_H_

#include <cstddef>

#include "zorvane_export.h"

namespace nbase {

// Fills `out` with `size` bytes from OpenSSL's generator (keys, identifiers).
// False when the generator fails; `out` is then unspecified.
[[nodiscard]] ZORVANE_EXPORT bool RandomBytes(void* out, size_t size);

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_RANDOM_BYTES_H_
