#ifndef TESTS_ENCRYPT_TEST_HEX_H_
#define TESTS_ENCRYPT_TEST_HEX_H_

#include <string>

namespace encrypt_test {

// Test vectors are written as hex; these turn them into bytes and back.
inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

inline std::string ToHex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

inline std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace encrypt_test

#endif  // TESTS_ENCRYPT_TEST_HEX_H_
