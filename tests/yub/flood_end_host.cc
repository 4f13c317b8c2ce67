// A host of the IM library whose threads send texts without a pause while it
// ends, run by the ends-beside-senders suite as a process of its own so that
// its peak memory is its own:
//
//   yub_flood_end_host INIT_JSON DATA_DIR ACCOUNT TOKEN PEER SENDERS END LOGOUT_TIMEOUT_S
//
// It starts the library (the logout's time-out set to LOGOUT_TIMEOUT_S), logs
// ACCOUNT in and starts SENDERS threads that send PEER texts one after the
// other. Every acknowledgement takes 200 µs under one host mutex. Once the
// library is busy (texts acknowledged while many more were made), it ends
// while the threads go on sending:
//   logout    yub_client_logout, then, once it answered, yub_client_cleanup;
//   cleanup2  yub_client_cleanup2.
// The threads stop after the clean-up returned. It prints one line
//   result end_ms=N cleanup_ms=N growth_mib=N made=N owed=N unanswered=N twice=N strangers=N logout_answers=N halted=N
// end_ms: from the logout's call to its answer (cleanup2: to its return);
// cleanup_ms: the plain clean-up's call to its return (0 for cleanup2);
// growth_mib: how far the peak of resident memory (VmHWM) rose from the
// library being busy to the end; owed: texts whose call returned before the
// clean-up finished (each owes one answer); unanswered, twice: owed texts
// answered never, or any text more than once; strangers: answers naming no
// text of the host; logout_answers: the logout's (or cleanup2's) callback calls;
// halted: 1 when the threads had to be stopped for the end to come (it took
// far past its bound, or memory grew past it). Exit code 0 once that line is
// printed; 1 when a step failed (said on standard error).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "c_sdk/common/yub_api_door.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Texts one thread may send in all: far more than the host's run makes.
constexpr size_t kMostPerSender = size_t{1} << 21;
constexpr int kMostSenders = 16;
// The library is busy once this many texts were acknowledged 200 and this
// many made.
constexpr long kAckedBefore = 300;
constexpr long kMadeBefore = 2000;
// How long an acknowledgement holds the host's mutex.
constexpr auto kAckWork = std::chrono::microseconds(200);
// Past these the threads are stopped so the host still ends (its result
// then fails the suite): an end this slow, or this much growth, is a fault.
constexpr auto kHaltAfter = std::chrono::seconds(40);
constexpr long long kHaltGrowthBytes = 1536LL << 20;
// Only keeps a broken library from hanging the host.
constexpr auto kStepLimit = std::chrono::seconds(120);

std::mutex host_mutex;
std::condition_variable host_changed;
int login_code = 0;
int logout_answers = 0;
long acked = 0;

std::unique_ptr<std::atomic<unsigned char>[]> answers[kMostSenders];
std::atomic<long> strangers{0};

long long HighWaterBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  char line[256];
  long long kib = 0;
  while (std::fgets(line, sizeof(line), status))
    if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1)
      break;
  std::fclose(status);
  return kib * 1024;
}

int JsonInt(const char* json, const char* key, int missing) {
  char quoted[64];
  std::snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char* at = json ? std::strstr(json, quoted) : nullptr;
  if (!at)
    return missing;
  at += std::strlen(quoted);
  while (*at == ' ' || *at == ':')
    ++at;
  return static_cast<int>(std::strtol(at, nullptr, 10));
}

void OnLogin(const char* json, const void*) {
  if (JsonInt(json, "login_step", -1) != 3)
    return;
  std::lock_guard<std::mutex> hold(host_mutex);
  login_code = JsonInt(json, "err_code", -1);
  host_changed.notify_all();
}

void OnLogout(const char*, const void*) {
  std::lock_guard<std::mutex> hold(host_mutex);
  ++logout_answers;
  host_changed.notify_all();
}

void OnCleanup2(const char*, const void*) {
  std::lock_guard<std::mutex> hold(host_mutex);
  ++logout_answers;
}

