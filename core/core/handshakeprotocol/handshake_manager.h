#ifndef CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_MANAGER_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_encrypt_algorithm.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/socket_data_warpper.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"
#include "core/core/handshakeprotocol/packet_transport_proc.h"
#include "zorvane_export.h"

namespace nbase {
class Marshallable;
class Unpack;
}  // namespace nbase

namespace base {
namespace core {

class IYubCore;
class LinkFrame;
class LinkSender;

// Command ids of the two handshake forms.
inline constexpr uint8_t kHandshakeOldCid = 1;
inline constexpr uint8_t kHandshakeNewCid = 5;
// Result code of a handshake answer that carries a newer public key.
inline constexpr uint16_t kHandshakeKeyUpdateRes = 201;

// What a link needs to know to shake hands, copied from the global
// configuration and the private-server setting when the link is made.
struct HandshakeSettings {
  ASymmetricEncryptAlgorithmIndex asymmetric_index = kASymmetricRSA;
  SymmetricEncryptAlgorithmIndex symmetric_index = kSymmetricRC4;
  // 0 the new form (command 5); any other value the old one (command 1).
  int32_t hand_shake_type = 1;
  bool dedicated_cluster = false;
  AsymmetricKeySetting key;
  // Where keys are kept; null keeps nothing.
  AsymmetricKeyStore* key_store = nullptr;

  // From the process's global configuration, private-server setting and store.
  ZORVANE_EXPORT static HandshakeSettings FromGlobalConfig();
};

// What the handshake needs of the core its link belongs to.
struct HandshakeCore {
  // The application key; false when the core is gone (nothing is sent then).
  std::function<bool(std::string* app_key)> get_app_token;
  // The handshake went out: the link service starts its delay measurement.
  std::function<void()> begin_speed_calc;

  // Through the core's weak pointer: its application key, and its link
  // service found under link_service_id.
  static HandshakeCore FromCore(std::weak_ptr<IYubCore> core, uint16_t link_service_id);
};

// What the handshake needs of its link socket.
class HandshakeLink {
 public:
  virtual uint16_t GetLinkServiceID() const = 0;
  // The next write goes out in the clear and switches the link to enciphered.
  virtual void ResetEncrypt() = 0;

 protected:
  ~HandshakeLink() = default;
};

// Owns the cipher pair and the data wrapper of one link socket and sends its
// handshakes. The handshake and key updates run on the core thread; Encrypt,
// Decrypt and the wrapper calls on the link thread, only after the handshake
// of the connection was posted to it.
class HandshakeManager {
 public:
  explicit HandshakeManager(HandshakeCore core);
  HandshakeManager(HandshakeCore core, HandshakeSettings settings);

  HandshakeManager(const HandshakeManager&) = delete;
  HandshakeManager& operator=(const HandshakeManager&) = delete;

  // Makes the pair of the configured indexes; false leaves no pair (the link
  // must not connect).
  [[nodiscard]] bool Init();
  // Drops the pair and wrapper and makes new ones; false leaves neither.
  [[nodiscard]] bool ResetTransportProc(ASymmetricEncryptAlgorithmIndex asymmetric_index,
                                        SymmetricEncryptAlgorithmIndex symmetric_index);
  // A new link key, fresh cipher states and an empty wrapper for the next
  // connection. Call while the link thread is not ciphering (between
  // connections); the handshake does it itself for every connection after
  // the first.
  [[nodiscard]] bool ResetForNewConnection();

  // Wraps the first frame of a connection into the handshake (new form when
  // the handshake type is 0, else the old form) and sends it in the clear.
  // False when nothing was sent: no complete pair, a failed key or
  // encipherment, the core gone, no sender or no link. The link socket then
  // reports a failed connect.
  [[nodiscard]] bool SendHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                         const LinkFrame& frame, const nbase::Marshallable& body);
  [[nodiscard]] bool SendNewHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                            const LinkFrame& frame,
                                            const nbase::Marshallable& body);
  [[nodiscard]] bool SendOldHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                            const LinkFrame& frame,
                                            const nbase::Marshallable& body);

  // The check of a handshake answer that carries a new public key (command 1
  // or 5, result 201). True when the key was taken and stored; a short body
  // or a check value that does not match changes nothing.
  bool ASymmetricKeyVersionUpdate(const nbase::Unpack& body, int cid);
  void UpdateASymmetricEncryptAlgorithmConf(const AsymmetricConfData& record);
  // 0 when there is no pair.
  int32_t GetASymmetricEncryptAlgorithmIndex() const;

  // The link cipher of the current pair; false, out empty, without one.
  [[nodiscard]] bool Encrypt(const void* data, size_t size, std::string& out);
  [[nodiscard]] bool Decrypt(const void* data, size_t size, std::string& out);
  // The data wrapper; false / 0 without one.
  bool OnReceiveSymmetricData(const char* data, size_t size);
  bool GetReceivedSymmetricPack(std::string& unit);
  size_t PackSendData(const std::string& cipher, std::string& out);
  // Enciphers one frame and appends the bytes to write for it to `out`;
  // false, with `out` as it was, when it cannot be enciphered or framed.
  [[nodiscard]] bool Seal(const void* data, size_t size, std::string& out);
  // The current pair's cipher is a stream one: its ciphertext needs no unit
  // framing and has the length of its text, so it can be deciphered where it
  // lies (Decrypt with `out` holding the input) and enciphered straight into
  // an empty out buffer.
  bool IsStreamCipher() const;
  // True once received data could not be cut into units: close the link.
  bool HasReceiveFailed() const;

  const std::shared_ptr<PacketTransportProc>& GetPacketTransportProc() const { return proc_; }

 private:
  bool SendHandshake(HandshakeLink* link, LinkSender* sender, const LinkFrame& frame,
                     const nbase::Marshallable& body, bool new_form);

  HandshakeCore core_;
  HandshakeSettings settings_;
  std::shared_ptr<PacketTransportProc> proc_;
  std::shared_ptr<ISocketDataWarpper> warpper_;
  // The pair's link key has gone out in a handshake: the next connection
  // needs a new one.
  bool key_used_ = false;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_MANAGER_H_
