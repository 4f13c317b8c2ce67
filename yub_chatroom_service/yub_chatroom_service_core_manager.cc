#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core_registry.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"

namespace yub_chatroom {
namespace service {

namespace {

// Room id -> core id. Entries and exits change it while core threads, link
// threads and the host look rooms up, so every access takes the lock.
std::recursive_mutex g_charoom_lock;
std::map<int64_t, int16_t> g_chatroom_core_ids;

int16_t CoreIdOf(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  auto it = g_chatroom_core_ids.find(room_id);
  return it == g_chatroom_core_ids.end() ? -1 : it->second;
}

// A room core runs only its core thread and its link thread.
void ResigterGlobalThreads(std::shared_ptr<base::core::IYubCore>, base::core::CoreThreadList&) {}
void ResigterPostLoginThreads(std::shared_ptr<base::core::IYubCore>, base::core::CoreThreadList&) {}

}  // namespace

std::shared_ptr<base::core::IYubCore> IYubCore_Create(int64_t room_id) {
  base::core::CoreExternCallbacks callbacks;
  callbacks.register_global_threads = ResigterGlobalThreads;
  callbacks.register_post_login_threads = ResigterPostLoginThreads;
  callbacks.packet_can_be_sent = PacketCanbeSend;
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
    g_chatroom_core_ids[room_id] = id;
    base::core::IYubCore_Put(id, core);
  }
  core->Init(true);
  return core;
}

std::shared_ptr<base::core::IYubCore> IYubCore_Get(int64_t room_id) {
  return base::core::IYubCore_Get(CoreIdOf(room_id));
}

void IYubCore_Destroy(int64_t room_id) {
  std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
  auto it = g_chatroom_core_ids.find(room_id);
  if (it == g_chatroom_core_ids.end() || !IYubCore_ValidateCoreID(it->second))
    return;
  const int16_t id = it->second;
  g_chatroom_core_ids.erase(it);
  if (std::shared_ptr<base::core::IYubCore> core = base::core::IYubCore_Get(id)) {
    base::core::IYubCore_Remove(id);
    core->Cleanup();
  }
}

void IYubCore_Clean() {
  std::map<int64_t, int16_t> rooms;
  {
    std::lock_guard<std::recursive_mutex> hold(g_charoom_lock);
    rooms.swap(g_chatroom_core_ids);
    for (const auto& room : rooms)
      base::core::IYubCore_Remove(room.second);
  }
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

base::core::IService* GetServiceFromCore(int64_t room_id, uint16_t service_id) {
  return base::core::GetServiceFromCore(CoreIdOf(room_id), service_id);
}

int PacketCanbeSend(std::shared_ptr<base::core::IYubCore> core, const base::core::LinkFrame& frame) {
  if ((core && core->GetLoginStatus() == base::core::kLoginStatusLogined) ||
      frame.sid == base::core::SVID_YUB_CHATROOM)
    return base::core::ResultOk;
  YLOG_WAR("Warning: Packet Ignored SID {0} CID {1} Before Being Logined")
      << static_cast<unsigned>(frame.sid) << static_cast<unsigned>(frame.cid);
  return base::core::ResultNotLoggedIn;
}

bool PrecreateGlobalThreads(base::core::CoreThreadList& threads) {
  threads.emplace_back(base::extension::CreateFrameworkThread(kThreadChatRoomGlobal, "chatroom misc thread (global)"));
  threads.emplace_back(
      base::extension::CreateFrameworkThread(kThreadChatRoomCallbackGlobal, "chatroom callback thread (global)"));
  return true;
}

}  // namespace service
}  // namespace yub_chatroom
