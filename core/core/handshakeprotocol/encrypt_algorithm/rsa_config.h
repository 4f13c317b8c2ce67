#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_CONFIG_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/core/handshakeprotocol/encrypt_algorithm/conf_db.h"
#include "extension/memory/singleton.h"
#include "zorvane_export.h"

// The older RSA configuration store "config.db" and its helpers. The link's
// handshake keeps its keys in "key_conf.db"; only the link socket's older
// handshake sender reads a key through these.

namespace base {
namespace core {

struct ZORVANE_EXPORT RSAConfData {
  std::string module;  // hex RSA modulus
  int32_t version = 0;
  int64_t crc32 = 0;
};

// Creation statements of "config.db".
extern ZORVANE_EXPORT const std::vector<std::string>& kRSAConfDataSQLs;

// The store file: the table rsa_conf_data.
class ZORVANE_EXPORT RSAConfDB : public ConfDB {
 public:
  RSAConfDB();

  [[nodiscard]] bool WriteRSAConf(const RSAConfData& record);
  // The first row; false when there is none.
  [[nodiscard]] bool QueryRSAConf(RSAConfData& record);
  [[nodiscard]] bool ClearRSAConf();
};

// The process's record of the older store; opens "config.db" in the
// application data folder only when saving or reading.
class ZORVANE_EXPORT RSAConfig : public nbase::Singleton<RSAConfig, true> {
 public:
  static const char kRSAConfigFileName[];

  RSAConfig() = default;
  ~RSAConfig() override = default;

  bool Init(const std::string& module, int32_t version);
  // zlib crc32 of the text "<module><version>".
  static int64_t CalcCRC(const std::string& module, int32_t version);
  // Module present and its check value right; logs "Invalid Module" otherwise.
  bool IsValidConfig() const;
  [[nodiscard]] bool Save();
  [[nodiscard]] bool ReadLocalConfig();
  const RSAConfData& data() const { return data_; }

 private:
  static std::string GetFilePath();

  RSAConfData data_;
  RSAConfDB db_;
};

// The private setting's module when it is private and names one, else the
// built-in online modulus with "00" in front.
ZORVANE_EXPORT std::string GetInternalModule();
// The private setting's key version (0 when not private or negative).
ZORVANE_EXPORT int GetInternalVersion();
ZORVANE_EXPORT void SaveRSAConfig(const std::string& module, int version);
// The stored key when it is valid and newer than the internal one, else the
// internal key.
ZORVANE_EXPORT void ReadRSAConfig(std::string& module, int& version);
// PKCS #1 v1.5 under the hex modulus and exponent 65537, in chunks of
// modulus bytes - 11; false, out empty, on failure.
[[nodiscard]] ZORVANE_EXPORT bool RSAEncrypt(const std::string& plain, const std::string& hex_modulus,
                              std::string& out);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_RSA_CONFIG_H_
