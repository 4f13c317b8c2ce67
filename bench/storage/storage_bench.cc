// Property bag round trip, and bulk inserts through the SQLite wrapper against
// the raw sqlite3 API doing the same work.

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "core/core/property.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "extension/memory/packet.h"

namespace {

constexpr int kRows = 100000;
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
const char kCreate[] = "CREATE TABLE IF NOT EXISTS msg(id INTEGER, account TEXT, body TEXT)";
const char kInsert[] = "INSERT INTO msg(id, account, body) VALUES(?, ?, ?)";

// A fresh database file per run, removed afterwards. It lives in /dev/shm
// when there is one, so the figures measure the insert path rather than the
// shared disk's flush latency.
class TempDatabase {
 public:
  TempDatabase() {
    char shm[] = "/dev/shm/bench_storage.XXXXXX";
    char tmp[] = "/tmp/bench_storage.XXXXXX";
    // mkdtemp writes the final name over the X's, so each attempt has its own writable array and
    // dir_ takes the one that succeeded.
    if (mkdtemp(shm) != nullptr)
      dir_ = shm;
    else if (mkdtemp(tmp) != nullptr)
      dir_ = tmp;
    else
      dir_ = "/tmp";
    path_ = dir_ + "/bench.db";
  }
  ~TempDatabase() {
    // rmdir removes only an empty folder, so the database and a leftover journal go first.
    std::remove(path_.c_str());
    std::remove((path_ + "-journal").c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const std::string kAccount = "account_0123456789";
const std::string kBody = std::string(120, 'b');

void BM_PropertyRoundTrip(benchmark::State& state) {
  base::core::Property bag;
  // Ten integers and ten strings: even tags hold a 64-bit number, odd tags a string of 8 + 3 * tag
  // characters, from 11 'b's at tag 1 to 65 't's at tag 19.
  for (uint32_t tag = 1; tag <= 20; ++tag) {
    if (tag % 2 == 0)
      bag.put_uint64(tag, 1700000000000ull + tag);
    else
      bag.put_string(tag, std::string(8 + tag * 3, static_cast<char>('a' + tag)));
  }
  for (auto _ : state) {
    // Buffer and target bag are new in each round, so their allocations are part of the measured
    // cost.
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    bag.marshal(pack);
    nbase::Unpack unpack(buffer.data(), buffer.size());
    base::core::Property back;
    back.unmarshal(unpack);
    benchmark::DoNotOptimize(back.props.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyRoundTrip);

void BM_SQLiteInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Declared before db, so it is destroyed after it and the file is removed last.
    TempDatabase temp;
    base::db::SQLiteDB db;
    if (!db.Open(temp.path().c_str(), std::string(), kOpenFlags) || db.Query(kCreate) != SQLITE_OK) {
      state.SkipWithError("open failed");
      break;
    }
    state.ResumeTiming();
    {
      // The block closes before the timer is paused, so the end of the transaction is timed as
      // well. The statement is declared after the transaction and is therefore destroyed before
      // it.
      base::db::SQLiteAutoTransaction transaction(&db);
      base::db::SQLiteStatement insert;
      if (db.Query(insert, kInsert, -1) != SQLITE_OK) {
        state.SkipWithError("prepare failed");
        break;
      }
      for (int i = 0; i < kRows; ++i) {
        insert.BindInt64(1, i);
        insert.BindText(2, kAccount.c_str(), static_cast<int>(kAccount.size()));
        insert.BindText(3, kBody.c_str(), static_cast<int>(kBody.size()));
        if (insert.NextRow() != SQLITE_DONE) {
          state.SkipWithError("step failed");
          break;
        }
        insert.Rewind();
      }
    }
    state.PauseTiming();
    (void)db.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SQLiteInsert)->Unit(benchmark::kMillisecond);

// Baseline: the same inserts, transaction and statement through sqlite3 itself.
void BM_SQLiteInsertRaw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TempDatabase temp;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.path().c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
      // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must be closed
      // too; closing a null one does nothing.
      sqlite3_close(db);
      state.SkipWithError("open failed");
      break;
    }
    state.ResumeTiming();
    // One transaction holds all 100000 rows; without it each insert would commit on its own and
    // the commits would dominate the time.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // The size includes the terminating zero, which spares SQLite a copy of the text.
    sqlite3_prepare_v2(db, kInsert, sizeof(kInsert), &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int64(insert, 1, i);
      // SQLITE_STATIC lets SQLite use the pointer without copying. That holds because kAccount and
      // kBody are constants that outlive the statement.
      sqlite3_bind_text(insert, 2, kAccount.c_str(), static_cast<int>(kAccount.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, kBody.c_str(), static_cast<int>(kBody.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) {
        state.SkipWithError("step failed");
        break;
      }
      // A stepped statement refuses new bindings until it is reset, so the next row depends on
      // this call.
      sqlite3_reset(insert);
    }
    // The statement goes before the connection: sqlite3_close returns SQLITE_BUSY while one is
    // still open.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "END", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SQLiteInsertRaw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
