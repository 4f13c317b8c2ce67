// Goal cases: benchmarks that set one figure of a road against its goal in
// the same run. A goal case is named BM_Goal<...>, its label names the road,
// and it reports the counter goal_ratio with either goal_max (met when the
// ratio is at most that) or goal_min (met when it is at least that).
// Figures that belong beside the ratio (the CPU per message beside a rate,
// what a first run cost beside the steady ones) are counters "row:<what>",
// printed in the same row of the table.
// scripts/bench.sh --goals runs only these cases of every program and prints
// one table of them (scripts/goal_table.sh); a case that could not measure
// is a missed goal there, with its reason.
#ifndef BENCH_SUPPORT_GOAL_H_
#define BENCH_SUPPORT_GOAL_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace bench_support {

enum class GoalIs { kAtMost, kAtLeast };

// Sets the label and the goal counters of one goal case. A ratio that could
// not be measured (not positive) skips the case with "not measured: <road>";
// a case that already stopped with an error keeps that error, its reason,
// and gets the road as its label.
void ReportGoal(benchmark::State& state, const std::string& road, double ratio, GoalIs is, double limit);

// A figure shown beside the goal's ratio in its table row.
void ReportBeside(benchmark::State& state, const std::string& what, double value);

// A list save set against raw prepared inserts of the same rows: the CPU
// time of each per iteration as counters, and the goal that the raw inserts'
// time is at least half the save's. The times are totals over the iterations.
void ReportSaveAgainstRaw(benchmark::State& state, const std::string& road, uint64_t save_ns, uint64_t raw_ns);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_GOAL_H_
