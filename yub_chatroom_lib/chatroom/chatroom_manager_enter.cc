// Entering a room: the enter data the IM library made, or an anonymous
// entry, read and checked, and the room's core prepared for its login.
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/result_code.h"
#include "core/core/service/link/link_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"
#include "yub_chatroom_lib/chatroom/core_manager.h"
#include "yub_chatroom_lib/helper/platform_config.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/service/notify/notify_service.h"
#include "yub_chatroom_service/service/user/user_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace key = base::core::enter_data;

namespace {

// Reads a host's enter data or anonymous settings into an Entry and starts the room's core with
// it. Both public entry calls count the room in `entering_rooms_` first, check their input, start
// the global threads and then hand the Entry to EnterRoom. That asks `closing_rooms_` whether the
// room's old core is still going: if so the entry is queued, otherwise StartRoom prepares the core
// and the login is posted behind its data. A refusal goes through CallEnter with a failure code,
// which takes the count back, so the clean-up does not answer the same entry again.
constexpr int kDefaultLogLevel = 5;

// Tags of the property bag handed to InitChatRoomService. 20 to 23 come from the host's enter
// information and may be absent; 38 is written for anonymous entries only.
enum EnterTag : uint32_t {
  kTagAppKey = 1,
  kTagAccount = 2,
  kTagDevice = 3,
  kTagConnection = 4,
  kTagRoom = 5,
  kTagNick = 20,
  kTagAvatar = 21,
  kTagExt = 22,
  kTagNotifyExt = 23,
  kTagSession = 26,
  kTagAnonymous = 38,
};

// A missing member reads as null and so answers false, leaving `out` as it was; an empty text is
// still a text and answers true. `object` must be an object or null, since a lookup by name in
// another kind of value is an error in the JSON library.
bool ReadText(const Json::Value& object, const char* name, std::string& out) {
  const Json::Value& value = object[name];
  if (!value.isString())
    return false;
  out = value.asString();
  return true;
}

// Properties 20 to 23 from the host's enter information; `random` from its
// "random_id". A text that is no object adds nothing.
void ReadEnterInfo(const std::string& text, base::core::Property& properties, bool* random) {
  Json::Value info;
  if (!base::extension::ParseJson(text, info) || !info.isObject())
    return;
  // Each member is taken on its own: one that is missing or no text leaves its tag out of the bag,
  // instead of storing an empty text or stopping the others.
  const std::pair<const char*, uint32_t> members[] = {
      {"nick", kTagNick}, {"avatar", kTagAvatar}, {"ext", kTagExt}, {"notify_ext", kTagNotifyExt}};
  for (const auto& member : members) {
    std::string value;
    if (ReadText(info, member.first, value))
      properties.put_string(member.second, value);
  }
  int32_t random_id = 0;
  // Just 1 means true: 0 or 2 sets false, while an absent or unreadable number leaves the caller's
  // value alone.
  if (random && base::core::ReadJsonInteger(info["random_id"], random_id))
    *random = random_id == 1;
}

// False when the host's enter information gives a "random_id" that is no
// integer: a flag of 1.5, true or "1" is none the host chose.
bool RandomIdReadable(const std::string& enter_info) {
  Json::Value info;
  int32_t random_id = 0;
  // The order matters: the member is looked up only once the text is known to be an object. Text
  // that does not parse, {} and {"random_id":null} all answer true, because the host then gave no
  // flag to misread.
  return !base::extension::ParseJson(enter_info, info) || !info.isObject() || info["random_id"].isNull() ||
         base::core::ReadJsonInteger(info["random_id"], random_id);
}

// The UUID made for an empty device id is not kept here, so a later call makes another one.
// `level` lets the caller choose how loudly `empty_line` is logged.
std::string DeviceIdOrUuid(const char* empty_line, nbase::LOG_LEVEL level) {
  std::string device = base::core::GetLoginDeviceIDEx();
  if (device.empty()) {
    YLOG(level, empty_line);
    device = base::core::GetUUID();
  }
  return device;
}

// Link services of this process's cores need a factory; the IM library
// installs it at its start-up, a host without it gets the default one here.
void EnsureLinkServiceFactory() {
  // The check keeps a factory installed earlier from being replaced.
  if (!base::core::HasLinkServiceFactory())
    base::core::InstallLinkService();
}

}  // namespace

