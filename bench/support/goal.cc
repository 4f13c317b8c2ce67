#include "bench/support/goal.h"

namespace bench_support {

void ReportGoal(benchmark::State& state, const std::string& road, double ratio, GoalIs is, double limit) {
  if (!(ratio > 0)) {
    state.SkipWithError(("not measured: " + road).c_str());
    return;
  }
  state.SetLabel(road);
  state.counters["goal_ratio"] = ratio;
  state.counters[is == GoalIs::kAtMost ? "goal_max" : "goal_min"] = limit;
}

}  // namespace bench_support
