#include "yub_lib/api/answer_thread.h"

#include <utility>

#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

bool PostToAnswerThread(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(service::kThreadCore, std::move(task), FROM_HERE);
}

}  // namespace yub
