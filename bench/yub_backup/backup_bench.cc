// bench_backup: a history of 100,000 messages backed up to the development
// object store and brought back as a host does it (the C functions, the
// data-migration service and its cells: copy of msg.db, archive, upload,
// registration; list, download, archive read into a database, merge), against
// the raw parts of the same work in the same program: the database export
// (a copy of msg.db) and one upload of that file; one download of it and the
// database import. Both upload and download through the backup runs' own
// object-storage operator, logged in to the same server. "x_parts" is the
// run's time over the parts' (the goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "devserver/dev_server.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/msglog/msglog_backup.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_service/service/msglog/msglog_row.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExport = 0;
constexpr int kImport = 1;
constexpr int kSucceeded = 17;
constexpr double kMiB = 1024.0 * 1024.0;

enum Mode { kParts = 0, kService = 1 };

int64_t Messages() {
  static const int64_t count = bench_support::SmokeSized(100000);
  return count;
}

yub::service::MsglogService* Msglog() {
  return base::core::ServiceOf<yub::service::MsglogService>(yub::service::IYubCore_Get());
}

// The one end a step waits for: a run's final state, or a transfer's code
// and its result (a URL or a path). Shared with the callback that sets it,
// which may come after a wait gave up.
struct End {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  int code = 0;
  std::string text;

  void Set(int result, const std::string& value) {
    std::lock_guard<std::mutex> hold(lock);
    code = result;
    text = value;
    done = true;
    changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(300), [&] { return done; });
  }
};

// A message as a busy one-to-one history has them: text of a usual length,
// every tenth an image with its attachment record, push settings.
yub::service::MsgLog Message(int64_t n) {
  yub::service::MsgLog log;
  log.uuid = "uuid-" + std::to_string(n);
  log.to_type = "0";
  log.to_account = "peer" + std::to_string(n % 50);
  log.from_account = n % 2 ? log.to_account : "alice";
  log.from_nick = "nick";
  log.from_client_type = 16;
  log.from_device_id = "device-0123456789abcdef";
  log.msg_time = 1700000000000 + n;
  log.msg_status = n % 2 ? 2 : 6;
  log.backup_ext1 = std::to_string(900000000 + n);
  log.setting = R"({"push_enable":1,"roam_msg":1,"push_payload":"{\"k\":1}","push_content":"new message"})";
  if (n % 10 == 0) {
    log.msg_content_type = 1;
    log.msg_attach = R"({"name":"photo.jpg","md5":"0123456789abcdef0123456789abcdef","url":)"
                     R"("http://127.0.0.1/obj/)" +
                     std::to_string(n) + R"(","ext":"jpg","size":183211,"w":1280,"h":960})";
  } else {
    log.msg_content_type = 0;
    log.msg_body = "a message body of a usual length, with some words in it " + std::to_string(n);
  }
  return log;
}

// The history, written once into a database of msg.db's shape.
bool WriteSeed(const std::string& path) {
  base::db::SQLiteDB db;
  if (!db.Open(path.c_str(), std::string(), 2 | 4 | 65536) || db.Query(yub::service::kMsglogCreateTable) != 0)
    return false;
  base::db::SQLiteAutoTransaction transaction(&db);
  base::db::SQLiteStatement insert;
  if (db.Query(insert, yub::service::kMsglogInsertOrIgnore) != 0)
    return false;
  for (int64_t n = 0; n < Messages(); ++n) {
    const yub::service::MsgLog log = Message(n);  // bound, not copied, until the step
    yub::service::BindMsglogColumns(insert, 1, log);
    if (insert.NextRow() != 101)
      return false;
    insert.Rewind();
  }
  insert.Finalize();
  return transaction.Commit();
}

