// Received messages from the development server to the host's callbacks:
// 10,000 online messages pushed one by one as keyed notices (one history row
// each), and 50 off-line batches of 200 messages of one peer each, with
// write-completion acknowledgements off and on. Reports the time to the last
// host callback, the CPU time per message of the thread the host heard on,
// and of every thread (grouped by name; "main" is the server's push loop).
// Beside them, a bare TCP relay bursts the same number of payloads of the
// online message's size from a host to a host (bench_support::RunTcpRelay);
// the goal cases set the library's CPU per message and its rate against the
// relay receiver's, in one run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>

#include "bench/support/goal.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/tcp_relay.h"
#include "bench/support/thread_cpu.h"
#include "core/core/global_config.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

namespace {

constexpr int kBatchSize = 200;
// The test suite's smoke run (ZORVANE_BENCH_SMOKE set) receives a tenth: every
// message also queues a session update, one commit each, and the library's
// clean-up waits for that queue, which under the sanitizers outlasts the
// suite's time limit at full size.
bool Smoke() { return std::getenv("ZORVANE_BENCH_SMOKE") != nullptr; }
const int kOnlineMessages = Smoke() ? 1000 : 10000;
const int kBatches = Smoke() ? 5 : 50;
using Clock = std::chrono::steady_clock;
using testing_support::DevNotifyService;
using testing_support::DevTalkService;
using testing_support::WireBag;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bench_support::LoggedInLibrary* library = nullptr;
bench_support::LoggedInLibrary& Library() {
  if (!library) {
    bench_support::LoggedInLibrary::Setup setup;
    setup.account = "bob";
    setup.global_config = R"({"caching_markread_enabled": true, "caching_markread_time": 100})";
    library = new bench_support::LoggedInLibrary(setup);
  }
  return *library;
}

// Messages the host heard of in one run.
struct Arrivals {
  std::mutex lock;
  std::condition_variable changed;
  int expected = 0;
  int received = 0;
  double first_cpu = 0;
  double last_cpu = 0;
  Clock::time_point last_at;
};
Arrivals* arrivals = nullptr;

void Count(int messages) {
  // Every host callback of these runs comes on the thread that produced it:
  // the core thread, or 104 for batches held until stored. The harness reads
  // that thread's clock and wakes the waiting benchmark only at the first
  // and the last message, so the callback costs the library's thread little.
  std::lock_guard<std::mutex> hold(arrivals->lock);
  const bool first = arrivals->received == 0;
  arrivals->received += messages;
  const bool last = arrivals->received >= arrivals->expected;
  if (!first && !last)
    return;
  const double cpu = ThreadCpuSeconds();
  if (first)
    arrivals->first_cpu = cpu;
  if (last) {
    arrivals->last_cpu = cpu;
    arrivals->last_at = Clock::now();
    arrivals->changed.notify_all();
  }
}

void OnReceive(const char*, const char*, const void*) { Count(1); }

// Counts the batch's messages by their id member rather than parsing the
// whole text: what a host does with the JSON is not the library's time.
void OnReceiveMsgs(const char* json, const char*, const void*) {
  static const char kIdMember[] = "\"client_msg_id\":";
  int messages = 0;
  for (const char* at = json ? std::strstr(json, kIdMember) : nullptr; at; at = std::strstr(at + 1, kIdMember))
    ++messages;
  Count(messages);
}

WireBag Message(const std::string& id, const std::string& from, uint64_t time) {
  WireBag msg;
  msg[0] = "0";
  msg[1] = "bob";
  msg[2] = from;
  msg[5] = from + "-device";
  msg[7] = std::to_string(time);
  msg[8] = "0";
  msg[9] = "a short text message of an ordinary length";
  msg[11] = id;
  msg[14] = "0";
  msg[109] = "1";
  return msg;
}

// What one run of the library measured.
struct ReceiveFigures {
  double msg_per_s = 0;
  double library_cpu_us_per_msg = 0;
};

// Runs `push` once per iteration and waits for `expected` messages.
template <typename Push>
void RunReceive(benchmark::State& state, int expected, Push push, ReceiveFigures* figures = nullptr) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  base::core::GlobalConfig::GetInstance()->enable_markread_after_save_db_ = state.range(0) != 0;
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, OnReceiveMsgs, nullptr);
  static int run_number = 0;
  for (auto _ : state) {
    Arrivals run;
    run.expected = expected;
    arrivals = &run;
    const bench_support::ThreadCpu threads;
    const Clock::time_point start = Clock::now();
    push(++run_number);
    std::unique_lock<std::mutex> hold(run.lock);
    if (!run.changed.wait_for(hold, std::chrono::minutes(2), [&] { return run.received >= run.expected; })) {
      state.SkipWithError("messages missing");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(run.last_at - start).count());
    state.counters["msg_per_s"] = run.received / std::chrono::duration<double>(run.last_at - start).count();
    state.counters["callback_thread_cpu_us_per_msg"] = (run.last_cpu - run.first_cpu) * 1e6 / run.received;
    threads.Report(state, run.received);
    const double library_us = static_cast<double>(threads.LibraryNs(false)) / 1e3 / run.received;
    state.counters["cpu_us/msg:library"] = library_us;
    if (figures) {
      figures->msg_per_s = state.counters["msg_per_s"];
      figures->library_cpu_us_per_msg = library_us;
    }
    arrivals = nullptr;
  }
  yub_talk_reg_receive_cb(nullptr, nullptr, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, nullptr, nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * expected);
}

