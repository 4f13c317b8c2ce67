#include "support/scoped_tick_clock.h"

#include <atomic>

namespace testing_support {

namespace {
std::atomic<int64_t> g_now_us{0};
base::TimeTicks FakeNow() { return base::TimeTicks::FromInternalValue(g_now_us.load()); }
}  // namespace

ScopedTickClock::ScopedTickClock() {
  // Start from the real reading so that values taken before stay in the past.
  g_now_us.store(base::TimeTicks::NowFromMonotonicClock().ToInternalValue());
  base::TimeTicks::SetNowFunctionForTesting(&FakeNow);
}

ScopedTickClock::~ScopedTickClock() { base::TimeTicks::SetNowFunctionForTesting(nullptr); }

void ScopedTickClock::Advance(base::TimeDelta delta) { g_now_us.fetch_add(delta.InMicroseconds()); }

base::TimeTicks ScopedTickClock::Now() const { return FakeNow(); }

}  // namespace testing_support
