/*
 * Alternates between running the delegate's work and sleeping on an auto-reset event until a
 * wake-up or the next delayed task's due time.
 */
#include "base/message_loop/message_pump_default.h"

namespace base {

MessagePumpDefault::MessagePumpDefault()
    : event_(WaitableEvent::ResetPolicy::AUTOMATIC, WaitableEvent::InitialState::NOT_SIGNALED) {}

MessagePumpDefault::~MessagePumpDefault() = default;

void MessagePumpDefault::Run(Delegate* delegate) {
  const bool saved_keep_running = keep_running_;
  keep_running_ = true;
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_) break;
    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (!keep_running_) break;
    if (did_work) continue;
    did_work = delegate->DoIdleWork();
    if (!keep_running_) break;
    if (did_work) continue;

    if (delayed_work_time_.is_null()) {
      // A signal sent before this wait stays set, so a task posted since DoWork ends the wait at
      // once.
      event_.Wait();
    } else {
      const TimeDelta delay = delayed_work_time_ - TimeTicks::Now();
      if (delay > TimeDelta())
        event_.TimedWait(delay);
      else
        delayed_work_time_ = TimeTicks();  // due now: DoDelayedWork runs it next round
    }
  }
  keep_running_ = saved_keep_running;
}

// Signals nothing, so it must be called from a step inside Run, which checks the flag right after.
void MessagePumpDefault::Quit() { keep_running_ = false; }

void MessagePumpDefault::ScheduleWork() { event_.Signal(); }

void MessagePumpDefault::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  // Called on the pump's own thread between steps, so the next wait sees it.
  delayed_work_time_ = delayed_work_time;
}

}  // namespace base
