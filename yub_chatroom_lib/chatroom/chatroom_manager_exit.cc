// Leaving a room: the exit request, the exit reports (the server's answer
// or a kick-out) turned into the host's exit callback, and the room's core
// closed on the global thread afterwards. From the moment the exit is
// decided until that core is gone, the room is closing (closing_rooms.h):
// an entry the host makes meanwhile, from inside the exit callback too,
// waits for the room's next core.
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
  // The room's requests still queued ahead of the exit are let go from now
  // on (RunOnRoom), and those asked meanwhile with them.
  core->MarkEnding();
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
  if (!core) {
    CallExit(room_id, code, service::kExitNormal, nullptr);
    return;
  }
  closing_rooms_.Mark(room_id, core);
  core->SetLoginStatus(base::core::kLoginStatusLogouting);
  PostCleanChatRoom(room_id, core);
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
  // Closing from here on, in order with the entries' logins on this thread:
  // a login asked after this report waits for the room's next core.
  closing_rooms_.Mark(room_id, core);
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
  // Gone only when the library's clean-up took the room's core, which
  // closes it itself.
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  core->SetLoginStatus(base::core::kLoginStatusLogouting);
  core->EnableAutoRelogin(false);
  YLOG_APP("chatroom({0}) exit, error : {1}, reason : {2}")
      << room_id << error_code << service::ChatroomServiceHelper::GetChatroomExitReasonString(reason);
  PostCleanChatRoom(room_id, core);
}

void ChatRoomManager::PostCleanChatRoom(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core) {
  // Weak: a core the library's clean-up took meanwhile is not kept for this.
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  if (nbase::ThreadManager::PostTask(service::kThreadChatRoomGlobal,
                                     ToWeakCallback([this, room_id, weak_core] { CleanChatRoom(room_id, weak_core); })))
    return;
  // Only the library's clean-up stops that thread, and it takes the rooms'
  // cores itself.
  YLOG_ERR("chatroom({0}) clean-up not posted: no global thread") << room_id;
  StartWaiting(room_id, closing_rooms_.Release(room_id, weak_core));
}

void ChatRoomManager::CleanChatRoom(int64_t room_id, const std::weak_ptr<base::core::IYubCore>& core) {
  DCHECK_ON_THREAD(service::kThreadChatRoomGlobal);
  // Another clean-up of the same core (an exit asked again while it
  // closed) finds it gone, and leaves the room's next core alone.
  if (std::shared_ptr<base::core::IYubCore> closing = core.lock()) {
    (void)CoreManager::IYubCore_Close(room_id, closing);
    YLOG_APP("------------------------------------------yub ChatRoom({0}): exit------------------------------------------") << room_id;
  }
  StartWaiting(room_id, closing_rooms_.Release(room_id, core));
}

void ChatRoomManager::StartWaiting(int64_t room_id, std::vector<ClosingRooms::Start> waiting) {
  if (!waiting.empty())
    YLOG_APP("chatroom({0}): {1} entries made while it closed start now") << room_id << waiting.size();
  for (ClosingRooms::Start& start : waiting)
    start();
}

}  // namespace yub_chatroom
