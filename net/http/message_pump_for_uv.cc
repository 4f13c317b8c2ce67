/*
 * Runs a thread's tasks and its descriptor events from one libuv loop. Run alternates between the
 * delegate's work and short, non-blocking libuv passes, and blocks in libuv once a whole round has
 * found nothing to do. An async handle ends that sleep for new tasks, a timer for delayed ones,
 * and poll handles for watched descriptors. Closing a handle takes effect in a later uv_run, so
 * watchers and the destructor both depend on close callbacks to free memory.
 */
#include "net/http/message_pump_for_uv.h"

#include <uv.h>

namespace net {

namespace {

void DoNothingTimer(uv_timer_t*) {}

// Each handle was allocated as its concrete type, so it has to be deleted as that type, not as the
// generic uv_handle_t.
void FreeHandle(uv_handle_t* handle) {
  switch (handle->type) {
    case UV_ASYNC: delete reinterpret_cast<uv_async_t*>(handle); break;
    case UV_TIMER: delete reinterpret_cast<uv_timer_t*>(handle); break;
    case UV_POLL: delete reinterpret_cast<uv_poll_t*>(handle); break;
    default: break;
  }
}

}  // namespace

MessagePumpForUV::Watcher::Watcher(int fd, bool is_socket) : fd_(fd), is_socket_(is_socket) {}

MessagePumpForUV::Watcher::~Watcher() {
  // Only a handle libuv never knew (or whose close callback has run) is freed here.
  delete handle_;
}

// The first call creates the poll handle; later calls reuse it and just replace the event mask. If
// the handle cannot be initialised, handle_ stays null.
bool MessagePumpForUV::Watcher::StartPoll(MessagePumpForUV* pump, Event events) {
  if (!pump || closing_ || (pump_ && pump_ != pump)) return false;
  if (!handle_) {
    auto* handle = new uv_poll_t();
    const int rc = is_socket_ ? uv_poll_init_socket(pump->loop_, handle, fd_)
                              : uv_poll_init(pump->loop_, handle, fd_);
    if (rc != 0) {
      delete handle;
      return false;
    }
    handle->data = this;
    handle_ = handle;
    pump_ = pump;
  }
  return uv_poll_start(handle_, static_cast<int>(events), &Watcher::OnLibuvNotification) == 0;
}

// With no handle the watcher is deleted before this returns, so callers must not touch it
// afterwards.
void MessagePumpForUV::Watcher::CloseAndAutoRelease() {
  if (closing_) return;
  closing_ = true;
  if (!handle_) {
    InternalRelease();
    return;
  }
  uv_handle_t* handle = reinterpret_cast<uv_handle_t*>(handle_);
  if (!uv_is_closing(handle)) {
    uv_poll_stop(handle_);
    // libuv still uses the handle until the close callback runs, so neither it nor the watcher
    // that owns it may be freed here.
    uv_close(handle, &Watcher::OnUVClose);
  }
}

void MessagePumpForUV::Watcher::InternalRelease() {
  OnBeingDestroyed();
  delete this;
}

void MessagePumpForUV::Watcher::OnUVClose(uv_handle_t* handle) {
  auto* watcher = static_cast<Watcher*>(handle->data);
  if (!watcher) {
    FreeHandle(handle);
    return;
  }
  watcher->InternalRelease();
}

void MessagePumpForUV::Watcher::OnLibuvNotification(uv_poll_t* handle, int status, int events) {
  auto* watcher = static_cast<Watcher*>(handle->data);
  if (!watcher || watcher->closing_) return;
  // Bits other than read and write are masked off; a negative libuv status reaches the watcher as
  // the error flag.
  watcher->OnNotification(watcher->fd_, static_cast<Event>(events & EVENT_READ_WRITE), status < 0);
}

MessagePumpForUV::MessagePumpForUV()
    : loop_(new uv_loop_t()), wakeup_(new uv_async_t()), timer_(new uv_timer_t()) {
  uv_loop_init(loop_);
  wakeup_->data = this;
  // An initialised async handle keeps the loop alive, so uv_run can block even when no descriptor
  // is watched.
  uv_async_init(loop_, wakeup_, &MessagePumpForUV::OnWakeup);
  uv_timer_init(loop_, timer_);
}

MessagePumpForUV::~MessagePumpForUV() {
  uv_timer_stop(timer_);
  uv_close(reinterpret_cast<uv_handle_t*>(wakeup_), &FreeHandle);
  uv_close(reinterpret_cast<uv_handle_t*>(timer_), &FreeHandle);
  // Whatever a user left open is closed too, so the loop can end without
  // leaking: watchers are released through their own close path.
  uv_walk(
      loop_,
      [](uv_handle_t* handle, void*) {
        // Skips the wake-up and timer handles closed above; closing a handle twice is an error in
        // libuv.
        if (uv_is_closing(handle)) return;
        if (handle->type == UV_POLL && handle->data) {
          static_cast<Watcher*>(handle->data)->CloseAndAutoRelease();
        } else {
          uv_close(handle, &FreeHandle);
        }
      },
      nullptr);
  // Close callbacks run only inside uv_run; nothing else is left to wait for.
  uv_run(loop_, UV_RUN_DEFAULT);
  uv_loop_close(loop_);
  delete loop_;
}

void MessagePumpForUV::Run(Delegate* delegate) {
  // Runs can nest: Quit ends the innermost one, and restoring the flag lets the outer one carry
  // on.
  const bool saved_keep_running = keep_running_;
  keep_running_ = true;
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_) break;
    woken_ = false;
    uv_run(loop_, UV_RUN_NOWAIT);
    did_work |= woken_;
    if (!keep_running_) break;
    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (!keep_running_) break;
    if (did_work) continue;
    did_work = delegate->DoIdleWork();
    if (!keep_running_) break;
    if (did_work) continue;

