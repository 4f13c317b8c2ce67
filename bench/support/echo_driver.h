// A window of waitable requests echoed by a server over a logged-in core's
// link: each answer sends the next request until the run's count is
// answered. The baseline of the benchmarks that measure a road over the link.
// Lives on the core thread; Run is called from the benchmark's thread.
#ifndef BENCH_SUPPORT_ECHO_DRIVER_H_
#define BENCH_SUPPORT_ECHO_DRIVER_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/core/service.h"
#include "core/core/yub_core.h"

namespace bench_support {

class EchoDriver : public base::core::IService {
 public:
  // A service id no service of either library registers (core/core/service_id.h).
  static constexpr uint8_t kFreeServiceId = 30;

  // What one run sends: `requests` bodies of `body_size` bytes to sid/cid,
  // `in_flight` at a time.
  struct Settings {
    uint8_t sid = kFreeServiceId, cid = 1;
    size_t body_size = 64;
    int requests = 10000, in_flight = 64;
  };

  EchoDriver(std::weak_ptr<base::core::IYubCore> core, const Settings& settings);
  void Release() override { delete this; }

  // A driver made and registered on `core` as service `sid` for runs of
  // `requests` bodies of `body_size` bytes, `in_flight` at a time; null, with
  // the state skipped, when there is no core or the service id is taken.
  static EchoDriver* Register(benchmark::State& state, const std::shared_ptr<base::core::IYubCore>& core,
                              size_t body_size, int requests, int in_flight, uint8_t sid = kFreeServiceId);
  const Settings& settings() const { return settings_; }

  // One run: its wall time as the state's manual time, p50_us, p99_us and
  // `rate_counter` (answers per second) and errors as counters. False, with
  // the state skipped, when the answers did not all come.
  bool Run(benchmark::State& state, const char* rate_counter);

  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Core thread.
  void Begin(std::promise<void>* done);
  void SendOne();

  std::weak_ptr<base::core::IYubCore> core_;
  const Settings settings_;
  const std::string body_;
  std::map<uint16_t, Clock::time_point> started_;
  std::vector<double> latencies_us_;
  int sent_ = 0;
  int errors_ = 0;
  std::promise<void>* done_ = nullptr;
};

// p50_us, p99_us and `rate_counter` (latencies per second) of one run.
void ReportLatencies(benchmark::State& state, std::vector<double>& latencies_us, double seconds,
                     const char* rate_counter);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_ECHO_DRIVER_H_
