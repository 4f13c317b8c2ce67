// CPU time of every thread of this process between two snapshots, grouped
// by thread name: where a road's time goes (core thread, store threads, link,
// the test server's threads). Each thread of this process is read through
// its own CPU clock, which the kernel brings up to the moment of the read even
// while the thread runs; the per-thread counters under /proc move only at a
// scheduler tick or a switch, so a running thread's time there lags by up to
// a tick (about 4 ms) and a short measurement read 0 or a whole tick.
#ifndef BENCH_SUPPORT_THREAD_CPU_H_
#define BENCH_SUPPORT_THREAD_CPU_H_

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace bench_support {

// Nanoseconds thread `tid` of this process has run, exact at the call; 0
// when it has ended.
uint64_t ThreadCpuNs(pid_t tid);

// Nanoseconds every thread of process `pid` (the ended ones included) has
// run, exact at the call; 0 when the process has ended.
uint64_t ProcessCpuNs(pid_t pid);

class ThreadCpu {
 public:
  // Takes the first snapshot of this process, or of process `pid`. Another
  // process's threads cannot be read through their clocks: their groups come
  // from the kernel's per-thread counters (a tick's precision), while
  // LibraryNs takes that process's own exact total and subtracts only the
  // threads that are not the library's.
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

  // Waits until the library's threads have finished what they still had to
  // do (what a road leaves them after its last callback: stores, acks, session
  // updates): until they ran less than 1% of the last `span`, at most
  // `limit`. Answers LibraryNs(false) then; the calling thread's own waiting
  // is not counted.
  uint64_t LibraryNsWhenIdle(std::chrono::milliseconds span = std::chrono::milliseconds(100),
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // The whole CPU time of a road whose last callback the host heard just
  // now: LibraryNs(with_main) until now, and what the library's threads ran
  // after it until idle over `span` (LibraryNsWhenIdle).
  struct RoadNs {
    uint64_t until_now = 0;
    uint64_t after = 0;
    uint64_t total() const { return until_now + after; }
  };
  RoadNs LibraryNsToIdle(bool with_main, std::chrono::milliseconds span = std::chrono::milliseconds(100)) const;

 private:
  struct Sample {
    std::string name;
    uint64_t ns = 0;
  };
  // `first`: the snapshot construction takes; else a later one.
  std::map<int, Sample> Snapshot(bool first) const;
  bool IsLibrary(const std::string& name, bool with_main) const;
  uint64_t LibraryNs(const std::map<std::string, uint64_t>& groups, bool with_main) const;

  const pid_t pid_;
  const bool own_;
  std::string program_;
  std::map<int, Sample> start_;
  uint64_t process_start_ = 0;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_THREAD_CPU_H_
