// Host threads that send without a pause while a library ends, and what a
// test of such an end counts: each send's answers, the process's memory, and
// a watch that stops the senders once the end is far too late.
#ifndef TESTS_SUPPORT_SEND_FLOOD_H_
#define TESTS_SUPPORT_SEND_FLOOD_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// The process's resident memory now (/proc/self/statm), in bytes; 0 when it
// cannot be read.
long long ResidentBytes();

// The client id of send `index` of sender `sender`: "s<sender>-<index>", as
// FloodAnswers reads it back.
std::string FloodSendId(int sender, size_t index);

// What each send heard, by sender and index. Every counter is allocated
// when it is constructed, before a test measures the process, so counting
// adds nothing to the memory while it does. Heard() may be called from any
// thread.
class FloodAnswers {
 public:
  FloodAnswers(int senders, size_t most_per_sender);

  // One answer with `code` to the send whose client id is `id`; an id that
  // names no send of a sender below `senders` and an index below
  // `most_per_sender` is a stranger's.
  void Heard(const std::string& id, int code);

  unsigned count(int sender, size_t index) const { return counts_[sender][index].load(); }
  // Answers to sends, and those of them that were 200.
  long heard() const { return heard_.load(); }
  long taken() const { return taken_.load(); }
  long strangers() const { return strangers_.load(); }

 private:
  const size_t most_per_sender_;
  std::vector<std::unique_ptr<std::atomic<unsigned char>[]>> counts_;
  std::atomic<long> heard_{0};
  std::atomic<long> taken_{0};
  std::atomic<long> strangers_{0};
};

// `count` host threads, each calling `send(sender, index)` for index 0, 1,
// 2, ... one after the other until stopped or `most_per_sender` sends were
// made. `send` runs on the sender's own thread.
class FloodSenders {
 public:
  using Send = std::function<void(int sender, size_t index)>;

  FloodSenders(int count, size_t most_per_sender, Send send);
  ~FloodSenders();
  FloodSenders(const FloodSenders&) = delete;
  FloodSenders& operator=(const FloodSenders&) = delete;

  // From any thread: the senders stop after the send under way.
  void Halt();
  // The thread that made them: stops and joins them.
  void Stop();

  int count() const { return count_; }
  // Sends made so far, by all the senders.
  long made() const { return made_.load(); }
  // Once stopped: the sends `sender` made.
  size_t sent(int sender) const { return sent_[sender]; }

 private:
  void Run(int sender);

  const int count_;
  const size_t most_per_sender_;
  const Send send_;
  std::atomic<bool> stop_{false};
  std::atomic<long> made_{0};
  std::vector<size_t> sent_;
  // Last: the threads start once everything they read is made.
  std::vector<std::thread> threads_;
};

// Watches the process from a thread of its own while an end comes: every
// 5 ms it samples `measure` for its peak and asks `gone_too_far(growth)`
// (the peak less the sample taken when the watch was made). The first time
// that holds the senders are halted, so that a library that waits for them
// to stop still ends and the test can fail instead of hanging. `gone_too_far`
// runs on the watch's thread, every sample until End(), also after it held;
// what it keeps is the test's to read once End() returned.
class FloodWatch {
 public:
  FloodWatch(FloodSenders& senders, std::function<bool(long long growth)> gone_too_far,
             long long (*measure)() = ResidentBytes);
  ~FloodWatch();
  FloodWatch(const FloodWatch&) = delete;
  FloodWatch& operator=(const FloodWatch&) = delete;

  // Stops and joins the watch's thread.
  void End();

  // The sample taken when the watch was made.
  long long start_bytes() const { return start_bytes_; }
  // Once ended: how far the peak rose, and whether the senders were halted.
  long long growth() const { return most_bytes_ - start_bytes_; }
  bool gave_up() const { return gave_up_.load(); }

 private:
  void Run();

  FloodSenders& senders_;
  const std::function<bool(long long)> gone_too_far_;
  long long (*const measure_)();
  const long long start_bytes_;
  long long most_bytes_ = 0;
  std::atomic<bool> gave_up_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SEND_FLOOD_H_