void PushOnline(int run) {
  testing_support::DevServer& server = Library().server;
  auto* notify = server.service<DevNotifyService>();
  const uint64_t base_key = 1000000ull * static_cast<uint64_t>(run);
  for (int i = 0; i < kOnlineMessages; ++i) {
    WireBag msg = Message("on-" + std::to_string(run) + "-" + std::to_string(i), "alice",
                          1700000000000ull + base_key + static_cast<uint64_t>(i));
    msg[12] = std::to_string(base_key + static_cast<uint64_t>(i));
    notify->PushKeyed(server, "bob", base_key + static_cast<uint64_t>(i),
                      testing_support::DevPushFrame(DevTalkService::kSid, DevTalkService::kReceiveMsgPush,
                                                    testing_support::WriteBag(msg)));
  }
}

void BM_OnlinePushes(benchmark::State& state) { RunReceive(state, kOnlineMessages, PushOnline); }
BENCHMARK(BM_OnlinePushes)->ArgName("write_acks")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_OfflineBatches(benchmark::State& state) {
  RunReceive(state, kBatches * kBatchSize, [](int run) {
    testing_support::DevServer& server = Library().server;
    auto* notify = server.service<DevNotifyService>();
    const uint64_t base_key = 1000000ull * static_cast<uint64_t>(run) + 500000;
    for (int peer = 0; peer < kBatches; ++peer) {
      std::string body;
      testing_support::PutVarint(&body, kBatchSize);
      for (int i = 0; i < kBatchSize; ++i) {
        const uint64_t key = base_key + static_cast<uint64_t>(peer * kBatchSize + i);
        WireBag msg = Message("off-" + std::to_string(key), "peer" + std::to_string(peer), 1700000000000ull + key);
        msg[12] = std::to_string(key);
        body += testing_support::WriteBag(msg);
      }
      notify->PushList(server, "bob", DevTalkService::kOfflineListPush, body);
    }
  });
}
BENCHMARK(BM_OfflineBatches)->ArgName("write_acks")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Bytes of one online message's bag, the relay's payload.
size_t OnlinePayloadSize() {
  WireBag msg = Message("on-1-1000", "alice", 1700001000000ull);
  msg[12] = "1001000";
  return testing_support::WriteBag(msg).size();
}

// The floor: the same number of payloads of the same size through a bare TCP
// relay to a host, sent as one burst as the server pushes them.
void BM_BareTcpRelay(benchmark::State& state) {
  bench_support::RunRelayCase(state, OnlinePayloadSize(), kOnlineMessages, 0);
}
BENCHMARK(BM_BareTcpRelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Online pushes (write acks off) against the relay in the same run: `rate`
// sets the rate to the host's callbacks against the relay receiver's, else
// the library's CPU per message against the relay receiver's.
void RunGoal(benchmark::State& state, bool rate) {
  ReceiveFigures library;
  const bench_support::RelayFigures relay = bench_support::RunTcpRelay(OnlinePayloadSize(), kOnlineMessages, 0);
  if (!relay.ok) {
    state.SkipWithError("relay broken");
    return;
  }
  RunReceive(state, kOnlineMessages, PushOnline, &library);
  bench_support::ReportRelay(state, relay);
  if (rate)
    bench_support::ReportGoal(state, "receive to host callbacks, rate vs bare relay receiver",
                              library.msg_per_s / relay.msg_per_s, bench_support::GoalIs::kAtLeast, 0.25);
  else
    bench_support::ReportGoal(state, "text message, receiver library CPU/msg vs bare relay receiver",
                              library.library_cpu_us_per_msg / relay.receiver_cpu_us_per_msg,
                              bench_support::GoalIs::kAtMost, 4);
}

void BM_GoalReceiverCpu(benchmark::State& state) { RunGoal(state, false); }
BENCHMARK(BM_GoalReceiverCpu)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GoalReceiveRate(benchmark::State& state) { RunGoal(state, true); }
BENCHMARK(BM_GoalReceiveRate)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete library;
    library = nullptr;
  });
}
