#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SYMMETRIC_ENCRYPT_ALGORITHM_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SYMMETRIC_ENCRYPT_ALGORITHM_H_

#include <cstddef>
#include <memory>
#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/encrypt_algorithm.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/socket_data_warpper.h"
#include "extension/encrypt/encrypt_method.h"

namespace base {
namespace core {

// The cipher of one link: one key, one cipher state per direction. Keyed on
// the thread that makes the handshake; used on the link thread afterwards.
class ISymmetricEncryptAlgorithm : public IEncryptAlgorithm<SymmetricEncryptAlgorithmIndex> {
 public:
  explicit ISymmetricEncryptAlgorithm(SymmetricEncryptAlgorithmIndex index)
      : IEncryptAlgorithm(kEncryptAlgorithmSymmetric, index) {}

  // False on any failure, with out empty: a link never sees partial text.
  [[nodiscard]] virtual bool Encrypt(const void* data, size_t size, std::string& out) = 0;
  [[nodiscard]] virtual bool Decrypt(const void* data, size_t size, std::string& out) = 0;
  virtual ISocketDataWarpper::SocketDataWarpperType GetSocketDataWarpperType() const = 0;
  virtual std::string GetKey() const = 0;

  // A new RC4, AES-128 or SM4 cipher for 1, 2 or 4; empty for any other index.
  static std::shared_ptr<ISymmetricEncryptAlgorithm> MakeSharedAlgorithm(
      SymmetricEncryptAlgorithmIndex index);

 protected:
  virtual void OnInit() = 0;
};

// Runs its cipher through two facades of the numbered encryption methods,
// one per direction, so that each direction keeps its own cipher state.
class SymmetricEncryptAlgorithmBase : public ISymmetricEncryptAlgorithm {
 public:
  ~SymmetricEncryptAlgorithmBase() override;

  // Makes a fresh key and fresh facades for both directions.
  [[nodiscard]] bool Init() override;
  // Init with a given key of the cipher's key length (known-answer checks).
  [[nodiscard]] bool InitWithKey(const std::string& key);
  // A link key is never stored.
  bool Check() override { return true; }
  bool Save() override { return true; }

  [[nodiscard]] bool Encrypt(const void* data, size_t size, std::string& out) override;
  [[nodiscard]] bool Decrypt(const void* data, size_t size, std::string& out) override;
  ISocketDataWarpper::SocketDataWarpperType GetSocketDataWarpperType() const override {
    return warpper_type_;
  }
  std::string GetKey() const override { return key_; }

  // A key of length decimal digits drawn from the system's random generator;
  // empty when the generator fails.
  static std::string CreateKey(size_t length);

 protected:
  SymmetricEncryptAlgorithmBase(SymmetricEncryptAlgorithmIndex index,
                                ISocketDataWarpper::SocketDataWarpperType warpper_type,
                                nbase::EncryptMethod method, size_t key_length);

  void OnInit() override {}
  // PKCS#7 padding of whole blocks for both directions.
  void EnablePadding();

 private:
  const ISocketDataWarpper::SocketDataWarpperType warpper_type_;
  const nbase::EncryptMethod method_;
  const size_t key_length_;
  std::string key_;
  std::shared_ptr<nbase::EncryptInterface> decrypt_;
  std::shared_ptr<nbase::EncryptInterface> encrypt_;
};

class SymmetricEncryptAlgorithm_RC4 : public SymmetricEncryptAlgorithmBase {
 public:
  SymmetricEncryptAlgorithm_RC4()
      : SymmetricEncryptAlgorithmBase(kSymmetricRC4, ISocketDataWarpper::kSocketDataWarpperStream,
                                      nbase::ENC_RC4, 16) {}
};

class SymmetricEncryptAlgorithm_AES128 : public SymmetricEncryptAlgorithmBase {
 public:
  SymmetricEncryptAlgorithm_AES128()
      : SymmetricEncryptAlgorithmBase(kSymmetricAES128, ISocketDataWarpper::kSocketDataWarpperBlock,
                                      nbase::ENC_AES128_ECB, 16) {}

 protected:
  void OnInit() override { EnablePadding(); }
};

class SymmetricEncryptAlgorithm_SM4 : public SymmetricEncryptAlgorithmBase {
 public:
  SymmetricEncryptAlgorithm_SM4()
      : SymmetricEncryptAlgorithmBase(kSymmetricSM4, ISocketDataWarpper::kSocketDataWarpperBlock,
                                      nbase::ENC_SM4_ECB, 16) {}

 protected:
  void OnInit() override { EnablePadding(); }
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_SYMMETRIC_ENCRYPT_ALGORITHM_H_
