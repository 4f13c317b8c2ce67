// CPU time of every thread of this process between two snapshots, grouped
// by thread name: where a road's time goes (core thread, store threads, link,
// the test server's threads). Read from /proc/self/task/*/schedstat, which
// counts nanoseconds on the CPU.
#ifndef BENCH_SUPPORT_THREAD_CPU_H_
#define BENCH_SUPPORT_THREAD_CPU_H_

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace bench_support {

class ThreadCpu {
 public:
  // Takes the first snapshot of this process, or of process `pid`.
  explicit ThreadCpu(pid_t pid = 0);

  // Nanoseconds each group of threads ran since construction. The process's
  // first thread (the benchmark's own) is "main".
  std::map<std::string, uint64_t> Elapsed() const;

  // One counter per group that ran: "cpu_us/msg:<group>".
  void Report(benchmark::State& state, int messages) const;

  // Nanoseconds the library's threads ran since construction: every thread
  // the library named, that is all but those that carry the program's own
  // name (test servers, relays, the host's helpers), and the first thread
  // when `with_main` (a host that calls into the library from it).
  uint64_t LibraryNs(bool with_main) const;

 private:
  struct Sample {
    std::string name;
    uint64_t ns = 0;
  };
  std::map<int, Sample> Snapshot() const;

  const pid_t pid_;
  std::string program_;
  std::map<int, Sample> start_;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_THREAD_CPU_H_
