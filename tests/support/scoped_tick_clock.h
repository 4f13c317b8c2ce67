// Replaces base::TimeTicks::Now() for the life of the object, so that tests
// move time forward instead of waiting for it. One per process at a time.
#ifndef TESTS_SUPPORT_SCOPED_TICK_CLOCK_H_
#define TESTS_SUPPORT_SCOPED_TICK_CLOCK_H_

#include "base/time/time.h"

namespace testing_support {

class ScopedTickClock {
 public:
  ScopedTickClock();
  ~ScopedTickClock();
  ScopedTickClock(const ScopedTickClock&) = delete;
  ScopedTickClock& operator=(const ScopedTickClock&) = delete;

  // Safe from any thread. Loops asleep until a delayed task notice the new
  // time when they next wake (post them any task to wake them now).
  void Advance(base::TimeDelta delta);
  base::TimeTicks Now() const;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCOPED_TICK_CLOCK_H_
