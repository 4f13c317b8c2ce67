/*
 * Fills a caller's buffer from OpenSSL's generator, in steps of at most INT_MAX because RAND_bytes
 * takes an int count; size 0 succeeds without drawing bytes.
 */
#include "extension/encrypt/random_bytes.h"

#include <openssl/rand.h>

#include <climits>

#include "extension/encrypt/openssl_providers.h"

namespace nbase {

bool RandomBytes(void* out, size_t size) {
  LoadOpenSslProviders();
  unsigned char* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const int step = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (RAND_bytes(bytes, step) != 1) return false;
    bytes += step;
    size -= static_cast<size_t>(step);
  }
  return true;
}

}  // namespace nbase
