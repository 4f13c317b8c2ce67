// An OS thread that runs a message loop.
#ifndef BASE_THREADING_THREAD_H_
#define BASE_THREADING_THREAD_H_

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/message_loop/message_loop.h"
#include "base/message_loop/message_pump.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "zorvane_export.h"

namespace base {

// Started, stopped and destroyed by its owner on one thread; message_loop(),
// task_runner(), IsRunning() and the waits may be used from any thread.
// Init, Run and CleanUp run on the new thread.
class ZORVANE_EXPORT Thread {
 public:
  struct Options {
    Options() = default;
    Options(MessageLoop::Type type, size_t size) : message_loop_type(type), stack_size(size) {}

    MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
    // When set, the thread's loop runs on the pump this makes (on the new thread).
    MessagePumpFactory message_pump_factory;
    size_t stack_size = 0;  // 0: the system's default
    TimerSlack timer_slack = TIMER_SLACK_NONE;
  };

  explicit Thread(const std::string& name);
  // Stops the thread if it still runs. A subclass whose CleanUp matters stops
  // it in its own destructor, while CleanUp is still its own.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts with default options. False when the thread could not be made or is already started.
  [[nodiscard]] bool Start();
  [[nodiscard]] bool StartWithOptions(const Options& options);
  // Blocks until Init has run and the loop is about to run; false when never started.
  bool WaitUntilThreadStarted() const;

  // Lets the loop run what is posted until it is idle (tasks that shut-down
  // work posts included), then ends and joins the thread; delayed tasks not
  // yet due are destroyed unrun. A thread may be started again.
  void Stop();
  // Asks the loop to end without waiting; Stop still has to join.
  void StopSoon();

  // From the end of Init until the loop has returned.
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // The loop, from Start until the thread has destroyed it.
  MessageLoop* message_loop() const { return message_loop_.load(std::memory_order_acquire); }
  // Null before Start and after Stop; a runner kept past Stop refuses posts.
  scoped_refptr<SingleThreadTaskRunner> task_runner() const;
  const std::string& thread_name() const { return name_; }
  // The kernel's id of the thread; waits until it has started. kInvalidThreadId when not started.
  PlatformThreadId GetThreadId() const;

 protected:
  virtual void Init() {}
  virtual void Run(MessageLoop* message_loop);
  virtual void CleanUp() {}

 private:
  static void* ThreadFunc(void* self);
  void ThreadMain();

  const std::string name_;
  pthread_t thread_{};
  bool started_ = false;   // owner's thread only
  bool stopping_ = false;  // owner's thread only
  std::atomic<bool> running_{false};
  std::atomic<MessageLoop*> message_loop_{nullptr};
  std::unique_ptr<MessageLoop> owned_loop_;  // handed to the new thread at start
  TimerSlack timer_slack_ = TIMER_SLACK_NONE;
  PlatformThreadId id_ = kInvalidThreadId;  // written before start_event_ is signalled
  mutable std::mutex runner_mutex_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  mutable WaitableEvent start_event_;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_H_
