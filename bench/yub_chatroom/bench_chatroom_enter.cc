// The time a host waits from yub_chatroom_enter_with_anoymity to the enter
// callback's login result against a room link server on loopback, next to
// its raw part measured alone in the same program: a core that connects to a
// link server, shakes hands and has one request of the room login's own
// bytes answered. The entry's local work is its p50 minus the raw part's
// (local_p50_ms).
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service/link/link_service.h"
#include "extension/json/json_writer.h"
#include "link_harness.h"
#include "support/scoped_temp_dir.h"
#include "support/smoke.h"
#include "yub_chatroom/room_server_script.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Iterations() { return bench_support::SmokeSized(200); }

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> samples, int percent) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
}

void Report(benchmark::State& state, const std::vector<double>& samples) {
  state.counters["p50_ms"] = Percentile(samples, 50);
  state.counters["p99_ms"] = Percentile(samples, 99);
}

// The enter and exit results of one room at a time.
class EnterWaiter {
 public:
  static void OnEnter(int64_t, int step, int code, const char*, const char*, const void* self) {
    auto* waiter = static_cast<EnterWaiter*>(const_cast<void*>(self));
    if (step == kYUBChatRoomEnterStepRoomAuthOver)
      waiter->Set(&waiter->login_code_, code);
  }
  static void OnExit(int64_t, int code, int, const char*, const void* self) {
    auto* waiter = static_cast<EnterWaiter*>(const_cast<void*>(self));
    waiter->Set(&waiter->exit_code_, code);
  }
  int WaitLogin() { return Wait(&login_code_); }
  int WaitExit() { return Wait(&exit_code_); }

 private:
  void Set(int* field, int code) {
    std::lock_guard<std::mutex> hold(lock_);
    *field = code;
    changed_.notify_all();
  }
  int Wait(int* field) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::seconds(30), [&] { return *field != 0; });
    const int code = *field;
    *field = 0;
    return code;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  int login_code_ = 0;
  int exit_code_ = 0;
};

std::string Anonymity(const testing_support::RoomServerScript& script, const std::string& data_folder) {
  Json::Value addresses(Json::arrayValue);
  addresses.append(script.address());
  Json::Value anonymity(Json::objectValue);
  anonymity["app_key"] = "bench-app";
  anonymity["app_data_path"] = data_folder;
  anonymity["address"] = base::extension::WriteCompactJson(addresses);
  return base::extension::WriteCompactJson(anonymity);
}

// Enters one room and leaves it; the time to the login result, or a negative
// value when the entry did not succeed.
double TimeOneEntry(const std::string& anonymity, int64_t room_id, EnterWaiter* waiter) {
  const Clock::time_point start = Clock::now();
  if (!yub_chatroom_enter_with_anoymity(room_id, anonymity.c_str(), nullptr))
    return -1;
  const int code = waiter->WaitLogin();
  const double ms = MillisecondsSince(start);
  yub_chatroom_exit(room_id);
  (void)waiter->WaitExit();
  return code == 200 ? ms : -1;
}

// The room login request bytes the library sent, as the server saw them.
std::string RecordedLoginBody(testing_support::RoomServerScript& script) {
  for (const testing_support::LoopbackFrame& frame : script.server().frames()) {
    if (frame.sid == 13 && frame.cid == 2)
      return frame.body;
  }
  return std::string();
}

std::vector<double> TimeRawParts(testing_support::RoomServerScript& script, int64_t iterations, bool* ok) {
  link_test::HarnessConfig config;
  config.hand_shake_type = 1;  // the old form, as the entries' process settings
  config.login_cid = 2;
  config.login_body = RecordedLoginBody(script);
  std::vector<double> samples;
  *ok = !config.login_body.empty();
  for (int64_t i = 0; *ok && i < iterations; ++i) {
    link_test::LinkHarness harness(&script.server(), config);
    const Clock::time_point start = Clock::now();
    *ok = harness.ConnectAndLogin();
    samples.push_back(MillisecondsSince(start));
  }
  // The harness made its own link factory; entries made later need theirs.
  base::core::InstallLinkService();
  return samples;
}

// yub_chatroom_enter_with_anoymity to the login result, every iteration a
// new room core; the raw part measured right after against the same server.
void BM_ChatroomEnterE2E(benchmark::State& state) {
  testing_support::ScopedTempDir folder;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  testing_support::RoomServerScript script;
  yub_chatroom_init(nullptr);
  if (script.Start() == 0) {
    state.SkipWithError("room link server did not start");
    return;
  }
  EnterWaiter waiter;
  yub_chatroom_reg_enter_cb(nullptr, &EnterWaiter::OnEnter, &waiter);
  yub_chatroom_reg_exit_cb(nullptr, &EnterWaiter::OnExit, &waiter);
  const std::string anonymity = Anonymity(script, folder.Append("data"));
  std::vector<double> samples;
  int64_t room = 1;
  for (auto _ : state) {
    const double ms = TimeOneEntry(anonymity, room++, &waiter);
    if (ms < 0) {
      state.SkipWithError("room entry did not succeed");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
  }
  yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr);
  yub_chatroom_reg_exit_cb(nullptr, nullptr, nullptr);
  yub_chatroom_cleanup();
  if (samples.empty())
    return;
  Report(state, samples);
  bool ok = false;
  const std::vector<double> parts = TimeRawParts(script, static_cast<int64_t>(samples.size()), &ok);
  if (!ok) {
    state.SkipWithError("raw part did not succeed");
    return;
  }
  state.counters["parts_p50_ms"] = Percentile(parts, 50);
  state.counters["parts_p99_ms"] = Percentile(parts, 99);
  state.counters["local_p50_ms"] = Percentile(samples, 50) - Percentile(parts, 50);
}
BENCHMARK(BM_ChatroomEnterE2E)->Iterations(Iterations())->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
