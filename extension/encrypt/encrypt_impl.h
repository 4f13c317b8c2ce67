#ifndef EXTENSION_ENCRYPT_ENCRYPT_IMPL_H_
#define EXTENSION_ENCRYPT_ENCRYPT_IMPL_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "extension/encrypt/encrypt_method.h"
#include "zorvane_export.h"

namespace nbase {

// The facade over the numbered methods: SetMethod, then set the key (and
// where wanted the IV and padding), then Encrypt/Decrypt. A facade and its
// method objects belong to one thread at a time; facades are independent.
class ZORVANE_EXPORT Encrypt_Impl : public EncryptInterface {
 public:
  Encrypt_Impl();
  ~Encrypt_Impl() override;
  Encrypt_Impl(const Encrypt_Impl&) = delete;
  Encrypt_Impl& operator=(const Encrypt_Impl&) = delete;

  // Forwarded to the current method; false (Type: 0) without one.
  [[nodiscard]] bool SetEncryptKey(const std::string& key) override;
  [[nodiscard]] bool SetDecryptKey(const std::string& key) override;
  [[nodiscard]] bool SetEncryptIvParameterSpec(const std::string& iv) override;
  [[nodiscard]] bool SetDecryptIvParameterSpec(const std::string& iv) override;
  [[nodiscard]] bool EnableEncryptPadding(bool override, int padding) override;
  [[nodiscard]] bool EnableDecryptPadding(bool override, int padding) override;
  EncryptMethod Type() const override;
  [[nodiscard]] bool Encrypt(std::string& data) override;
  [[nodiscard]] bool Decrypt(std::string& data) override;
  [[nodiscard]] bool Encrypt(const std::string& in, std::string& out) override;
  [[nodiscard]] bool Decrypt(const std::string& in, std::string& out) override;
  [[nodiscard]] bool Encrypt(const void* data, size_t size, std::string& out) override;
  [[nodiscard]] bool Decrypt(const void* data, size_t size, std::string& out) override;
  [[nodiscard]] bool CreateKey(std::string& key, std::string& key_copy) override;
  [[nodiscard]] bool SetPaddingMode(int mode) override;

  // Selects a cached method (with the settings it had) or creates it. False
  // for a number without a method; the current method is then unchanged.
  [[nodiscard]] bool SetMethod(EncryptMethod method) override;
  void ListSupportMethods(std::list<EncryptMethod>& methods) override;
  // Caches `method` under its own Type(), replacing an earlier one; does not
  // select it. False for an empty pointer.
  [[nodiscard]] bool AddMethod(std::shared_ptr<EncryptMethodInterface> method) override;
  bool RemoveMethod(EncryptMethod method) override;
  std::unique_ptr<EncryptMethodInterface> CreateMethod(EncryptMethod method) override;

 private:
  std::map<EncryptMethod, std::shared_ptr<EncryptMethodInterface>> methods_;
  std::map<EncryptMethod, uint32_t> accepted_;
  std::shared_ptr<EncryptMethodInterface> current_;
};

}  // namespace nbase

namespace base {
namespace extension {

// Lower-case hex digests (32 and 40 characters). Safe on any thread.
ZORVANE_EXPORT std::string GetMD5(const std::string& data);
ZORVANE_EXPORT std::string GetSHA1(const std::string& data);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_ENCRYPT_IMPL_H_
