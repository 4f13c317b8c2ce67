// Opening a per-user store through the database template, with the backup
// switch on and off, on a small and a large file. The baseline opens the same
// file with the bare SQLite wrapper and reads its version row.

#include <stdlib.h>

#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/core/global_config.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "extension/file_util/file_util.h"
#include "yub_service/db/biz_service_database.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

class BenchStore : public yub::service::BizServiceDatabase<BenchStore> {
 public:
  BenchStore() : BizServiceDatabase(1, 1, "bench.db") {}
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override {
    (void)config;
    AddCreateDBSql("CREATE TABLE IF NOT EXISTS history(id INTEGER PRIMARY KEY, body BLOB)");
    return true;
  }
};

// Core 0 with a user folder under /tmp, and one store file per size.
class Fixture {
 public:
  Fixture() {
    char dir[] = "/tmp/bench_db_template.XXXXXX";
    root_ = mkdtemp(dir) ? dir : "/tmp";
    core_ = base::core::IYubCore_Create(0, "bench core", {});
    core_->SetAppDataDirectory(root_);
    core_->SetUid(std::string("bench"));
    base::core::IYubCore_Put(0, core_);
    (void)nbase::CreateDirectory(core_->GetUserDirectory());
  }
  ~Fixture() {
    base::core::IYubCore_Remove(0);
    nbase::DeleteFile(root_);
  }

  // The store file grown to `size` bytes of history, built once per size.
  std::string Prepare(int64_t size) {
    const std::string path = core_->GetUserDirectory() + "bench.db";
    if (prepared_size_ == size)
      return path;
    nbase::DeleteFile(core_->GetUserDirectory());
    (void)nbase::CreateDirectory(core_->GetUserDirectory());
    base::core::GlobalConfig::GetInstance()->enable_user_datafile_backup_ = false;
    BenchStore store;
    if (store.CreateDB()) {
      (void)store.db().Query("BEGIN");
      for (int64_t written = 0; written < size; written += 64 * 1024)
        (void)store.db().Query("INSERT INTO history(body) VALUES(zeroblob(65536))");
      (void)store.db().Query("COMMIT");
      store.CloseDB();
    }
    prepared_size_ = size;
    return path;
  }

 private:
  std::string root_;
  std::shared_ptr<base::core::IYubCore> core_;
  int64_t prepared_size_ = -1;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DBTemplateOpen(benchmark::State& state) {
  const int64_t size = state.range(0) * kMiB;
  const bool backup = state.range(1) != 0;
  const std::string path = Shared().Prepare(size);
  base::core::GlobalConfig::GetInstance()->enable_user_datafile_backup_ = backup;
  for (auto _ : state) {
    BenchStore store;
    if (!store.CreateDB()) {
      state.SkipWithError("open failed");
      break;
    }
    store.CloseDB();
  }
  state.counters["file_MiB"] = static_cast<double>(nbase::GetFileSize(path)) / kMiB;
  state.SetLabel(backup ? "backup on" : "backup off");
}
BENCHMARK(BM_DBTemplateOpen)
    ->ArgNames({"MiB", "backup"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

// Baseline: the same file opened with the wrapper alone, version row read.
void BM_SQLiteOpenBaseline(benchmark::State& state) {
  const std::string path = Shared().Prepare(state.range(0) * kMiB);
  for (auto _ : state) {
    base::db::SQLiteDB db;
    if (!db.Open(path.c_str(), "", base::db::kPrivateDatabaseOpenFlags)) {
      state.SkipWithError("open failed");
      break;
    }
    base::db::SQLiteStatement statement;
    if (db.Query(statement, "SELECT * FROM version") == 0)
      benchmark::DoNotOptimize(statement.NextRow());
    (void)statement.Finalize();
    (void)db.Close();
  }
}
BENCHMARK(BM_SQLiteOpenBaseline)->ArgNames({"MiB"})->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