    if (delayed_work_time_.is_null()) {
      // No delayed task is due, so this sleeps until a wake-up or a watched descriptor has
      // something to report.
      uv_run(loop_, UV_RUN_ONCE);
    } else {
      const base::TimeDelta delay = delayed_work_time_ - base::TimeTicks::Now();
      if (delay > base::TimeDelta()) {
        // Rounded up: waking a little early would only spin until it is due.
        uv_timer_start(timer_, &DoNothingTimer, static_cast<uint64_t>(delay.InMillisecondsRoundedUp()), 0);
        uv_run(loop_, UV_RUN_ONCE);
        // Another event may have ended the wait early; a timer left running would cause a needless
        // wake-up later.
        uv_timer_stop(timer_);
      } else {
        // The due time has already passed: forget it and go round again without sleeping.
        delayed_work_time_ = base::TimeTicks();
      }
    }
    if (!keep_running_) break;
  }
  keep_running_ = saved_keep_running;
}

void MessagePumpForUV::OnWakeup(uv_async_s* handle) {
  static_cast<MessagePumpForUV*>(handle->data)->woken_ = true;
}

void MessagePumpForUV::Quit() {
  if (keep_running_) {
    keep_running_ = false;
    ScheduleWork();
  }
}

// libuv may merge several sends into one callback, which is enough because Run goes back to DoWork
// after it.
void MessagePumpForUV::ScheduleWork() { uv_async_send(wakeup_); }

// The wake-up makes a sleeping or upcoming uv_run return, so Run computes its next wait from the
// new time.
void MessagePumpForUV::ScheduleDelayedWork(const base::TimeTicks& delayed_work_time) {
  delayed_work_time_ = delayed_work_time;
  ScheduleWork();
}

bool MessagePumpForUV::WatchFileDescriptor(Watcher* watcher, Event events) {
  return watcher && watcher->StartPoll(this, events);
}

std::unique_ptr<base::MessagePump> CreateMessagePumpForUV() {
  return std::make_unique<MessagePumpForUV>();
}

}  // namespace net
