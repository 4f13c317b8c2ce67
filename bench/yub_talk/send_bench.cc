// Messages from the C interface to the development server and back as acks
// (history row written and updated for each), against waitable requests of
// the same frame size echoed by the same server over the same link, and
// against a bare TCP relay of the same payloads (bench_support::RunTcpRelay).
// The goal case sets the library's CPU per message (every thread it named,
// and the host's thread that calls it, until idle after the last ack) against
// the relay sender's.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/echo_driver.h"
#include "bench/support/goal.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/send_window.h"
#include "bench/support/smoke.h"
#include "bench/support/tcp_relay.h"
#include "bench/support/thread_cpu.h"
#include "core/core/yub_core.h"
#include "extension/memory/packet.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

const int kMessages = static_cast<int>(bench_support::SmokeSized(10000));
constexpr int kInFlight = 64;
using Clock = std::chrono::steady_clock;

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

bench_support::LoggedInLibrary* library = nullptr;

bench_support::LoggedInLibrary& Library() {
  if (!library)
    library = new bench_support::LoggedInLibrary({});
  return *library;
}

// The acks of one run; the run's message 0 has client_msg_id `first_id`.
struct AckBook {
  bench_support::SendWindow window{kMessages, kInFlight};
  int first_id = 0;
};
AckBook* book = nullptr;

void OnAck(const char* text, const void*) {
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  book->window.Answered(std::atoi(ack["msg_id"].asCString()) - book->first_id, ack["rescode"].asInt() == 200);
}

// One run of kMessages sends, kInFlight at a time; false (the state skipped)
// when acks are missing. Reports the latencies, the rate and each thread
// group's CPU per message; `library_us` is the library's.
bool RunSends(benchmark::State& state, const std::vector<std::string>& messages, int first_id, double* library_us) {
  AckBook run;
  run.first_id = first_id;
  book = &run;
  yub_talk_reg_ack_cb(nullptr, OnAck, nullptr);
  const bench_support::ThreadCpu threads;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kMessages; ++i) {
    run.window.BeforeSend(i);
    yub_talk_send_msg(messages[i].c_str(), nullptr, nullptr, nullptr);
  }
  if (!run.window.WaitAll()) {
    state.SkipWithError(run.window.unanswered() > 0 ? "acks missing" : "acks repeated");
    return false;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  bench_support::ReportLatencies(state, run.window.latencies_us(), seconds, "msg_per_s");
  state.counters["errors"] = run.window.errors();
  threads.Report(state, kMessages);
  // What the sends left the library's threads after the last ack (the rows'
  // updates) is part of sending them.
  const bench_support::ThreadCpu::RoadNs library = threads.LibraryNsToIdle(true);
  *library_us = static_cast<double>(library.total()) / 1e3 / kMessages;
  state.counters["cpu_us/msg:library"] = *library_us;
  state.counters["cpu_us/msg:library_after_last_ack"] = static_cast<double>(library.after) / 1e3 / kMessages;
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
  book = nullptr;
  return true;
}

// Each run's messages have ids of their own: a repeated id would be a resend.
int next_first_id = 0;

std::vector<std::string> Messages(int* first_id) {
  *first_id = next_first_id;
  next_first_id += kMessages;
  std::vector<std::string> messages;
  for (int i = 0; i < kMessages; ++i)
    messages.push_back(MessageJson(*first_id + i));
  return messages;
}

void BM_SendText(benchmark::State& state) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  double library_us = 0;
  for (auto _ : state) {
    int first_id = 0;
    const std::vector<std::string> messages = Messages(&first_id);
    if (!RunSends(state, messages, first_id, &library_us))
      return;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_SendText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RawLinkEcho(benchmark::State& state) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  static bench_support::EchoDriver* driver = nullptr;
  if (!driver) {
    driver = bench_support::EchoDriver::Register(state, yub::service::IYubCore_Get(), MessageBodySize(), kMessages,
                                                 kInFlight);
    if (!driver)
      return;
    Library().server.EchoOn(driver->settings().sid, driver->settings().cid);
  }
  for (auto _ : state) {
    const bench_support::ThreadCpu threads;
    if (!driver->Run(state, "msg_per_s"))
      return;
    threads.Report(state, kMessages);
    state.counters["body_bytes"] = static_cast<double>(MessageBodySize());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}
BENCHMARK(BM_RawLinkEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the same payloads from a host through a bare TCP relay to a
// host, acked by the relay, the same window under way.
void BM_BareTcpRelay(benchmark::State& state) {
  bench_support::RunRelayCase(state, MessageBodySize(), kMessages, kInFlight);
}
BENCHMARK(BM_BareTcpRelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sender's library CPU per message against the relay sender's, in one run.
void BM_GoalSenderCpu(benchmark::State& state) {
  if (!Library().logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  for (auto _ : state) {
    int first_id = 0;
    const std::vector<std::string> messages = Messages(&first_id);
    const bench_support::RelayFigures relay = bench_support::RunTcpRelay(MessageBodySize(), kMessages, kInFlight);
    double library_us = 0;
    if (!relay.ok || !RunSends(state, messages, first_id, &library_us)) {
      if (!relay.ok)
        state.SkipWithError("relay broken");
      return;
    }
    bench_support::ReportRelay(state, relay);
    bench_support::ReportBeside(state, "msg_per_s", state.counters["msg_per_s"]);
    bench_support::ReportBeside(state, "cpu_us/msg", library_us);
    bench_support::ReportBeside(state, "after_last_ack_us/msg", state.counters["cpu_us/msg:library_after_last_ack"]);
    bench_support::ReportBeside(state, "relay_cpu_us/msg", relay.sender_cpu_us_per_msg);
    bench_support::ReportGoal(state, "text message, sender library CPU/msg vs bare relay sender",
                              library_us / relay.sender_cpu_us_per_msg, bench_support::GoalIs::kAtMost, 4);
  }
}
BENCHMARK(BM_GoalSenderCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete library;
  });
}
