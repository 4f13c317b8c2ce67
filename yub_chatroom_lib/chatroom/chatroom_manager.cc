#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include "core/core/global_config.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

ChatRoomManager::ChatRoomManager() = default;

ChatRoomManager::~ChatRoomManager() {
  // A host that never cleaned up: the threads end with the manager.
  for (const auto& thread : global_threads_)
    thread->Stop();
}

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

bool ChatRoomManager::HasGlobalThreads() {
  std::lock_guard<std::mutex> hold(global_threads_lock_);
  return !global_threads_.empty();
}

void ChatRoomManager::InvokeCleanup() {
  service::IYubCore_Clean();
  base::core::CoreThreadList threads;
  {
    std::lock_guard<std::mutex> hold(global_threads_lock_);
    threads.swap(global_threads_);
  }
  for (const auto& thread : threads)
    thread->Stop();
}

void ChatRoomManager::InvokeSetMsgsBatchReport(bool batch) {
  base::core::GlobalConfig::GetInstance()->chatroom_batch_msg_ = batch;
}

}  // namespace yub_chatroom
