/*
 * Converts between bytes and hexadecimal text. The nbase overloads lead to the two functions that
 * fill a caller's string, and decoding checks each digit through HexCharToInt8. The
 * base::extension pair maps single digits by arithmetic alone, without such a check.
 */
#include "extension/strings/hex.h"

namespace nbase {

size_t BinaryToHexString(const void* data, size_t length, std::string& output) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Sized up front so that the loop can write by index: the byte 0x4F at i = 1 puts '4' at 2 and
  // 'f' at 3.
  output.resize(length * 2);
  for (size_t i = 0; i < length; ++i) {
    output[2 * i] = kDigits[bytes[i] >> 4];
    output[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return length;
}

std::string BinaryToHexString(const void* data, size_t length) {
  std::string output;
  BinaryToHexString(data, length, output);
  return output;
}

std::string BinaryToHexString(const std::string& data) { return BinaryToHexString(data.data(), data.size()); }

uint8_t HexCharToInt8(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 255;
}

int HexStringToBinary(const char* hex, size_t length, std::string& output) {
  output.clear();
  if (!hex) return 0;
  output.reserve(length / 2);
  // Testing i + 1 < length, not i < length - 1, keeps a length of 0 from wrapping around. "4a6"
  // decodes to the single byte 0x4A.
  for (size_t i = 0; i + 1 < length; i += 2) {
    const uint8_t high = HexCharToInt8(hex[i]);
    const uint8_t low = HexCharToInt8(hex[i + 1]);
    if (high == 255 || low == 255) break;
    output.push_back(static_cast<char>((high << 4) | low));
  }
  return static_cast<int>(output.size());
}

std::string HexStringToBinary(const std::string& hex) {
  std::string output;
  HexStringToBinary(hex.data(), hex.size(), output);
  return output;
}

}  // namespace nbase

namespace base {
namespace extension {

// 48 is '0' and 55 is 'A' - 10, so 11 gives 66, which is 'B'.
uint8_t ToHex(uint8_t value) { return static_cast<uint8_t>(value > 9 ? value + 55 : value + 48); }

uint8_t FromHex(uint8_t character) {
  if (character >= 'A' && character <= 'Z') return static_cast<uint8_t>(character - 55);
  if (character >= 'a' && character <= 'z') return static_cast<uint8_t>(character - 87);
  return static_cast<uint8_t>(character - 48);
}

}  // namespace extension
}  // namespace base
