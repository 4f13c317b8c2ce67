/*
 * Builds the JSON object that describes a chatroom login and turns it into enciphered text.
 * MakeChatRoomEnterData joins the fields of the token answer with link settings read from two
 * process-wide singletons; SealChatRoomEnterData serialises the result and enciphers it.
 */
#include "yub_lib/plugin/chatroom_enter_data_writer.h"

#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/file_util/path_util.h"
#include "yub_lib/helper/json_helper.h"

namespace yub {

namespace key = base::core::enter_data;

namespace {

Json::Value LinkSettings(const base::core::GlobalConfig& config) {
  Json::Value settings(Json::objectValue);
  settings[key::kDedicatedCluster] = config.dedicated_cluste_flag_;
  settings[key::kNegoKeyNeca] = config.nego_key_neca_;
  settings[key::kCommEnca] = config.comm_neca_;
  settings[key::kHandShakeType] = config.hand_shake_type_;
  return settings;
}

Json::Value PrivateKeys(const base::core::PrivateServerSetting& setting) {
  Json::Value keys(Json::objectValue);
  keys[key::kKeyPartA] = setting.nego_key_enca_key_parta_;
  keys[key::kKeyPartB] = setting.nego_key_enca_key_partb_;
  keys[key::kKeyVersion] = setting.nego_key_enca_key_version_;
  keys[key::kUseTest] = setting.use_test_;
  return keys;
}

}  // namespace

// An empty list gives the four characters null as text, neither a JSON null nor "[]".
std::string ChatRoomAddressText(const service::TextList& addresses) {
  if (addresses.empty())
    return "null";
  return GetNoStyledJsonString(ListToStrArray(addresses));
}

Json::Value MakeChatRoomEnterData(const service::ChatRoomTokenParam& param) {
  const base::core::GlobalConfig& config = *base::core::GlobalConfig::GetInstance();
  const base::core::PrivateServerSetting& setting = *base::core::PrivateServerSetting::GetInstance();
  Json::Value data(Json::objectValue);
  data[key::kAppKey] = param.app_key;
  data[key::kAccount] = param.account;
  data[key::kDeviceId] = param.device_id;
  data[key::kConnectionId] = param.connection_id;
  // The cast names jsoncpp's own unsigned 64-bit type; where uint64_t is a different type of the
  // same width, the conversion to Json::Value would be ambiguous.
  data[key::kRoomId] = Json::UInt64(param.room_id);
  data[key::kEnterUuid] = param.enter_uuid;
  // The addresses go in as a string that itself holds JSON, so a reader has to parse this member a
  // second time.
  data[key::kLinkAddresses] = ChatRoomAddressText(param.addresses);
  data[key::kDataFolder] = base::extension::GetAppCustomDataPath();
  data[key::kLogLevel] = config.sdk_log_level_;
  data[key::kFormat] = key::kFormatVersion;
  data[key::kTimeout] = config.custom_timeout_;
  data[key::kPrivateServer] = setting.private_flag_;
  data[key::kLinkSettings] = LinkSettings(config);
  // The key parts are added only when private_flag_ is set; the same flag is written above, so a
  // reader can tell whether to expect them.
  if (setting.private_flag_)
    data[key::kPrivateKeys] = PrivateKeys(setting);
  data[key::kLoginToken] = param.login_token;
  return data;
}

std::string SealChatRoomEnterData(const Json::Value& data) {
  return base::core::EncipherEnterData(GetNoStyledJsonString(data));
}

}  // namespace yub