// The host's work for each answer: 200 µs under its one mutex.
void OnAck(const char* json, const void*) {
  std::lock_guard<std::mutex> hold(host_mutex);
  const Clock::time_point until = Clock::now() + kAckWork;
  while (Clock::now() < until) {
  }
  int sender = -1;
  unsigned long index = 0;
  const char* id = json ? std::strstr(json, "\"msg_id\":\"") : nullptr;
  if (!id || std::sscanf(id, "\"msg_id\":\"t%d-%lu\"", &sender, &index) != 2 || sender < 0 ||
      sender >= kMostSenders || !answers[sender] || index >= kMostPerSender) {
    strangers.fetch_add(1);
    return;
  }
  answers[sender][index].fetch_add(1);
  if (JsonInt(json, "rescode", -1) == 200)
    ++acked;
  host_changed.notify_all();
}

template <typename Done>
bool WaitFor(Done done, const char* step) {
  std::unique_lock<std::mutex> hold(host_mutex);
  if (host_changed.wait_for(hold, kStepLimit, done))
    return true;
  std::fprintf(stderr, "flood_end_host: no %s within %lld s\n", step,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kStepLimit).count()));
  return false;
}

class Senders {
 public:
  Senders(int count, std::string peer, unsigned long cleanups_before)
      : count_(count), peer_(std::move(peer)), cleanups_before_(cleanups_before) {
    for (int t = 0; t < count_; ++t)
      threads_.emplace_back([this, t] { Run(t); });
  }
  ~Senders() { Stop(); }

  void Halt() { stop_.store(true); }
  void Stop() {
    stop_.store(true);
    for (std::thread& thread : threads_)
      if (thread.joinable())
        thread.join();
  }
  long made() const { return made_.load(); }
  size_t owed(int sender) const { return owed_[sender]; }
  size_t sent(int sender) const { return sent_[sender]; }

 private:
  void Run(int sender) {
    char json[256];
    size_t index = 0;
    size_t owed = 0;
    for (; !stop_.load() && index < kMostPerSender; ++index) {
      std::snprintf(json, sizeof(json),
                    "{\"msg_type\":0,\"to_type\":0,\"to_accid\":\"%s\",\"client_msg_id\":\"t%d-%zu\",\"msg_body\":"
                    "\"x\"}",
                    peer_.c_str(), sender, index);
      yub_talk_send_msg(json, nullptr, nullptr, nullptr);
      if (yub::capi::Door::Get().Finished() == cleanups_before_)
        owed = index + 1;
      made_.fetch_add(1);
    }
    owed_[sender] = owed;
    sent_[sender] = index;
  }

  const int count_;
  const std::string peer_;
  const unsigned long cleanups_before_;
  std::atomic<bool> stop_{false};
  std::atomic<long> made_{0};
  size_t owed_[kMostSenders] = {};
  size_t sent_[kMostSenders] = {};
  std::vector<std::thread> threads_;
};

// Stops the senders once the end has taken far past its bound or memory grew
// far past it, so that a library that waits for them to stop still ends.
class Watch {
 public:
  Watch(Senders& senders, long long start_bytes) : senders_(senders), start_bytes_(start_bytes) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Watch() { End(); }
  void End() {
    done_.store(true);
    if (thread_.joinable())
      thread_.join();
  }
  bool halted() const { return halted_.load(); }