// What msg.db holds, read through a connection of its own.
int64_t StoredCount() {
  yub::service::MsglogService* msglog = Msglog();
  if (!msglog)
    return -1;
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(msglog->GetDBPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM msglog", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

int64_t FileSize(const std::string& path) {
  int64_t size = 0;
  return base::GetFileSize(base::FilePath(path), &size) ? size : -1;
}

// The library logged in to a development server, with the history stored.
struct Library : bench_support::LoggedInLibrary {
  Library() : bench_support::LoggedInLibrary({}) {
    if (!logged_in)
      return;
    transfers = yub::MakeBackupUlkOperator();
    ready = Seed();
  }

  bool Seed() {
    const std::string seed = temp.Append("seed.db");
    yub::service::ImportDBResCode code = yub::service::kImportDBResOpenFailed;
    yub::service::MsglogService* msglog = Msglog();
    const bool stored = WriteSeed(seed) && msglog && msglog->ImportDB(seed, nullptr, code, false) &&
                        code == yub::service::kImportDBResOk;
    (void)base::DeleteFile(base::FilePath(seed), false);
    return stored && StoredCount() == Messages();
  }

  std::shared_ptr<yub::service::IULKOperator> transfers;
  bool ready = false;
};

Library* library = nullptr;

Library& TheLibrary() {
  if (!library)
    library = new Library;
  return *library;
}

// The object's URL, or "" when the upload failed.
std::string Upload(const std::string& path) {
  auto end = std::make_shared<End>();
  TheLibrary().transfers->upload_file(
      path, nullptr, [end](bool, int32_t code, bool ignore, const std::string& url, const std::string&) {
        if (!ignore)
          end->Set(code, url);
      });
  return end->Wait() && end->code == 200 ? end->text : std::string();
}

bool Download(const std::string& url, const std::string& target) {
  auto end = std::make_shared<End>();
  TheLibrary().transfers->download_file(
      url, target, nullptr, [end](bool, int32_t code, bool ignore, const std::string& path, const std::string&) {
        if (!ignore)
          end->Set(code, path);
      });
  return end->Wait() && end->code == 200;
}

// The run's end, and the size of the archive it made.
std::shared_ptr<End> run_end;
int64_t archive_bytes = 0;

void OnRunEnd(int, int state, const void*) { run_end->Set(state, std::string()); }
char* NoteArchive(const char* path, const void*) {
  archive_bytes = FileSize(path);
  return nullptr;  // the archive goes up as it is
}

// The raw parts' backup: its object's URL, and the size of the file.
std::string parts_url;
int64_t parts_bytes = 0;
bool service_backup_stored = false;

bool ExportParts(int64_t* bytes) {
  const std::string copy = TheLibrary().temp.Append("parts_export.db");
  const bool copied = Msglog() && Msglog()->ExportDB(copy);
  *bytes = FileSize(copy);
  const std::string url = copied ? Upload(copy) : std::string();
  (void)base::DeleteFile(base::FilePath(copy), false);
  if (url.empty())
    return false;
  parts_url = url;
  parts_bytes = *bytes;
  return true;
}

bool ExportService(int64_t* bytes) {
  run_end = std::make_shared<End>();
  YUBLogsBackupExportInfo info{};
  info.package_cb = NoteArchive;
  info.complete_cb = OnRunEnd;
  if (!yub_export_backup_to_remote(&info) || !run_end->Wait() || run_end->code != kSucceeded)
    return false;
  *bytes = archive_bytes;
  service_backup_stored = true;
  return true;
}

bool ImportParts(int64_t* bytes) {
  const std::string target = TheLibrary().temp.Append("parts_import.db");
  yub::service::ImportDBResCode code = yub::service::kImportDBResOpenFailed;
  const bool merged = Download(parts_url, target) && Msglog() && Msglog()->ImportDB(target, nullptr, code, false) &&
                      code == yub::service::kImportDBResOk;
  (void)base::DeleteFile(base::FilePath(target), false);
  *bytes = parts_bytes;
  return merged;
}

bool ImportService(int64_t* bytes) {
  run_end = std::make_shared<End>();
  YUBLogsBackupImportInfo info{};
  info.complete_cb = OnRunEnd;
  if (!yub_import_backup_from_remote(&info) || !run_end->Wait() || run_end->code != kSucceeded)
    return false;
  *bytes = archive_bytes;
  return true;
}

// Mean seconds of one parts iteration of each operation, for the runs' ratio.
double parts_seconds[2] = {0, 0};

void Report(benchmark::State& state, int operation, Mode mode, double seconds, int64_t bytes) {
  const double mean = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0;
  if (mode == kParts)
    parts_seconds[operation] = mean;
  else if (parts_seconds[operation] > 0)
    state.counters["x_parts"] = mean / parts_seconds[operation];
  state.counters["file_MiB"] = static_cast<double>(bytes) / kMiB;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Messages());
  state.SetLabel(mode == kParts ? "parts" : "data-migration run");
}

void BM_Export(benchmark::State& state) {
  if (!TheLibrary().ready) {
    state.SkipWithError("login or history failed");
    return;
  }
  const Mode mode = static_cast<Mode>(state.range(0));
  double total = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool ok = mode == kParts ? ExportParts(&bytes) : ExportService(&bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("export failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Report(state, kExport, mode, total, bytes);
}

void BM_Import(benchmark::State& state) {
  int64_t bytes = 0;
  // Each import needs its backup on the server.
  if (!TheLibrary().ready || (parts_url.empty() && !ExportParts(&bytes)) ||
      (!service_backup_stored && !ExportService(&bytes))) {
    state.SkipWithError("login, history or backup failed");
    return;
  }
  const Mode mode = static_cast<Mode>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    // Every message comes back into an emptied history.
    if (!Msglog() || !Msglog()->ClearMsgLog() || StoredCount() != 0) {
      state.SkipWithError("history not cleared");
      return;
    }
    const Clock::time_point start = Clock::now();
    const bool ok = mode == kParts ? ImportParts(&bytes) : ImportService(&bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok || StoredCount() != Messages()) {
      state.SkipWithError("import failed or incomplete");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Report(state, kImport, mode, total, bytes);
}

BENCHMARK(BM_Export)->ArgName("run")->Arg(kParts)->Arg(kService)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Import)->ArgName("run")->Arg(kParts)->Arg(kService)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete library;
  });
}
