/*
 * Keeps a window of requests in flight on a core and times each answer. Run posts Begin to the
 * core thread and blocks on a promise; Begin sends the first window, and OnWaitablePacket then
 * sends one request per answer until the count is reached and the last answer fulfils the promise.
 * The counts, start times and latencies belong to the core thread and have no lock, so Run posts a
 * second task to report them.
 */
#include "bench/support/echo_driver.h"

#include <algorithm>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "extension/memory/packet.h"

namespace bench_support {

namespace {

constexpr auto kRunGuard = std::chrono::minutes(2);

}  // namespace

void ReportLatencies(benchmark::State& state, std::vector<double>& latencies_us, double seconds,
                     const char* rate_counter) {
  if (latencies_us.empty())
    return;
  // Sorts the caller's vector in place, so the order of arrival is lost. With 10000 latencies p50
  // is the element at index 5000 and p99 the one at 9900; with a single one both are index 0.
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
  state.counters["p99_us"] = latencies_us[latencies_us.size() * 99 / 100];
  state.counters[rate_counter] = static_cast<double>(latencies_us.size()) / seconds;
}

EchoDriver::EchoDriver(std::weak_ptr<base::core::IYubCore> core, const Settings& settings)
    : IService(settings.sid), core_(std::move(core)), settings_(settings), body_(settings.body_size, 'b') {}

EchoDriver* EchoDriver::Register(benchmark::State& state, const std::shared_ptr<base::core::IYubCore>& core,
                                 size_t body_size, int requests, int in_flight, uint8_t sid) {
  Settings settings;
  settings.sid = sid;
  settings.body_size = body_size;
  settings.requests = requests;
  settings.in_flight = in_flight;
  auto* driver = new EchoDriver(core, settings);
  if (!core || !core->RegisterService(driver)) {
    // A driver that was not registered is freed here; Release deletes it.
    driver->Release();
    state.SkipWithError("service id taken");
    return nullptr;
  }
  return driver;
}

bool EchoDriver::Run(benchmark::State& state, const char* rate_counter) {
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core) {
    state.SkipWithError("no core");
    return false;
  }
  std::promise<void> done;
  const Clock::time_point start = Clock::now();
  core->PostTask(FROM_HERE, [this, &done] { Begin(&done); });
  if (done.get_future().wait_for(kRunGuard) != std::future_status::ready) {
    state.SkipWithError("requests not answered");
    return false;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  // The figures are the core thread's: read them there.
  std::promise<void> reported;
  // The task captures this function's locals by reference, which holds because Run waits for
  // `reported` before it returns.
  core->PostTask(FROM_HERE, [&] {
    ReportLatencies(state, latencies_us_, seconds, rate_counter);
    state.counters["errors"] = errors_;
    done_ = nullptr;
    reported.set_value();
  });
  reported.get_future().wait();
  return true;
}

void EchoDriver::Begin(std::promise<void>* done) {
  done_ = done;
  sent_ = 0;
  errors_ = 0;
  latencies_us_.clear();
  latencies_us_.reserve(static_cast<size_t>(settings_.requests));
  for (int i = 0; i < settings_.in_flight && sent_ < settings_.requests; ++i)
    SendOne();
}

bool EchoDriver::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack&,
                                  const base::core::CoreCallback&) {
  const auto it = started_.find(frame.ser);
  if (it != started_.end()) {
    latencies_us_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - it->second).count());
    started_.erase(it);
  }
  if (frame.res != 200)
    ++errors_;
  // With 3 requests and 2 in flight, the first answer sends the third request, the second finds it
  // still in started_, and the third empties the map and ends the run. Answers with an error
  // status count towards the end too.
  if (sent_ < settings_.requests)
    SendOne();
  else if (started_.empty() && done_)
    done_->set_value();
  return true;
}

void EchoDriver::SendOne() {
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  base::core::LinkFrame frame(settings_.sid, settings_.cid);
  nbase::Rawmable raw(body_.data(), body_.size());
  ++sent_;
  // Taken before the send, so the latency includes the cost of sending. The entry is stored
  // afterwards, under the serial number the frame carries once sent.
  const Clock::time_point now = Clock::now();
  core->SendWaitablePacket(frame, raw, base::core::CoreCallback(), 60);
  started_[frame.ser] = now;
}

}  // namespace bench_support
