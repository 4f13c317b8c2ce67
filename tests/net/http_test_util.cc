/*
 * Makes repeatable test payloads and moves whole files to and from strings, in binary mode so that
 * no byte is translated.
 */
#include "http_test_util.h"

#include <fstream>
#include <iterator>

namespace net_test {

std::string PatternBytes(size_t size) {
  std::string data(size, '\0');
  // Xorshift state: a fixed nonzero seed repeats the same bytes each run, while zero would stay
  // zero.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<char>(x);
  }
  return data;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace net_test
