#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ARC4_STREAM_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ARC4_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>

namespace base {
namespace core {

// One direction's RC4 keystream, for when OpenSSL's legacy provider cannot be
// loaded; gives the keystream of OpenSSL's RC4 for the same key.
class Arc4Stream {
 public:
  explicit Arc4Stream(const std::string& key) {
    for (int i = 0; i < 256; ++i)
      m_[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0, k = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + m_[i] + static_cast<uint8_t>(key[k]));
      std::swap(m_[i], m_[j]);
      if (++k == key.size())
        k = 0;
    }
  }

  void Crypt(const unsigned char* in, size_t size, unsigned char* out) {
    for (size_t i = 0; i < size; ++i) {
      x_ = static_cast<uint8_t>(x_ + 1);
      const uint8_t a = m_[x_];
      y_ = static_cast<uint8_t>(y_ + a);
      const uint8_t b = m_[y_];
      m_[x_] = b;
      m_[y_] = a;
      out[i] = in[i] ^ m_[static_cast<uint8_t>(a + b)];
    }
  }

 private:
  uint8_t m_[256];
  uint8_t x_ = 0;
  uint8_t y_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ARC4_STREAM_H_
