// The room's login road as the manager runs it: the login asked on the
// room's core thread, and the chatroom service's reports turned into the
// host's enter and link-condition callbacks, with the retries and address
// switches a failed login calls for.
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include <json/value.h>

#include <mutex>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/misc/misc_manager.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

constexpr int kResultOk = base::core::ResultOk;
constexpr int kResultNotLoggedIn = base::core::ResultNotLoggedIn;
// Compared with the count before it is raised, so a room's first three timeouts pass and the
// fourth one switches the server (see OnLoginFailed).
constexpr int kLoginTimeoutsBeforeSwitch = 3;

}  // namespace

// Asks for a login on the core the room already has. A room without a core is left alone, and the
// host gets no enter callback from here.
void ChatRoomManager::InvokeLogin(int64_t room_id, bool relogin) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  // The task gets its own weak reference because DoLogin needs a shared pointer, while the
  // callback is only handed a plain reference. If the core is gone by then, the login is dropped.
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  RunOnCore(FROM_HERE, core, ToWeakCallback([this, room_id, relogin, weak_core](base::core::IYubCore&) {
              if (std::shared_ptr<base::core::IYubCore> alive = weak_core.lock())
                DoLogin(room_id, alive, relogin);
            }));
}

void ChatRoomManager::PostEnterLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core,
                                     std::shared_ptr<const Entry> entry, bool again) {
  // Weak: the task waits in the core's own queue.
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  // The entry is copied into the task, not moved: when the post fails, it is still needed below to
  // start the entry over.
  if (core->PostTask(FROM_HERE, ToWeakCallback([this, room_id, weak_core, entry] {
        if (std::shared_ptr<base::core::IYubCore> alive = weak_core.lock())
          DoEnterLogin(room_id, alive, entry);
      })))
    return;
  // The core's thread has stopped: the core has already left its room, and
  // the entry starts over on the room's next core (or waits for it). Once
  // only: a second core without a thread is the library's clean-up.
  YLOG_WAR("Room({0}) login not posted: no core thread") << room_id;
  if (again)
    CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
  else
    (void)EnterRoom(room_id, std::move(entry), true);
}

void ChatRoomManager::DoEnterLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core,
                                   std::shared_ptr<const Entry> entry) {
  DCHECK_ON_THREAD(core->CoreThreadId());
  // The room's exit is marked on this same thread: a core marked before this
  // task ran is closing, and the entry waits for the room's next core.
  switch (closing_rooms_.Admit(room_id, Restart(room_id, std::move(entry)), nullptr)) {
    // No callback here: the queued start runs the entry again after Release, and that run reports
    // to the host.
    case ClosingRooms::Admission::kQueued:
      YLOG_APP("Chatroom({0}) core closed before its login: the entry starts on a new core") << room_id;
      return;
    // Nothing will start this entry later, so the host must hear the end of it now.
    case ClosingRooms::Admission::kShut:
      CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
      return;
    // The core already exists, so Admit was given no open function. Marks for this room are made
    // on this thread, so none can slip in between Admit's answer and the login.
    case ClosingRooms::Admission::kOpen:
      DoLogin(room_id, core, false);
      return;
  }
}

