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
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "c_sdk/common/yub_api_door.h"
#include "support/send_flood.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

namespace {

using testing_support::FloodAnswers;
using testing_support::FloodSenders;
using testing_support::FloodWatch;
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

// Made before the library starts; its acknowledgements are counted under the
// host's mutex, so a wait on host_changed sees each.
std::unique_ptr<FloodAnswers> answers;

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
  static const char kIdKey[] = "\"msg_id\":\"";
  const char* id = json ? std::strstr(json, kIdKey) : nullptr;
  if (id) {
    id += std::strlen(kIdKey);
    answers->Heard(std::string(id, std::strcspn(id, "\"")), JsonInt(json, "rescode", -1));
  } else {
    answers->Heard(std::string(), 0);
  }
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
  answers = std::make_unique<FloodAnswers>(sender_count, kMostPerSender);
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

  // Texts of each sender whose call returned before the clean-up finished
  // (its last step, once the door shut, included): each owes one answer.
  // Each sender writes its own; read once they stopped.
  std::vector<size_t> owed(sender_count);
  const unsigned long cleanups_before = yub::capi::Door::Get().Finished();
  FloodSenders senders(sender_count, kMostPerSender, [&](int sender, size_t index) {
    char json[256];
    std::snprintf(json, sizeof(json),
                  "{\"msg_type\":0,\"to_type\":0,\"to_accid\":\"%s\",\"client_msg_id\":\"%s\",\"msg_body\":"
                  "\"x\"}",
                  peer.c_str(), testing_support::FloodSendId(sender, index).c_str());
    yub_talk_send_msg(json, nullptr, nullptr, nullptr);
    if (yub::capi::Door::Get().Finished() == cleanups_before)
      owed[sender] = index + 1;
  });
  if (!WaitFor([&] { return answers->taken() >= kAckedBefore && senders.made() >= kMadeBefore; }, "busy library"))
    return 1;
  long acked_then = 0;
  {
    std::lock_guard<std::mutex> hold(host_mutex);
    acked_then = answers->taken();
  }
  std::printf("busy: %ld made, %ld acknowledged\n", senders.made(), acked_then);
  std::fflush(stdout);

  // Stops the senders once the end has taken far past its bound or memory
  // grew far past it, so that a library that waits for them to stop still
  // ends.
  const Clock::time_point watched = Clock::now();
  FloodWatch watch(
      senders,
      [watched](long long growth) { return Clock::now() - watched > kHaltAfter || growth > kHaltGrowthBytes; },
      HighWaterBytes);
  const long long start_bytes = watch.start_bytes();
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

  long owed_total = 0;
  long unanswered = 0;
  long twice = 0;
  for (int t = 0; t < sender_count; ++t) {
    owed_total += static_cast<long>(owed[t]);
    for (size_t index = 0; index < senders.sent(t); ++index) {
      const unsigned heard = answers->count(t, index);
      // A text made as the clean-up finished may have been answered inside
      // its call, once the door shut, and still be read as made after it.
      if (index < owed[t])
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
      end_ms, cleanup_ms, growth >> 20, senders.made(), owed_total, unanswered, twice, answers->strangers(),
      logout_answer_count, watch.gave_up() ? 1 : 0);
  std::fflush(stdout);
  return 0;
}
