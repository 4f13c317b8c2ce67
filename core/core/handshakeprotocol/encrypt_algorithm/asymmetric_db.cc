/*
 * Supplies a null default key store, so chosen keys are not kept.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"

namespace base {
namespace core {

AsymmetricKeyStore* DefaultAsymmetricKeyStore() { return nullptr; }

}  // namespace core
}  // namespace base
