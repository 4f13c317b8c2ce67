/*
 * Builds and keys a link's two algorithms from the indexes fixed at construction. Init makes both,
 * while RenewSymmetric replaces the link cipher alone and leaves the public-key algorithm as it
 * is.
 */
#include "core/core/handshakeprotocol/packet_transport_proc.h"

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"

namespace base {
namespace core {

PacketTransportProc::PacketTransportProc(ASymmetricEncryptAlgorithmIndex asymmetric_index,
                                         SymmetricEncryptAlgorithmIndex symmetric_index)
    : asymmetric_index_(asymmetric_index), symmetric_index_(symmetric_index) {}

bool PacketTransportProc::Init() {
  return Init(AsymmetricKeySetting::FromPrivateServerSetting(), DefaultAsymmetricKeyStore());
}

bool PacketTransportProc::Init(const AsymmetricKeySetting& key_setting,
                               AsymmetricKeyStore* key_store) {
  // Dropped first, so a failed repeat of Init leaves IsReady false instead of keeping the earlier
  // pair.
  symmetric_.reset();
  asymmetric_.reset();
  auto symmetric = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(symmetric_index_);
  auto asymmetric = std::static_pointer_cast<ASymmetricEncryptAlgorithmBase>(
      IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(asymmetric_index_));
  if (!symmetric || !asymmetric || !symmetric->Init() ||
      !asymmetric->Init(key_setting, key_store))
    return false;
  // The members are set only once both algorithms are keyed, so one is never held without the
  // other here.
  symmetric_ = std::move(symmetric);
  asymmetric_ = std::move(asymmetric);
  return true;
}

bool PacketTransportProc::RenewSymmetric() {
  auto symmetric = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(symmetric_index_);
  if (!symmetric || !symmetric->Init()) {
    // The old cipher goes too, so its link key cannot serve another connection.
    symmetric_.reset();
    return false;
  }
  symmetric_ = std::move(symmetric);
  return true;
}

}  // namespace core
}  // namespace base
