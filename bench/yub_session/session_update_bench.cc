// Received messages spread over 500 sessions: updates per second through the
// recent-session manager (session thread, cache, store, report), with
// consecutive updates sharing one transaction and with one commit per update,
// against a raw prepared upsert of the same rows in one SQLite connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "core/core/property.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/scoped_core_zero.h"
#include "yub_lib/session/session_manager.h"
#include "yub_service/service/session/session_row.h"
#include "yub_service/service/session/session_service.h"

namespace {

constexpr int kSessions = 500;

// Core 0 in a fresh temp folder with the session store and thread 105.
class Setup {
 public:
  Setup() {
    (void)core_.core()->RegisterService(new yub::service::SessionService());
    thread_.reset(base::extension::CreateFrameworkThread(yub::service::kThreadSessionIO, "session"));
    (void)thread_->Start();
    thread_->WaitUntilThreadStarted();
    yub::SessionManager::GetInstance()->Init();
  }
  ~Setup() {
    StopThread();
    yub::SessionManager::GetInstance()->Init();
  }
  // As a logout or a clean-up stops it: returns once the queue has drained.
  void StopThread() { thread_->Stop(); }

 private:
  testing_support::ScopedCoreZero core_{"me"};
  std::unique_ptr<nbase::FrameworkThread> thread_;
};

base::core::Property Received(int64_t n) {
  const std::string peer = "peer" + std::to_string(n % kSessions);
  base::core::Property msg;
  msg.put_string(0, "0");
  msg.put_string(1, "me");
  msg.put_string(2, peer);
  msg.put_uint64(7, static_cast<uint64_t>(1000 + n));
  msg.put_int32(8, 0);
  msg.put_string(9, "message body " + std::to_string(n));
  msg.put_string(11, "uuid-" + std::to_string(n));
  msg.put_int32(1000, 1);
  return msg;
}

void WaitForSessionThread() {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  nbase::ThreadManager::PostTask(yub::service::kThreadSessionIO, [&] {
    std::lock_guard<std::mutex> hold(lock);
    ran = true;
    done.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  done.wait(hold, [&] { return ran; });
}

void BM_SessionUpdate(benchmark::State& state) {
  Setup setup;
  auto* manager = yub::SessionManager::GetInstance();
  const int64_t batch = bench_support::SmokeSized(state.range(0));
  manager->SetUpdateBatchLimit(static_cast<size_t>(state.range(1)));
  int64_t n = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i, ++n)
      manager->UpdateRecentSession(Received(n), 1, true, 1);
    WaitForSessionThread();
  }
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["updates/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
  manager->SetUpdateBatchLimit(yub::SessionUpdateBatch::kDefaultLimit);
}
// per_commit 1: every update its own transaction (as before the group
// commit); 256: the manager's default.
BENCHMARK(BM_SessionUpdate)
    ->ArgNames({"updates", "per_commit"})
    ->Args({2000, 1})
    ->Args({2000, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 2000 received messages of one busy session that already lists `unread`
// messages waiting for a read acknowledgement from another device (nobody has
// read it elsewhere): updates per second. An update must cost the same
// whatever that list holds; the baseline is the same session without one.
void BM_SessionUpdateWithUnreadList(benchmark::State& state) {
  auto* manager = yub::SessionManager::GetInstance();
  const int64_t listed = bench_support::SmokeSized(state.range(0));
  const int64_t measured = bench_support::SmokeSized(2000);
  auto one_session = [](int64_t n) {
    base::core::Property msg = Received(n);
    msg.put_string(2, "busy");
    return msg;
  };
  uint64_t session_ns = 0;
  for (auto _ : state) {
    Setup setup;
    int64_t n = 0;
    for (; n < listed; ++n)
      manager->UpdateRecentSession(one_session(n), 1, false, 1);
    WaitForSessionThread();
    const bench_support::ThreadCpu threads;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < measured; ++i, ++n)
      manager->UpdateRecentSession(one_session(n), 1, true, 1);
    WaitForSessionThread();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    session_ns += threads.Elapsed()["session"];
  }
  state.SetItemsProcessed(state.iterations() * measured);
  state.counters["updates/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * measured), benchmark::Counter::kIsRate);
  // The disk's pace varies with the machine's load; the session thread's CPU
  // time per update is what the list would make grow.
  state.counters["session_cpu_us/update"] =
      static_cast<double>(session_ns) / 1e3 / static_cast<double>(state.iterations() * measured);
}
BENCHMARK(BM_SessionUpdateWithUnreadList)
    ->ArgName("unread")
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A burst of updates queued at once, then the session thread stopped as a
// logout or a clean-up stops it: the time until the stop returns.
void BM_StopWithQueuedUpdates(benchmark::State& state) {
  auto* manager = yub::SessionManager::GetInstance();
  const int64_t count = bench_support::SmokeSized(state.range(0));
  for (auto _ : state) {
    Setup setup;
    manager->SetUpdateBatchLimit(static_cast<size_t>(state.range(1)));
    const auto start = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < count; ++n)
      manager->UpdateRecentSession(Received(n), 1, true, 1);
    setup.StopThread();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * count);
  manager->SetUpdateBatchLimit(yub::SessionUpdateBatch::kDefaultLimit);
}
BENCHMARK(BM_StopWithQueuedUpdates)
    ->ArgNames({"updates", "per_commit"})
    ->Args({10000, 1})
    ->Args({10000, 256})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The same rows (key, id, type, count, last message, packed extension) upserted
// with one prepared statement, one autocommit write each, as the manager does.
void BM_RawSessionUpsert(benchmark::State& state) {
  char folder[] = "/tmp/bench_session_raw_XXXXXX";
  const std::string dir = mkdtemp(folder);
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/session_data.db").c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE sessiondata(uuid_type TEXT PRIMARY KEY, uuid TEXT, to_type TEXT, unread_counts INTEGER, "
               "num_ex INTEGER, removed INTEGER, placed_on_top INTEGER, msg_time INTEGER, msg_type INTEGER, "
               "msg_body TEXT, msg_attach TEXT, msg_status INTEGER, msg_sub_status INTEGER, msg_param TEXT, "
               "extension_param1 INTEGER, extension_param2 TEXT, json_exten TEXT);"
               "CREATE INDEX uuidtypeindex ON sessiondata(uuid_type);"
               "CREATE INDEX totypeindex ON sessiondata(to_type);"
               "CREATE INDEX msgtimeindex ON sessiondata(msg_time);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO sessiondata VALUES(?,?,'0',1,0,0,0,?,0,?,'',1,0,'',0,?,'') "
                     "ON CONFLICT(uuid_type) DO UPDATE SET unread_counts=unread_counts+1, msg_time=excluded.msg_time, "
                     "msg_body=excluded.msg_body, extension_param2=excluded.extension_param2",
                     -1, &upsert, nullptr);
  const int64_t batch = bench_support::SmokeSized(state.range(0));
  int64_t n = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i, ++n) {
      yub::service::SessionData data("peer" + std::to_string(n % kSessions), "0");
      data.msg_sender_id = data.id;
      data.msg_client_id = "uuid-" + std::to_string(n);
      const std::string key = yub::service::SessionRowKey(data.id, data.type);
      const std::string body = "message body " + std::to_string(n);
      const std::string packed = yub::service::PackSessionExtension(data);
      sqlite3_bind_text(upsert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(upsert, 2, data.id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(upsert, 3, 1000 + n);
      sqlite3_bind_text(upsert, 4, body.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(upsert, 5, packed.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(upsert);
      sqlite3_reset(upsert);
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  (void)system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_RawSessionUpsert)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
