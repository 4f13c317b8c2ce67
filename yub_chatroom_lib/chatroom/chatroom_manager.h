#ifndef YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_

// The process-wide object behind the chatroom C interface: the library's
// global threads and the library clean-up. Its operations run on the host's
// threads; the global-thread list has its own lock, so an entry on one host
// thread and a clean-up on another never overlap on it.

#include <mutex>

#include "core/core/yub_core.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

class ChatRoomManager : public nbase::Singleton<ChatRoomManager, true> {
 public:
  ~ChatRoomManager() override;

  // The first call of the process (or the first after a clean-up) fixes the
  // data folder, opens the logs at `log_level` and starts the global threads
  // 62000 and 62001; later calls do nothing. True when it did the start.
  bool EnsureGlobalThreads(const std::string& data_path, int log_level);
  [[nodiscard]] bool HasGlobalThreads();

  // Removes every room core, then stops the global threads.
  void InvokeCleanup();

  // Arriving room messages reach the host in batches while on.
  void InvokeSetMsgsBatchReport(bool batch);

 private:
  friend class nbase::Singleton<ChatRoomManager, true>;
  ChatRoomManager();

  std::mutex global_threads_lock_;
  base::core::CoreThreadList global_threads_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_
