// The main of a benchmark program: its arguments read, its cases run, and
// what the program made for them let go before the process's exit handlers.
#ifndef BENCH_SUPPORT_RUN_BENCHMARKS_H_
#define BENCH_SUPPORT_RUN_BENCHMARKS_H_

#include <functional>

namespace bench_support {

// Runs the cases the arguments name; 1 for an argument the benchmark library
// does not know, 0 otherwise. `after_runs` then ends what the cases left
// running (a logged-in library, a store): its threads must stop before the
// exit handlers destroy what they use.
int RunBenchmarks(int argc, char** argv, const std::function<void()>& after_runs = nullptr);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_RUN_BENCHMARKS_H_
