/*
 * Turns a goal case's figures into its label and counters; ReportSaveAgainstRaw reports two CPU
 * times, then leaves it to ReportGoal to judge whether their ratio was measured.
 */
#include "bench/support/goal.h"

namespace bench_support {

void ReportGoal(benchmark::State& state, const std::string& road, double ratio, GoalIs is, double limit) {
  state.SetLabel(road);
  if (state.error_occurred())
    return;
  // Written as a negation so that NaN is rejected along with zero and negative ratios.
  if (!(ratio > 0)) {
    state.SkipWithError(("not measured: " + road).c_str());
    return;
  }
  state.counters["goal_ratio"] = ratio;
  state.counters[is == GoalIs::kAtMost ? "goal_max" : "goal_min"] = limit;
}

void ReportBeside(benchmark::State& state, const std::string& what, double value) {
  state.counters["row:" + what] = value;
}

void ReportSaveAgainstRaw(benchmark::State& state, const std::string& road, uint64_t save_ns, uint64_t raw_ns) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["save_cpu_ms"] = static_cast<double>(save_ns) / 1e6 / runs;
  state.counters["raw_cpu_ms"] = static_cast<double>(raw_ns) / 1e6 / runs;
  ReportBeside(state, "save_cpu_ms", state.counters["save_cpu_ms"]);
  ReportBeside(state, "raw_cpu_ms", state.counters["raw_cpu_ms"]);
  // A save of 40 ms against 30 ms raw gives 0.75 and meets the goal; a save time of 0 passes ratio
  // 0, reported as not measured.
  ReportGoal(state, road, save_ns > 0 ? static_cast<double>(raw_ns) / static_cast<double>(save_ns) : 0,
             GoalIs::kAtLeast, 0.5);
}

}  // namespace bench_support