 private:
  void Run() {
    const Clock::time_point begun = Clock::now();
    while (!done_.load() && !halted_.load()) {
      if (Clock::now() - begun > kHaltAfter || HighWaterBytes() - start_bytes_ > kHaltGrowthBytes) {
        halted_.store(true);
        senders_.Halt();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  Senders& senders_;
  const long long start_bytes_;
  std::atomic<bool> done_{false};
  std::atomic<bool> halted_{false};
  std::thread thread_;
};

long long MsSince(Clock::time_point from) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: yub_flood_end_host INIT_JSON DATA_DIR ACCOUNT TOKEN PEER SENDERS logout|cleanup2 "
                 "LOGOUT_TIMEOUT_S\n");
    return 2;
  }
  const char* init_json = argv[1];
  const char* data_dir = argv[2];
  const char* account = argv[3];
  const char* token = argv[4];
  const std::string peer = argv[5];
  const int sender_count = std::atoi(argv[6]);
  const std::string end = argv[7];
  const int logout_timeout_s = std::atoi(argv[8]);
  if (sender_count < 1 || sender_count > kMostSenders || (end != "logout" && end != "cleanup2") ||
      logout_timeout_s < 1) {
    std::fprintf(stderr, "flood_end_host: wrong arguments\n");
    return 2;
  }
  for (int t = 0; t < sender_count; ++t)
    answers[t].reset(new std::atomic<unsigned char>[kMostPerSender]());
  yub::Timing().logout_timeout = base::TimeDelta::FromSeconds(logout_timeout_s);

  if (!yub_client_init(data_dir, nullptr, init_json)) {
    std::fprintf(stderr, "flood_end_host: yub_client_init refused the init JSON\n");
    return 1;
  }
  yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
  yub_client_login("", account, token, nullptr, OnLogin, nullptr);
  if (!WaitFor([] { return login_code != 0; }, "login result"))
    return 1;
  if (login_code != 200) {
    std::fprintf(stderr, "flood_end_host: login refused with %d\n", login_code);
    return 1;
  }
  std::printf("logged in\n");
  std::fflush(stdout);

  Senders senders(sender_count, peer, yub::capi::Door::Get().Finished());
  if (!WaitFor([&] { return acked >= kAckedBefore && senders.made() >= kMadeBefore; }, "busy library"))
    return 1;
  long acked_then = 0;
  {
    std::lock_guard<std::mutex> hold(host_mutex);
    acked_then = acked;
  }
  std::printf("busy: %ld made, %ld acknowledged\n", senders.made(), acked_then);
  std::fflush(stdout);

  const long long start_bytes = HighWaterBytes();
  Watch watch(senders, start_bytes);
  long long end_ms = 0;
  long long cleanup_ms = 0;
  const Clock::time_point called = Clock::now();
  if (end == "logout") {
    yub_client_logout(kYUBLogoutChangeAccount, nullptr, OnLogout, nullptr);
    if (!WaitFor([] { return logout_answers > 0; }, "logout answer"))
      return 1;
    end_ms = MsSince(called);
    std::printf("logout answered after %lld ms\n", end_ms);
    std::fflush(stdout);
    const Clock::time_point cleanup_called = Clock::now();
    yub_client_cleanup(nullptr);
    cleanup_ms = MsSince(cleanup_called);
  } else {
    yub_client_cleanup2(OnCleanup2);
    end_ms = MsSince(called);
  }
  watch.End();
  senders.Stop();
  const long long growth = HighWaterBytes() - start_bytes;

  long owed = 0;
  long unanswered = 0;
  long twice = 0;
  for (int t = 0; t < sender_count; ++t) {
    owed += static_cast<long>(senders.owed(t));
    for (size_t index = 0; index < senders.sent(t); ++index) {
      const unsigned heard = answers[t][index].load();
      // A text made as the clean-up finished may have been answered inside
      // its call, once the door shut, and still be read as made after it.
      if (index < senders.owed(t))
        unanswered += heard == 0 ? 1 : 0;
      twice += heard > 1 ? 1 : 0;
    }
  }
  int logout_answer_count = 0;
  {
    std::lock_guard<std::mutex> hold(host_mutex);
    logout_answer_count = logout_answers;
  }
  std::printf(
      "result end_ms=%lld cleanup_ms=%lld growth_mib=%lld made=%ld owed=%ld unanswered=%ld twice=%ld "
      "strangers=%ld logout_answers=%d halted=%d\n",
      end_ms, cleanup_ms, growth >> 20, senders.made(), owed, unanswered, twice, strangers.load(),
      logout_answer_count, watch.halted() ? 1 : 0);
  std::fflush(stdout);
  return 0;
}
