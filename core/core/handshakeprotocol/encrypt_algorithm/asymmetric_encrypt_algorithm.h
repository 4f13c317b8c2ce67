#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_ENCRYPT_ALGORITHM_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_ENCRYPT_ALGORITHM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_data.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/encrypt_algorithm.h"

namespace base {
namespace core {

class RsaPublicKey;

// The public key that the configuration names, copied when an algorithm is
// keyed: each algorithm works from its own copy and never writes it back.
struct AsymmetricKeySetting {
  std::string module;  // empty: use the algorithm's built-in key
  std::string key2;
  int32_t version = 0;
  bool use_test = false;

  // A copy of the process-wide private-server setting.
  static AsymmetricKeySetting FromPrivateServerSetting();
};

// The public-key side of the handshake. Keyed on the thread that makes the
// link socket; UpDate/Save run on the core thread; not locked.
class IASymmetricEncryptAlgorithm : public IEncryptAlgorithm<ASymmetricEncryptAlgorithmIndex> {
 public:
  explicit IASymmetricEncryptAlgorithm(ASymmetricEncryptAlgorithmIndex index)
      : IEncryptAlgorithm(kEncryptAlgorithmASymmetric, index) {}

  // Takes over record (with a recomputed CRC); returns the new key version.
  virtual int32_t UpDate(const AsymmetricConfData& record) = 0;
  // cipher receives the ciphertext; false (cipher empty) on any failure.
  [[nodiscard]] virtual bool Encrypt(const std::string& plain, std::string& cipher) = 0;
  virtual const AsymmetricConfData& GetConfData() const = 0;

  // A new RSA object for 1, SM2 for 2, empty otherwise.
  static std::shared_ptr<IASymmetricEncryptAlgorithm> MakeSharedAlgorithm(
      ASymmetricEncryptAlgorithmIndex index);
  // zlib crc32 of module followed by key2, each without any "0x"/"0X".
  static int64_t CalcCRC(const AsymmetricConfData& record);
  // Imports the key of `record` on trial and enciphers a probe with it: true
  // when a handshake could be sent under it.
  static bool CanEncryptWith(const AsymmetricConfData& record);
};

class ASymmetricEncryptAlgorithmBase : public IASymmetricEncryptAlgorithm {
 public:
  ~ASymmetricEncryptAlgorithmBase() override;

  // Chooses the key from the private-server setting, the built-in key and the
  // key store of the process; false when no usable key results.
  [[nodiscard]] bool Init() override;
  // The same from a given setting and store (store may be null: nothing kept).
  [[nodiscard]] bool Init(const AsymmetricKeySetting& setting, AsymmetricKeyStore* store);
  // True when there is a key.
  bool Check() override { return !record_.module.empty(); }
  // Writes the key to the store it was chosen with.
  bool Save() override;
  int32_t UpDate(const AsymmetricConfData& record) override;
  const AsymmetricConfData& GetConfData() const override { return record_; }

  virtual std::string GetDefualtModule() const = 0;
  virtual std::string GetDefualtKey2() const = 0;
  virtual int32_t GetDefualtKeyVersion() const = 0;

 protected:
  explicit ASymmetricEncryptAlgorithmBase(ASymmetricEncryptAlgorithmIndex index);

  // Called whenever the record changes: replaces any key prepared from the old one.
  virtual void OnInit();
  bool use_test() const { return use_test_; }

 private:
  AsymmetricConfData record_;
  AsymmetricKeyStore* store_ = nullptr;
  bool use_test_ = false;
};

class ASymmetricEncryptAlgorithm_RSA : public ASymmetricEncryptAlgorithmBase {
 public:
  static const char* const kTestRSAModule;
  static const char* const kOnlineRSAModule;
  static const char* const kTestRSAExp;
  static const char* const kRSAExp;
  static const int32_t kTestRSAVersion;
  static const int32_t kOnlineRSAVersion;

  ASymmetricEncryptAlgorithm_RSA();
  ~ASymmetricEncryptAlgorithm_RSA() override;

  // PKCS #1 v1.5 in chunks of min(modulus bytes - 11, 117) bytes, one
  // modulus-sized block each.
  [[nodiscard]] bool Encrypt(const std::string& plain, std::string& cipher) override;
  std::string GetDefualtModule() const override;
  std::string GetDefualtKey2() const override;
  int32_t GetDefualtKeyVersion() const override;

 protected:
  void OnInit() override;

 private:
  std::unique_ptr<RsaPublicKey> key_;
};

class ASymmetricEncryptAlgorithm_SM2 : public ASymmetricEncryptAlgorithmBase {
 public:
  static const char* const kTestSM2X;
  static const char* const kOnlineSM2X;
  static const char* const kTestSM2Y;
  static const char* const kOnlineSM2Y;
  static const int32_t kTestSM2Version;
  static const int32_t kOnlineSM2Version;

  ASymmetricEncryptAlgorithm_SM2();

  // C1 (65 bytes) || C2 (plaintext size) || C3 (32 bytes).
  [[nodiscard]] bool Encrypt(const std::string& plain, std::string& cipher) override;
  std::string GetDefualtModule() const override;
  std::string GetDefualtKey2() const override;
  int32_t GetDefualtKeyVersion() const override;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_ENCRYPT_ALGORITHM_H_
