// Throughput of posting tasks to a numbered thread, against a bare
// mutex + condition-variable queue drained by one thread.
//
// Each iteration posts a batch of tasks and waits until the consumer has run
// them, so the figures are end-to-end (post, wake, run), not just enqueueing.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"

namespace {

constexpr int kBatch = 1000;
constexpr int64_t kConsumerId = 150;

int64_t g_runs = 0;  // touched only by the consumer thread of each benchmark

void CountRun() { ++g_runs; }

nbase::FrameworkThread* NumberedConsumer() {
  static nbase::FrameworkThread* const thread = [] {
    nbase::FrameworkThread* t = base::extension::CreateFrameworkThread(kConsumerId, "bench_consumer");
    if (!t->Start()) abort();
    t->WaitUntilThreadStarted();
    return t;  // kept for the life of the program
  }();
  return thread;
}

void BM_PostTaskById(benchmark::State& state) {
  NumberedConsumer();
  const std::function<void()> task = &CountRun;
  base::WaitableEvent drained(false, false);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) nbase::ThreadManager::PostTask(kConsumerId, task);
    nbase::ThreadManager::PostTask(kConsumerId, [&drained] { drained.Signal(); });
    drained.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostTaskById)->Threads(1)->Threads(4)->UseRealTime();

void BM_PostTaskToRunner(benchmark::State& state) {
  scoped_refptr<base::SingleThreadTaskRunner> runner = NumberedConsumer()->task_runner();
  const std::function<void()> task = &CountRun;
  base::WaitableEvent drained(false, false);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) runner->PostTask(FROM_HERE, task);
    runner->PostTask(FROM_HERE, [&drained] { drained.Signal(); });
    drained.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostTaskToRunner)->Threads(1)->Threads(4)->UseRealTime();

// The baseline: the simplest correct queue one would write by hand.
class BareQueue {
 public:
  BareQueue() : consumer_([this] { Consume(); }) {}
  ~BareQueue() {
    Push(nullptr);  // an empty task stops the consumer
    consumer_.join();
  }
  void Push(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      queue_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void Consume() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        cv_.wait(hold, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!task) return;
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread consumer_;
};

void BM_BaselineMutexCondvarQueue(benchmark::State& state) {
  static BareQueue* const queue = new BareQueue;  // kept for the life of the program
  const std::function<void()> task = &CountRun;
  base::WaitableEvent drained(false, false);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue->Push(task);
    queue->Push([&drained] { drained.Signal(); });
    drained.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BaselineMutexCondvarQueue)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
