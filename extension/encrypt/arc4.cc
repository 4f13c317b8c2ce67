/*
 * Keys and runs the RC4 cipher: setup shuffles the identity permutation with the key bytes, and
 * crypt keeps swapping entries as it goes, storing both indexes back for the next call.
 */
#include "extension/encrypt/arc4.h"

namespace base {
namespace extension {

bool arc4_setup(arc4_context* context, const unsigned char* key, int key_size) {
  if (context == nullptr || key == nullptr || key_size < 1) return false;
  context->x = 0;
  context->y = 0;
  int* m = context->m;
  for (int i = 0; i < 256; ++i) m[i] = i;
  int j = 0;
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    const int a = m[i];
    j = (j + a + key[k]) & 0xff;
    m[i] = m[j];
    m[j] = a;
    // Short keys repeat: with 16 bytes, i = 16 reads key[0] again.
    if (++k >= key_size) k = 0;
  }
  return true;
}

void arc4_crypt(arc4_context* context, unsigned char* data, int size) {
  int x = context->x;
  int y = context->y;
  int* m = context->m;
  for (int i = 0; i < size; ++i) {
    x = (x + 1) & 0xff;
    const int a = m[x];
    y = (y + a) & 0xff;
    const int b = m[y];
    m[x] = b;
    m[y] = a;
    data[i] = static_cast<unsigned char>(data[i] ^ m[(a + b) & 0xff]);
  }
  context->x = x;
  context->y = y;
}

}  // namespace extension
}  // namespace base
