#ifndef EXTENSION_ENCRYPT_ARC4_H_
#define EXTENSION_ENCRYPT_ARC4_H_

#include "zorvane_export.h"

// The RC4 stream cipher without OpenSSL. Enciphering and deciphering are the
// same operation; the keystream continues across arc4_crypt calls.

namespace base {
namespace extension {

struct ZORVANE_EXPORT arc4_context {
  int m[256];  // permutation of the byte values
  int x;
  int y;
};

// Runs the key schedule. A key needs at least one byte: with a null key or a
// size below 1 the context is left unkeyed and false is returned.
[[nodiscard]] ZORVANE_EXPORT bool arc4_setup(arc4_context* context, const unsigned char* key, int key_size);
// XORs the next `size` keystream bytes into `data` in place.
ZORVANE_EXPORT void arc4_crypt(arc4_context* context, unsigned char* data, int size);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_ARC4_H_
