#include "bench/support/thread_cpu.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench_support {

namespace {

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

ThreadCpu::ThreadCpu(pid_t pid) : pid_(pid > 0 ? pid : getpid()) {
  program_ = ReadLine("/proc/" + std::to_string(pid_) + "/comm");
  start_ = Snapshot();
}

std::map<int, ThreadCpu::Sample> ThreadCpu::Snapshot() const {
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
    Sample sample;
    std::istringstream(ReadLine(dir + "/schedstat")) >> sample.ns;
    sample.name = tid == main_tid ? "main" : ReadLine(dir + "/comm");
    out[tid] = sample;
  }
  closedir(tasks);
  return out;
}

std::map<std::string, uint64_t> ThreadCpu::Elapsed() const {
  std::map<std::string, uint64_t> groups;
  for (const auto& [tid, now] : Snapshot()) {
    auto before = start_.find(tid);
    const uint64_t from = before == start_.end() ? 0 : before->second.ns;
    if (now.ns > from)
      groups[now.name] += now.ns - from;
  }
  return groups;
}

uint64_t ThreadCpu::LibraryNs(bool with_main) const {
  uint64_t total = 0;
  for (const auto& [name, ns] : Elapsed())
    if (name == "main" ? with_main : name != program_)
      total += ns;
  return total;
}

void ThreadCpu::Report(benchmark::State& state, int messages) const {
  if (messages <= 0)
    return;
  for (const auto& [name, ns] : Elapsed())
    if (ns >= 1000000)  // threads that ran under a millisecond say nothing
      state.counters["cpu_us/msg:" + name] = static_cast<double>(ns) / 1e3 / messages;
}

}  // namespace bench_support
