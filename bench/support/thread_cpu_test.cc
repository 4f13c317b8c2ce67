// The benchmarks' CPU figures per thread against each thread's own clock:
// a short stretch of busy work reads what the busy thread itself counted,
// whether the thread read is the calling one or another that is still running.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench/support/thread_cpu.h"

namespace {

constexpr uint64_t kWorkNs = 1500000;  // 1.5 ms of CPU
// What the reading adds or misses in a usual round: the microseconds between
// a thread's own reading and the snapshot's, far below a scheduler tick
// (about 4 ms). The median of the rounds is held to it.
constexpr uint64_t kToleranceNs = 100000;
// A thread read against its own clock: what the kernel charged it is in
// both, so a round is far off only when the reading is.
constexpr uint64_t kWorstNs = 1000000;
constexpr int kRounds = 11;

uint64_t OwnCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void BusyFor(uint64_t ns) {
  const uint64_t until = OwnCpuNs() + ns;
  while (OwnCpuNs() < until) {
  }
}

// How far `read` lies outside [low, high].
uint64_t Outside(uint64_t read, uint64_t low, uint64_t high) {
  return read < low ? low - read : read > high ? read - high : 0;
}

uint64_t Median(std::vector<uint64_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The calling thread's reading lies between what its own clock counted from
// just after the first snapshot to just before the second, and from just
// before the first to just after the second. Held to the nominal work
// instead, a round also counted what the kernel charged the thread outside
// the busy loop but inside the snapshots' windows, which grows with the load.
TEST(ThreadCpu, CallingThreadReadsItsOwnWorkExactly) {
  std::vector<uint64_t> errors;
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t before_start = OwnCpuNs();
    const bench_support::ThreadCpu cpu;
    const uint64_t after_start = OwnCpuNs();
    BusyFor(kWorkNs);
    const uint64_t before_end = OwnCpuNs();
    const uint64_t read = cpu.Elapsed()["main"];
    const uint64_t after_end = OwnCpuNs();
    errors.push_back(Outside(read, before_end - after_start, after_end - before_start));
    EXPECT_LE(errors.back(), kWorstNs) << "round " << round << " read " << read << " of "
                                       << before_end - after_start << " to " << after_end - before_start;
  }
  EXPECT_LE(Median(errors), kToleranceNs) << "largest error " << *std::max_element(errors.begin(), errors.end());
}

// A thread that spins and keeps publishing its own clock: a snapshot's reading
// lies between a publication made before it and one whose reading was taken
// after it. The next publication may still carry a reading taken before the
// snapshot, and one loop of the thread can span milliseconds of its clock on
// a loaded machine (the interrupts the kernel charges it), so the bound after
// is the second publication that follows.
TEST(ThreadCpu, RunningThreadIsReadExactly) {
  std::atomic<uint64_t> published{0};
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    pthread_setname_np(pthread_self(), "cpu probe");
    published = OwnCpuNs();
    while (!stop)
      published = OwnCpuNs();
  });
  while (published == 0)  // named before its first publication
    std::this_thread::yield();
  const auto published_after = [&published] {
    uint64_t seen = published;
    for (int changes = 0; changes < 2;) {
      const uint64_t now = published;
      if (now != seen) {
        seen = now;
        ++changes;
      } else {
        std::this_thread::yield();
      }
    }
    return seen;
  };
  std::vector<uint64_t> errors;
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t before_start = published;
    const bench_support::ThreadCpu cpu;
    const uint64_t after_start = published_after();
    while (published < after_start + kWorkNs)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const uint64_t before_end = published;
    const uint64_t read = cpu.Elapsed()["cpu probe"];
    const uint64_t after_end = published_after();
    errors.push_back(Outside(read, before_end - after_start, after_end - before_start));
    EXPECT_LE(errors.back(), kWorstNs) << "round " << round << " read " << read;
  }
  stop = true;
  busy.join();
  EXPECT_LE(Median(errors), kToleranceNs);
}

}  // namespace
