/*
 * Asks for the current message loop on each call and caches nothing, so the answer follows the
 * calling thread.
 */
#include "base/threading/thread_task_runner_handle.h"

#include "base/message_loop/message_loop.h"

namespace base {

scoped_refptr<SingleThreadTaskRunner> ThreadTaskRunnerHandle::Get() {
  MessageLoop* loop = MessageLoop::current();
  return loop ? loop->task_runner() : nullptr;
}

bool ThreadTaskRunnerHandle::IsSet() { return MessageLoop::current() != nullptr; }

}  // namespace base
