#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DB_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DB_H_

#include <cstdint>
#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_data.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/conf_db.h"
#include "extension/memory/singleton.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// The key store file: one row per algorithm index in the table conf_data.
class ZORVANE_EXPORT AsymmetricConfDB : public ConfDB, public AsymmetricKeyStore {
 public:
  AsymmetricConfDB();
  ~AsymmetricConfDB() override;

  [[nodiscard]] bool WriteConf(const AsymmetricConfData& record) override;
  [[nodiscard]] bool QueryConf(int32_t algorithm_index, AsymmetricConfData& out) override;
  [[nodiscard]] bool ClearConf();
};

// The process's key store, "key_conf.db" in the application data folder,
// opened when first used (the first keying of an asymmetric algorithm) and
// closed at exit.
class ZORVANE_EXPORT AsymmetricDB : public nbase::Singleton<AsymmetricDB, true> {
 public:
  static const char kAsymmetricDBFileName[];

  AsymmetricDB();
  ~AsymmetricDB() override = default;

  static std::string GetKeyFilePath();

  [[nodiscard]] bool WriteConf(const AsymmetricConfData& record) { return db_.WriteConf(record); }
  [[nodiscard]] bool QueryConf(int32_t algorithm_index, AsymmetricConfData& out) {
    return db_.QueryConf(algorithm_index, out);
  }
  AsymmetricConfDB* store() { return &db_; }

 private:
  AsymmetricConfDB db_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DB_H_
