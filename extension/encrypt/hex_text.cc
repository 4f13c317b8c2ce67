/*
 * Turns bytes into lower-case hex by table look-up, high nibble first: 0x4f becomes the characters
 * 4 and f.
 */
#include "extension/encrypt/hex_text.h"

namespace base {
namespace extension {
namespace internal {

void WriteLowerHex(const unsigned char* data, size_t size, char* text) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 0x0f];
  }
}

}  // namespace internal
}  // namespace extension
}  // namespace base
