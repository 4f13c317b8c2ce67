// Received messages from the development server to the host's callbacks:
// 10,000 online messages pushed one by one as keyed notices (one history row
// each), and 50 off-line batches of 200 messages of one peer each, with
// write-completion acknowledgements off and on. Reports the time to the last
// host callback, the CPU time per message of the thread the host heard on,
// and of every thread (grouped by name; "main" is the server's push loop).
// Beside them, a bare TCP relay bursts the same number of payloads of the
// online message's size from a host to a host (bench_support::RunTcpRelay);
// the goal cases set the library's CPU per message (until its threads are
// idle after the last callback) and its rate against the relay receiver's,
// in one run: for the server's burst, and for a steady stream of texts that
// alice's library sends from a process of its own (this program with
// --sender), at most 64 unacknowledged, against the relay with the same
// window.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/helper_process.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/send_window.h"
#include "bench/support/tcp_relay.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/yub_login_wait.h"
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
const int kStreamMessages = Smoke() ? 200 : 10000;
constexpr int kInFlight = 64;
constexpr char kText[] = "a short text message of an ordinary length";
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
    setup.accounts = R"({"app_key":"devappkey","accounts":[{"account":"bob","token":"t"},
                         {"account":"alice","token":"t"}]})";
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
  msg[9] = kText;
  msg[11] = id;
  msg[14] = "0";
  msg[109] = "1";
  return msg;
}

// What one run of the library measured.
struct ReceiveFigures {
  double msg_per_s = 0;
  // Until the library's threads were idle after the last callback.
  double library_cpu_us_per_msg = 0;
  // The share of it they ran after the last callback.
  double after_last_callback = 0;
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
    // What the messages left the library's threads after the last callback
    // (their rows, acks, session updates) is part of receiving them.
    const bench_support::ThreadCpu::RoadNs library = threads.LibraryNsToIdle(false);
    const double library_us = static_cast<double>(library.total()) / 1e3 / run.received;
    state.counters["cpu_us/msg:library"] = library_us;
    state.counters["cpu_us/msg:library_after_last_callback"] = static_cast<double>(library.after) / 1e3 / run.received;
    if (figures) {
      figures->msg_per_s = state.counters["msg_per_s"];
      figures->library_cpu_us_per_msg = library_us;
      figures->after_last_callback =
          library.total() > 0 ? static_cast<double>(library.after) / static_cast<double>(library.total()) : 0;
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

// ---- the sender: this program with --sender DATA SETTINGS ----
// alice's library, logged in; "send COUNT FIRST" sends COUNT texts to bob
// (client ids FIRST on), at most kInFlight unacknowledged, and answers
// "sent ERRORS" (-1 when acks are missing) once every one is acknowledged.

bench_support::SendWindow* sender_window = nullptr;
int sender_first_id = 0;

void OnSenderAck(const char* text, const void*) {
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  sender_window->Answered(std::atoi(ack["msg_id"].asCString()) - sender_first_id, ack["rescode"].asInt() == 200);
}

std::string TextToBob(int id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = std::to_string(id);
  msg["msg_body"] = kText;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, msg);
}

void SendTexts(int count, int first_id) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(TextToBob(first_id + i));
  bench_support::SendWindow window(count, kInFlight);
  sender_window = &window;
  sender_first_id = first_id;
  for (int i = 0; i < count; ++i) {
    window.BeforeSend(i);
    yub_talk_send_msg(texts[static_cast<size_t>(i)].c_str(), nullptr, nullptr, nullptr);
  }
  const bool all = window.WaitAll();
  std::printf("sent %d\n", all ? window.errors() : -1);
  std::fflush(stdout);
}

int RunSender(char** argv) {
  if (!yub_client_init(argv[2], nullptr, argv[3]))
    return 1;
  yub_talk_reg_ack_cb(nullptr, OnSenderAck, nullptr);
  if (!bench_support::LoginAndWait("alice", "t"))
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  int count = 0, first_id = 0;
  while (std::fgets(line, sizeof line, stdin) && std::sscanf(line, "send %d %d", &count, &first_id) == 2)
    SendTexts(count, first_id);
  yub_client_cleanup2(nullptr);
  return 0;
}

