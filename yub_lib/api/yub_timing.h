#ifndef YUB_LIB_API_YUB_TIMING_H_
#define YUB_LIB_API_YUB_TIMING_H_


#include "base/time/time.h"

namespace yub {

// Every interval of the IM library in one place, so tests can shorten them
// instead of waiting them out. Read from any thread; a test sets fields before
// the code that reads them runs. Add a field (with its production default) for
// each new interval rather than a constant in the code that waits.
struct YubTiming {
  // Period of the log tick that start-up posts to the global misc thread.
  base::TimeDelta log_clear_interval = base::TimeDelta::FromSeconds(600);
};

// The process's settings (never null); Reset() restores the defaults.
YubTiming& Timing();
void ResetTimingForTesting();

}  // namespace yub

#endif  // YUB_LIB_API_YUB_TIMING_H_
