// Sending: pack a frame (compressing large bodies) and hand it to a sink that
// drops it, against copying the same bytes. Dispatch: received frames through
// the core to a counting service on the core thread, against posting a bare
// task to that thread.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/link_sender.h"
#include "core/core/yub_core_impl.h"
#include "core/core/yub_core_registry.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/post_task.h"

namespace {

using base::core::LinkFrame;

class NullSink : public base::core::LinkFrameSink {
 public:
  void PostSendTask(const char* data, size_t size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
  }
  size_t bytes = 0;
};

// A message-like body: text that compresses about as well as chat traffic does.
std::string Body(size_t size) {
  static const char kWords[] = "hello team, the lesson starts at nine; bring the notes. ";
  std::string body;
  while (body.size() < size)
    body += kWords;
  body.resize(size);
  return body;
}

void BM_SendFrame(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  NullSink sink;
  base::core::LinkSender sender(&sink);
  LinkFrame frame(7, 1);
  frame.ser = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sender.send(frame, nbase::Rawmable(body.data(), body.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SendFrame)->Arg(64)->Arg(4096);

// Baseline: one copy of the frame's bytes into a fresh buffer.
void BM_SendFrameBaselineCopy(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<char> copy(body.size() + 9);
    std::memcpy(copy.data() + 9, body.data(), body.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SendFrameBaselineCopy)->Arg(64)->Arg(4096);

class CountingService : public base::core::IService {
 public:
  CountingService() : IService(7) {}
  void Release() override { delete this; }
  int OnPacket(LinkFrame&, const nbase::Unpack& body) override {
    benchmark::DoNotOptimize(body.data());
    count.fetch_add(1, std::memory_order_release);
    return base::core::kOnPacketHandled;
  }
  std::atomic<int64_t> count{0};
};

void WaitFor(const std::atomic<int64_t>& count, int64_t target) {
  while (count.load(std::memory_order_acquire) < target)
    std::this_thread::yield();
}

void BM_Dispatch(benchmark::State& state) {
  auto core = base::core::IYubCore_Create(0, "yub core thread", {});
  auto impl = std::dynamic_pointer_cast<base::core::YubCore_Impl>(core);
  core->Init(true);
  auto* service = new CountingService;
  if (!core->RegisterService(service)) {
    state.SkipWithError("service not registered");
    return;
  }
  // A received 64-byte push frame, as the link thread hands it over.
  std::vector<uint8_t> wire;
  {
    struct Capture : base::core::LinkFrameSink {
      void PostSendTask(const char* data, size_t size) override { bytes.assign(data, data + size); }
      std::vector<uint8_t> bytes;
    } capture;
    const std::string body = Body(64);
    LinkFrame frame(7, 2);
    if (!base::core::LinkSender(&capture).pack_send(frame, nbase::Rawmable(body.data(), body.size()))) {
      state.SkipWithError("frame not packed");
      return;
    }
    wire = capture.bytes;
  }
  // The core takes frames on its link's thread only; this one stands in for
  // it, and the bench loop runs there (times are real times).
  std::unique_ptr<nbase::FrameworkThread> link(base::extension::CreateFrameworkThread(core->LinkThreadId(), "link"));
  if (!link->Start()) {
    state.SkipWithError("link thread did not start");
    return;
  }
  link->WaitUntilThreadStarted();
  int64_t sent = 0;
  base::WaitableEvent looped(false, false);
  base::extension::PostTask(link->task_runner().get(), FROM_HERE, [&] {
    for (auto _ : state) {
      nbase::Unpack data(wire.data(), wire.size());
      impl->OnPacket(data);
      ++sent;
    }
    looped.Signal();
  });
  looped.Wait();
  link->Stop();
  WaitFor(service->count, sent);
  state.SetItemsProcessed(sent);
  core->Cleanup();
}
BENCHMARK(BM_Dispatch)->UseRealTime();

// Baseline: a bare task posted to a framework thread and counted there.
void BM_DispatchBaselinePostTask(benchmark::State& state) {
  std::unique_ptr<nbase::FrameworkThread> thread(base::extension::CreateFrameworkThread(9002, "bench"));
  if (!thread->Start()) {
    state.SkipWithError("thread did not start");
    return;
  }
  thread->WaitUntilThreadStarted();
  auto runner = thread->task_runner();
  std::atomic<int64_t> count{0};
  int64_t sent = 0;
  for (auto _ : state) {
    base::extension::PostTask(runner.get(), FROM_HERE,
                              [&count] { count.fetch_add(1, std::memory_order_release); });
    ++sent;
  }
  WaitFor(count, sent);
  state.SetItemsProcessed(sent);
  thread->Stop();
}
BENCHMARK(BM_DispatchBaselinePostTask)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
