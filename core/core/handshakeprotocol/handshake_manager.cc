/*
 * Runs a link's key exchange, then ciphers and frames its traffic. SendHandshake enciphers the
 * link key and the first frame together under the server's public key; afterwards Seal, Encrypt
 * and Decrypt work with that link key. proc_ holds the pair of ciphers and warpper_ the framing
 * that suits the symmetric one, so the two are replaced together, and while either is missing no
 * handshake goes out. key_used_ records that a key has been sent, which makes the next handshake
 * take a new one. A key pushed by the server passes through ASymmetricKeyVersionUpdate and serves
 * later handshakes.
 */
#include "core/core/handshakeprotocol/handshake_manager.h"

#include <zlib.h>

#include <cstdlib>
#include <utility>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"
#include "core/core/handshakeprotocol/handshake_request.h"
#include "core/core/global_config.h"
#include "core/core/link_frame.h"
#include "core/core/link_service_interface.h"
#include "core/core/link_packer.h"
#include "core/core/link_sender.h"
#include "core/core/property.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/nexception.h"
#include "extension/strings/hex.h"

namespace base {
namespace core {

namespace {

// Tags of the new handshake's bag.
enum HandshakeTag : uint32_t {
  // These numbers are the keys of request.values, so renumbering them changes what the server
  // reads.
  kTagSdkVersion = 0,
  kTagReserved = 1,
  kTagKeyVersion = 2,
  kTagASymmetricIndex = 3,
  kTagSymmetricIndex = 4,
  kTagZero5 = 5,
  kTagZero6 = 6,
  kTagDedicatedCluster = 7,
};

// Tags of a key-update answer to the new handshake.
enum KeyUpdateTag : uint32_t {
  // Tag 2 is the key version here as in the request; the key fields start at 100, and which pair
  // is read depends on the link's algorithm.
  kUpdateVersion = 2,
  kUpdateCrc = 100,
  kUpdateRsaModule = 101,
  kUpdateRsaExp = 102,
  kUpdateSm2X = 103,
  kUpdateSm2Y = 104,
};

// The frame with its body in wire form (length prefix, header, body).
bool PackFrame(const LinkFrame& frame, const nbase::Marshallable& body, std::string& out) {
  // Appends to out, so what the caller already put there stays in front. When endpack fails, out
  // is unchanged.
  nbase::PackBuffer buffer;
  LinkPacker packer(buffer);
  frame.marshal(packer);
  body.marshal(packer);
  if (!packer.endpack())
    return false;
  out.append(packer.wire_data(), packer.wire_size());
  return true;
}

}  // namespace

// Takes a copy of the configured values; a later change to the global config does not alter the
// indexes or form of a manager already built.
HandshakeSettings HandshakeSettings::FromGlobalConfig() {
  const GlobalConfig* config = GlobalConfig::GetInstance();
  HandshakeSettings settings;
  settings.asymmetric_index = static_cast<ASymmetricEncryptAlgorithmIndex>(config->nego_key_neca_);
  settings.symmetric_index = static_cast<SymmetricEncryptAlgorithmIndex>(config->comm_neca_);
  settings.hand_shake_type = config->hand_shake_type_;
  settings.dedicated_cluster = config->dedicated_cluste_flag_;
  settings.key = AsymmetricKeySetting::FromPrivateServerSetting();
  settings.key_store = DefaultAsymmetricKeyStore();
  return settings;
}

// The callbacks hold the core weakly, so a manager does not keep it alive. Once the core is gone,
// the token callback returns false, which stops a handshake, while the speed callback does
// nothing.
HandshakeCore HandshakeCore::FromCore(std::weak_ptr<IYubCore> weak_core,
                                     uint16_t link_service_id) {
  HandshakeCore core;
  core.get_app_token = [weak_core](std::string* app_key) {
    std::shared_ptr<IYubCore> strong = weak_core.lock();
    if (!strong)
      return false;
    *app_key = strong->GetAppToken();
    return true;
  };
  core.begin_speed_calc = [weak_core, link_service_id] {
    std::shared_ptr<IYubCore> strong = weak_core.lock();
    if (!strong)
      return;
    if (auto* link = ServiceOf<ILinkService>(strong, link_service_id))
      link->SetBeginSpeedCalc();
  };
  return core;
}

HandshakeManager::HandshakeManager(HandshakeCore core)
    : HandshakeManager(std::move(core), HandshakeSettings::FromGlobalConfig()) {}

// A constructor cannot return Init's result. After a failure proc_ and warpper_ are both null, and
// the sending and cipher methods report false.
HandshakeManager::HandshakeManager(HandshakeCore core, HandshakeSettings settings)
    : core_(std::move(core)), settings_(std::move(settings)) {
  (void)Init();
}

bool HandshakeManager::Init() {
  return ResetTransportProc(settings_.asymmetric_index, settings_.symmetric_index);
}

// Clears the old state first and builds the new in locals, so a failure at any step leaves both
// members null rather than a cipher with framing of another kind.
bool HandshakeManager::ResetTransportProc(ASymmetricEncryptAlgorithmIndex asymmetric_index,
                                          SymmetricEncryptAlgorithmIndex symmetric_index) {
  proc_.reset();
  warpper_.reset();
  key_used_ = false;
  auto proc = std::make_shared<PacketTransportProc>(asymmetric_index, symmetric_index);
  if (!proc->Init(settings_.key, settings_.key_store))
    return false;
  // The framing follows the cipher: stream for RC4, block for AES-128 and SM4.
  auto warpper =
      ISocketDataWarpper::CreateSocketDataWarpper(proc->GetSymmetric()->GetSocketDataWarpperType());
  if (!warpper)
    return false;
  proc_ = std::move(proc);
  warpper_ = std::move(warpper);
  return true;
}

// Keeps proc_ and renews only its symmetric half. The new framing object starts without bytes left
// from the previous connection. On failure warpper_ stays null, so SendHandshake refuses to run.
bool HandshakeManager::ResetForNewConnection() {
  key_used_ = false;
  warpper_.reset();
  if (!proc_ || !proc_->RenewSymmetric())
    return false;
  warpper_ =
      ISocketDataWarpper::CreateSocketDataWarpper(proc_->GetSymmetric()->GetSocketDataWarpperType());
  return warpper_ != nullptr;
}

// Type 0 selects the new form, any other value the old one; the two methods below fix the form
// regardless of the setting.
bool HandshakeManager::SendHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                           const LinkFrame& frame,
                                           const nbase::Marshallable& body) {
  return SendHandshake(link, sender, frame, body, settings_.hand_shake_type == 0);
}

bool HandshakeManager::SendNewHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                              const LinkFrame& frame,
                                              const nbase::Marshallable& body) {
  return SendHandshake(link, sender, frame, body, true);
}

