#include "yub_lib/api/yub_timing.h"

namespace yub {

namespace {
YubTiming g_timing;
}  // namespace

YubTiming& Timing() { return g_timing; }

void ResetTimingForTesting() { g_timing = YubTiming(); }

}  // namespace yub
