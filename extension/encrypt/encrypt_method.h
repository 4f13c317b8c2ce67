#ifndef EXTENSION_ENCRYPT_ENCRYPT_METHOD_H_
#define EXTENSION_ENCRYPT_ENCRYPT_METHOD_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "zorvane_export.h"

namespace nbase {

// Numbered cipher and digest methods. The numbers travel between libraries
// and over the link, so they never change; any other 32-bit value may name a
// method a caller plugs in with Encrypt_Impl::AddMethod.
enum EncryptMethod : int32_t {
  ENC_NONE = 0,            // data passes unchanged
  ENC_RC4 = 1,             // stream
  ENC_RC2_ECB = 10,
  ENC_CAST5_ECB = 13,
  ENC_AES128_ECB = 14,
  ENC_AES192_ECB = 15,
  ENC_AES256_ECB = 16,
  ENC_DES_ECB = 17,
  ENC_AES128_CBC = 19,
  ENC_AES256_CBC = 20,
  ENC_SM4_ECB = 21,
  ENC_RESERVED_100 = 100,  // accepted numbers without a method
  ENC_MD4 = 101,
  ENC_MD5 = 102,
  ENC_HASH_103 = 103,      // digest numbers without an algorithm
  ENC_SHA1 = 104,
  ENC_HASH_105 = 105,
  ENC_HASH_106 = 106,
  ENC_RESERVED_300 = 300,
};

// One cipher or digest, or the facade over several. All strings are byte
// containers. Nothing throws; every failure is a false result.
class ZORVANE_EXPORT EncryptMethodInterface {
 public:
  virtual ~EncryptMethodInterface() = default;

  // A key is fitted to the cipher's key length (see ExpandKey).
  [[nodiscard]] virtual bool SetEncryptKey(const std::string& key) = 0;
  [[nodiscard]] virtual bool SetDecryptKey(const std::string& key) = 0;
  [[nodiscard]] virtual bool SetEncryptIvParameterSpec(const std::string& iv) = 0;
  [[nodiscard]] virtual bool SetDecryptIvParameterSpec(const std::string& iv) = 0;
  // With `override` set, padding is on when `padding` is non-zero and off
  // otherwise; without it the cipher's default (PKCS#7) applies.
  [[nodiscard]] virtual bool EnableEncryptPadding(bool override, int padding) = 0;
  [[nodiscard]] virtual bool EnableDecryptPadding(bool override, int padding) = 0;
  virtual EncryptMethod Type() const = 0;
  [[nodiscard]] virtual bool Encrypt(std::string& data) = 0;
  [[nodiscard]] virtual bool Decrypt(std::string& data) = 0;
  [[nodiscard]] virtual bool Encrypt(const std::string& in, std::string& out) = 0;
  [[nodiscard]] virtual bool Decrypt(const std::string& in, std::string& out) = 0;
  [[nodiscard]] virtual bool Encrypt(const void* data, size_t size, std::string& out) = 0;
  [[nodiscard]] virtual bool Decrypt(const void* data, size_t size, std::string& out) = 0;
  // A new random key (32 lower-case hex characters) into both outputs; the
  // key is not installed.
  [[nodiscard]] virtual bool CreateKey(std::string& key, std::string& key_copy) = 0;
  // No method has padding modes; always false.
  [[nodiscard]] virtual bool SetPaddingMode(int mode) = 0;
};

// The method management of the facade.
class ZORVANE_EXPORT EncryptInterface : public EncryptMethodInterface {
 public:
  [[nodiscard]] virtual bool SetMethod(EncryptMethod method) = 0;
  // Appends, in ascending order, the numbers of the methods now cached.
  virtual void ListSupportMethods(std::list<EncryptMethod>& methods) = 0;
  [[nodiscard]] virtual bool AddMethod(std::shared_ptr<EncryptMethodInterface> method) = 0;
  // Always true; the current method stays selected even when removed.
  virtual bool RemoveMethod(EncryptMethod method) = 0;
  // A new method object for an accepted number, or null.
  virtual std::unique_ptr<EncryptMethodInterface> CreateMethod(EncryptMethod method) = 0;
};

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_ENCRYPT_METHOD_H_
