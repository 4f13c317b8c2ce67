/*
 * Sender threads call a test's function in a loop, answers are tallied by the id of the send they
 * belong to, and a watch thread samples memory meanwhile. FloodSendId and FloodAnswers::Heard must
 * agree on the id format. The watch keeps a reference to the senders, so they must outlive it; it
 * only halts them, and joining is left to Stop.
 */
#include "support/send_flood.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace testing_support {

long long ResidentBytes() {
  long long pages_total = 0;
  long long pages_resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  if (std::fscanf(statm, "%lld %lld", &pages_total, &pages_resident) != 2)
    pages_resident = 0;
  std::fclose(statm);
  return pages_resident * sysconf(_SC_PAGESIZE);
}

std::string FloodSendId(int sender, size_t index) {
  return "s" + std::to_string(sender) + "-" + std::to_string(index);
}

FloodAnswers::FloodAnswers(int senders, size_t most_per_sender) : most_per_sender_(most_per_sender) {
  // The trailing () value-initialises the array, so each counter starts at zero.
  for (int sender = 0; sender < senders; ++sender)
    counts_.emplace_back(new std::atomic<unsigned char>[most_per_sender]());
}

void FloodAnswers::Heard(const std::string& id, int code) {
  int sender = -1;
  unsigned long index = 0;
  // "s2-17" reads as sender 2, index 17; with three senders, "s3-0" is a stranger's.
  if (std::sscanf(id.c_str(), "s%d-%lu", &sender, &index) != 2 || sender < 0 ||
      static_cast<size_t>(sender) >= counts_.size() || index >= most_per_sender_) {
    strangers_.fetch_add(1);
    return;
  }
  counts_[sender][index].fetch_add(1);
  heard_.fetch_add(1);
  if (code == 200)
    taken_.fetch_add(1);
}

FloodSenders::FloodSenders(int count, size_t most_per_sender, Send send)
    : count_(count), most_per_sender_(most_per_sender), send_(std::move(send)), sent_(count) {
  for (int sender = 0; sender < count_; ++sender)
    threads_.emplace_back([this, sender] { Run(sender); });
}

FloodSenders::~FloodSenders() {
  Stop();
}

void FloodSenders::Halt() {
  stop_.store(true);
}

void FloodSenders::Stop() {
  stop_.store(true);
  for (std::thread& thread : threads_)
    if (thread.joinable())
      thread.join();
}

void FloodSenders::Run(int sender) {
  size_t index = 0;
  for (; !stop_.load() && index < most_per_sender_; ++index) {
    send_(sender, index);
    made_.fetch_add(1);
  }
  // A plain value written once by its own thread; the join in Stop makes it readable elsewhere.
  sent_[sender] = index;
}

FloodWatch::FloodWatch(FloodSenders& senders, std::function<bool(long long growth)> gone_too_far,
                       long long (*measure)())
    : senders_(senders), gone_too_far_(std::move(gone_too_far)), measure_(measure), start_bytes_(measure()) {
  thread_ = std::thread([this] { Run(); });
}

FloodWatch::~FloodWatch() {
  End();
}

void FloodWatch::End() {
  done_.store(true);
  if (thread_.joinable())
    thread_.join();
}

void FloodWatch::Run() {
  while (!done_.load()) {
    most_bytes_ = std::max(most_bytes_, measure_());
    // The exchange lets Halt run once, though the test's function is still asked at each sample.
    if (gone_too_far_(growth()) && !gave_up_.exchange(true))
      senders_.Halt();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace testing_support
