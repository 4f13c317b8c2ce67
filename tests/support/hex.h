// Bytes written as hex in tests: golden wire bodies, cipher test vectors.
#ifndef TESTS_SUPPORT_HEX_H_
#define TESTS_SUPPORT_HEX_H_

#include <cstddef>
#include <string>

namespace testing_support {

// Lower-case hex digits, two per byte, pairs joined by `separator` ("" or " ").
std::string ToHex(const void* data, size_t size, const char* separator = "");
std::string ToHex(const std::string& bytes, const char* separator = "");
// The bytes of pairs of hex digits; anything else (spaces) is skipped.
std::string FromHex(const std::string& hex);
// `bytes` random bytes as hex: the tokens and ids a test server hands out.
std::string RandomHex(size_t bytes);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HEX_H_
