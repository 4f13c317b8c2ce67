/*
 * Creates a room's core, loads its services and closes cores, singly or all together.
 * InitChatroomEx keeps the set-up order: the core is created first, then LoadServices finds it
 * again by room id. From then on the chatroom service's reports pass through the small functions
 * here to the manager singletons. On closing, the platform configuration kept for the core's id is
 * dropped too.
 */
#include "yub_chatroom_lib/chatroom/core_manager.h"

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/room_message_manager.h"
#include "yub_chatroom_lib/helper/platform_config.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

// The chatroom service's reports, handed to the manager unchanged; they run
// on the room's core thread (connect results: its link thread).
void LoginChatRoomCallback(base::core::IAsynCallbackParam* param) {
  ChatRoomManager::GetInstance()->InvokeLoginCallback(param);
}

void ExitChatRoomCallback(base::core::IAsynCallbackParam* param) {
  ChatRoomManager::GetInstance()->InvokeExitCallback(param);
}

void ReceiveChatRoomMsgCallback(base::core::IAsynCallbackParam* param) {
  ChatRoomMsgManager::GetInstance()->InvokeReceiveMsgCallback(param);
}

void ReceiveChatRoomMsgsCallback(base::core::IAsynCallbackParam* param) {
  ChatRoomMsgManager::GetInstance()->InvokeReceiveMsgsCallback(param);
}

void HeartPingTimeoutCallback(base::core::IAsynCallbackParam* param) {
  ChatRoomManager::GetInstance()->InvokeHeartPingTimeoutCallback(param);
}

}  // namespace

bool CoreManager::IYubCore_Create(int64_t room_id, const std::string& app_key) {
  // A core that already exists counts as success and keeps its token; app_key is not applied to
  // it.
  if (service::IYubCore_Get(room_id))
    return true;
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Create(room_id);
  if (!core)
    return false;
  core->SetAppToken(app_key);
  return true;
}

bool CoreManager::IYubCore_Close(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core) {
  // False also when the destroy call fails, for instance for a null core. The configuration is
  // then left alone, since it is dropped only by the call that really removed the core.
  if (!core || !service::IYubCore_Destroy(room_id, core))
    return false;
  PlatformConfig::ForgetCore(core->GetCoreID());
  return true;
}

bool CoreManager::IYubCore_Clean() {
  // The returned list holds shared pointers, so each core stays alive until its own Cleanup has
  // run.
  for (const std::shared_ptr<base::core::IYubCore>& core : service::IYubCore_Clean()) {
    PlatformConfig::ForgetCore(core->GetCoreID());
    core->Cleanup();
  }
  return true;
}

void CoreManager::LoadServices(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_ERR("Load Yub Chatroom({0}) PreLogin Services Error") << room_id;
    return;
  }
  // A room entered again keeps the services it has.
  if (core->GetService(base::core::SVID_YUB_CHATROOM))
    return;
  // Reached only on the first load of a core, as the check above returns once the service is
  // there; the callbacks are thus not registered again on a repeated entry.
  core->RegisterDisConnectCallback(DisconnectCallback);
  const std::string folder = base::extension::GetAppDataPath();
  if (!folder.empty())
    core->SetAppDataDirectory(folder);
  else
    YLOG_ERR("Load Yub Load Chatroom({0}): Can't get app data directory!!!") << room_id;
  (void)service::LoadChatRoomServices(core);
  // Held: this is the host's thread, and the room may leave meanwhile.
  auto chatroom = base::core::HoldServiceOf<service::ChatRoomService>(core);
  // The result of the load is ignored above; a failed load shows here, as the missing service.
  if (!chatroom) {
    YLOG_ERR("Load Yub Load Chatroom({0}) Services Error") << room_id;
    return;
  }
  chatroom->RegisterExitChatRoomMsgCallback(ExitChatRoomCallback);
  chatroom->RegisterLoginChatRoomCallback(LoginChatRoomCallback);
  chatroom->RegisterReceiveChatRoomMsgCallback(ReceiveChatRoomMsgCallback);
  chatroom->RegisterReceiveChatRoomMsgsCallback(ReceiveChatRoomMsgsCallback);
  chatroom->RegisterHeartPingTimeoutCallback(HeartPingTimeoutCallback);
}

// True means the room has a core, not that its services loaded: LoadServices returns nothing and
// only logs a failure.
bool InitChatroomEx(int64_t room_id, const std::string& app_key) {
  if (!CoreManager::IYubCore_Create(room_id, app_key))
    return false;
  CoreManager::LoadServices(room_id);
  return true;
}

}  // namespace yub_chatroom
