#include "base/message_loop/deferred_wakes.h"

#include <memory>
#include <utility>

#include "base/location.h"
#include "base/message_loop/message_loop_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {

namespace {

thread_local ScopedDeferredWakes* current_scope = nullptr;

// Pays the wakes it holds when it goes: after the task that holds it has run,
// or when that task is dropped unrun, so no owed wake is ever lost.
class OwedWakes {
 public:
  explicit OwedWakes(std::vector<scoped_refptr<MessageLoopTaskRunner>> runners) : runners_(std::move(runners)) {}
  ~OwedWakes() {
    for (const scoped_refptr<MessageLoopTaskRunner>& runner : runners_)
      runner->PayOwedWake();
  }
  OwedWakes(const OwedWakes&) = delete;
  OwedWakes& operator=(const OwedWakes&) = delete;

 private:
  std::vector<scoped_refptr<MessageLoopTaskRunner>> runners_;
};

}  // namespace

ScopedDeferredWakes::ScopedDeferredWakes() : outer_(current_scope) { current_scope = this; }

ScopedDeferredWakes::~ScopedDeferredWakes() {
  current_scope = outer_;
  if (owed_.empty())
    return;
  auto owed = std::make_shared<OwedWakes>(std::move(owed_));
  // Posted to this thread's own loop, which is awake: no wake to pay for it.
  // The task pays as it is destroyed, right after it ran.
  scoped_refptr<SingleThreadTaskRunner> self = ThreadTaskRunnerHandle::Get();
  if (self)
    (void)self->PostTask(FROM_HERE, [owed] {});
}

ScopedDeferredWakes* ScopedDeferredWakes::Current() { return current_scope; }

void ScopedDeferredWakes::Owe(scoped_refptr<MessageLoopTaskRunner> runner) { owed_.push_back(std::move(runner)); }

}  // namespace base
