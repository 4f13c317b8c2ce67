/*
 * Converts bytes to hex text and back; random tokens go through the same encoder.
 */
#include "support/hex.h"

#include <openssl/rand.h>

namespace testing_support {

std::string ToHex(const void* data, size_t size, const char* separator) {
  static const char kDigits[] = "0123456789abcdef";
  // Unsigned, so that a byte of 0x80 or more still shifts down to an index from 0 to 15.
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (i > 0)
      text += separator;
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string ToHex(const std::string& bytes, const char* separator) {
  return ToHex(bytes.data(), bytes.size(), separator);
}

std::string FromHex(const std::string& hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  // The first digit of a pair waits here, -1 between pairs. In "4 a" the 4 is kept across the
  // space, then 4 << 4 | 10 gives 0x4a; a last digit without a partner adds no byte.
  int high = -1;
  for (char c : hex) {
    const int digit = value(c);
    if (digit < 0)
      continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  return bytes;
}

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(&raw[0]), static_cast<int>(bytes));
  return ToHex(raw);
}

}  // namespace testing_support
