#ifndef CORE_CORE_HANDSHAKEPROTOCOL_PACKET_TRANSPORT_PROC_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_PACKET_TRANSPORT_PROC_H_

#include <memory>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_encrypt_algorithm.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"

namespace base {
namespace core {

// The public-key algorithm and the link cipher of one link. Made and keyed on
// the thread that makes the link socket.
class PacketTransportProc {
 public:
  PacketTransportProc(ASymmetricEncryptAlgorithmIndex asymmetric_index,
                      SymmetricEncryptAlgorithmIndex symmetric_index);

  PacketTransportProc(const PacketTransportProc&) = delete;
  PacketTransportProc& operator=(const PacketTransportProc&) = delete;

  // Makes and keys both algorithms from the process's key setting and store.
  [[nodiscard]] bool Init();
  // The same from a given key setting and store. False, holding neither
  // algorithm, when an index names none or either cannot be keyed: a link is
  // either whole or absent.
  [[nodiscard]] bool Init(const AsymmetricKeySetting& key_setting, AsymmetricKeyStore* key_store);
  // A new link key and fresh cipher states; false (no cipher held) on failure.
  [[nodiscard]] bool RenewSymmetric();

  ASymmetricEncryptAlgorithmIndex GetASymmetricIndex() const { return asymmetric_index_; }
  SymmetricEncryptAlgorithmIndex GetSymmetricIndex() const { return symmetric_index_; }
  const std::shared_ptr<ISymmetricEncryptAlgorithm>& GetSymmetric() const { return symmetric_; }
  const std::shared_ptr<IASymmetricEncryptAlgorithm>& GetASymmetric() const { return asymmetric_; }
  bool IsReady() const { return symmetric_ && asymmetric_; }

 private:
  const ASymmetricEncryptAlgorithmIndex asymmetric_index_;
  const SymmetricEncryptAlgorithmIndex symmetric_index_;
  std::shared_ptr<ISymmetricEncryptAlgorithm> symmetric_;
  std::shared_ptr<IASymmetricEncryptAlgorithm> asymmetric_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_PACKET_TRANSPORT_PROC_H_
