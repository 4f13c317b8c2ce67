// CPU time of every thread of this process between two snapshots, grouped
// by thread name: where a road's time goes (core thread, store threads, link,
// the test server's threads). Read from /proc/self/task/*/schedstat, which
// counts nanoseconds on the CPU.
#ifndef BENCH_SUPPORT_THREAD_CPU_H_
#define BENCH_SUPPORT_THREAD_CPU_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace bench_support {

class ThreadCpu {
 public:
  // Takes the first snapshot.
  ThreadCpu();

  // Nanoseconds each group of threads ran since construction. The process's
  // first thread (the benchmark's own) is "main".
  std::map<std::string, uint64_t> Elapsed() const;

  // One counter per group that ran: "cpu_us/msg:<group>".
  void Report(benchmark::State& state, int messages) const;

 private:
  struct Sample {
    std::string name;
    uint64_t ns = 0;
  };
  static std::map<int, Sample> Snapshot();

  std::map<int, Sample> start_;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_THREAD_CPU_H_
