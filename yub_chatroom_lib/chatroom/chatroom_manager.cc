#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include "yub_chatroom_lib/misc/misc_manager.h"
#include "yub_chatroom_service/service/misc/misc_service.h"

#include <utility>

#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/result_code.h"
#include "core/core/service/link/link_service.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/core_manager.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_lib/helper/platform_config.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/notify/notify_service.h"
#include "yub_chatroom_service/service/user/user_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace key = base::core::enter_data;

namespace {

constexpr int kResultOk = base::core::ResultOk;
constexpr int kResultNotReady = 20000;
constexpr int kResultNotLoggedIn = base::core::ResultNotLoggedIn;
constexpr int kResultAlreadyLoggedIn = 20002;
constexpr int kResultEnterDataFormat = 20003;
constexpr int kResultLinkFailed = 10001;
constexpr int kDefaultLogLevel = 5;
constexpr int kLoginTimeoutsBeforeSwitch = 3;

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
  const std::pair<const char*, uint32_t> members[] = {
      {"nick", kTagNick}, {"avatar", kTagAvatar}, {"ext", kTagExt}, {"notify_ext", kTagNotifyExt}};
  for (const auto& member : members) {
    std::string value;
    if (ReadText(info, member.first, value))
      properties.put_string(member.second, value);
  }
  int32_t random_id = 0;
  if (random && base::core::ReadJsonInteger(info["random_id"], random_id))
    *random = random_id == 1;
}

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
  if (!base::core::HasLinkServiceFactory())
    base::core::InstallLinkService();
}

service::ChatRoomService* ChatRoomServiceOf(const std::shared_ptr<base::core::IYubCore>& core) {
  return core ? dynamic_cast<service::ChatRoomService*>(core->GetService(base::core::SVID_YUB_CHATROOM)) : nullptr;
}

}  // namespace

ChatRoomManager::ChatRoomManager() = default;

ChatRoomManager::~ChatRoomManager() {
  // A host that never cleaned up: the threads end with the manager.
  for (const auto& thread : global_threads_)
    thread->Stop();
}

// ---------------------------------------------------------------------------
// Host callbacks

void ChatRoomManager::RegEnterCallback(EnterCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  enter_callback_ = std::move(callback);
}

void ChatRoomManager::RegExitCallback(ExitCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  exit_callback_ = std::move(callback);
}

void ChatRoomManager::RegLinkConditionCallback(LinkConditionCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  link_condition_callback_ = std::move(callback);
}

void ChatRoomManager::CallEnter(int64_t room_id, int step, int code, const char* result) {
  EnterCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = enter_callback_;
  }
  if (callback)
    callback(room_id, step, code, result);
}

void ChatRoomManager::CallExit(int64_t room_id, int code, int reason, const char* ext) {
  ExitCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = exit_callback_;
  }
  if (callback)
    callback(room_id, code, reason, ext);
}

void ChatRoomManager::CallLinkCondition(int64_t room_id, int condition) {
  LinkConditionCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = link_condition_callback_;
  }
  if (callback)
    callback(room_id, condition);
}

void ChatRoomManager::InvokeLinkConditionCallback(const LinkConditionParam& param) {
  CallLinkCondition(param.room_id, param.condition);
}

// ---------------------------------------------------------------------------
// Global threads and clean-up

bool ChatRoomManager::EnsureGlobalThreads(const std::string& data_path, int log_level) {
  std::lock_guard<std::mutex> hold(global_threads_lock_);
  if (!global_threads_.empty())
    return false;
  SetAppDataPath(std::string(), data_path);
  InitLog(log_level);
  (void)service::PrecreateGlobalThreads(global_threads_);
  for (const auto& thread : global_threads_) {
    if (!thread->Start())
      YLOG_ERR("chatroom global thread did not start");
    // A task posted to 62000 or 62001 before the thread registered its
    // number would be dropped.
    thread->WaitUntilThreadStarted();
  }
  DoClearLog();
  YLOG_APP("Init global thread end.");
  return true;
}

