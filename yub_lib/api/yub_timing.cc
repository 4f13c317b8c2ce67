#include "yub_lib/api/yub_timing.h"

namespace yub {

namespace {
// Never destroyed: the library's threads read it until the process ends.
YubTiming& g_timing = *new YubTiming;
}  // namespace

YubTiming& Timing() { return g_timing; }

void ResetTimingForTesting() { g_timing = YubTiming(); }

}  // namespace yub
