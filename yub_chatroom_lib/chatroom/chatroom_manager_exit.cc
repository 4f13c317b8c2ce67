// Leaving a room: the exit request, the exit reports (the server's answer
// or a kick-out) turned into the host's exit callback, and the room's core
// closed on the global thread afterwards.
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include "core/core/result_code.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/core_manager.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

constexpr int kResultOk = base::core::ResultOk;

}  // namespace

void ChatRoomManager::InvokeExit(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_APP("Chatroom invoke exit but core is nullptr ({0})") << room_id;
    CallExit(room_id, kResultOk, service::kExitNormal, nullptr);
    return;
  }
  RunOnCore(FROM_HERE, core, ToWeakCallback([this, room_id](base::core::IYubCore&) { DoExit(room_id); }));
}

void ChatRoomManager::DoExit(int64_t room_id) {
  TriggerForCheckNetwork::GetInstance()->RemoveRoomID(room_id);
  std::shared_ptr<base::core::IYubCore> core;
  int code = CheckChatRoom(room_id, &core, kCheckExit);
  if (core)
    DCHECK_ON_THREAD(core->CoreThreadId());
  service::ChatRoomService* chatroom = base::core::ServiceOf<service::ChatRoomService>(core);
  if (!chatroom)
    code = base::core::kResSDKNotReady;
  if (core)
    core->EnableAutoRelogin(false);
  if (code == kResultOk) {
    chatroom->ExitChatRoom();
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
  DCHECK_ON_THREAD(core->CoreThreadId());
  const int code = result->error_code_;
  const int64_t room_id = result->room_id_;
  const service::ChatRoomExitReason reason = result->exit_reason_;
  // Not a row: the room's logout runs after the service's dispatch it came
  // from, since it lets the room's services go.
  RunOnCore(FROM_HERE, core,
            ToWeakCallback([this, code, room_id, reason, ext = result->ext_](base::core::IYubCore&) {
              DoInvokeExitCallback(code, room_id, reason, ext);
            }));
}

void ChatRoomManager::DoInvokeExitCallback(int error_code, int64_t room_id, service::ChatRoomExitReason reason,
                                           const std::string& ext) {
  DCHECK_ON_THREAD(RoomCoreThread(room_id));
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
