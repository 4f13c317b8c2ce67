#include "yub_service/request/command.h"

#include "extension/thread/thread_manager.h"

namespace yub {
namespace service {

bool PostCoreTask(const tracked_objects::Location& from, std::function<void()> task) {
  // Held to the core thread's pace while it waits there, as a command is.
  return nbase::ThreadManager::PostTask(
      kThreadCore, [task = std::move(task), ticket = ImCorePace().Take()] { task(); }, from);
}

void QueueResendCopy(const base::core::LinkFrame& sent, std::unique_ptr<nbase::Marshallable> copy, int tries) {
  base::core::QueueResendCopy(IYubCore_Get().get(), sent, std::move(copy), tries);
}

}  // namespace service
}  // namespace yub
