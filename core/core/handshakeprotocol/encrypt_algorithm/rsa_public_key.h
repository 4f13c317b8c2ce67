#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_PUBLIC_KEY_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_PUBLIC_KEY_H_

#include <cstddef>
#include <string>

struct evp_pkey_st;

namespace base {
namespace core {

// An RSA public key from hex modulus and exponent, for PKCS #1 v1.5
// encipherment in chunks. One thread at a time.
class RsaPublicKey {
 public:
  RsaPublicKey() = default;
  ~RsaPublicKey();
  RsaPublicKey(const RsaPublicKey&) = delete;
  RsaPublicKey& operator=(const RsaPublicKey&) = delete;

  // False when the texts do not make a key of more than 11 bytes.
  [[nodiscard]] bool Init(const std::string& module_hex, const std::string& exponent_hex);
  size_t modulus_bytes() const { return modulus_bytes_; }

  // Cuts plain into chunks of at most max_chunk bytes (and at most modulus
  // bytes - 11) and appends one modulus-sized block per chunk to the emptied
  // cipher. False, cipher empty, for an empty plaintext or any failure.
  [[nodiscard]] bool Encrypt(const std::string& plain, size_t max_chunk, std::string& cipher) const;

 private:
  evp_pkey_st* pkey_ = nullptr;
  size_t modulus_bytes_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_PUBLIC_KEY_H_
