/*
 * Brings a room back after its link is lost: the disconnect report tells the host and puts the
 * room under check, and a check that finds the network alive asks for a relogin. The relogin takes
 * two posted steps, the pre-relogin and then the new login, both on the room's core thread. Posted
 * tasks carry only the room id and look the core up again when they run, so the chain ends by
 * itself once the core is gone. The set of rooms under check keeps a room from having two chains
 * of checks at once.
 */
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"

#include <memory>
#include <string>

#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "net/yub_net_util.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

// Guards g_timing, which may be replaced while room threads read it.
std::mutex g_timing_lock;
ReconnectTiming g_timing;

}  // namespace

// Hands out a copy made under the lock, so a caller works with one consistent pair of waits.
ReconnectTiming GetReconnectTiming() {
  std::lock_guard<std::mutex> hold(g_timing_lock);
  return g_timing;
}

void SetReconnectTiming(const ReconnectTiming& timing) {
  std::lock_guard<std::mutex> hold(g_timing_lock);
  g_timing = timing;
}

void DisconnectCallback(base::core::IAsynCallbackParam* param) {
  // The core hands this callback nothing else (a static cast: the type lives
  // in another shared object).
  auto* disconnect = static_cast<base::core::IAsyncCoreCallbackParam*>(param);
  // A null parameter and a core that is already gone both come out as a null pointer, so the next
  // test covers the two cases.
  std::shared_ptr<base::core::IYubCore> core = disconnect ? disconnect->core.lock() : nullptr;
  if (!core || !service::IYubCore_ValidateCoreID(core->GetCoreID()))
    return;
  const int64_t room_id = service::IYubCore_GetRoomID(core->GetCoreID());
  // With automatic relogin off, the host gets no link condition from here and no check is started.
  if (LoginManager::GetInstance()->ShouldRaiseRelogin(room_id))
    DelayNotifyDisConnect(room_id);
}

void DelayNotifyDisConnect(int64_t room_id) {
  ChatRoomManager::GetInstance()->InvokeLinkConditionCallback({room_id, kLinkConditionDeadAndRetry});
  YLOG_APP("network disconnected, waiting for connection, room id : {0}") << room_id;
  TriggerForCheckNetwork::GetInstance()->AddRoomID(room_id);
}

void OnCheckNetworkTimeout(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_ERR("OnCheckNetworkTimeout core null ({0})") << room_id;
    return;
  }
  DCHECK_ON_THREAD(core->CoreThreadId());
  TriggerForCheckNetwork* check = TriggerForCheckNetwork::GetInstance();
  const base::core::LoginStatus status = core->GetLoginStatus();
  // The room has moved on by itself, for instance to logging in or kicked, so it leaves the set
  // and no further check is armed.
  if (status != base::core::kLoginStatusNone) {
    YLOG_WAR("Chatroom status:{0}, id:{1}") << static_cast<int>(status) << room_id;
    check->RemoveRoomID(room_id);
    return;
  }
  // With the default waits, a check 15 s after the loss that finds the network alive has the
  // relogin run at about 17 s, and the next check comes at about 30 s.
  const ReconnectTiming timing = GetReconnectTiming();
  if (net::YubNetUtil::GetInstance()->IsNetworkAlive()) {
    YLOG_APP("Check network result: alive (room {0})") << room_id;
    // Not a row: the relogin waits out its delay on the room's own thread.
    if (!core->PostDelayedTask(FROM_HERE, [room_id] { DoRelogin(room_id); }, timing.relogin_delay_ms))
      YLOG_WAR("Room({0}) relogin not posted: no core thread") << room_id;
  } else {
    YLOG_APP("Check network result: dead, waiting for next check (room {0})") << room_id;
  }
  // Armed whatever the network result was, so a relogin that fails is tried again at a later
  // check; a room taken out of the set meanwhile gets none.
  if (check->IsRoomChecking(room_id))
    check->Start(room_id, timing.network_check_ms);
}

void DoRelogin(int64_t room_id) {
  // Tested again because the relogin waited out its delay: since the check the room may have begun
  // a login or had its automatic relogin turned off.
  if (!LoginManager::GetInstance()->ShouldRaiseRelogin(room_id))
    return;
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  DCHECK_ON_THREAD(core->CoreThreadId());
  // The pre-relogin runs on this thread before the new login is asked for.
  LoginManager::GetInstance()->DoExit(room_id, service::kExitRetry);
  // Not a row: the new login is asked once what the pre-relogin queued ran.
  if (!core->PostTask(FROM_HERE, [room_id] { DoReloginAfterLogout(room_id); }))
    YLOG_WAR("Room({0}) relogin not posted: no core thread") << room_id;
}

void DoReloginAfterLogout(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_ERR("DoReloginAfterLogout core null (ChatRoom id {0})") << room_id;
    return;
  }
  DCHECK_ON_THREAD(core->CoreThreadId());
  // The next disconnect is reported again.
  core->CanceThisCall(false);
  YLOG_APP("------------------------------------------yub ChatRoom({0} core id {1}): relogin"
           "------------------------------------------")
      << room_id << core->GetCoreID();
  ChatRoomManager::GetInstance()->InvokeLogin(room_id, true);
}

void TriggerForCheckNetwork::AddRoomID(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // A second loss reported while the room is still under check arms no second timer; the running
  // chain covers it.
  if (!rooms_.insert(room_id).second)
    return;
  Start(room_id, GetReconnectTiming().network_check_ms);
}

void TriggerForCheckNetwork::RemoveRoomID(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  rooms_.erase(room_id);
}

bool TriggerForCheckNetwork::IsRoomChecking(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return rooms_.count(room_id) != 0;
}

void TriggerForCheckNetwork::Start(int64_t room_id, int64_t delay_ms) {
  // The core is held only long enough to post. The task keeps no reference to it, so a waiting
  // timer does not keep a closed core alive.
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_ERR("check network start timer core null ({0})") << room_id;
    return;
  }
  // Not a row: the network check's timer, on the room's own thread.
  if (!core->PostDelayedTask(FROM_HERE, [room_id] { OnCheckNetworkTimeout(room_id); }, delay_ms))
    YLOG_WAR("Room({0}) network check not posted: no core thread") << room_id;
}

}  // namespace yub_chatroom
