// The wait-and-wake engine under a message loop. A thread can run its loop on
// a pump of its own (for instance one driven by an I/O event library) through
// base::Thread::Options::message_pump_factory.
#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_

#include <functional>
#include <memory>

#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

enum TimerSlack { TIMER_SLACK_NONE, TIMER_SLACK_MAXIMUM };

// Run, Quit and ScheduleDelayedWork are called on the pump's own thread;
// ScheduleWork may be called from any thread.
class ZORVANE_EXPORT MessagePump {
 public:
  // The message loop, seen from its pump.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Runs one ready task; true when it did.
    virtual bool DoWork() = 0;
    // Runs one due delayed task; true when it did. Sets *next_delayed_work_time
    // to when the next delayed task is due, or to the null time when none is queued.
    virtual bool DoDelayedWork(TimeTicks* next_delayed_work_time) = 0;
    // Called when there is nothing else to do; true when more work may follow.
    virtual bool DoIdleWork() = 0;
  };

  MessagePump() = default;
  virtual ~MessagePump() = default;
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Calls the delegate until Quit is called. A pump loops on: DoWork, its own
  // events, DoDelayedWork; when none of them did anything, DoIdleWork; when
  // that did nothing either, it sleeps until ScheduleWork, its own events or
  // the delayed work time.
  virtual void Run(Delegate* delegate) = 0;
  // Makes Run return after the step in progress.
  virtual void Quit() = 0;
  // Wakes Run so that it calls DoWork soon. Safe from any thread.
  virtual void ScheduleWork() = 0;
  // Makes Run call DoDelayedWork no later than delayed_work_time.
  virtual void ScheduleDelayedWork(const TimeTicks& delayed_work_time) = 0;
  virtual void SetTimerSlack(TimerSlack /*timer_slack*/) {}
};

using MessagePumpFactory = std::function<std::unique_ptr<MessagePump>()>;

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
