#ifndef EXTENSION_STRINGS_HEX_H_
#define EXTENSION_STRINGS_HEX_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "zorvane_export.h"

namespace nbase {

// Two lower-case digits per byte, high nibble first; returns length.
ZORVANE_EXPORT size_t BinaryToHexString(const void* data, size_t length, std::string& output);
ZORVANE_EXPORT std::string BinaryToHexString(const void* data, size_t length);
ZORVANE_EXPORT std::string BinaryToHexString(const std::string& data);

// '0'-'9', 'a'-'f', 'A'-'F' give 0-15; anything else 255.
ZORVANE_EXPORT uint8_t HexCharToInt8(char c);

// Decodes length / 2 digit pairs from the start (an odd last digit is
// ignored) and stops at the first pair holding a non-digit; output holds the
// bytes decoded so far. Never reads beyond hex + length. Returns the count.
ZORVANE_EXPORT int HexStringToBinary(const char* hex, size_t length, std::string& output);
ZORVANE_EXPORT std::string HexStringToBinary(const std::string& hex);

}  // namespace nbase

namespace base {
namespace extension {

// 0-9 give '0'-'9', 10-15 give 'A'-'F'.
ZORVANE_EXPORT uint8_t ToHex(uint8_t value);
// 'A'-'Z' give c - 55, 'a'-'z' give c - 87, anything else c - 48; no check
// that the character is a digit.
ZORVANE_EXPORT uint8_t FromHex(uint8_t character);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_HEX_H_
