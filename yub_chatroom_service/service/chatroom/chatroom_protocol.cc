/*
 * Turns the chatroom's login and kick-out bodies into wire bytes and back, and gathers the client
 * description that a login request carries. BuildClientInformation fills a Property with numbered
 * tags, which ChatRoomAuthRequest then writes after the room's enter properties. The login reply
 * is read back as two Property bags, whose account ids are checked once both have been read.
 */
#include "yub_chatroom_service/service/chatroom/chatroom_protocol.h"

#include "core/core/host_named_ids.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "system/mac_address.h"
#include "system/platform_info.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

namespace {

// Keys of the client information on the wire. The server finds a value by its number, so changing
// one here changes what is sent.
enum ClientTag : uint32_t {
  kClientType = 3,
  kSystemVersion = 4,
  kMacAddress = 5,
  kSdkVersion = 6,
  kSdkFlavour = 7,
  kClientFlag = 8,
  kProtocolVersion = 9,
  kDeviceId = 13,
  kAppKey = 18,
  kAccount = 19,
  kSpamId = 21,
  kBundleId = 25,
  kSessionId = 26,
  kDeviceModel = 27,
  kVendorId = 30,
  kLoginToken = 1000,
};

constexpr int kClientTypeValue = 64;

// Leaves the tag out altogether when the value is empty, instead of sending an empty string.
void PutWhenSet(base::core::Property& bag, uint32_t tag, const std::string& value) {
  if (!value.empty())
    bag.put_string(tag, value);
}

}  // namespace

void ChatRoomAuthRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(kCidLogin);
  enter_.marshal(pack);
  client_.marshal(pack);
}

void ChatRoomAuthResponse::marshal(nbase::Pack& pack) const {
  room_info.marshal(pack);
  my_info.marshal(pack);
}

// Reads in the order marshal writes. A body that ends early throws from one of the two reads,
// before either id check runs.
void ChatRoomAuthResponse::unmarshal(const nbase::Unpack& unpack) {
  room_info.unmarshal(unpack);
  my_info.unmarshal(unpack);
  base::core::LeaveOutIdsHostCannotName(room_info, {kRoomTagCreator}, "a room's information");
  // The host's own record: the entry stands, without an account it could
  // never name.
  base::core::LeaveOutIdsHostCannotName(my_info, {kMemberTagAccount}, "the entering member's own record");
}

void ChatRoomKickResponse::marshal(nbase::Pack& pack) const {
  pack.push_uint32(reason);
  pack.push_varstr(ext);
}

void ChatRoomKickResponse::unmarshal(const nbase::Unpack& unpack) {
  reason = unpack.pop_uint32();
  ext = unpack.pop_varstr();
}

base::core::Property BuildClientInformation(const std::string& account, const std::string& login_token,
                                            bool anonymous, const std::string& session_id,
                                            const std::string& app_key) {
  base::core::Property client;
  client.put_string(kAccount, account);
  // An anonymous entry carries no token tag, whatever token the caller passed.
  if (!anonymous)
    client.put_string(kLoginToken, login_token);
  YLOG_APP("Linternal version: s:{0}, p:{1}") << base::core::GetSDKInternalVersion()
                                              << base::core::GetProtocolVersion();
  client.put_int32(kClientType, kClientTypeValue);
  PutWhenSet(client, kSystemVersion, base::core::GetSystemVersion());
  const std::string device_id = base::core::GetLoginDeviceIDEx();
  YLOG_APP("device uuid: {0}") << device_id;
  PutWhenSet(client, kDeviceId, device_id);
  std::string mac;
  // Clearing after a failed lookup makes sure the fallback to the device id below takes effect.
  if (!base::extension::GetMacAddress(mac))
    mac.clear();
  YLOG_APP("mac address: {0}") << mac;
  // With neither a MAC address nor a device id, the tag is absent.
  PutWhenSet(client, kMacAddress, mac.empty() ? device_id : mac);
  client.put_int32(kSdkVersion, base::core::GetSDKInternalVersion());
  client.put_string(kSdkFlavour, "platinum");
  client.put_int32(kClientFlag, 1);
  client.put_int32(kProtocolVersion, base::core::GetProtocolVersion());
  client.put_string(kSessionId, session_id);
  const std::string spam_id = base::core::GetSpamID();
  YLOG_APP("spam_id: {0}") << spam_id;
  PutWhenSet(client, kSpamId, spam_id);
  client.put_string(kAppKey, app_key);
  const std::string bundle = base::extension::GetBundleID();
  YLOG_APP("bundle id: {0}") << bundle;
  // Written directly, so unlike the values passed through PutWhenSet this tag is present even when
  // the string is empty.
  client.put_string(kBundleId, bundle);
  const std::string model = base::extension::GetDeviceModel();
  YLOG_APP("device model: {0}") << model;
  client.put_string(kDeviceModel, model);
  client.put_string(kVendorId, base::extension::GetIDFV());
  return client;
}

}  // namespace service
}  // namespace yub_chatroom