bool ChatRoomManager::PostHostTask(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(service::kThreadChatRoomCallbackGlobal, std::move(task));
}

bool ChatRoomManager::HasGlobalThreads() {
  std::lock_guard<std::mutex> hold(global_threads_lock_);
  return !global_threads_.empty();
}

void ChatRoomManager::InvokeCleanup() {
  (void)CoreManager::IYubCore_Clean();
  base::core::CoreThreadList threads;
  {
    std::lock_guard<std::mutex> hold(global_threads_lock_);
    threads.swap(global_threads_);
  }
  for (const auto& thread : threads)
    thread->Stop();
}

void ChatRoomManager::InvokeSetMsgsBatchReport(bool batch) {
  service::RoomMessages::SetBatchReport(batch);
}

// ---------------------------------------------------------------------------
// Entering

bool ChatRoomManager::InvokeInit(int64_t room_id, const std::string& enter_data, const std::string& enter_info) {
  Json::Value data;
  std::string missing;
  const base::core::EnterDataRead read = base::core::ReadEnterData(enter_data, &data, &missing);
  if (read != base::core::EnterDataRead::kOk) {
    YLOG_ERR("Chatroom enter data refused ({0}), missing: {1}") << room_id << missing;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  int32_t format = 0;
  if (!base::core::ReadJsonInteger(data[key::kFormat], format) || format != key::kFormatVersion)
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultEnterDataFormat, nullptr);

  Entry entry;
  std::string device, connection, addresses, data_folder;
  uint64_t enter_room = 0;
  uint32_t log_level = 0;
  uint32_t timeout = 0;
  const bool readable = ReadText(data, key::kAppKey, entry.app_key) && ReadText(data, key::kAccount, entry.account) &&
                        ReadText(data, key::kDeviceId, device) && ReadText(data, key::kConnectionId, connection) &&
                        base::core::ReadJsonInteger(data[key::kRoomId], enter_room) &&
                        ReadText(data, key::kEnterUuid, entry.session_id) &&
                        ReadText(data, key::kLinkAddresses, addresses) &&
                        ReadText(data, key::kDataFolder, data_folder) &&
                        base::core::ReadJsonInteger(data[key::kLogLevel], log_level) &&
                        ReadText(data, key::kLoginToken, entry.login_token) &&
                        base::core::ReadJsonInteger(data[key::kTimeout], timeout);
  const std::optional<RoomLinkSettings> link_settings = PlatformConfig::GetInstance()->Read(data);
  if (!readable || !link_settings || !IsUsableDataPath(data_folder)) {
    YLOG_ERR("Chatroom enter data of room {0} has members of the wrong kind") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  // The server puts the client in the room the enter data names; the host's
  // callbacks would speak of another one.
  if (room_id < 0 || enter_room != static_cast<uint64_t>(room_id)) {
    YLOG_ERR("Chatroom enter data made for room {0} refused for room {1}") << enter_room << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  entry.properties.put_string(kTagAppKey, entry.app_key);
  entry.properties.put_string(kTagAccount, entry.account);
  entry.properties.put_string(kTagDevice, device);
  entry.properties.put_string(kTagConnection, connection);
  entry.properties.put_uint64(kTagRoom, enter_room);
  entry.properties.put_string(kTagSession, entry.session_id);
  // "null" (no addresses) and anything else that is no list give none: a
  // room without a link server could never be entered.
  (void)base::extension::ParseTextArray(addresses, entry.addresses);
  if (entry.addresses.empty()) {
    YLOG_ERR("Chatroom enter data of room {0} names no link server") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  entry.timeout_s = static_cast<int>(std::min<uint32_t>(timeout, 3600));
  ReadEnterInfo(enter_info, entry.properties, nullptr);

  EnsureGlobalThreads(data_folder, static_cast<int>(std::min<uint32_t>(log_level, 6)));
  const bool fresh = service::IYubCore_Get(room_id) == nullptr;
  if (!StartRoom(room_id, entry))
    return false;
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (fresh && core)
    PlatformConfig::ApplyToCore(core->GetCoreID(), *link_settings);
  YLOG_APP("Chatroomisc_service{0})") << room_id;
  return true;
}

bool ChatRoomManager::InvokeInitUnderAnoymity(int64_t room_id, const std::string& anonymity,
                                              const std::string& enter_info) {
  Entry entry;
  entry.session_id = base::core::GetUUID();
  bool random = false;
  ReadEnterInfo(enter_info, entry.properties, &random);
  std::string data_folder;
  uint32_t log_level = kDefaultLogLevel;
  Json::Value settings;
  if (base::extension::ParseJson(anonymity, settings) && settings.isObject()) {
    if (ReadText(settings, "app_key", entry.app_key))
      entry.properties.put_string(kTagAppKey, entry.app_key);
    (void)ReadText(settings, "app_data_path", data_folder);
    (void)base::core::ReadJsonInteger(settings["log_level"], log_level);
    std::string addresses;
    if (ReadText(settings, "address", addresses))
      (void)base::extension::ParseTextArray(addresses, entry.addresses);
  }
  if (!IsUsableDataPath(data_folder)) {
    YLOG_ERR("Chatroom anonymous entry of room {0} refused: data folder is no full path") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  EnsureGlobalThreads(data_folder, static_cast<int>(std::min<uint32_t>(log_level, 6)));
  YLOG_APP("Chatroom init begin ({0})") << room_id;
  entry.properties.put_string(kTagDevice, DeviceIdOrUuid("get device empty!", nbase::LV_ERR));
  entry.properties.put_string(kTagConnection, std::string());
  entry.properties.put_uint64(kTagRoom, static_cast<uint64_t>(room_id));
  entry.properties.put_string(kTagSession, entry.session_id);
  entry.properties.put_uint32(kTagAnonymous, 1);
  entry.properties.put_string(kTagAccount, CreateAnoymityAccID(entry.app_key, random));
  entry.timeout_s = base::core::GlobalConfig::GetInstance()->custom_timeout_;
  if (!StartRoom(room_id, entry))
    return false;
  YLOG_APP("Chatroom init end ({0})") << room_id;
  return true;
}

bool ChatRoomManager::StartRoom(int64_t room_id, const Entry& entry) {
  EnsureLinkServiceFactory();
  YLOG_APP("Chatroom init begin ({0})") << room_id;
  // A room entered again keeps its core and what its service was given: its
  // core thread may be reading that right now.
  const bool entered_before = ChatRoomServiceOf(service::IYubCore_Get(room_id)) != nullptr;
  if (!InitChatroomEx(room_id, entry.app_key)) {
    // Every room core id is in use; core 0 is the IM library's.
    YLOG_ERR("Chatroom init service error ({0}): no room core free") << room_id;
    CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
    return false;
  }
  YLOG_APP("Windows ntdll file version: {0}") << std::string();
  YLOG_APP("yub chatroom sdk dll file version: {0}_{1}") << std::string() << 1;
  YLOG_APP("Room({0}) init, {1} link servers") << room_id << entry.addresses.size();
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_ERR("Chatroom init service error ({0})") << room_id;
    return false;
  }
  if (entered_before)
    return true;
  core->SetSessionID(entry.session_id);
  if (!entry.account.empty())
    core->SetUid(entry.account);
  if (service::ChatRoomService* chatroom = ChatRoomServiceOf(core))
    chatroom->InitChatRoomService(room_id, core->GetCoreID(), entry.properties, entry.addresses, entry.login_token,
                                  entry.timeout_s);
  if (auto* notify = dynamic_cast<service::NotifyService*>(core->GetService(base::core::SVID_YUB_NOTIFY)))
    notify->InvokeInitService(room_id);
  if (auto* user = dynamic_cast<service::UserService*>(core->GetService(base::core::SVID_YUB_USER)))
    user->InvokeInitService(room_id);
  if (auto* misc = dynamic_cast<service::MiscService*>(core->GetService(base::core::SVID_YUB_MISC)))
    misc->InvokeInitService(room_id);
  return true;
}

std::string ChatRoomManager::CreateAnoymityAccID(const std::string& app_key, bool random) {
  std::string seed;
  if (random) {
    seed = base::core::GetUUID();
  } else {
    const std::string device =
        DeviceIdOrUuid("create anoymity accid device id empty use uuid!", nbase::LV_WAR);
    seed = base::core::GetMD5(app_key + device) + "0";
  }
  const std::string account = ("a_" + base::core::GetMD5(seed)).substr(0, 16);
  YLOG_APP("Generate anoymity account id: {0} appkey: {1} random: {2}")
      << account << app_key << (random ? "true" : "false");
  return account;
}

// ---------------------------------------------------------------------------
// Admission, login and its result

int ChatRoomManager::CheckChatRoom(int64_t room_id, std::shared_ptr<base::core::IYubCore>* core,
                                   CheckChatRoomType kind) {
  *core = service::IYubCore_Get(room_id);
  // Only whether the core has the service: it is not touched here.
  if (!*core || !(*core)->GetService(base::core::SVID_YUB_CHATROOM))
    return kResultNotReady;
  switch ((*core)->GetLoginStatus()) {
    case base::core::kLoginStatusNone:
      return kind == kCheckLogin ? kResultOk : kResultNotLoggedIn;
    case base::core::kLoginStatusLogining:
      return kind == kCheckExit ? kResultOk : kResultNotLoggedIn;
    case base::core::kLoginStatusLogined:
      return kind == kCheckLogin ? kResultAlreadyLoggedIn : kResultOk;
    case base::core::kLoginStatusKicked:
    case base::core::kLoginStatusKickedReason3:
    case base::core::kLoginStatusLogouting:
      return kind == kCheckLogin ? kResultOk : kResultNotLoggedIn;
    default:
      return kResultOk;
  }
}

service::ChatRoomService* ChatRoomManager::ChatRoomServiceOnCore(const std::shared_ptr<base::core::IYubCore>& core) {
  return ChatRoomServiceOf(core);
}

void ChatRoomManager::RunOnCore(const std::shared_ptr<base::core::IYubCore>& core,
                                std::function<void(base::core::IYubCore&)> work) {
  if (!core)
    return;
  // Weak: the task waits in the core's own queue.
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  core->PostTask([weak_core, work = std::move(work)] {
    std::shared_ptr<base::core::IYubCore> alive = weak_core.lock();
    if (!alive)
      return;
    DCHECK_ON_THREAD(alive->CoreThreadId());
    work(*alive);
  });
}

void ChatRoomManager::RunOnRoom(const std::shared_ptr<base::core::IYubCore>& core,
                                std::function<void(service::ChatRoomService&)> work) {
  RunOnCore(core, [work = std::move(work)](base::core::IYubCore& room_core) {
    if (auto* chatroom = dynamic_cast<service::ChatRoomService*>(room_core.GetService(base::core::SVID_YUB_CHATROOM)))
      work(*chatroom);
  });
}

void ChatRoomManager::InvokeLogin(int64_t room_id, bool relogin) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  core->PostTask(ToWeakCallback([this, room_id, relogin] { DoLogin(room_id, relogin); }));
}

void ChatRoomManager::DoLogin(int64_t room_id, bool relogin) {
  std::shared_ptr<base::core::IYubCore> core;
  const int code = CheckChatRoom(room_id, &core, kCheckLogin);
  if (core)
    DCHECK_ON_THREAD(core->CoreThreadId());
  service::ChatRoomService* chatroom = ChatRoomServiceOf(core);
  switch (chatroom ? code : kResultNotReady) {
    case kResultOk:
      core->SetReloginFlag(relogin);
      chatroom->Invoke_LoginChatRoom();
      return;
    case kResultNotLoggedIn:
      YLOG_APP("Chatroom invoke login the last login undone ({0})") << room_id;
      CallEnter(room_id, service::kEnterStepConnecting, kResultNotLoggedIn, nullptr);
      return;
    case kResultAlreadyLoggedIn:
      YLOG_APP("Chatroom invoke login but already login ({0})") << room_id;
      CallEnter(room_id, service::kEnterStepLoginResult, kResultAlreadyLoggedIn, nullptr);
      return;
    default:
      CallEnter(room_id, service::kEnterStepLocalSetup, kResultNotReady, nullptr);
      return;
  }
}

void ChatRoomManager::InvokeLoginCallback(base::core::IAsynCallbackParam* param) {
  auto* result = static_cast<service::EnterChatRoomParam*>(param);
  const int64_t room_id = result->room_id_;
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  Json::Value json;
  int code = result->error_code_;
  if (result->step_ == service::kEnterStepLinkResult) {
    if (code == kResultOk) {
      CallLinkCondition(room_id, kLinkConditionAlive);
    } else {
      YLOG_APP("Room({0}) enter failed, error code:{1}, step:{2}") << room_id << code << result->step_;
      TriggerForCheckNetwork::GetInstance()->RemoveRoomID(room_id);
      core->EnableAutoRelogin(false);
      core->SetLoginStatus(base::core::kLoginStatusNone);
      CallLinkCondition(room_id, kLinkConditionDeadAndNoRetry);
      code = kResultLinkFailed;
    }
  } else if (result->step_ == service::kEnterStepLoginResult) {
    if (code == kResultOk) {
      core->SetLoginStatus(base::core::kLoginStatusLogined);
      YLOG_APP("------------------------------------------yub chatroom({0}): entered------------------------------------------")
          << service::IYubCore_GetRoomID(core->GetCoreID());
      TriggerForCheckNetwork::GetInstance()->RemoveRoomID(room_id);
      core->EnableAutoRelogin(true);
      json = Json::Value(Json::objectValue);
      Json::Value room_info(Json::objectValue);
      Json::Value my_info(Json::objectValue);
      ChatRoomInfoPropertyToJsonValue(result->room_info_, room_info);
      ChatRoomMemberInfoPropertyToJsonValue(result->my_info_, my_info);
      json["room_info"] = room_info;
      json["my_info"] = my_info;
      if (auto* misc = dynamic_cast<service::MiscService*>(core->GetService(base::core::SVID_YUB_MISC))) {
        misc->Invoke_InitUlkCache();
        misc->RegisterNotifySDKLogUploadCallback(NotifySDKLogUploadCallback);
      }
      std::lock_guard<std::mutex> hold(timeout_counts_lock_);
      login_timeout_counts_[room_id] = 0;
    } else {
      OnLoginFailed(room_id, code, core);
    }
  }
  const std::string text = base::extension::WriteStyledJson(json);
  CallEnter(room_id, result->step_, code, text.c_str());
}

void ChatRoomManager::OnLoginFailed(int64_t room_id, int code, const std::shared_ptr<base::core::IYubCore>& core) {
  core->SetLoginStatus(base::core::kLoginStatusNone);
  YLOG_APP("Room({0}) enter failed, error code:{1}, step:{2}") << room_id << code << service::kEnterStepLoginResult;
  service::ChatRoomService* chatroom = ChatRoomServiceOf(core);
  TriggerForCheckNetwork* check = TriggerForCheckNetwork::GetInstance();
  if (code == 404 || code == 500 || code == 13002) {
    if (chatroom)
      chatroom->SwitchLinkServer();
    core->EnableAutoRelogin(true);
    check->AddRoomID(room_id);
    CallLinkCondition(room_id, kLinkConditionDeadAndRetry);
    return;
  }
  if (code == 408) {
    bool switch_server = false;
    {
      std::lock_guard<std::mutex> hold(timeout_counts_lock_);
      int& count = login_timeout_counts_[room_id];
      switch_server = count >= kLoginTimeoutsBeforeSwitch;
      count = switch_server ? 1 : count + 1;
    }
    if (switch_server) {
      core->EnableAutoRelogin(false);
      check->RemoveRoomID(room_id);
      if (chatroom)
        chatroom->SwitchLinkServer();
    }
    core->EnableAutoRelogin(true);
    if (!check->IsRoomChecking(room_id))
      check->AddRoomID(room_id);
    CallLinkCondition(room_id, kLinkConditionDeadAndRetry);
    return;
  }
  check->RemoveRoomID(room_id);
  core->EnableAutoRelogin(false);
  CallLinkCondition(room_id, kLinkConditionDeadAndNoRetry);
}

// ---------------------------------------------------------------------------
// Leaving

void ChatRoomManager::InvokeExit(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_APP("Chatroom invoke exit but core is nullptr ({0})") << room_id;
    CallExit(room_id, kResultOk, service::kExitNormal, nullptr);
    return;
  }
  core->PostTask(ToWeakCallback([this, room_id] { DoExit(room_id); }));
}

void ChatRoomManager::DoExit(int64_t room_id) {
  TriggerForCheckNetwork::GetInstance()->RemoveRoomID(room_id);
  std::shared_ptr<base::core::IYubCore> core;
  int code = CheckChatRoom(room_id, &core, kCheckExit);
  if (core)
    DCHECK_ON_THREAD(core->CoreThreadId());
  service::ChatRoomService* chatroom = ChatRoomServiceOf(core);
  if (!chatroom)
    code = kResultNotReady;
  if (core)
    core->EnableAutoRelogin(false);
  if (code == kResultOk) {
    chatroom->Invoke_ExitChatRoom();
    return;
  }
  if (core)
    core->SetLoginStatus(base::core::kLoginStatusLogouting);
  PostCleanChatRoom(room_id);
  CallExit(room_id, code, service::kExitNormal, nullptr);
}

void ChatRoomManager::InvokeExitCallback(base::core::IAsynCallbackParam* param) {
  auto* result = static_cast<service::ExitChatRoomParam*>(param);
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(result->room_id_);
  if (!core)
    return;
  const int code = result->error_code_;
  const int64_t room_id = result->room_id_;
  const service::ChatRoomExitReason reason = result->exit_reason_;
  core->PostTask(ToWeakCallback([this, code, room_id, reason, ext = result->ext_] {
    DoInvokeExitCallback(code, room_id, reason, ext);
  }));
}

void ChatRoomManager::DoInvokeExitCallback(int error_code, int64_t room_id, service::ChatRoomExitReason reason,
                                           const std::string& ext) {
  LoginManager::GetInstance()->DoExit(room_id, reason);
  CallExit(room_id, error_code, reason, ext.c_str());
  if (std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id)) {
    core->SetLoginStatus(base::core::kLoginStatusLogouting);
    core->EnableAutoRelogin(false);
  }
  YLOG_APP("chatroom({0}) exit, error : {1}, reason : {2}")
      << room_id << error_code << service::ChatroomServiceHelper::GetChatroomExitReasonString(reason);
  PostCleanChatRoom(room_id);
}

void ChatRoomManager::PostCleanChatRoom(int64_t room_id) {
  if (!nbase::ThreadManager::PostTask(service::kThreadChatRoomGlobal,
                                      ToWeakCallback([this, room_id] { CleanChatRoom(room_id); })))
    YLOG_ERR("chatroom({0}) clean-up not posted: no global thread") << room_id;
}

void ChatRoomManager::CleanChatRoom(int64_t room_id) {
  DCHECK_ON_THREAD(service::kThreadChatRoomGlobal);
  (void)CoreManager::IYubCore_Close(room_id, 0);
  YLOG_APP("------------------------------------------yub ChatRoom({0}): exit------------------------------------------") << room_id;
}

}  // namespace yub_chatroom
