// An event one thread waits on and another signals.
#ifndef BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
#define BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_

#include <condition_variable>
#include <mutex>

#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

// May be signalled, reset and waited on from any thread.
class ZORVANE_EXPORT WaitableEvent {
 public:
  enum class ResetPolicy { MANUAL, AUTOMATIC };
  enum class InitialState { SIGNALED, NOT_SIGNALED };

  WaitableEvent(ResetPolicy reset_policy, InitialState initial_state);
  // manual_reset false: a successful wait (or IsSignaled) consumes the signal.
  WaitableEvent(bool manual_reset, bool initially_signaled);
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();
  // Whether the event is signalled; an automatic event is reset by a true answer.
  bool IsSignaled();
  void Wait();
  // Waits at most max_time (real time, whatever clock tests installed);
  // true when the event was signalled.
  bool TimedWait(TimeDelta max_time);

 private:
  const bool manual_reset_;
  bool signaled_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
