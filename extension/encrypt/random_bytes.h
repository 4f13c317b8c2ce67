#ifndef EXTENSION_ENCRYPT_RANDOM_BYTES_H_
#define EXTENSION_ENCRYPT_RANDOM_BYTES_H_

#include <cstddef>

namespace nbase {

// Fills `out` with `size` bytes from OpenSSL's generator (keys, identifiers).
// False when the generator fails; `out` is then unspecified.
[[nodiscard]] bool RandomBytes(void* out, size_t size);

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_RANDOM_BYTES_H_
