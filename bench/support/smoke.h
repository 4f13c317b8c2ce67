// The test suite runs every benchmark program once (ZORVANE_BENCH_SMOKE set)
// to prove that it still builds and runs; a workload sized for steady figures
// is cut down there, since under the sanitizers it would take minutes.
#ifndef BENCH_SUPPORT_SMOKE_H_
#define BENCH_SUPPORT_SMOKE_H_

#include <cstdint>
#include <cstdlib>

namespace bench_support {

inline bool SmokeRun() { return std::getenv("ZORVANE_BENCH_SMOKE") != nullptr; }

// `full` for figures; in the suite's run a hundredth of it, at least one.
inline int64_t SmokeSized(int64_t full) {
  if (!SmokeRun()) return full;
  return full / 100 > 0 ? full / 100 : 1;
}

}  // namespace bench_support

#endif  // BENCH_SUPPORT_SMOKE_H_
