/*
 * Parses the benchmark flags, runs the selected cases and shuts the benchmark library down before
 * `after_runs` is called; an unrecognized argument returns 1 first, skipping both the cases and
 * the callback.
 */
#include "bench/support/run_benchmarks.h"

#include <benchmark/benchmark.h>

namespace bench_support {

int RunBenchmarks(int argc, char** argv, const std::function<void()>& after_runs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (after_runs)
    after_runs();
  return 0;
}

}  // namespace bench_support
