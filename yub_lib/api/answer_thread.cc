#include "yub_lib/api/answer_thread.h"

#include <utility>

#include "extension/thread/thread_manager.h"
#include "yub_service/core_pace.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

bool PostToAnswerThread(std::function<void()> task) {
  // Held to the core thread's pace: a host calling without a pause, each call
  // answered at once (no login, arguments that do not read), queues no more
  // answers there than the thread keeps up with.
  return nbase::ThreadManager::PostTask(
      service::kThreadCore, [task = std::move(task), ticket = service::ImCorePace().Take()] { task(); },
      FROM_HERE);
}

}  // namespace yub
