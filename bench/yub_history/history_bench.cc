// The message-history store: batch writes against raw prepared inserts of
// the same rows, the unread recount of 500 sessions over a million messages,
// and a 100-message page.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <string>

#include "bench/support/msglog_store.h"
#include "bench/support/program_temp_folder.h"
#include "bench/support/smoke.h"
#include "yub_service/service/msglog/msglog_row.h"
#include "yub_service/service/msglog/msglog_service.h"

namespace {

using yub::service::MsgLog;

// Sessions are dealt out as n % 500. Since 500 is even, n and its session number share parity, so
// a session holds messages of one direction only: 501 goes to peer1 as received, 502 to peer2 as
// sent.
constexpr int kSessions = 500;

// A million messages; fewer in the suite's run.
int64_t BigHistory() {
  static const int64_t size = bench_support::SmokeSized(1000000);
  return size;
}

// Core 0 in a fresh temp folder with the history store loaded. The big store
// is made once and never destroyed, so folders are removed when the program
// ends rather than by the destructor.
class Store : public bench_support::MsglogStore {
 public:
  // The folder is made once and handed to the private constructor, because the base class is built
  // before dir_ and both need the same path.
  Store() : Store(bench_support::ProgramTempFolder("bench_history_")) {}
  const std::string& dir() const { return dir_; }

