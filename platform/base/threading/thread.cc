/*
 * Runs a message loop on its own pthread. Start builds the loop on the calling thread, so tasks
 * can be posted before the new thread runs; ThreadMain then takes the loop over, binds it, runs it
 * and destroys it. Stop posts a quit task and joins, after which the object can be started again.
 */
#include "base/threading/thread.h"

#include <utility>

namespace base {

Thread::Thread(const std::string& name)
    : name_(name),
      start_event_(WaitableEvent::ResetPolicy::MANUAL, WaitableEvent::InitialState::NOT_SIGNALED) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() { return StartWithOptions(Options()); }

bool Thread::StartWithOptions(const Options& options) {
  if (started_) return false;
  const MessageLoop::Type type =
      options.message_pump_factory ? MessageLoop::TYPE_CUSTOM : options.message_loop_type;
  owned_loop_ = MessageLoop::CreateUnbound(type, options.message_pump_factory);
  timer_slack_ = options.timer_slack;
  // The event is manual and stays signalled from an earlier run, so it must be cleared before the
  // new thread can signal it.
  start_event_.Reset();
  id_ = kInvalidThreadId;
  stopping_ = false;
  MessageLoop* loop = owned_loop_.get();
  message_loop_.store(loop, std::memory_order_release);
  {
    std::lock_guard<std::mutex> hold(runner_mutex_);
    task_runner_ = loop->task_runner();
  }

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (options.stack_size > 0) pthread_attr_setstacksize(&attributes, options.stack_size);
  const int error = pthread_create(&thread_, &attributes, &Thread::ThreadFunc, this);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    // Undoes the setup so that no one can post to a loop that will never run.
    message_loop_.store(nullptr, std::memory_order_release);
    {
      std::lock_guard<std::mutex> hold(runner_mutex_);
      task_runner_ = nullptr;
    }
    owned_loop_.reset();
    return false;
  }
  started_ = true;
  return true;
}

bool Thread::WaitUntilThreadStarted() const {
  if (!started_) return false;
  // Signalled only after Init, so calling this from Init would block for good.
  start_event_.Wait();
  return true;
}

void Thread::StopSoon() {
  if (!started_ || stopping_) return;
  // Makes later calls do nothing, so only one quit task is posted per run.
  stopping_ = true;
  scoped_refptr<SingleThreadTaskRunner> runner = task_runner();
  if (runner) runner->PostTask(FROM_HERE, [] { MessageLoop::current()->QuitWhenIdle(); });
}

void Thread::Stop() {
  if (!started_) return;
  if (pthread_equal(pthread_self(), thread_)) {
    // A thread cannot join itself; its owner's Stop will.
    StopSoon();
    return;
  }
  StopSoon();
  // started_ stays true until the join, so a Stop made on the thread itself leaves the owner's
  // Stop to finish the work.
  pthread_join(thread_, nullptr);
  started_ = false;
  stopping_ = false;
  std::lock_guard<std::mutex> hold(runner_mutex_);
  task_runner_ = nullptr;
}

scoped_refptr<SingleThreadTaskRunner> Thread::task_runner() const {
  std::lock_guard<std::mutex> hold(runner_mutex_);
  return task_runner_;
}

PlatformThreadId Thread::GetThreadId() const {
  if (!WaitUntilThreadStarted()) return kInvalidThreadId;
  return id_;
}

void Thread::Run(MessageLoop* message_loop) { message_loop->Run(); }

void* Thread::ThreadFunc(void* self) {
  static_cast<Thread*>(self)->ThreadMain();
  return nullptr;
}

void Thread::ThreadMain() {
  // Held locally so that the loop is destroyed on the thread it was bound to.
  std::unique_ptr<MessageLoop> loop = std::move(owned_loop_);
  id_ = PlatformThread::CurrentId();
  PlatformThread::SetName(name_.c_str());
  loop->BindToCurrentThread();
  loop->pump()->SetTimerSlack(timer_slack_);

  Init();
  running_.store(true, std::memory_order_release);
  // Comes after id_ is set, which lets GetThreadId read it once the wait returns.
  start_event_.Signal();

  Run(loop.get());

  running_.store(false, std::memory_order_release);
  CleanUp();
  // Cleared before the loop is destroyed, so the published pointer does not outlive it.
  message_loop_.store(nullptr, std::memory_order_release);
  loop.reset();
}

}  // namespace base
