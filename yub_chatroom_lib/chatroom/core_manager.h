#ifndef YUB_CHATROOM_LIB_CHATROOM_CORE_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_CORE_MANAGER_H_

// Room cores as the chatroom manager sees them: made with the room's
// application key and prepared with the room's services and the manager's
// result callbacks. Create and LoadServices run on the entering thread, Close
// on thread 62000, Clean on the host's thread.

#include <cstdint>
#include <memory>
#include <string>

#include "core/core/yub_core.h"

namespace yub_chatroom {

class CoreManager {
 public:
  // True when the room has a core (an existing one keeps its key); false when
  // none could be made (every room core id in use).
  [[nodiscard]] static bool IYubCore_Create(int64_t room_id, const std::string& app_key);
  // Closes the room's core when it is still `core`.
  static bool IYubCore_Close(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core);
  // Every room core out of the registry, each cleaned up (its threads
  // joined) before this returns.
  static bool IYubCore_Clean();
  // The disconnect callback, the data folder, the chatroom service and the
  // manager's login, exit and heart-ping callbacks on it.
  static void LoadServices(int64_t room_id);
};

// Creates the room's core with the application key and loads its services.
[[nodiscard]] bool InitChatroomEx(int64_t room_id, const std::string& app_key);

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CORE_MANAGER_H_