 private:
  explicit Store(const std::string& dir) : MsglogStore(dir), dir_(dir) {}
  const std::string dir_;
};

// Everything follows from n, so two stores fed the same numbers hold equal rows. With n = 7 the
// sender is the peer and the status 1; with n = 8 the sender is "me" and the status 6.
MsgLog Message(int64_t n, int session, int64_t time) {
  MsgLog log;
  log.uuid = "uuid-" + std::to_string(n);
  log.to_type = "0";
  log.to_account = "peer" + std::to_string(session);
  log.from_account = n % 2 ? log.to_account : "me";
  log.from_nick = "nick";
  log.msg_body = "a message body of a usual length, with some words in it " + std::to_string(n);
  log.msg_content_type = 0;
  log.msg_time = time;
  log.msg_status = n % 2 ? 1 : 6;
  log.setting = R"({"push_enable":1,"roam_msg":1})";
  log.backup_ext1 = std::to_string(900000 + n);
  return log;
}

// The message number doubles as its time. Batch(1000, 1000) gives uuid-1000 to uuid-1999 at times
// 1000 to 1999, two messages for each session, 500 apart.
std::list<MsgLog> Batch(int64_t first, int count) {
  std::list<MsgLog> logs;
  for (int i = 0; i < count; ++i)
    logs.push_back(Message(first + i, static_cast<int>((first + i) % kSessions), first + i));
  return logs;
}

void BM_HistoryWriteBatch(benchmark::State& state) {
  Store store;
  int64_t next = 0;
  for (auto _ : state) {
    // Building the rows stays outside the timing. The store is kept across iterations, so later
    // batches go into a larger table.
    state.PauseTiming();
    std::list<MsgLog> logs = Batch(next, 1000);
    // Moving on keeps every uuid new; a repeated one would collide with a stored row instead of
    // adding one.
    next += 1000;
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.service()->WriteLogs(logs, true));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HistoryWriteBatch)->Unit(benchmark::kMillisecond);

// Baseline: the same rows with raw prepared inserts into a table with the
// same schema and indexes, in one transaction per batch.
void BM_RawPreparedInsertBatch(benchmark::State& state) {
  Store store;  // for the folder and the very same schema
  sqlite3* db = nullptr;
  sqlite3_open((store.dir() + "/raw.db").c_str(), &db);
  sqlite3_exec(db, yub::service::kMsglogCreateTable, nullptr, nullptr, nullptr);
  for (const char* index :
       {"CREATE INDEX idtypetimeindex ON msglog(to_account,to_type,msg_time)",
        "CREATE INDEX idtypestatusindex ON msglog(to_account,to_type,msg_status)",
        "CREATE INDEX statustimeindex ON msglog(msg_status,msg_time)",
        "CREATE UNIQUE INDEX uuiduniqueindex ON msglog(uuid)",
        "CREATE INDEX fromtypestatustimeindex ON msglog(from_account,to_type,msg_status,msg_time)"})
    sqlite3_exec(db, index, nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  // Prepared once, after the table exists, since preparing against a missing table fails; the loop
  // then pays only for binding and stepping.
  sqlite3_prepare_v2(db, yub::service::kMsglogInsertOrIgnore, -1, &insert, nullptr);
  int64_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::list<MsgLog> logs = Batch(next, 1000);
    next += 1000;
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const MsgLog& log : logs) {
      // SQLite numbers parameters from 1, and the binds below must keep the statement's order:
      // five texts take 1 to 5, from_client_type 6, msg_body 7, and the last six texts 14 to 19.
      int i = 1;
      for (const std::string* text : {&log.uuid, &log.to_account, &log.from_account, &log.from_nick,
                                      &log.from_device_id}) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the strings must outlive
        // the step; logs does, and each row rebinds every parameter.
        sqlite3_bind_text(insert, i++, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      }
      sqlite3_bind_int(insert, i++, log.from_client_type);
      sqlite3_bind_text(insert, i++, log.msg_body.data(), static_cast<int>(log.msg_body.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, i++, log.to_type.data(), static_cast<int>(log.to_type.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, i++, log.msg_attach.data(), static_cast<int>(log.msg_attach.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, i++, log.msg_content_type);
      sqlite3_bind_int64(insert, i++, log.msg_time);
      sqlite3_bind_int(insert, i++, log.msg_status);
      sqlite3_bind_int(insert, i++, log.msg_sub_status);
      for (const std::string* text : {&log.msg_param, &log.local_ext, &log.remote_ext, &log.setting,
                                      &log.backup_ext1, &log.backup_ext2}) {
        sqlite3_bind_text(insert, i++, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      }
      sqlite3_step(insert);
      // A stepped statement must be reset before it can be bound again.
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // The statement goes first, because sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RawPreparedInsertBatch)->Unit(benchmark::kMillisecond);

// A million messages over 500 one-to-one sessions, made once.
Store& BigStore() {
  // Both query benchmarks share this store, and they call BigStore before their loops, so filling
  // it is never timed.
  static Store* store = [] {
    auto* made = new Store();
    const int batch = static_cast<int>(std::min<int64_t>(20000, BigHistory()));
    for (int64_t first = 0; first < BigHistory(); first += batch) {
      std::list<MsgLog> logs = Batch(first, batch);
      made->service()->WriteLogs(logs, true);
    }
    return made;
  }();
  return *store;
}

void BM_UnreadRecount(benchmark::State& state) {
  Store& store = BigStore();
  int64_t total = 0;
  for (auto _ : state) {
    // One iteration is a pass over all the sessions, so the reported time covers 500 queries. At
    // full size each session has 2000 messages, half of them before the time passed.
    for (int session = 0; session < kSessions; ++session)
      total += store.service()->QueryUnreadMsgCount("peer" + std::to_string(session), "0", BigHistory() / 2);
  }
  benchmark::DoNotOptimize(total);
  state.counters["sessions"] = kSessions;
}
BENCHMARK(BM_UnreadRecount)->Unit(benchmark::kMillisecond);

void BM_PageQuery(benchmark::State& state) {
  Store& store = BigStore();
  // The fixed seed gives every repetition the same sequence of sessions and anchors.
  std::mt19937 random(7);
  std::vector<MsgLog> page;
  for (auto _ : state) {
    yub::service::QueryMsglogParams params;
    params.session_id = "peer" + std::to_string(random() % kSessions);
    params.session_type = "0";
    params.limit_count = 100;
    // Anchors run from 1 to BigHistory(), never 0. A session's messages lie 500 apart, so 100 of
    // them span about 50000; an anchor of 10000 has just 20 older ones.
    params.anchor_time = 1 + static_cast<int64_t>(random() % BigHistory());
    store.service()->QueryLogs(params, page);
    benchmark::DoNotOptimize(page.size());
  }
}
BENCHMARK(BM_PageQuery)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