bool HandshakeManager::SendOldHandshakePacket(HandshakeLink* link, LinkSender* sender,
                                              const LinkFrame& frame,
                                              const nbase::Marshallable& body) {
  return SendHandshake(link, sender, frame, body, false);
}

// Builds key plus first frame, enciphers both as one text, and sends that inside an outer
// handshake frame. True means the sender accepted the packet, not that the server answered.
bool HandshakeManager::SendHandshake(HandshakeLink* link, LinkSender* sender,
                                     const LinkFrame& frame, const nbase::Marshallable& body,
                                     bool new_form) {
  if (!proc_ || !proc_->IsReady() || !warpper_) {
    YLOG_ERR("[link] handshake without a complete cipher pair");
    return false;
  }
  // A key that was already sent belongs to an earlier connection. With RC4 its keystream has also
  // moved on, while a new peer would start at the beginning.
  if (key_used_ && !ResetForNewConnection()) {
    YLOG_ERR("[link] handshake: no new link key");
    return false;
  }

  std::string plain;
  {
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    // The new form wraps the key in a request structure, the old one pushes it as a bare
    // length-prefixed string. The server has to parse the text by the form named in the outer
    // frame.
    if (new_form) {
      SymmetricKeyReqeust key_request;
      key_request.key = proc_->GetSymmetric()->GetKey();
      key_request.marshal(pack);
    } else {
      pack.push_varstr(proc_->GetSymmetric()->GetKey());
    }
    plain.assign(pack.data(), pack.size());
  }
  if (!PackFrame(frame, body, plain)) {
    YLOG_ERR("[link] handshake: first frame too long");
    return false;
  }

  const std::shared_ptr<IASymmetricEncryptAlgorithm>& asymmetric = proc_->GetASymmetric();
  std::string cipher;
  if (!asymmetric->Encrypt(plain, cipher)) {
    YLOG_ERR("[link] handshake: key encipherment failed, algorithm {0}") << asymmetric->GetIndex();
    return false;
  }

  // Both forms need the token callback to succeed, though only the new one sends the token.
  std::string app_key;
  if (!core_.get_app_token || !core_.get_app_token(&app_key) || !sender || !sender->sink() ||
      !link)
    return false;

  LinkFrame header(static_cast<uint8_t>(link->GetLinkServiceID()),
                   new_form ? kHandshakeNewCid : kHandshakeOldCid);
  // Comes after the last check, so the refusals above leave the link's encryption as it was.
  link->ResetEncrypt();
  bool sent = false;
  if (new_form) {
    HandshakeReqeust request;
    request.values[kTagSdkVersion] = GetSDKInternalVersion();
    request.values[kTagReserved] = 0;
    // Version and indexes stay outside the enciphered content because the server needs them to
    // open it.
    request.values[kTagKeyVersion] = asymmetric->GetKeyVersion();
    request.values[kTagASymmetricIndex] = proc_->GetASymmetricIndex();
    request.values[kTagSymmetricIndex] = proc_->GetSymmetricIndex();
    request.values[kTagZero5] = 0;
    request.values[kTagZero6] = 0;
    request.values[kTagDedicatedCluster] = settings_.dedicated_cluster ? 1 : 0;
    request.app_key = app_key;
    request.content = std::move(cipher);
    sent = sender->send(header, request);
  } else {
    // The old form carries no algorithm index, only the key version.
    GetSessionKeyReqeust request;
    request.key_version = static_cast<uint32_t>(asymmetric->GetKeyVersion());
    request.content = std::move(cipher);
    sent = sender->send(header, request);
  }
  if (!sent)
    return false;
  // Set only after a successful send; a retry after a failed one reuses the same key, which is
  // still unused.
  key_used_ = true;
  if (core_.begin_speed_calc)
    core_.begin_speed_calc();
  return true;
}

