#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

#include <atomic>
#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/result_code.h"
#include "core/core/send_before_login.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_registry.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "yub_chatroom_service/service/chatroom/chatroom_protocol.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/service/notify/notify_service.h"
#include "yub_chatroom_service/service/user/user_service.h"

namespace yub_chatroom {
namespace service {

namespace {

// Room id -> core id. Entries and exits change it while core threads, link
// threads and the host look rooms up, so every access takes the lock. Never
// destroyed: the rooms' threads may look rooms up through the process's exit.
std::recursive_mutex& g_charoom_lock = *new std::recursive_mutex;
std::map<int64_t, int16_t>& g_chatroom_core_ids = *new std::map<int64_t, int16_t>;

int16_t CoreIdOf(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  auto it = g_chatroom_core_ids.find(room_id);
  return it == g_chatroom_core_ids.end() ? -1 : it->second;
}

// Set by tests before rooms are entered, read as each room's core is made.
std::atomic<int64_t> g_resend_after_ms{0};
std::atomic<int64_t> g_resend_scan_ms{0};

// Link closes since the last switch, over all rooms; counted on the rooms'
// link threads.
std::mutex switch_host_lock;
int switch_host_retry_times = 0;

// The core hands these callbacks nothing else (a static cast: the type lives
// in another shared object).
void OnLinkConnected(base::core::IAsynCallbackParam* param) {
  auto* connect = static_cast<base::core::ConnectLinkCoreCallbackParam*>(param);
  std::shared_ptr<base::core::IYubCore> core = connect ? connect->core.lock() : nullptr;
  if (ChatRoomService* chatroom = base::core::ServiceOf<ChatRoomService>(core))
    chatroom->OnLinkConnected(connect->connected);
}

void OnHeartPingSendTimeout(base::core::IAsynCallbackParam* param) {
  auto* ping = static_cast<base::core::SendPingTimeOutCoreCallbackParam*>(param);
  std::shared_ptr<base::core::IYubCore> core = ping ? ping->core.lock() : nullptr;
  if (ChatRoomService* chatroom = base::core::ServiceOf<ChatRoomService>(core))
    chatroom->OnHeartPingTimeout(ping->host, ping->port, ping->max_count, ping->count,
                                      IYubCore_GetRoomID(core->GetCoreID()));
}

// A room core runs only its core thread and its link thread.
void ResigterGlobalThreads(std::shared_ptr<base::core::IYubCore>, base::core::CoreThreadList&) {}
void ResigterPostLoginThreads(std::shared_ptr<base::core::IYubCore>, base::core::CoreThreadList&) {}

}  // namespace

void SetRoomResendTiming(const RoomResendTiming& timing) {
  g_resend_after_ms.store(timing.resend_after_ms);
  g_resend_scan_ms.store(timing.resend_scan_ms);
}

std::shared_ptr<base::core::IYubCore> IYubCore_Create(int64_t room_id) {
  base::core::CoreExternCallbacks callbacks;
  callbacks.should_switch_link_host = SetShouldSwitchLinkHost;
  callbacks.register_global_threads = ResigterGlobalThreads;
  callbacks.register_post_login_threads = ResigterPostLoginThreads;
  callbacks.packet_can_be_sent = PacketCanbeSend;
  // A room's logout is its exit: what the room still owes is answered as
  // for a room that is gone.
  callbacks.logout_code = base::core::kResSDKNotReady;
  callbacks.resend_after_ms = g_resend_after_ms.load();
  callbacks.resend_scan_ms = g_resend_scan_ms.load();
  std::shared_ptr<base::core::IYubCore> core;
  {
    // Held from choosing the id until the core is registered, so two entries
    // never pick the same id.
    std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
    const short id = base::core::CreateCoreUniqueID();
    if (!IYubCore_ValidateCoreID(id)) {
      YLOG_ERR("no free chatroom core for room {0}") << room_id;
      return nullptr;
    }
    core = base::core::IYubCore_Create(id, "yub core thread", std::move(callbacks));
    if (!core)
      return nullptr;
    core->RegisterConnectCallback(OnLinkConnected);
    core->RegisterSendPingTimeoutCallback(OnHeartPingSendTimeout);
    g_chatroom_core_ids[room_id] = id;
    base::core::IYubCore_Put(id, core);
  }
  core->Init(true);
  return core;
}

std::shared_ptr<base::core::IYubCore> IYubCore_Get(int64_t room_id) {
  return base::core::IYubCore_Get(CoreIdOf(room_id));
}

namespace {

// Takes the room out of the map when its core is `expected` (any core when
// empty); the core's id, or -1 when nothing was taken.
int16_t TakeRoom(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& expected) {
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  auto it = g_chatroom_core_ids.find(room_id);
  if (it == g_chatroom_core_ids.end() || !IYubCore_ValidateCoreID(it->second))
    return -1;
  if (expected && base::core::IYubCore_Get(it->second) != expected)
    return -1;
  const int16_t id = it->second;
  g_chatroom_core_ids.erase(it);
  return id;
}

// The clean-up joins the room's core thread, whose tasks look rooms up under
// the lock: it runs without it (the room is no longer found by its id), and
// the core id is given back only once the old core has stopped.
void CleanTakenCore(int16_t id) {
  if (std::shared_ptr<base::core::IYubCore> core = base::core::IYubCore_Get(id)) {
    core->Cleanup();
    base::core::IYubCore_Remove(id);
  }
}

}  // namespace

void IYubCore_Destroy(int64_t room_id) {
  const int16_t id = TakeRoom(room_id, nullptr);
  if (id >= 0)
    CleanTakenCore(id);
}

bool IYubCore_Destroy(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core) {
  if (!core)
    return false;
  const int16_t id = TakeRoom(room_id, core);
  if (id < 0)
    return false;
  CleanTakenCore(id);
  return true;
}

std::vector<std::shared_ptr<base::core::IYubCore>> IYubCore_Clean() {
  std::vector<std::shared_ptr<base::core::IYubCore>> cores;
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  std::map<int64_t, int16_t> rooms;
  rooms.swap(g_chatroom_core_ids);
  for (const auto& room : rooms) {
    if (std::shared_ptr<base::core::IYubCore> core = base::core::IYubCore_Get(room.second))
      cores.push_back(std::move(core));
    base::core::IYubCore_Remove(room.second);
  }
  return cores;
}

bool IYubCore_ValidateCoreID(int16_t core_id) { return core_id >= 1 && core_id <= base::core::kCoreIdMax; }

int64_t IYubCore_GetRoomID(int16_t core_id) {
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  for (const auto& room : g_chatroom_core_ids) {
    if (room.second == core_id)
      return room.first;
  }
  return -1;
}

int16_t IYubCore_GetCoreID(int64_t room_id) { return CoreIdOf(room_id); }

bool LoadChatRoomServices(const std::shared_ptr<base::core::IYubCore>& core) {
  if (!core) {
    YLOG_APP("chatroom core is null!");
    return false;
  }
  auto* chatroom = new ChatRoomService(core);
  if (!core->RegisterService(chatroom)) {
    YLOG_ERR("chatroom service not registered on core {0}") << core->GetCoreID();
    chatroom->Release();
    return false;
  }
  for (base::core::IService* service :
       std::initializer_list<base::core::IService*>{new NotifyService(core), new UserService(core),
                                                     new MiscService(core)}) {
    if (!core->RegisterService(service)) {
      YLOG_ERR("service {0} not registered on core {1}") << service->service_id_ << core->GetCoreID();
      service->Release();
    }
  }
  YLOG_APP("chatroom service loaded!");
  return true;
}

void SetShouldSwitchLinkHost(std::shared_ptr<base::core::IYubCore> core, bool forced) {
  ChatRoomService* chatroom = base::core::ServiceOf<ChatRoomService>(core);
  if (!chatroom)
    return;
  switch (chatroom->TakeLinkClose(forced)) {
    case ChatRoomService::LinkClose::kFailedAttempt:
      // The failed connect's address, which the connect result drops as
      // well: it goes once, not with its successor.
      chatroom->DropFailedAttempt();
      return;
    case ChatRoomService::LinkClose::kAgain:
      return;
    case ChatRoomService::LinkClose::kLoggedIn:
      break;
  }
  {
    std::lock_guard<std::mutex> hold(switch_host_lock);
    if (++switch_host_retry_times % 3 != 0)
      return;
    switch_host_retry_times = 0;
  }
  chatroom->SwitchAfterLoggedInCloses();
}

int PacketCanbeSend(std::shared_ptr<base::core::IYubCore> core, const base::core::LinkFrame& frame) {
  // Of the chatroom service too only the login and the exit go before the room
  // is logged in: the first frame of the service on a new link rides its
  // handshake, and the server answers any other room command of a link that
  // has not entered the room (again) with 403. A message refused here waits
  // for the login with its resend copy; an operation hears 20001.
  const bool logs_in_or_out =
      frame.sid == base::core::SVID_YUB_CHATROOM && (frame.cid == kCidLogin || frame.cid == kCidExit);
  return base::core::PacketCanbeSend(core.get(), frame, logs_in_or_out);
}

bool PrecreateGlobalThreads(base::core::CoreThreadList& threads) {
  threads.emplace_back(base::extension::CreateFrameworkThread(kThreadChatRoomGlobal, "chatroom misc thread (global)"));
  threads.emplace_back(
      base::extension::CreateFrameworkThread(kThreadChatRoomCallbackGlobal, "chatroom callback thread (global)"));
  return true;
}

}  // namespace service
}  // namespace yub_chatroom
