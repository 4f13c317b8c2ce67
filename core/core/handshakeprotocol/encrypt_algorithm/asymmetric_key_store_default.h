#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_KEY_STORE_DEFAULT_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_KEY_STORE_DEFAULT_H_

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_data.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// The process's key store "key_conf.db" in the application data folder,
// opened on first use; null when it cannot exist.
ZORVANE_EXPORT AsymmetricKeyStore* DefaultAsymmetricKeyStore();

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_ASYMMETRIC_KEY_STORE_DEFAULT_H_
