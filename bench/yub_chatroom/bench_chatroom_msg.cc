// Room messages through the chatroom library against the development
// server's chatroom link on loopback, each next to its baseline measured in
// the same program over the same room core, link and server:
//   - received: the server pushes a run of room messages to the room's one
//     member, which this process is; timed from the first push to the
//     host's last receive callback. Baseline: the same pushes of the same
//     bytes to a bare counting service on the same core (the link and the
//     core's dispatch alone).
//   - sent: room messages from yub_chatroom_send_msg to their send-ack
//     callbacks, a window of 64 in flight. Baseline: waitable requests of the
//     same body size echoed by the same server (bench_support::EchoDriver).
//     server_us/msg is the server's own share of each round trip.
//   - the floor of both: a bare TCP relay of the same payloads from a host to
//     a host (bench_support::RunTcpRelay), in a burst as pushed and with the
//     sends' window; its ends' CPU per message stands beside the library's
//     (cpu_us/msg:library, the threads the library named).
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/echo_driver.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "bench/support/tcp_relay.h"
#include "bench/support/thread_cpu.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "core/core/service.h"
#include "devserver/dev_server.h"
#include "extension/json/json_writer.h"
#include "support/scoped_temp_dir.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kMessages = static_cast<int>(bench_support::SmokeSized(10000));
constexpr int kInFlight = 64;
constexpr int64_t kRoom = 4401;
constexpr uint8_t kRawSid = 9;  // no room service has it

std::string MessageJson(int index) {
  Json::Value msg;
  msg["client_msg_id"] = "bench-" + std::to_string(index);
  msg["msg_type"] = 0;
  msg["body"] = "a short text message of an ordinary length";
  return base::extension::WriteCompactJson(msg);
}

// A room message as the server pushes it.
std::string PushedBag(int index) {
  return testing_support::WriteBag({{1, "pushed-" + std::to_string(index)},
                                    {2, "0"},
                                    {7, "Sender"},
                                    {13, "a short text message of an ordinary length"},
                                    {20, std::to_string(1700000000000LL + index)},
                                    {21, "sender"},
                                    {22, std::to_string(kRoom)}});
}

// Counts what arrives; wakes the benchmark at `expected`.
struct Counter {
  std::mutex lock;
  std::condition_variable changed;
  int seen = 0;
  int errors = 0;
  int expected = 0;
  Clock::time_point last;

  void Add(bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    ++seen;
    errors += ok ? 0 : 1;
    last = Clock::now();
    changed.notify_all();
  }
  bool WaitAll() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::minutes(2), [&] { return seen >= expected; });
  }
  void Reset(int count) {
    std::lock_guard<std::mutex> hold(lock);
    seen = 0;
    errors = 0;
    expected = count;
  }
};

Counter g_received;
Counter g_acks;

// The raw receive baseline's service on the room core.
class CountingService : public base::core::IService {
 public:
  CountingService() : IService(kRawSid) {}
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame&, const nbase::Unpack&) override {
    g_received.Add(true);
    return base::core::kOnPacketHandled;
  }
};

// This process in a room of a development server, through the C interface.
struct Room {
  Room() {
    std::string error;
    if (!server.LoadAccounts(R"({"app_key":"devappkey","accounts":[{"account":"alice","token":"t"}]})", &error) ||
        !server.Start())
      return;
    yub_chatroom_init(nullptr);
    // The server's key, as a host configured for it has it.
    auto* config = base::core::GlobalConfig::GetInstance();
    config->nego_key_neca_ = 1;
    config->comm_neca_ = 1;
    config->hand_shake_type_ = 1;
    auto* setting = base::core::PrivateServerSetting::GetInstance();
    setting->nego_key_enca_key_parta_ = server.link().rsa_module();
    setting->nego_key_enca_key_partb_ = "10001";
    setting->nego_key_enca_key_version_ = 0;
    yub_chatroom_reg_enter_cb(nullptr, &Room::OnEnter, this);
    yub_chatroom_reg_receive_msg_cb(nullptr, &Room::OnReceive, nullptr);
    yub_chatroom_reg_send_msg_ack_cb(nullptr, &Room::OnAck, nullptr);
    Json::Value addresses(Json::arrayValue);
    addresses.append(server.chatroom_link().address());
    Json::Value anonymity;
    anonymity["app_key"] = "devappkey";
    anonymity["app_data_path"] = temp.Append("room");
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    if (!yub_chatroom_enter_with_anoymity(kRoom, base::extension::WriteCompactJson(anonymity).c_str(),
                                          R"({"nick":"Bench","random_id":1})"))
      return;
    std::unique_lock<std::mutex> hold(lock);
    entered = changed.wait_for(hold, std::chrono::seconds(30), [&] { return login_code != 0; }) && login_code == 200;
    if (entered)
      connection = server.chatroom_link().rooms().MembersOf(kRoom).at(0).connection;
  }
  ~Room() {
    yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_receive_msg_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
    yub_chatroom_cleanup();
  }

  static void OnEnter(int64_t, int step, int code, const char*, const char*, const void* self) {
    if (step != kYUBChatRoomEnterStepRoomAuthOver)
      return;
    auto* room = static_cast<Room*>(const_cast<void*>(self));
    std::lock_guard<std::mutex> hold(room->lock);
    room->login_code = code;
    room->changed.notify_all();
  }
  static void OnReceive(int64_t, const char*, const char*, const void*) { g_received.Add(true); }
  static void OnAck(int64_t, int code, const char*, const char*, const void*) { g_acks.Add(code == 200); }

