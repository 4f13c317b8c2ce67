#ifndef EXTENSION_ENCRYPT_ENCRYPT_METHODS_H_
#define EXTENSION_ENCRYPT_ENCRYPT_METHODS_H_

#include <memory>
#include <string>

#include "extension/encrypt/encrypt_method.h"

// OpenSSL stays out of this header: its objects are only pointed to.
struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct evp_md_st;

namespace nbase {

namespace internal {

// The string and in-place forms of every method run through its pointer
// form; this base writes them once.
class PointerFormMethod : public EncryptMethodInterface {
 public:
  using EncryptMethodInterface::Decrypt;
  using EncryptMethodInterface::Encrypt;
  bool Encrypt(std::string& data) override;
  bool Decrypt(std::string& data) override;
  bool Encrypt(const std::string& in, std::string& out) override;
  bool Decrypt(const std::string& in, std::string& out) override;
  bool SetPaddingMode(int mode) override;
};

// What the ciphers share: the cipher fetched for their number and the key,
// IV and padding settings. One key, IV and padding setting serve both
// directions.
class CipherMethod : public PointerFormMethod {
 public:
  using PointerFormMethod::Decrypt;
  using PointerFormMethod::Encrypt;
  bool SetEncryptIvParameterSpec(const std::string& iv) override;
  bool SetDecryptIvParameterSpec(const std::string& iv) override;
  bool EnableEncryptPadding(bool override, int padding) override;
  bool EnableDecryptPadding(bool override, int padding) override;
  bool CreateKey(std::string& key, std::string& key_copy) override;

  // The derived ciphers own OpenSSL contexts.
  CipherMethod(const CipherMethod&) = delete;
  CipherMethod& operator=(const CipherMethod&) = delete;

 protected:
  explicit CipherMethod(EncryptMethod method);

  const evp_cipher_st* cipher_;  // null when no loaded provider offers it
  std::string key_;
  bool padding_override_ = false;
  int padding_ = 0;
  std::string iv_;
};

// Block ciphers (ECB and CBC); every call starts from the configured IV.
class SymmetryKeyMethod : public CipherMethod {
 public:
  explicit SymmetryKeyMethod(EncryptMethod method);
  ~SymmetryKeyMethod() override;

  using CipherMethod::Decrypt;
  using CipherMethod::Encrypt;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;

 private:
  bool Run(bool encrypt, const void* data, size_t size, std::string& out);

  // Kept between calls and restarted at each one, so a call costs no
  // allocation, algorithm look-up or (while the key stays) key schedule;
  // results are those of a fresh context.
  evp_cipher_ctx_st* contexts_[2] = {nullptr, nullptr};
  bool keyed_[2] = {false, false};  // context holds the schedule of key_
};

// The RC4 stream: each direction keeps its own running keystream. When the
// "legacy" provider is missing it runs on the built-in ARC4 routine, which
// gives the same keystream. The padding settings are kept but have no use.
class StreamMethod : public CipherMethod {
 public:
  explicit StreamMethod(EncryptMethod method);
  ~StreamMethod() override;

  using CipherMethod::Decrypt;
  using CipherMethod::Encrypt;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  // False while the direction has no key.
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;

 private:
  struct Direction;
  bool Key(Direction& direction, bool encrypt, const std::string& key);
  bool Run(Direction& direction, const void* data, size_t size, std::string& out);

  std::unique_ptr<Direction> encrypt_;
  std::unique_ptr<Direction> decrypt_;
};

// Digests: Encrypt gives the raw digest; they cannot decipher or make keys.
class HashMethod : public PointerFormMethod {
 public:
  explicit HashMethod(EncryptMethod method);

  using PointerFormMethod::Decrypt;
  using PointerFormMethod::Encrypt;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  bool SetEncryptIvParameterSpec(const std::string& iv) override;
  bool SetDecryptIvParameterSpec(const std::string& iv) override;
  bool EnableEncryptPadding(bool override, int padding) override;
  bool EnableDecryptPadding(bool override, int padding) override;
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  bool CreateKey(std::string& key, std::string& key_copy) override;

 private:
  const evp_md_st* digest_;  // null for the numbers without an algorithm
};

}  // namespace internal

// Method 0: data passes unchanged.
class Dummy_Encrypt : public internal::PointerFormMethod {
 public:
  using PointerFormMethod::Decrypt;
  using PointerFormMethod::Encrypt;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  bool SetEncryptIvParameterSpec(const std::string& iv) override;
  bool SetDecryptIvParameterSpec(const std::string& iv) override;
  bool EnableEncryptPadding(bool override, int padding) override;
  bool EnableDecryptPadding(bool override, int padding) override;
  EncryptMethod Type() const override { return ENC_NONE; }
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  // A random key like the ciphers' (nothing to key, but a caller must never
  // receive a key text that every process shares).
  bool CreateKey(std::string& key, std::string& key_copy) override;
};

template <EncryptMethod kMethod>
class Openssl_Encrypt_Stream : public internal::StreamMethod {
 public:
  Openssl_Encrypt_Stream() : StreamMethod(kMethod) {}
  EncryptMethod Type() const override { return kMethod; }
};

template <EncryptMethod kMethod>
class Openssl_Encrypt_Symmetry_Key : public internal::SymmetryKeyMethod {
 public:
  Openssl_Encrypt_Symmetry_Key() : SymmetryKeyMethod(kMethod) {}
  EncryptMethod Type() const override { return kMethod; }
};

template <EncryptMethod kMethod>
class Openssl_Encrypt_Hash : public internal::HashMethod {
 public:
  Openssl_Encrypt_Hash() : HashMethod(kMethod) {}
  EncryptMethod Type() const override { return kMethod; }
};

// Fits `key` to `length` bytes: a key under 16 bytes becomes the MD5 hex text
// of itself; for lengths over 16 a short key is replaced by its own hex text
// until long enough; a longer key is cut.
void ExpandKey(unsigned int length, std::string& key);

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_ENCRYPT_METHODS_H_
