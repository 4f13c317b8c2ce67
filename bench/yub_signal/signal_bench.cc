// Signalling with two libraries in two processes against the development
// server: alice (this process) and bob (this program again, started with
// --member) have joined one channel, and alice sends control messages to bob,
// 64 under way at a time, timed until bob's library has handed the last one to
// its host. The baseline sends waitable requests of the control's frame size
// over alice's same link, echoed by the same server; the floor is a bare TCP
// relay of the same payloads from a host to a host (bench_support::RunTcpRelay),
// whose ends' CPU per message stands beside alice's and bob's libraries'.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/echo_driver.h"
#include "bench/support/helper_process.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/send_window.h"
#include "bench/support/smoke.h"
#include "bench/support/tcp_relay.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/yub_login_wait.h"
#include "devserver/dev_server.h"
#include "devserver/dev_signal_service.h"
#include "extension/memory/packet.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_signaling.h"
#include "yub_service/service/avsignal/avsignal_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kMessages = static_cast<int>(bench_support::SmokeSized(10000));
constexpr int kInFlight = 64;
const char kControlText[] = "{\"op\":\"mute\",\"track\":\"audio\",\"seq\":1234}";

// ---- bob: this program with --member DATA SETTINGS CHANNEL COUNT ----

std::atomic<int> heard{0};
int expected = 0;

void OnNotice(const YUBSignalingNotifyInfo* info, const void*) {
  if (info->event_type == 8 && (heard.fetch_add(1) + 1) % expected == 0) {
    std::printf("done\n");
    std::fflush(stdout);
  }
}

int RunMember(char** argv) {
  expected = std::atoi(argv[5]);
  if (!yub_client_init(argv[2], nullptr, argv[3]))
    return 1;
  yub_signaling_reg_online_notify_cb(OnNotice, nullptr);
  if (!bench_support::LoginAndWait("bob", "t"))
    return 1;
  const YUBSignalingJoinParam join{argv[4], "", 0, false};
  yub_signaling_join(
      &join,
      [](int code, void*, const void*) {
        std::printf("joined %d\n", code);
        std::fflush(stdout);
      },
      nullptr);
  char line[64];
  while (std::fgets(line, sizeof line, stdin) && std::strncmp(line, "quit", 4) != 0) {
  }
  yub_client_cleanup2(nullptr);
  return 0;
}

// ---- alice ----

// One operation's answer, waited for.
struct Answer {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  int code = 0;
  std::string channel;
  static void On(int code, void* result, const void* user_data) {
    auto* answer = static_cast<Answer*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(answer->lock);
    answer->code = code;
    if (result)
      answer->channel = static_cast<YUBSignalingChannelInfo*>(result)->channel_id;
    answer->done = true;
    answer->changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return done; });
  }
};

struct Channel {
  Channel() {
    std::string error;
    if (!server.LoadAccounts(R"({"app_key":"devappkey","accounts":[
          {"account":"alice","token":"t"},{"account":"bob","token":"t"}]})",
                             &error) ||
        !server.Start())
      return;
    if (!yub_client_init(temp.Append("alice").c_str(), nullptr, server.HostSettingsJson().c_str()) ||
        !bench_support::LoginAndWait("alice", "t"))
      return;
    Answer created;
    const YUBSignalingCreateParam create{1, "bench", ""};
    yub_signaling_create(&create, Answer::On, &created);
    if (!created.Wait() || created.code != 200)
      return;
    id = created.channel;
    const YUBSignalingJoinParam join{id.c_str(), "", 0, false};
    Answer joined;
    yub_signaling_join(&join, Answer::On, &joined);
    if (!joined.Wait() || joined.code != 200)
      return;
    if (!bob.Start({"bench_signal", "--member", temp.Append("bob"), server.HostSettingsJson(), id,
                    std::to_string(kMessages)}))
      return;
    ready = bob.Line().rfind("joined 200", 0) == 0;
  }
  // Alice's library ends first, then bob (told to quit and waited for),
  // then the server.
  ~Channel() { yub_client_cleanup2(nullptr); }

  testing_support::ScopedTempDir temp;
  testing_support::DevServer server;
  bench_support::HelperProcess bob;
  std::string id;
  bool ready = false;
};

Channel* channel = nullptr;
Channel& TheChannel() {
  if (!channel)
    channel = new Channel;
  return *channel;
}

struct Sent {
  bench_support::SendWindow* window;
  int index;
};

void OnControl(int code, void*, const void* user_data) {
  const auto* sent = static_cast<const Sent*>(user_data);
  sent->window->Answered(sent->index, code == 200);
}

void BM_ControlBetweenMembers(benchmark::State& state) {
  Channel& room = TheChannel();
  if (!room.ready) {
    state.SkipWithError("channel not joined by both");
    return;
  }
  const YUBSignalingControlParam control{room.id.c_str(), "bob", kControlText};
  for (auto _ : state) {
    bench_support::SendWindow window(kMessages, kInFlight);
    std::vector<Sent> sent(kMessages);
    const bench_support::ThreadCpu alice;
    const bench_support::ThreadCpu bob(room.bob.pid());
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
      window.BeforeSend(i);
      sent[i] = Sent{&window, i};
      yub_signaling_control(&control, OnControl, &sent[i]);
    }
    if (!window.WaitAll()) {
      state.SkipWithError("answers missing");
      return;
    }
    if (room.bob.Line().rfind("done", 0) != 0) {
      state.SkipWithError("bob did not hear every control");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench_support::ReportLatencies(state, window.latencies_us(), seconds, "msg_per_s");
    state.counters["errors"] = window.errors();
    state.counters["cpu_us/msg:sender_library"] = static_cast<double>(alice.LibraryNs(true)) / 1e3 / kMessages;
    state.counters["cpu_us/msg:receiver_library"] = static_cast<double>(bob.LibraryNs(false)) / 1e3 / kMessages;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_ControlBetweenMembers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bytes of the control's body on the wire.
size_t ControlBodySize() {
  yub::service::AVSignalControl control;
  control.channel_id = TheChannel().id;
  control.to_account_id = "bob";
  control.custom_info = kControlText;
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  yub::service::AVSignalRequest(ToProperty(control)).marshal(pack);
  return pack.size();
}

void BM_RawLinkEcho(benchmark::State& state) {
  Channel& room = TheChannel();
  if (!room.ready) {
    state.SkipWithError("channel not joined by both");
    return;
  }
  static bench_support::EchoDriver* driver = nullptr;
  if (!driver) {
    driver = bench_support::EchoDriver::Register(state, yub::service::IYubCore_Get(), ControlBodySize(), kMessages,
                                                 kInFlight);
    if (!driver)
      return;
    room.server.EchoOn(driver->settings().sid, driver->settings().cid);
  }
  for (auto _ : state) {
    if (!driver->Run(state, "msg_per_s"))
      return;
    state.counters["body_bytes"] = static_cast<double>(ControlBodySize());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_RawLinkEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the control's payloads from a host through a bare TCP relay to
// a host, acked by the relay, the same window under way.
void BM_BareTcpRelay(benchmark::State& state) {
  if (!TheChannel().ready) {
    state.SkipWithError("channel not joined by both");
    return;
  }
  bench_support::RunRelayCase(state, ControlBodySize(), kMessages, kInFlight);
}
BENCHMARK(BM_BareTcpRelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--member") == 0)
    return RunMember(argv);
  return bench_support::RunBenchmarks(argc, argv, [] {
    // The library's threads stop before the process's exit handlers run.
    delete channel;
    channel = nullptr;
  });
}
