#include "yub_service/numbered_thread_tasks.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "extension/thread/thread_manager.h"

namespace yub {
namespace service {

// The count of posted tasks that have not ended yet.
class NumberedThreadTasks::Pending {
 public:
  void Add() {
    std::lock_guard<std::mutex> hold(lock_);
    ++left_;
  }
  void Done() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--left_ == 0)
      none_left_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    none_left_.wait(hold, [this] { return left_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable none_left_;
  int left_ = 0;
};

NumberedThreadTasks::NumberedThreadTasks() : pending_(std::make_shared<Pending>()) {}

NumberedThreadTasks::~NumberedThreadTasks() { Wait(); }

bool NumberedThreadTasks::Post(int64_t thread, std::function<void()> task) {
  if (!task || nbase::ThreadManager::QueryThreadId(nbase::ThreadManager::CurrentThread()) == thread)
    return false;
  pending_->Add();
  // The task's end is reported when the last copy of `ended` goes: right
  // after it ran, or when a stopping thread throws the task away unrun.
  std::shared_ptr<void> ended(nullptr, [pending = pending_](void*) { pending->Done(); });
  const bool posted = nbase::ThreadManager::PostTask(thread, [task = std::move(task), ended]() mutable {
    task();
    ended.reset();
  });
  // A refused post has already dropped its task, and with it the count.
  return posted;
}

void NumberedThreadTasks::Wait() { pending_->Wait(); }

void RunOnThreadsOrHere(std::vector<ThreadTask> tasks) {
  // Whoever comes to a task first runs it; the other waits for that run to
  // end. Both live until every posted task has ended (Wait below).
  std::unique_ptr<std::once_flag[]> once(new std::once_flag[tasks.size()]);
  NumberedThreadTasks posted;
  for (size_t i = 0; i < tasks.size(); ++i) {
    std::once_flag& flag = once[i];
    const std::function<void()>& run = tasks[i].run;
    (void)posted.Post(tasks[i].thread, [&flag, &run] { std::call_once(flag, run); });
  }
  for (size_t i = tasks.size(); i-- > 0;)
    std::call_once(once[i], tasks[i].run);
  posted.Wait();
}

}  // namespace service
}  // namespace yub
