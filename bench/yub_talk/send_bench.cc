// Messages from the C interface to the development server and back as acks
// (history row written and updated for each), against waitable requests of
// the same frame size echoed by the same server over the same link.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/service.h"
#include "core/core/yub_core.h"
#include "extension/memory/packet.h"
#include "support/loopback_server/dev_server.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kInFlight = 64;
constexpr uint8_t kEchoSid = 9;
using Clock = std::chrono::steady_clock;

void ReportLatencies(benchmark::State& state, std::vector<double>& latencies_us, double seconds) {
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
  state.counters["p99_us"] = latencies_us[latencies_us.size() * 99 / 100];
  state.counters["msg_per_s"] = static_cast<double>(latencies_us.size()) / seconds;
}

std::string MessageJson(int index) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = std::to_string(index);
  msg["msg_body"] = "a short text message of an ordinary length";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, msg);
}

// Bytes of the body a message of MessageJson puts on the wire.
size_t MessageBodySize() {
  Json::Value msg;
  Json::Reader().parse(MessageJson(kMessages), msg);
  base::core::Property property;
  (void)yub::TalkMsgJsonStrToProperty(msg, property, true);
  property.put_uint64(14, 0);
  property.put_uint64(7, 1700000000000);
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  property.marshal(pack);
  return pack.size();
}

// The library started in a temp folder and logged in to a development server.
struct LoggedInLibrary {
  LoggedInLibrary() {
    std::string error;
    if (!server.LoadAccounts(R"({"app_key":"devappkey","accounts":[{"account":"alice","token":"t"}]})", &error) ||
        !server.Start())
      return;
    if (!yub_client_init(temp.Append("data").c_str(), nullptr, server.HostSettingsJson().c_str()))
      return;
    std::promise<void> done;
    auto* promise = &done;
    yub_client_login(
        "devappkey", "alice", "t", "",
        [](const char* text, const void* user_data) {
          const std::string json = text ? text : "";
          std::string compact;
          for (char c : json)
            if (c != ' ' && c != '\n')
              compact += c;
          if (compact.find("\"login_step\":3") != std::string::npos)
            static_cast<std::promise<void>*>(const_cast<void*>(user_data))->set_value();
        },
        promise);
    logged_in = done.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
                yub_client_get_login_state(nullptr) == 1;
  }
  ~LoggedInLibrary() { yub_client_cleanup2(nullptr); }

  testing_support::ScopedTempDir temp;
  testing_support::DevServer server;
  bool logged_in = false;
};

// Made by the first benchmark that needs it; main cleans it up after the
// runs, so the library's threads stop before the process's exit handlers.
LoggedInLibrary* library = nullptr;

LoggedInLibrary& Library() {
  if (!library) library = new LoggedInLibrary;
  return *library;
}

// The acks of one run: send times by index, latency at each ack.
struct AckBook {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Clock::time_point> sent_at;
  std::vector<double> latencies_us;
  int in_flight = 0;
  int errors = 0;
};
AckBook* book = nullptr;

void OnAck(const char* text, const void*) {
  const Clock::time_point now = Clock::now();
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  const int index = std::atoi(ack["msg_id"].asCString());
  std::lock_guard<std::mutex> hold(book->lock);
  if (ack["rescode"].asInt() != 200)
    ++book->errors;
  if (index >= 0 && index < static_cast<int>(book->sent_at.size()))
    book->latencies_us.push_back(std::chrono::duration<double, std::micro>(now - book->sent_at[index]).count());
  --book->in_flight;
  book->changed.notify_all();
}

void BM_SendText(benchmark::State& state) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  std::vector<std::string> messages;
  for (int i = 0; i < kMessages; ++i)
    messages.push_back(MessageJson(i));
  for (auto _ : state) {
    AckBook run;
    run.sent_at.resize(kMessages);
    book = &run;
    yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
      {
        std::unique_lock<std::mutex> hold(run.lock);
        run.changed.wait(hold, [&] { return run.in_flight < kInFlight; });
        ++run.in_flight;
        run.sent_at[i] = Clock::now();
      }
      yub_talk_send_msg(messages[i].c_str(), nullptr, nullptr, nullptr);
    }
    std::unique_lock<std::mutex> hold(run.lock);
    if (!run.changed.wait_for(hold, std::chrono::minutes(2), [&] { return run.in_flight == 0; })) {
      state.SkipWithError(run.in_flight > 0 ? "acks missing" : "acks repeated");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ReportLatencies(state, run.latencies_us, seconds);
    state.counters["errors"] = run.errors;
    yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
    book = nullptr;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_SendText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps kInFlight echoed requests going from the core thread.
class EchoDriver : public base::core::IService {
 public:
  EchoDriver() : IService(kEchoSid), body_(MessageBodySize(), 'b') {}
  void Release() override { delete this; }

  // Core thread.
  void Begin(std::promise<void>* done) {
    done_ = done;
    sent_ = 0;
    latencies_us.clear();
    for (int i = 0; i < kInFlight; ++i)
      SendOne();
  }
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack&, const base::core::CoreCallback&) override {
    const auto it = started_.find(frame.ser);
    if (it != started_.end()) {
      latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - it->second).count());
      started_.erase(it);
    }
    if (frame.res != 200)
      ++errors;
    if (sent_ < kMessages)
      SendOne();
    else if (started_.empty() && done_)
      done_->set_value();
    return true;
  }

  std::vector<double> latencies_us;
  int errors = 0;

 private:
  void SendOne() {
    base::core::LinkFrame frame(kEchoSid, 1);
    nbase::Rawmable raw(body_.data(), body_.size());
    ++sent_;
    const Clock::time_point now = Clock::now();
    yub::service::IYubCore_Get()->SendWaitablePacket(frame, raw, base::core::CoreCallback(), 60);
    started_[frame.ser] = now;
  }

  std::string body_;
  std::map<uint16_t, Clock::time_point> started_;
  int sent_ = 0;
  std::promise<void>* done_ = nullptr;
};

void BM_RawLinkEcho(benchmark::State& state) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  std::shared_ptr<base::core::IYubCore> core = yub::service::IYubCore_Get();
  static EchoDriver* driver = nullptr;
  if (!driver) {
    driver = new EchoDriver;
    if (!core->RegisterService(driver)) {
      state.SkipWithError("service id taken");
      return;
    }
    Library().server.EchoOn(kEchoSid, 1);
  }
  for (auto _ : state) {
    std::promise<void> done;
    const Clock::time_point start = Clock::now();
    core->PostTask([&] { driver->Begin(&done); });
    if (done.get_future().wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      state.SkipWithError("requests not answered");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    std::promise<void> reported;
    core->PostTask([&] {
      ReportLatencies(state, driver->latencies_us, seconds);
      reported.set_value();
    });
    reported.get_future().wait();
    state.counters["errors"] = driver->errors;
    state.counters["body_bytes"] = static_cast<double>(MessageBodySize());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_RawLinkEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete library;
  return 0;
}