// True means the entry was started or queued, not that the login succeeded; that result comes
// later through the enter callback. The checks of the enter data all come before the global
// threads start, so data refused here starts no thread and its callback runs on the caller's
// thread.
bool ChatRoomManager::InvokeInit(int64_t room_id, const std::string& enter_data, const std::string& enter_info) {
  // Counted before anything can end it; a refusal below is its final
  // callback and takes it again.
  entering_rooms_.Add(room_id);
  Json::Value data;
  std::string missing;
  const base::core::EnterDataRead read = base::core::ReadEnterData(enter_data, &data, &missing);
  if (read != base::core::EnterDataRead::kOk) {
    YLOG_ERR("Chatroom enter data refused ({0}), missing: {1}") << room_id << missing;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    return false;
  }
  // NotifyEnter and not CallEnter: the latter treats any failure code as final and would drop the
  // room from `entering_rooms_`, so a clean-up during the login would no longer answer this entry.
  // The host can thus hear step 1 with this warning and still get a final callback afterwards.
  int32_t format = 0;
  // A warning, not the entry's end: it goes on.
  if (!base::core::ReadJsonInteger(data[key::kFormat], format) || format != key::kFormatVersion)
    NotifyEnter(room_id, service::kEnterStepLocalSetup, base::core::kResEnterDataFormat, nullptr);

  auto entry = std::make_shared<Entry>();
  std::string device, connection, addresses, data_folder;
  uint64_t enter_room = 0;
  uint32_t log_level = 0;
  uint32_t timeout = 0;
  // The chain stops at the first member that fails, leaving the later ones at their defaults; none
  // of them is used then, as the entry is refused below.
  const bool readable = ReadText(data, key::kAppKey, entry->app_key) && ReadText(data, key::kAccount, entry->account) &&
                        ReadText(data, key::kDeviceId, device) && ReadText(data, key::kConnectionId, connection) &&
                        base::core::ReadJsonInteger(data[key::kRoomId], enter_room) &&
                        ReadText(data, key::kEnterUuid, entry->session_id) &&
                        ReadText(data, key::kLinkAddresses, addresses) &&
                        ReadText(data, key::kDataFolder, data_folder) &&
                        base::core::ReadJsonInteger(data[key::kLogLevel], log_level) &&
                        ReadText(data, key::kLoginToken, entry->login_token) &&
                        base::core::ReadJsonInteger(data[key::kTimeout], timeout);
  entry->link_settings = PlatformConfig::GetInstance()->Read(data);
  if (!readable || !entry->link_settings || !IsUsableDataPath(data_folder)) {
    YLOG_ERR("Chatroom enter data of room {0} has members of the wrong kind") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    return false;
  }
  // The server puts the client in the room the enter data names; the host's
  // callbacks would speak of another one.
  if (room_id < 0 || enter_room != static_cast<uint64_t>(room_id)) {
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615 and could
    // match an enter room of that value.
    YLOG_ERR("Chatroom enter data made for room {0} refused for room {1}") << enter_room << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    return false;
  }
  // Application key, account and session id go into the bag for the service and also stay in the
  // Entry, from which StartRoom sets up the core itself.
  entry->properties.put_string(kTagAppKey, entry->app_key);
  entry->properties.put_string(kTagAccount, entry->account);
  entry->properties.put_string(kTagDevice, device);
  entry->properties.put_string(kTagConnection, connection);
  entry->properties.put_uint64(kTagRoom, enter_room);
  entry->properties.put_string(kTagSession, entry->session_id);
  // "null" (no addresses) and anything else that is no list give none: a
  // room without a link server could never be entered.
  (void)base::extension::ParseTextArray(addresses, entry->addresses);
  if (entry->addresses.empty()) {
    YLOG_ERR("Chatroom enter data of room {0} names no link server") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    return false;
  }
  // Capped while still unsigned: 5000 becomes 3600, and a value above the int range cannot turn
  // negative in the cast.
  entry->timeout_s = static_cast<int>(std::min<uint32_t>(timeout, 3600));
  ReadEnterInfo(enter_info, entry->properties, nullptr);

  // Has to come before EnterRoom: on the first entry, or the first after a clean-up, it also opens
  // `closing_rooms_`, which otherwise may still answer kShut. A level of 9 is passed as 6.
  EnsureGlobalThreads(data_folder, static_cast<int>(std::min<uint32_t>(log_level, 6)));
  // EnterRoom has already made the failure callback, so none is added here.
  if (!EnterRoom(room_id, std::move(entry)))
    return false;
  YLOG_APP("Chatroomisc_service{0})") << room_id;
  return true;
}

