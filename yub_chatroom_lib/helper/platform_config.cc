/*
 * Works out the link settings of one chatroom and hands them to its core. Reading starts from the
 * process-wide configuration, lays the room's enter data over it member by member, and then checks
 * that the resulting combination can be used. Applying compares the result with the process
 * configuration again and registers a handshake for the core just when the two differ; otherwise
 * it clears what was registered for that core.
 */
#include "yub_chatroom_lib/helper/platform_config.h"

#include <tuple>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/private_server_setting.h"
#include "extension/log/log.h"

namespace yub_chatroom {

namespace {

// Top-level members of the enter data. The objects under "110" and "111" number their members
// separately: "2" is the cluster flag in the first and a key text in the second.
constexpr char kLinkSettings[] = "110";
constexpr char kPrivateServer[] = "109";
constexpr char kPrivateKeys[] = "111";

// A member that is absent leaves `field` alone; one of another kind fails.
template <typename Read, typename Field>
bool ReadOptional(const Json::Value& object, const char* key, Field& field, Read read) {
  // Absent and null are different here: a member present as null goes to `read`, and ReadText, for
  // one, refuses it.
  if (!object.isMember(key))
    return true;
  return read(object[key], field);
}

bool ReadFlag(const Json::Value& value, bool& field) {
  // A flag the writer gives as a number counts as one when not 0.
  if (value.isBool()) {
    field = value.asBool();
    return true;
  }
  int64_t number = 0;
  if (!base::core::ReadJsonInteger(value, number))
    return false;
  // Negative numbers count as set too: -1 and 2 give true, 0 gives false.
  field = number != 0;
  return true;
}

bool ReadInt(const Json::Value& value, int32_t& field) { return base::core::ReadJsonInteger(value, field); }

bool ReadText(const Json::Value& value, std::string& field) {
  // Without this test asString would convert other kinds, turning the number 7 into "7".
  if (!value.isString())
    return false;
  field = value.asString();
  return true;
}

bool ReadLinkMembers(const Json::Value& link, RoomLinkSettings& settings) {
  // Looking up a missing member of a const Json::Value gives null, so an enter data without "110"
  // passes and keeps the process's values. A text, number or array in its place fails the whole
  // read.
  if (!link.isObject())
    return link.isNull();
  // The field is an integer but the member is read as a flag, so it passes through a bool and
  // comes out as 0 or 1; a "5" of 3 is stored as 1.
  bool handshake_old = settings.hand_shake_type != 0;
  // The chain stops at the first unreadable member, leaving `settings` partly overwritten. That
  // does no harm because Read then drops its local copy.
  if (!ReadOptional(link, "3", settings.nego_key_neca, ReadInt) || !ReadOptional(link, "4", settings.comm_enca, ReadInt) ||
      !ReadOptional(link, "2", settings.dedicated_cluster, ReadFlag) ||
      !ReadOptional(link, "5", handshake_old, ReadFlag))
    return false;
  settings.hand_shake_type = handshake_old ? 1 : 0;
  // Logged after the conversion, and just for members the room gave, so the log shows what the
  // enter data overrode.
  if (link.isMember("3"))
    YLOG_APP("default initenc : {0}") << settings.nego_key_neca;
  if (link.isMember("4"))
    YLOG_APP("enc :{0}") << settings.comm_enca;
  if (link.isMember("2"))
    YLOG_APP("special flag : {0}") << (settings.dedicated_cluster ? 1 : 0);
  if (link.isMember("5"))
    YLOG_APP("hand shake type : {0}") << settings.hand_shake_type;
  return true;
}

bool ReadKeyMembers(const Json::Value& keys, RoomLinkSettings& settings) {
  // Null passes as in ReadLinkMembers: a private server flag without "111" keeps the process's
  // keys.
  if (!keys.isObject())
    return keys.isNull();
  // Each member overrides separately; one that is missing keeps the process's value even when its
  // neighbours are replaced.
  if (!ReadOptional(keys, "2", settings.key_part_a, ReadText) || !ReadOptional(keys, "3", settings.key_part_b, ReadText) ||
      !ReadOptional(keys, "4", settings.key_version, ReadInt) || !ReadOptional(keys, "5", settings.use_test, ReadFlag))
    return false;
  // The key texts themselves never reach the log.
  if (keys.isMember("2"))
    YLOG_APP("initenc key1 is not empty");
  if (keys.isMember("3"))
    YLOG_APP("initenc key2 is not empty");
  if (keys.isMember("4"))
    YLOG_APP("initenc key version:{0}") << settings.key_version;
  if (keys.isMember("5"))
    YLOG_APP("use test srv : {0}") << (settings.use_test ? 1 : 0);
  return true;
}

// Judges the merged result, so values inherited from the process are checked as well as the room's
// own. With handshake 0, the pair 2 and 4 passes; with handshake 1 the same pair is refused, and a
// `comm_enca` of 3 is refused under either.
bool Speakable(const RoomLinkSettings& settings) {
  const bool asymmetric = settings.nego_key_neca == 1 || settings.nego_key_neca == 2;
  const bool symmetric = settings.comm_enca == 1 || settings.comm_enca == 2 || settings.comm_enca == 4;
  // The old handshake knows RSA and RC4 only.
  const bool form = settings.hand_shake_type == 0 || (settings.nego_key_neca == 1 && settings.comm_enca == 1);
  return asymmetric && symmetric && form;
}

}  // namespace

bool RoomLinkSettings::operator==(const RoomLinkSettings& other) const {
  // std::tie compares by reference, without copying the key texts. A field left out of this list
  // would not count as a difference, and ApplyToCore would then ignore a room that changes it
  // alone.
  auto tie = [](const RoomLinkSettings& s) {
    return std::tie(s.dedicated_cluster, s.nego_key_neca, s.comm_enca, s.hand_shake_type, s.key_part_a, s.key_part_b,
                    s.key_version, s.use_test);
  };
  return tie(*this) == tie(other);
}

RoomLinkSettings PlatformConfig::ProcessSettings() {
  const base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
  const base::core::PrivateServerSetting* setting = base::core::PrivateServerSetting::GetInstance();
  RoomLinkSettings settings;
  settings.dedicated_cluster = config->dedicated_cluste_flag_;
  settings.nego_key_neca = config->nego_key_neca_;
  settings.comm_enca = config->comm_neca_;
  // Brought to 0 or 1 just as ReadLinkMembers does. Otherwise a configured 2 would come back from
  // Read as 1 and look like a room setting of its own.
  settings.hand_shake_type = config->hand_shake_type_ != 0 ? 1 : 0;
  settings.key_part_a = setting->nego_key_enca_key_parta_;
  settings.key_part_b = setting->nego_key_enca_key_partb_;
  settings.key_version = setting->nego_key_enca_key_version_;
  settings.use_test = setting->use_test_;
  return settings;
}

std::optional<RoomLinkSettings> PlatformConfig::Read(const Json::Value& enter_data) {
  RoomLinkSettings settings = ProcessSettings();
  bool private_server = false;
  // The order matters: isObject comes first because jsoncpp does not allow lookup by key in a
  // text, number or array, and the flag is read before the keys it governs. With "109" at 0 or
  // absent, "111" is not looked at, even if malformed.
  if (!enter_data.isObject() || !ReadLinkMembers(enter_data[kLinkSettings], settings) ||
      !ReadOptional(enter_data, kPrivateServer, private_server, ReadFlag) ||
      (private_server && !ReadKeyMembers(enter_data[kPrivateKeys], settings))) {
    YLOG_ERR("chatroom link settings of the enter data are not readable");
    return std::nullopt;
  }
  if (!Speakable(settings)) {
    YLOG_ERR("chatroom link settings refused: handshake {0}, initenc {1}, enc {2}")
        << settings.hand_shake_type << settings.nego_key_neca << settings.comm_enca;
    return std::nullopt;
  }
  return settings;
}

void PlatformConfig::ApplyToCore(short core_id, const RoomLinkSettings& settings) {
  // Compares with the configuration as it is now, which may have changed since Read. Clearing also
  // drops settings an earlier call left under this core id.
  if (settings == ProcessSettings()) {
    ForgetCore(core_id);
    return;
  }
  // Starting from the global handshake keeps its value for whatever RoomLinkSettings does not
  // carry.
  base::core::HandshakeSettings handshake = base::core::HandshakeSettings::FromGlobalConfig();
  // Neither cast checks its range; the settings are expected to come from Read, which has limited
  // them to 1 or 2 here and to 1, 2 or 4 for the symmetric index.
  handshake.asymmetric_index = static_cast<base::core::ASymmetricEncryptAlgorithmIndex>(settings.nego_key_neca);
  handshake.symmetric_index = static_cast<base::core::SymmetricEncryptAlgorithmIndex>(settings.comm_enca);
  handshake.hand_shake_type = settings.hand_shake_type;
  handshake.dedicated_cluster = settings.dedicated_cluster;
  handshake.key.module = settings.key_part_a;
  handshake.key.key2 = settings.key_part_b;
  handshake.key.version = settings.key_version;
  handshake.key.use_test = settings.use_test;
  YLOG_APP("chatroom core {0} keeps link settings of its own") << core_id;
  base::core::SetCoreLinkHandshake(core_id, std::move(handshake));
}

void PlatformConfig::ForgetCore(short core_id) { base::core::SetCoreLinkHandshake(core_id, std::nullopt); }

}  // namespace yub_chatroom
