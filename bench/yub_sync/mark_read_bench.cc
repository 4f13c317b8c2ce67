// 10,000 keyed notices pushed by the development server to a logged-in
// client whose owner acknowledges each one through the cached mark-read:
// with caching off every key is one request, with caching on (default count
// 10) keys go in batches. Reports the mark-read frames the client sent per
// run and the time from the first push until the server has every key.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include "core/core/service.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_sync_service.h"
#include "support/poll_until.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

using testing_support::PollUntil;

namespace {

// Only a guard against a hang: a full run marks thousands of keys.
constexpr std::chrono::seconds kGiveUp{120};

constexpr int kNotices = 10000;
constexpr uint16_t kOwnerSid = 15;
constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [{"account": "alice", "token": "alice-token"}]})";

using testing_support::DevNotifyService;
using testing_support::LoopbackFrame;

// Acknowledges every keyed notice it owns through the cached mark-read, as
// the talk service does for the notices it acknowledges itself.
class Owner : public base::core::IService {
 public:
  Owner() : base::core::IService(kOwnerSid) {}
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack&) override {
    yub::service::GetNotifyService()->Invoke_CachingMarkRead(frame.sid, frame.cid, frame.notify_key);
    return base::core::kOnPacketHandled;
  }
  bool IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame*) override { return false; }
};

struct LoginWait {
  std::mutex lock;
  std::condition_variable done;
  bool ok = false;
  bool finished = false;
};

void OnLogin(const char* text, const void* user_data) {
  auto* wait = static_cast<LoginWait*>(const_cast<void*>(user_data));
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!text || !reader->parse(text, text + std::strlen(text), &json, &errors) || json["login_step"].asInt() != 3)
    return;
  std::lock_guard<std::mutex> hold(wait->lock);
  wait->ok = json["err_code"].asInt() == 200;
  wait->finished = true;
  wait->done.notify_all();
}

// The library logged in as alice against a fresh development server.
class Session {
 public:
  explicit Session(bool caching) {
    std::string error;
    if (!server_.LoadAccounts(kFixture, &error) || !server_.Start())
      return;
    const std::string json = server_.HostSettingsJson(
        std::string(R"({"caching_markread_enabled":)") + (caching ? "true" : "false") + "}");
    // The sync after login would otherwise start seconds into a run and
    // send every key still unmarked again; it goes first and is waited for.
    // A link lost during a run is relogged at once instead of after the
    // production check period.
    yub::YubTiming& timing = yub::Timing();
    timing.sync_delay = base::TimeDelta::FromMilliseconds(1);
    timing.network_check_period = base::TimeDelta::FromMilliseconds(100);
    timing.relogin_delay = base::TimeDelta::FromMilliseconds(1);
    timing.network_alive = [] { return true; };
    const std::string folder = temp_.Append("yub_data");
    if (!yub_client_init(folder.c_str(), nullptr, json.c_str()))
      return;
    auto core = yub::service::IYubCore_Get();
    if (!core || !core->RegisterService(new Owner))
      return;
    LoginWait wait;
    yub_client_login("devappkey", "alice", "alice-token", "", &OnLogin, &wait);
    std::unique_lock<std::mutex> hold(wait.lock);
    wait.done.wait_for(hold, std::chrono::seconds(60), [&] { return wait.finished; });
    hold.unlock();
    ready_ = wait.ok && PollUntil([this] {
      return !static_cast<testing_support::DevSyncService*>(server_.service(testing_support::DevSyncService::kSid))
                  ->syncs()
                  .empty();
    }, kGiveUp);
  }
  ~Session() {
    if (auto core = yub::service::IYubCore_Get())
      core->SetLoginStatus(base::core::kLoginStatusNone);
    yub_client_cleanup(nullptr);
    yub::ResetTimingForTesting();
  }

  bool ready() const { return ready_; }
  DevNotifyService& notify() {
    return *static_cast<DevNotifyService*>(server_.service(DevNotifyService::kSid));
  }
  testing_support::DevServer& server() { return server_; }

 private:
  testing_support::ScopedTempDir temp_;
  testing_support::DevServer server_;
  bool ready_ = false;
};

void RunMarkRead(benchmark::State& state, bool caching) {
  Session session(caching);
  if (!session.ready()) {
    state.SkipWithError("login against the development server failed");
    return;
  }
  DevNotifyService& notify = session.notify();
  uint64_t next_key = 1;
  double frames = 0;
  for (auto _ : state) {
    const int before = notify.mark_requests() + notify.batch_requests();
    const size_t marked_before = notify.mark_count();
    LoopbackFrame inner;
    inner.sid = kOwnerSid;
    inner.cid = 1;
    inner.body = "notice";
    for (int i = 0; i < kNotices; ++i)
      notify.PushKeyed(session.server(), "alice", next_key++, inner);
    if (!PollUntil([&] { return notify.mark_count() >= marked_before + kNotices; }, kGiveUp)) {
      state.SkipWithError("not every key was marked read");
      return;
    }
    frames = notify.mark_requests() + notify.batch_requests() - before;
  }
  state.counters["frames"] = frames;
  state.counters["keys_per_frame"] = frames > 0 ? kNotices / frames : 0;
}

void BM_MarkRead(benchmark::State& state) { RunMarkRead(state, state.range(0) != 0); }

// Arg 0: caching off (one request per key, the baseline); 1: caching on.
BENCHMARK(BM_MarkRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