// Builds the same Entry without enter data. `account`, `login_token` and `link_settings` stay
// unset, so StartRoom leaves the core's uid and link settings alone; the generated account travels
// only in the property bag.
bool ChatRoomManager::InvokeInitUnderAnoymity(int64_t room_id, const std::string& anonymity,
                                              const std::string& enter_info) {
  entering_rooms_.Add(room_id);
  auto entry = std::make_shared<Entry>();
  entry->session_id = base::core::GetUUID();
  bool random = false;
  ReadEnterInfo(enter_info, entry->properties, &random);
  std::string data_folder;
  // Stays in force when the settings have no log level or a null one.
  uint32_t log_level = kDefaultLogLevel;
  bool readable = RandomIdReadable(enter_info);
  Json::Value settings;
  // Settings that are no object are not refused at this point: the data folder stays empty and the
  // path check below decides.
  if (base::extension::ParseJson(anonymity, settings) && settings.isObject()) {
    if (ReadText(settings, "app_key", entry->app_key))
      entry->properties.put_string(kTagAppKey, entry->app_key);
    (void)ReadText(settings, "app_data_path", data_folder);
    if (!settings["log_level"].isNull() && !base::core::ReadJsonInteger(settings["log_level"], log_level))
      readable = false;
    std::string addresses;
    if (ReadText(settings, "address", addresses))
      (void)base::extension::ParseTextArray(addresses, entry->addresses);
  }
  // A level of 1.5, true or "1" is none the host chose either.
  if (!readable) {
    // The code differs from the other local refusals, so the host can tell a badly typed number
    // from an entry that could not be set up.
    YLOG_ERR("Chatroom anonymous entry of room {0} refused: an integer of another kind") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResParameterError, nullptr);
    return false;
  }
  if (!IsUsableDataPath(data_folder)) {
    YLOG_ERR("Chatroom anonymous entry of room {0} refused: data folder is no full path") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    return false;
  }
  EnsureGlobalThreads(data_folder, static_cast<int>(std::min<uint32_t>(log_level, 6)));
  YLOG_APP("Chatroom init begin ({0})") << room_id;
  entry->properties.put_string(kTagDevice, DeviceIdOrUuid("get device empty!", nbase::LV_ERR));
  entry->properties.put_string(kTagConnection, std::string());
  entry->properties.put_uint64(kTagRoom, static_cast<uint64_t>(room_id));
  entry->properties.put_string(kTagSession, entry->session_id);
  entry->properties.put_uint32(kTagAnonymous, 1);
  // The application key must have been read by now, because the account that is not random is
  // derived from it.
  entry->properties.put_string(kTagAccount, CreateAnoymityAccID(entry->app_key, random));
  entry->timeout_s = base::core::GlobalConfig::GetInstance()->custom_timeout_;
  if (!EnterRoom(room_id, std::move(entry)))
    return false;
  YLOG_APP("Chatroom init end ({0})") << room_id;
  return true;
}

// Failure is reported once, at the end, for both a shut library and a core that could not be made.
// By then Admit has returned, so the host's callback does not run under the closing rooms' lock.
bool ChatRoomManager::EnterRoom(int64_t room_id, std::shared_ptr<const Entry> entry, bool again) {
  std::shared_ptr<base::core::IYubCore> core;
  bool started = false;
  // `started` and `core` are filled by the lambda when the room is admitted; if the entry is
  // queued or refused they keep their initial values. `entry` is copied into the restart, as it is
  // still needed for the login.
  const ClosingRooms::Admission admission =
      closing_rooms_.Admit(room_id, Restart(room_id, entry), [&] { started = StartRoom(room_id, *entry, &core); });
  switch (admission) {
    case ClosingRooms::Admission::kQueued:
      YLOG_APP("Chatroom({0}) entered while its core closes: the entry starts on a new core") << room_id;
      // True although nothing runs yet: the entry stays counted, and its final callback comes from
      // the restart or from the clean-up.
      return true;
    case ClosingRooms::Admission::kShut:
      YLOG_WAR("Chatroom({0}) entry refused: the library is being cleaned up") << room_id;
      break;
    case ClosingRooms::Admission::kOpen:
      if (started) {
        // Posted after StartRoom has queued the services' data on the same core thread, so the
        // login finds that data in place.
        PostEnterLogin(room_id, core, std::move(entry), again);
        return true;
      }
      break;
  }
  CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
  return false;
}