// Decodes the answer into a local record and installs it only after the checksum, algorithm and
// usability checks. A refused update therefore leaves the current key in service.
bool HandshakeManager::ASymmetricKeyVersionUpdate(const nbase::Unpack& body, int cid) {
  if (!proc_ || !proc_->IsReady())
    return false;
  const int32_t index = GetASymmetricEncryptAlgorithmIndex();
  AsymmetricConfData record;
  uint32_t server_crc = 0;
  uint32_t local_crc = 0;
  try {
    if (cid == kHandshakeNewCid) {
      Property bag;
      bag.unmarshal(body);
      record.version = bag.get_int32(kUpdateVersion);
      // An index that is neither RSA nor SM2 fills no key fields, so the update is refused below.
      if (index == kASymmetricRSA) {
        record.algorithm_index = kASymmetricRSA;
        record.module = bag.get_string(kUpdateRsaModule);
        record.key2 = bag.get_string(kUpdateRsaExp);
      } else if (index == kASymmetricSM2) {
        record.algorithm_index = kASymmetricSM2;
        record.module = bag.get_string(kUpdateSm2X);
        record.key2 = bag.get_string(kUpdateSm2Y);
      }
      // The checksum arrives as decimal text. The mask keeps the low 32 bits, so "-1" and
      // "4294967295" both give 0xffffffff; text without digits gives 0.
      server_crc = static_cast<uint32_t>(
          std::strtoull(bag.get_string(kUpdateCrc).c_str(), nullptr, 10) & 0xffffffffu);
      local_crc = static_cast<uint32_t>(IASymmetricEncryptAlgorithm::CalcCRC(record));
    } else if (cid == kHandshakeOldCid) {
      // The old answer names no algorithm and is taken as RSA. Its fields must be popped in wire
      // order: version, modulus, checksum.
      record.algorithm_index = kASymmetricRSA;
      record.version = static_cast<int32_t>(body.pop_uint32());
      const std::string modulus = body.pop_varstr();
      record.module = nbase::BinaryToHexString(modulus);
      // Hexadecimal, 65537 in decimal; the old answer carries no exponent.
      record.key2 = "10001";
      server_crc = body.pop_uint32();
      // Covers the raw modulus bytes, not the hex text kept in the record.
      local_crc = static_cast<uint32_t>(crc32(
          0, reinterpret_cast<const Bytef*>(modulus.data()), static_cast<uInt>(modulus.size())));
    } else {
      return false;
    }
  } catch (const nbase::NException& e) {
    YLOG_ERR("[link] key update body unreadable: {0}") << e.what();
    return false;
  }

  if (server_crc != local_crc) {
    YLOG_ERR("[link] version {0} crc srv {1} VS local {2}")
        << record.version << server_crc << local_crc;
    return false;
  }
  // A key for another algorithm than this link's (an old-form answer to a
  // link on SM2), or no key at all, would break every later handshake.
  if (record.algorithm_index != index || record.module.empty()) {
    YLOG_ERR("[link] key update for algorithm {0} ignored on a link of algorithm {1}")
        << record.algorithm_index << index;
    return false;
  }
  // A matching checksum shows only that the fields agree with it, not that they form a key that
  // can encrypt.
  if (!IASymmetricEncryptAlgorithm::CanEncryptWith(record)) {
    YLOG_ERR("[link] key update version {0} is not a usable key, ignored") << record.version;
    return false;
  }
  UpdateASymmetricEncryptAlgorithmConf(record);
  return true;
}