// ---- bob ----

// alice's library in its helper process, logged in to bob's server.
struct Sender {
  Sender() {
    bench_support::LoggedInLibrary& bob = Library();
    ready = bob.logged_in &&
            process.Start({"bench_receive", "--sender", bob.temp.Append("alice"), bob.server.HostSettingsJson()}) &&
            process.Line().rfind("ready", 0) == 0;
  }
  bench_support::HelperProcess process;
  bool ready = false;
  int next_id = 0;
};
Sender* sender = nullptr;
Sender& TheSender() {
  if (!sender)
    sender = new Sender;
  return *sender;
}

// alice sends the stream's texts; her answer is read after bob heard them.
void SendStream(int) {
  Sender& alice = TheSender();
  alice.process.Say("send " + std::to_string(kStreamMessages) + " " + std::to_string(alice.next_id));
  alice.next_id += kStreamMessages;
}

// Online pushes (write acks off), or alice's steady stream when `stream`,
// against the relay in the same run, as burst or with the stream's window:
// `rate` sets the rate to the host's callbacks against the relay receiver's,
// else the library's CPU per message against the relay receiver's.
void RunGoal(benchmark::State& state, bool rate) {
  const bool stream = state.range(1) != 0;
  const std::string road = std::string(rate ? "receive to host callbacks, rate vs bare relay receiver"
                                            : "text message, receiver library CPU/msg vs bare relay receiver") +
                           (stream ? ", sender stream" : ", server burst");
  const bench_support::GoalIs is = rate ? bench_support::GoalIs::kAtLeast : bench_support::GoalIs::kAtMost;
  const double limit = rate ? 0.25 : 4;
  if (stream && !TheSender().ready) {
    state.SkipWithError("the sender did not log in");
    bench_support::ReportGoal(state, road, 0, is, limit);
    return;
  }
  const int messages = stream ? kStreamMessages : kOnlineMessages;
  ReceiveFigures library;
  const bench_support::RelayFigures relay =
      bench_support::RunTcpRelay(OnlinePayloadSize(), messages, stream ? kInFlight : 0);
  if (!relay.ok) {
    state.SkipWithError("relay broken");
  } else if (stream) {
    RunReceive(state, messages, SendStream, &library);
    if (!state.error_occurred() && TheSender().process.Line().rfind("sent 0", 0) != 0)
      state.SkipWithError("the sender's texts were not all acknowledged");
  } else {
    RunReceive(state, messages, PushOnline, &library);
  }
  if (!state.error_occurred()) {
    bench_support::ReportRelay(state, relay);
    bench_support::ReportBeside(state, "msg_per_s", library.msg_per_s);
    bench_support::ReportBeside(state, "cpu_us/msg", library.library_cpu_us_per_msg);
    bench_support::ReportBeside(state, "after_last_callback_%", library.after_last_callback * 100);
    bench_support::ReportBeside(state, "relay_msg_per_s", relay.msg_per_s);
    bench_support::ReportBeside(state, "relay_cpu_us/msg", relay.receiver_cpu_us_per_msg);
  }
  bench_support::ReportGoal(state,
                            road,
                            rate ? library.msg_per_s / relay.msg_per_s
                                 : library.library_cpu_us_per_msg / relay.receiver_cpu_us_per_msg,
                            is, limit);
}

void GoalArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"write_acks", "stream"})->Args({0, 0})->Args({0, 1})->Iterations(1)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}

void BM_GoalReceiverCpu(benchmark::State& state) { RunGoal(state, false); }
BENCHMARK(BM_GoalReceiverCpu)->Apply(GoalArgs);

void BM_GoalReceiveRate(benchmark::State& state) { RunGoal(state, true); }
BENCHMARK(BM_GoalReceiveRate)->Apply(GoalArgs);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--sender") == 0)
    return RunSender(argv);
  return bench_support::RunBenchmarks(argc, argv, [] {
    // alice's library ends before bob's, then the server.
    delete sender;
    sender = nullptr;
    delete library;
    library = nullptr;
  });
}
