#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DATA_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DATA_H_

#include <cstdint>
#include <string>

#include "zorvane_export.h"

namespace base {
namespace core {

// One public key of the key exchange, as the key store keeps it.
struct ZORVANE_EXPORT AsymmetricConfData {
  int32_t algorithm_index = 0;
  // Hex text: the RSA modulus, or the SM2 point's X.
  std::string module;
  // Hex text: the RSA public exponent, or the SM2 point's Y.
  std::string key2;
  int32_t version = 0;
  int64_t crc32 = 0;
  std::string ext;
};

// Where the key exchange keeps the key in use for each algorithm.
class ZORVANE_EXPORT AsymmetricKeyStore {
 public:
  [[nodiscard]] virtual bool WriteConf(const AsymmetricConfData& record) = 0;
  // False, out untouched, when there is no row for the index.
  [[nodiscard]] virtual bool QueryConf(int32_t algorithm_index, AsymmetricConfData& out) = 0;

 protected:
  ~AsymmetricKeyStore() = default;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_CONF_DATA_H_