// Starts the login or refuses it. A refusal is reported at once through CallEnter; an accepted
// login reports nothing here, as its result comes later through InvokeLoginCallback.
void ChatRoomManager::DoLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core, bool relogin) {
  DCHECK_ON_THREAD(core->CoreThreadId());
  const int code = CheckCore(core, kCheckLogin);
  service::ChatRoomService* chatroom = base::core::ServiceOf<service::ChatRoomService>(core);
  // A missing service overrides whatever CheckCore returned, so the kResultOk case can use the
  // chatroom pointer without testing it.
  switch (chatroom ? code : base::core::kResSDKNotReady) {
    case kResultOk:
      // Set before the request, so that the flag is already in place when LoginChatRoom runs.
      core->SetReloginFlag(relogin);
      chatroom->LoginChatRoom();
      return;
    case kResultNotLoggedIn:
      YLOG_APP("Chatroom invoke login the last login undone ({0})") << room_id;
      CallEnter(room_id, service::kEnterStepConnecting, kResultNotLoggedIn, nullptr);
      return;
    case base::core::kResAlreadyLogined:
      YLOG_APP("Chatroom invoke login but already login ({0})") << room_id;
      CallEnter(room_id, service::kEnterStepLoginResult, base::core::kResAlreadyLogined, nullptr);
      return;
    // Any other code from CheckCore reaches the host as kResSDKNotReady; the original code is not
    // passed on.
    default:
      CallEnter(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
      return;
  }
}

// Handles one report per call. Link and login results first update the core and the link
// condition; a report of any other step goes straight to CallEnter at the end. When the room no
// longer has a core, the report is dropped.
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
      // Replaced only after the log line above, which keeps the original code; the host sees
      // kResLinkFailed for every failed link result.
      code = base::core::kResLinkFailed;
    }
  } else if (result->step_ == service::kEnterStepLoginResult) {
    if (code == kResultOk) {
      core->SetLoginStatus(base::core::kLoginStatusLogined);
      YLOG_APP("------------------------------------------yub chatroom({0}): entered------------------------------------------")
          << service::IYubCore_GetRoomID(core->GetCoreID());
      TriggerForCheckNetwork::GetInstance()->RemoveRoomID(room_id);
      // Automatic relogin is turned on once the room has been entered, so a later break in the
      // link can be retried.
      core->EnableAutoRelogin(true);
      // Only an accepted login makes this an object with room_info and my_info. For every other
      // report it stays a null value, and the text below is written from that.
      json = Json::Value(Json::objectValue);
      Json::Value room_info(Json::objectValue);
      Json::Value my_info(Json::objectValue);
      ChatRoomInfoPropertyToJsonValue(result->room_info_, room_info);
      ChatRoomMemberInfoPropertyToJsonValue(result->my_info_, my_info);
      json["room_info"] = room_info;
      json["my_info"] = my_info;
      if (auto* misc = base::core::ServiceOf<service::MiscService>(core)) {
        misc->InitUlkCache();
        misc->RegisterNotifySDKLogUploadCallback(NotifySDKLogUploadCallback);
      }
      // Held only to the end of this branch, so the lock is free again before CallEnter runs the
      // host's callback.
      std::lock_guard<std::mutex> hold(timeout_counts_lock_);
      // Timeouts from before this login no longer count: after two timeouts and a success, the
      // next timeout is the first again.
      login_timeout_counts_[room_id] = 0;
    } else {
      // The host hears the link condition from in there first, then the enter callback below with
      // the code unchanged.
      OnLoginFailed(room_id, code, core);
    }
  }
  const std::string text = base::extension::WriteStyledJson(json);
  CallEnter(room_id, result->step_, code, text.c_str());
}

// Decides whether a failed login is retried. Three fixed codes switch the server at once, timeouts
// switch it after repeated failures, and both keep relogin on; any other code ends the retries.
void ChatRoomManager::OnLoginFailed(int64_t room_id, int code, const std::shared_ptr<base::core::IYubCore>& core) {
  DCHECK_ON_THREAD(core->CoreThreadId());
  core->SetLoginStatus(base::core::kLoginStatusNone);
  YLOG_APP("Room({0}) enter failed, error code:{1}, step:{2}") << room_id << code << service::kEnterStepLoginResult;
  service::ChatRoomService* chatroom = base::core::ServiceOf<service::ChatRoomService>(core);
  TriggerForCheckNetwork* check = TriggerForCheckNetwork::GetInstance();
  // This path leaves the timeout count as it is, so timeouts on either side of such a failure
  // still add up.
  if (code == 404 || code == 500 || code == 13002) {
    if (chatroom)
      chatroom->SwitchLinkServer();
    core->EnableAutoRelogin(true);
    check->AddRoomID(room_id);
    CallLinkCondition(room_id, kLinkConditionDeadAndRetry);
    return;
  }
  if (code == base::core::kResTimeoutError) {
    bool switch_server = false;
    {
      std::lock_guard<std::mutex> hold(timeout_counts_lock_);
      int& count = login_timeout_counts_[room_id];
      // With the limit at 3, counts 0, 1 and 2 give no switch and leave 3. The fourth timeout
      // finds 3, switches and sets the count to 1, so the next switch comes at the third timeout
      // after it.
      switch_server = count >= kLoginTimeoutsBeforeSwitch;
      count = switch_server ? 1 : count + 1;
    }
    if (switch_server) {
      // Relogin is off only while the server is switched; it is turned on again below for both
      // cases.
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
  // No retry follows, so the room leaves the network check and relogin goes off before the host is
  // told.
  check->RemoveRoomID(room_id);
  core->EnableAutoRelogin(false);
  CallLinkCondition(room_id, kLinkConditionDeadAndNoRetry);
}

}  // namespace yub_chatroom