// The key in memory is replaced before it is stored. A failed save is only logged, and this
// manager goes on with the new key.
void HandshakeManager::UpdateASymmetricEncryptAlgorithmConf(const AsymmetricConfData& record) {
  if (!proc_ || !proc_->GetASymmetric())
    return;
  proc_->GetASymmetric()->UpDate(record);
  if (!proc_->GetASymmetric()->Save())
    YLOG_ERR("[link] pushed key version {0} not stored") << record.version;
}

// 0 stands for no asymmetric cipher.
int32_t HandshakeManager::GetASymmetricEncryptAlgorithmIndex() const {
  return proc_ && proc_->GetASymmetric() ? proc_->GetASymmetric()->GetIndex() : 0;
}

// RC4 state advances with each call, so units must be enciphered in the order they are sent, and
// deciphered in the order they arrive.
bool HandshakeManager::Encrypt(const void* data, size_t size, std::string& out) {
  if (!proc_ || !proc_->GetSymmetric()) {
    out.clear();
    return false;
  }
  return proc_->GetSymmetric()->Encrypt(data, size, out);
}

bool HandshakeManager::Decrypt(const void* data, size_t size, std::string& out) {
  if (!proc_ || !proc_->GetSymmetric()) {
    out.clear();
    return false;
  }
  return proc_->GetSymmetric()->Decrypt(data, size, out);
}

bool HandshakeManager::OnReceiveSymmetricData(const char* data, size_t size) {
  return warpper_ && warpper_->OnReceiveSymmetricData(data, size);
}

bool HandshakeManager::GetReceivedSymmetricPack(std::string& unit) {
  if (!warpper_) {
    unit.clear();
    return false;
  }
  return warpper_->GetReceivedSymmetricPack(unit);
}

// Returns 0 and clears out without framing, unlike Seal, which keeps what out already held.
size_t HandshakeManager::PackSendData(const std::string& cipher, std::string& out) {
  if (!warpper_) {
    out.clear();
    return 0;
  }
  return warpper_->PackSendData(cipher, out);
}

bool HandshakeManager::IsStreamCipher() const {
  return warpper_ && proc_ && proc_->GetSymmetric() &&
         proc_->GetSymmetric()->GetSocketDataWarpperType() == ISocketDataWarpper::kSocketDataWarpperStream;
}

// Adds one enciphered unit to out. The direct path needs an empty out because the cipher clears
// its output on failure, which would discard units queued earlier.
bool HandshakeManager::Seal(const void* data, size_t size, std::string& out) {
  // Straight into the out buffer's room, with no ciphertext of its own.
  if (out.empty() && IsStreamCipher())
    return Encrypt(data, size, out);
  std::string cipher;
  if (!warpper_ || !Encrypt(data, size, cipher))
    return false;
  // Restores the old length if framing fails: with 100 bytes queued, out is cut back to those 100.
  const size_t before = out.size();
  if (warpper_->AppendSendData(std::move(cipher), out) == 0) {
    out.resize(before);
    return false;
  }
  return true;
}

// Missing framing counts as failed, so a manager whose setup did not succeed reports true.
bool HandshakeManager::HasReceiveFailed() const { return !warpper_ || warpper_->HasFailed(); }

}  // namespace core
}  // namespace base
