// bench_receive_memory: what a receiving library keeps per message over one
// long login. The library runs in a child process of this program (so the
// development server's heap, in this process, is not counted), logs in and
// takes online messages pushed one by one as keyed notices; its live heap
// (bytes the C library's malloc has handed out and not got back) is read
// after the login and after 10k and 100k messages, each once the library is
// idle again. The goal: the 100k figure within 2 MB of the 10k one.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "bench/support/goal.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "bench/support/yub_login_wait.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "login_peer.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::DevNotifyService;
using testing_support::DevTalkService;
using testing_support::WireBag;

constexpr double kMiB = 1024.0 * 1024.0;

// ---------------------------------------------------------------------------
// The receiver (the child process)

std::atomic<int64_t> received{0};

void OnReceive(const char*, const char*, const void*) { received.fetch_add(1, std::memory_order_relaxed); }

int64_t LiveHeap() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// Waits until `count` messages came and the heap stopped moving: the
// history's writes and the session updates behind the last host callback
// have run.
int64_t SettledHeapAfter(int64_t count) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (received.load() < count && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int64_t last = LiveHeap();
  for (int still = 0; still < 5 && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t now = LiveHeap();
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

// Lines in: "wait N" (answered "heap N bytes"), "quit". Lines out: "ready
// bytes" after the login, "failed" when it did not succeed.
int RunReceiver(const std::string& folder, const std::string& settings) {
  if (!yub_client_init(folder.c_str(), nullptr, settings.c_str()) || !bench_support::LoginAndWait("bob", "t")) {
    std::cout << "failed" << std::endl;
    return 1;
  }
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  std::cout << "ready " << SettledHeapAfter(0) << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    if (line.rfind("wait ", 0) == 0) {
      const int64_t count = std::atoll(line.c_str() + 5);
      const int64_t heap = SettledHeapAfter(count);
      std::cout << "heap " << count << " " << heap << " received " << received.load() << std::endl;
    }
  }
  // Under a profiler the receiver leaves without its clean-up: what it holds
  // at the end is then what it held after the last messages.
  if (std::getenv("RECEIVER_WRAPPER"))
    _exit(0);
  yub_talk_reg_receive_cb(nullptr, nullptr, nullptr);
  yub_client_cleanup2(nullptr);
  return 0;
}

// ---------------------------------------------------------------------------
// The benchmark (this process: the server and the pushes)

std::string self_path;

WireBag Message(uint64_t key) {
  WireBag msg;
  msg[0] = "0";
  msg[1] = "bob";
  msg[2] = "alice";
  msg[5] = "alice-device";
  msg[7] = std::to_string(1700000000000ull + key);
  msg[8] = "0";
  msg[9] = "a short text message of an ordinary length";
  msg[11] = "mem-" + std::to_string(key);
  msg[12] = std::to_string(key);
  msg[14] = "0";
  msg[109] = "1";
  return msg;
}

bool TakeHeap(login_test::LoginPeer& receiver, int64_t count, int64_t* heap) {
  receiver.Send("wait " + std::to_string(count));
  std::string rest;
  // The receiver answers once its messages came; each wait of the peer
  // runner is bounded, so it is asked again while the pushes are taken.
  for (int tries = 0; tries < 20; ++tries) {
    if (receiver.TakeLine("heap " + std::to_string(count) + " ", &rest)) {
      *heap = std::atoll(rest.c_str());
      return rest.find(" received " + std::to_string(count)) != std::string::npos;
    }
  }
  return false;
}

void BM_GoalReceiverLiveHeap(benchmark::State& state) {
  const int64_t first = bench_support::SmokeSized(10000);
  const int64_t total = bench_support::SmokeSized(100000);
  for (auto _ : state) {
    testing_support::ScopedTempDir temp;
    testing_support::DevServer server;
    std::string error;
    if (!server.LoadAccounts(R"({"app_key":"devappkey","accounts":[{"account":"bob","token":"t"}]})", &error) ||
        !server.Start()) {
      state.SkipWithError("development server not started");
      return;
    }
    // A profiler may run the receiver: RECEIVER_WRAPPER names its program (a
    // full path), which is given the receiver's command.
    std::vector<std::string> command{self_path, "--receiver", temp.Append("data"), server.HostSettingsJson()};
    if (const char* wrapper = std::getenv("RECEIVER_WRAPPER"))
      command.insert(command.begin(), wrapper);
    login_test::LoginPeer receiver(command);
    std::string ready;
    if (!receiver.WaitForLine("ready ", &ready)) {
      state.SkipWithError("receiver did not log in");
      return;
    }
    auto* notify = server.service<DevNotifyService>();
    auto push = [&](int64_t from, int64_t to) {
      for (int64_t key = from; key < to; ++key)
        notify->PushKeyed(server, "bob", static_cast<uint64_t>(key),
                          testing_support::DevPushFrame(DevTalkService::kSid, DevTalkService::kReceiveMsgPush,
                                                        testing_support::WriteBag(Message(static_cast<uint64_t>(key)))));
    };
    int64_t heap_first = 0, heap_total = 0;
    push(1, first + 1);
    if (!TakeHeap(receiver, first, &heap_first)) {
      state.SkipWithError("first messages missing");
      return;
    }
    push(first + 1, total + 1);
    if (!TakeHeap(receiver, total, &heap_total)) {
      state.SkipWithError("messages missing");
      return;
    }
    state.SetIterationTime(1);
    state.counters["heap_login_MB"] = static_cast<double>(std::atoll(ready.c_str())) / kMiB;
    state.counters["heap_first_MB"] = static_cast<double>(heap_first) / kMiB;
    state.counters["heap_all_MB"] = static_cast<double>(heap_total) / kMiB;
    state.counters["growth_MB"] = static_cast<double>(heap_total - heap_first) / kMiB;
    // A sanitizer's allocator reports no live heap: no figure to set
    // against the goal then.
    if (heap_first <= 0) {
      state.SetLabel("live heap not reported by this allocator");
      continue;
    }
    // As a ratio, since the heap may as well shrink: met when the later
    // figure is at most the earlier one plus 2 MB.
    bench_support::ReportGoal(state,
                              "receiver's live heap at " + std::to_string(total) + " msgs / (at " +
                                  std::to_string(first) + " + 2 MB)",
                              static_cast<double>(heap_total) / (static_cast<double>(heap_first) + 2 * kMiB),
                              bench_support::GoalIs::kAtMost, 1);
  }
}
BENCHMARK(BM_GoalReceiverLiveHeap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--receiver") == 0)
    return RunReceiver(argv[2], argv[3]);
  self_path = "/proc/self/exe";
  char resolved[4096];
  const ssize_t length = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
  if (length > 0)
    self_path.assign(resolved, static_cast<size_t>(length));
  return bench_support::RunBenchmarks(argc, argv);
}
