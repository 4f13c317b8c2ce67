#include "bench/support/thread_cpu.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace bench_support {

namespace {

// The kernel's CPU clock of a thread or a process named by its id: the
// inverted id above three bits that say which clock (2: the scheduler's exact
// runtime) and, with 4, that it is one thread's. Only threads of the calling
// process may be read so; any process's total may.
clockid_t CpuClockOf(pid_t id, bool thread) {
  return static_cast<clockid_t>((~static_cast<unsigned>(id) << 3) | (thread ? 4u : 0u) | 2u);
}

uint64_t ReadClockNs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0)
    return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

uint64_t ThreadCpuNs(pid_t tid) { return ReadClockNs(CpuClockOf(tid, true)); }

uint64_t ProcessCpuNs(pid_t pid) { return ReadClockNs(CpuClockOf(pid, false)); }

ThreadCpu::ThreadCpu(pid_t pid) : pid_(pid > 0 ? pid : getpid()), own_(pid_ == getpid()) {
  program_ = ReadLine("/proc/" + std::to_string(pid_) + "/comm");
  start_ = Snapshot(true);
  if (!own_)
    process_start_ = ProcessCpuNs(pid_);
}

std::map<int, ThreadCpu::Sample> ThreadCpu::Snapshot(bool first) const {
  // The calling thread's own reading of /proc falls inside its measurement
  // only between its two clock readings: its clock is read last in the first
  // snapshot and first in the second.
  const int caller = own_ ? static_cast<int>(gettid()) : 0;
  const uint64_t caller_at_start = own_ && !first ? ThreadCpuNs(caller) : 0;
  std::map<int, Sample> out;
  const std::string root = "/proc/" + std::to_string(pid_) + "/task";
  DIR* tasks = opendir(root.c_str());
  if (!tasks)
    return out;
  const int main_tid = static_cast<int>(pid_);
  while (dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0)
      continue;
    const std::string dir = root + "/" + entry->d_name;
    Sample& sample = out[tid];
    sample.name = tid == main_tid ? "main" : ReadLine(dir + "/comm");
    if (tid == caller)
      continue;
    if (own_)
      sample.ns = ThreadCpuNs(tid);
    else
      std::istringstream(ReadLine(dir + "/schedstat")) >> sample.ns;
  }
  closedir(tasks);
  if (own_)
    out[caller].ns = first ? ThreadCpuNs(caller) : caller_at_start;
  return out;
}

std::map<std::string, uint64_t> ThreadCpu::Elapsed() const {
  std::map<std::string, uint64_t> groups;
  for (const auto& [tid, now] : Snapshot(false)) {
    auto before = start_.find(tid);
    const uint64_t from = before == start_.end() ? 0 : before->second.ns;
    if (now.ns > from)
      groups[now.name] += now.ns - from;
  }
  return groups;
}

bool ThreadCpu::IsLibrary(const std::string& name, bool with_main) const {
  return name == "main" ? with_main : name != program_;
}

uint64_t ThreadCpu::LibraryNs(bool with_main) const { return LibraryNs(Elapsed(), with_main); }

uint64_t ThreadCpu::LibraryNs(const std::map<std::string, uint64_t>& groups, bool with_main) const {
  uint64_t total = 0;
  if (own_) {
    for (const auto& [name, ns] : groups)
      if (IsLibrary(name, with_main))
        total += ns;
    return total;
  }
  // The other process's exact total, less the threads that are not the
  // library's: their counters lag by a tick at most, the library's whole
  // share is then exact but for that.
  const uint64_t now = ProcessCpuNs(pid_);
  total = now > process_start_ ? now - process_start_ : 0;
  for (const auto& [name, ns] : groups)
    if (!IsLibrary(name, with_main))
      total = total > ns ? total - ns : 0;
  return total;
}

uint64_t ThreadCpu::LibraryNsWhenIdle(std::chrono::milliseconds span, std::chrono::milliseconds limit) const {
  constexpr size_t kSteps = 5;  // readings over one span
  const auto step = span / kSteps;
  const uint64_t idle_ns = static_cast<uint64_t>(std::chrono::nanoseconds(span).count()) / 100;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::vector<uint64_t> readings{LibraryNs(false)};
  while (readings.size() <= kSteps || readings.back() > readings[readings.size() - 1 - kSteps] + idle_ns) {
    if (std::chrono::steady_clock::now() >= give_up)
      break;
    std::this_thread::sleep_for(step);
    readings.push_back(LibraryNs(false));
  }
  return readings.back();
}

ThreadCpu::RoadNs ThreadCpu::LibraryNsToIdle(bool with_main, std::chrono::milliseconds span) const {
  const std::map<std::string, uint64_t> groups = Elapsed();
  RoadNs road;
  road.until_now = LibraryNs(groups, with_main);
  const uint64_t threads_now = LibraryNs(groups, false);
  const uint64_t threads_idle = LibraryNsWhenIdle(span);
  road.after = threads_idle > threads_now ? threads_idle - threads_now : 0;
  return road;
}

void ThreadCpu::Report(benchmark::State& state, int messages) const {
  if (messages <= 0)
    return;
  for (const auto& [name, ns] : Elapsed())
    if (ns >= 1000000)  // threads that ran under a millisecond say nothing
      state.counters["cpu_us/msg:" + name] = static_cast<double>(ns) / 1e3 / messages;
}

}  // namespace bench_support