  // Pushes `count` frames of `sid`/`cid` to this process's room link; true
  // when each left.
  bool Push(uint8_t sid, uint8_t cid, int count) {
    std::vector<testing_support::LoopbackFrame> frames(count);
    for (int i = 0; i < count; ++i) {
      frames[i].sid = sid;
      frames[i].cid = cid;
      frames[i].body = PushedBag(i);
    }
    bool ok = true;
    for (const testing_support::LoopbackFrame& frame : frames)
      ok = server.chatroom_link().link().PushTo(connection, frame) && ok;
    return ok;
  }

  testing_support::ScopedTempDir temp;
  testing_support::DevServer server;
  std::mutex lock;
  std::condition_variable changed;
  int login_code = 0;
  bool entered = false;
  int connection = 0;
};

Room* room = nullptr;

// The server's busy time per message since `busy_ns_before`.
void ReportServerShare(benchmark::State& state, uint64_t busy_ns_before);

Room& TheRoom() {
  if (!room)
    room = new Room;
  return *room;
}

void RunReceive(benchmark::State& state, uint8_t sid, uint8_t cid) {
  if (!TheRoom().entered) {
    state.SkipWithError("room not entered");
    return;
  }
  for (auto _ : state) {
    g_received.Reset(kMessages);
    const bench_support::ThreadCpu threads;
    const Clock::time_point start = Clock::now();
    if (!TheRoom().Push(sid, cid, kMessages) || !g_received.WaitAll()) {
      state.SkipWithError("pushes not all received");
      return;
    }
    const double seconds = std::chrono::duration<double>(g_received.last - start).count();
    state.SetIterationTime(seconds);
    state.counters["msg_per_s"] = kMessages / seconds;
    threads.Report(state, kMessages);
    state.counters["cpu_us/msg:library"] = static_cast<double>(threads.LibraryNs(false)) / 1e3 / kMessages;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

void BM_ReceiveRoomMessages(benchmark::State& state) { RunReceive(state, 13, 7); }
BENCHMARK(BM_ReceiveRoomMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RawLinkReceive(benchmark::State& state) {
  static bool registered = false;
  if (!registered && TheRoom().entered) {
    registered = yub_chatroom::service::IYubCore_Get(kRoom)->RegisterService(new CountingService);
    if (!registered) {
      state.SkipWithError("service id taken");
      return;
    }
  }
  RunReceive(state, kRawSid, 7);
}
BENCHMARK(BM_RawLinkReceive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SendRoomMessages(benchmark::State& state) {
  if (!TheRoom().entered) {
    state.SkipWithError("room not entered");
    return;
  }
  std::vector<std::string> messages;
  for (int i = 0; i < kMessages; ++i)
    messages.push_back(MessageJson(i));
  for (auto _ : state) {
    g_acks.Reset(kMessages);
    const uint64_t busy_before = TheRoom().server.chatroom_link().link().busy_ns();
    const bench_support::ThreadCpu threads;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
      {
        std::unique_lock<std::mutex> hold(g_acks.lock);
        g_acks.changed.wait(hold, [&] { return i - g_acks.seen < kInFlight; });
      }
      yub_chatroom_send_msg(kRoom, messages[i].c_str());
    }
    if (!g_acks.WaitAll()) {
      state.SkipWithError("acks missing");
      return;
    }
    const double seconds = std::chrono::duration<double>(g_acks.last - start).count();
    state.SetIterationTime(seconds);
    state.counters["msg_per_s"] = kMessages / seconds;
    state.counters["errors"] = g_acks.errors;
    threads.Report(state, kMessages);
    state.counters["cpu_us/msg:library"] = static_cast<double>(threads.LibraryNs(true)) / 1e3 / kMessages;
    ReportServerShare(state, busy_before);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_SendRoomMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RawLinkEcho(benchmark::State& state) {
  if (!TheRoom().entered) {
    state.SkipWithError("room not entered");
    return;
  }
  static bench_support::EchoDriver* driver = nullptr;
  if (!driver) {
    driver = bench_support::EchoDriver::Register(state, yub_chatroom::service::IYubCore_Get(kRoom),
                                                 MessageJson(kMessages).size(), kMessages, kInFlight, kRawSid + 1);
    if (!driver)
      return;
    TheRoom().server.chatroom_link().Route(
        driver->settings().sid, driver->settings().cid,
        [](const testing_support::LoopbackFrame& request, const testing_support::DevRoomMember&) {
          return testing_support::LoopbackAction::Answer(200, request.body);
        });
  }
  for (auto _ : state) {
    const uint64_t busy_before = TheRoom().server.chatroom_link().link().busy_ns();
    const bench_support::ThreadCpu threads;
    if (!driver->Run(state, "msg_per_s"))
      return;
    threads.Report(state, kMessages);
    ReportServerShare(state, busy_before);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_RawLinkEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of both roads: `arg` 0 a burst of pushed messages' payloads,
// 1 the sent messages' payloads with the sends' window.
void BM_BareTcpRelay(benchmark::State& state) {
  const bool sends = state.range(0) != 0;
  const size_t payload = sends ? MessageJson(kMessages).size() : PushedBag(kMessages).size();
  bench_support::RunRelayCase(state, payload, kMessages, sends ? kInFlight : 0);
}
BENCHMARK(BM_BareTcpRelay)->ArgName("sends")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void ReportServerShare(benchmark::State& state, uint64_t busy_ns_before) {
  const uint64_t busy = TheRoom().server.chatroom_link().link().busy_ns() - busy_ns_before;
  state.counters["server_us/msg"] = static_cast<double>(busy) / 1000.0 / kMessages;
}

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete room;
  });
}
