#ifndef EXTENSION_ENCRYPT_ARC4_H_
#define EXTENSION_ENCRYPT_ARC4_H_

// The RC4 stream cipher without OpenSSL. Enciphering and deciphering are the
// same operation; the keystream continues across arc4_crypt calls.

namespace base {
namespace extension {

struct arc4_context {
  int m[256];  // permutation of the byte values
  int x;
  int y;
};

// Runs the key schedule. A key needs at least one byte: with a null key or a
// size below 1 the context is left unkeyed and false is returned.
[[nodiscard]] bool arc4_setup(arc4_context* context, const unsigned char* key, int key_size);
// XORs the next `size` keystream bytes into `data` in place.
void arc4_crypt(arc4_context* context, unsigned char* data, int size);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_ARC4_H_
