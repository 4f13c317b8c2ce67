// A window of sends a host makes and hears answered by callbacks: at most a
// set number unanswered at once, and the latency of each answer from its
// send. Sends are made on the benchmark's thread, answers come on any.
#ifndef BENCH_SUPPORT_SEND_WINDOW_H_
#define BENCH_SUPPORT_SEND_WINDOW_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace bench_support {

class SendWindow {
 public:
  SendWindow(int sends, int in_flight);

  // Waits until fewer than the window's sends are unanswered, then notes
  // send `index` as made now.
  void BeforeSend(int index);
  // The answer of send `index`; one that is not `ok` counts as an error. An
  // index outside the run is counted as answered, with no latency.
  void Answered(int index, bool ok);
  // Waits (two minutes at most) until every send is answered once; false when
  // answers are missing, or more came than sends.
  bool WaitAll();

  // Read after WaitAll.
  std::vector<double>& latencies_us() { return latencies_us_; }
  int errors() const { return errors_; }
  // Sends not answered yet; below 0 when answers came twice.
  int unanswered() const { return unanswered_; }

 private:
  using Clock = std::chrono::steady_clock;

  const int window_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> sent_at_;
  std::vector<double> latencies_us_;
  int unanswered_ = 0;
  int errors_ = 0;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_SEND_WINDOW_H_