ClosingRooms::Start ChatRoomManager::Restart(int64_t room_id, std::shared_ptr<const Entry> entry) {
  // The weak callback does nothing once the manager is gone. EnterRoom's result can be dropped
  // because a failure has already reached the host through the enter callback.
  return ToWeakCallback([this, room_id, entry] { (void)EnterRoom(room_id, entry, false); });
}

// On success `*core` holds the room's core, new or kept, and the caller posts the login. For a new
// core the settings, session id and uid are set directly, and the services' data is queued to the
// core thread.
bool ChatRoomManager::StartRoom(int64_t room_id, const Entry& entry, std::shared_ptr<base::core::IYubCore>* core) {
  EnsureLinkServiceFactory();
  YLOG_APP("Chatroom init begin ({0})") << room_id;
  // A room entered again keeps its core and what its service was given: its
  // core thread may be reading that right now.
  const bool entered_before = base::core::ServiceOf<service::ChatRoomService>(service::IYubCore_Get(room_id)) != nullptr;
  // `entered_before` is read ahead of this call, since afterwards a newly made core would have the
  // service too and look like one entered earlier.
  if (!InitChatroomEx(room_id, entry.app_key)) {
    // Every room core id is in use; core 0 is the IM library's.
    YLOG_ERR("Chatroom init service error ({0}): no room core free") << room_id;
    return false;
  }
  YLOG_APP("Windows ntdll file version: {0}") << std::string();
  YLOG_APP("yub chatroom sdk dll file version: {0}_{1}") << std::string() << 1;
  YLOG_APP("Room({0}) init, {1} link servers") << room_id << entry.addresses.size();
  *core = service::IYubCore_Get(room_id);
  if (!*core) {
    YLOG_ERR("Chatroom init service error ({0})") << room_id;
    return false;
  }
  // The login is still posted for this entry, but its addresses, token, session id and link
  // settings go unused.
  if (entered_before)
    return true;
  if (entry.link_settings)
    PlatformConfig::ApplyToCore((*core)->GetCoreID(), *entry.link_settings);
  (*core)->SetSessionID(entry.session_id);
  if (!entry.account.empty())
    (*core)->SetUid(entry.account);
  // The services get their data on their own thread, ahead of the login the
  // caller posts next.
  RunOnCore(FROM_HERE, *core, [room_id, entry](base::core::IYubCore& room_core) {
    // `entry` is the task's own copy, as the caller's may be gone when this runs. A service the
    // core does not have is skipped without failing the entry.
    if (auto* chatroom = base::core::ServiceOf<service::ChatRoomService>(&room_core))
      chatroom->InitChatRoomService(room_id, room_core.GetCoreID(), entry.properties, entry.addresses,
                                    entry.login_token, entry.timeout_s);
    if (auto* notify = base::core::ServiceOf<service::NotifyService>(&room_core))
      notify->InvokeInitService(room_id);
    if (auto* user = base::core::ServiceOf<service::UserService>(&room_core))
      user->InvokeInitService(room_id);
    if (auto* misc = base::core::ServiceOf<service::MiscService>(&room_core))
      misc->InvokeInitService(room_id);
  });
  return true;
}

// With `random` each call gives a new account. Without it the same key and device id give the same
// one, as long as the device id is not empty; an empty one is replaced by a UUID, and the account
// then changes too.
std::string ChatRoomManager::CreateAnoymityAccID(const std::string& app_key, bool random) {
  std::string seed;
  if (random) {
    seed = base::core::GetUUID();
  } else {
    const std::string device =
        DeviceIdOrUuid("create anoymity accid device id empty use uuid!", nbase::LV_WAR);
    // The first digest's 32 digits plus "0" make a 33-character seed, which is hashed once more
    // below.
    seed = base::core::GetMD5(app_key + device) + "0";
  }
  // "a_" and 32 digits are 34 characters; the cut at 16 keeps the prefix and 14 digits.
  const std::string account = ("a_" + base::core::GetMD5(seed)).substr(0, 16);
  YLOG_APP("Generate anoymity account id: {0} appkey: {1} random: {2}")
      << account << app_key << (random ? "true" : "false");
  return account;
}

}  // namespace yub_chatroom
