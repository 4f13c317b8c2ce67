#ifndef YUB_SERVICE_DB_STORE_TASK_H_
#define YUB_SERVICE_DB_STORE_TASK_H_

#include <cstdint>
#include <functional>
#include <utility>

#include "extension/callback/weak_callback.h"
#include "extension/thread/thread_manager.h"

namespace yub {
namespace service {

// Posts a store helper's task to the store's thread, bound to the helper so
// it does nothing once the helper is gone. A post while that thread is not
// running is dropped, and the task's callback never runs.
inline void PostStoreTask(const nbase::SupportWeakCallback& helper, int64_t thread_id, std::function<void()> task) {
  (void)nbase::ThreadManager::PostTask(thread_id, helper.ToWeakCallback(std::move(task)));
}

// Calls a helper's completion when the caller gave one.
template <typename Callback, typename... Args>
void AnswerStoreTask(const Callback& callback, Args&&... args) {
  if (callback)
    callback(std::forward<Args>(args)...);
}

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_STORE_TASK_H_
