#ifndef YUB_CHATROOM_LIB_HELPER_PLATFORM_CONFIG_H_
#define YUB_CHATROOM_LIB_HELPER_PLATFORM_CONFIG_H_

// The link settings a room's enter data names (handshake form, its two
// ciphers, the dedicated-cluster flag, the private server's key). They are
// checked, and never written into the process-wide configuration the IM
// library runs on: settings that differ from the process's are kept for the
// room's core alone. Runs on the entering thread.

#include <json/value.h>

#include <optional>
#include <string>

#include "core/core/service/link/link_service.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

struct RoomLinkSettings {
  bool dedicated_cluster = false;
  int32_t nego_key_neca = 1;  // 1 RSA, 2 SM2
  int32_t comm_enca = 1;      // 1 RC4, 2 AES-128, 4 SM4
  int32_t hand_shake_type = 1;  // 0 the new handshake, 1 the old one
  std::string key_part_a;
  std::string key_part_b;
  int32_t key_version = 0;
  bool use_test = false;

  bool operator==(const RoomLinkSettings& other) const;
  bool operator!=(const RoomLinkSettings& other) const { return !(*this == other); }
};

class PlatformConfig : public nbase::Singleton<PlatformConfig, true> {
 public:
  ~PlatformConfig() override = default;

  // The process's settings overlaid with the enter data's "110" (and, when
  // "109" is true, "111"). Nothing when a member has the wrong kind, a cipher
  // or handshake value this client cannot speak, or the old handshake with
  // other ciphers than RSA and RC4.
  std::optional<RoomLinkSettings> Read(const Json::Value& enter_data);

  // The process-wide settings the IM library configured.
  static RoomLinkSettings ProcessSettings();

  // Keeps `settings` for the core's links when they differ from the
  // process's; otherwise the core uses the process's like the IM core.
  static void ApplyToCore(short core_id, const RoomLinkSettings& settings);
  static void ForgetCore(short core_id);

 private:
  friend class nbase::Singleton<PlatformConfig, true>;
  PlatformConfig() = default;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_HELPER_PLATFORM_CONFIG_H_
