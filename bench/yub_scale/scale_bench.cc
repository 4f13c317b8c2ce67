// Costs that grow with a user's stored history, at 10k, 100k and 1M messages
// (a hundredth in the suite's run): a returning login through the C interface
// against the development server, a limit-100 text search over every session
// for a term every message holds and for a word only the oldest message
// holds, a 100-message page of one session, the session list's last messages
// with their unread recount, the store's export (a copy of its file), and an
// import of a whole history, set against the fastest plain SQLite load of the
// same rows into the same schema in this program. Every case reports its p50 and,
// past the first size, how many times the first size's p50 it took
// (vs_first). The goal cases: the rare word's search and the session list at
// 1M messages against their budgets, and the import's CPU time against the
// plain load's at each size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/msglog_store.h"
#include "bench/support/program_temp_folder.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "bench/support/yub_login_wait.h"
#include "devserver/dev_server.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/service/msglog/msglog_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using yub::service::MsgLog;

constexpr int kSessions = 500;
constexpr int64_t kFirstSize = 10000;
constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [{"account": "alice", "token": "alice-token"}]})";

int64_t Sized(int64_t full) { return bench_support::SmokeSized(full); }

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A word only the oldest message holds.
constexpr char kRareWord[] = "quetzalcoatl";

// Message n of a history: 500 sessions (every fifth message in a team), two
// messages at each time, every other one received and unread, every body
// holding the word "common", the first one kRareWord too.
MsgLog Message(int64_t n) {
  MsgLog log;
  log.uuid = "uuid-" + std::to_string(n);
  log.to_type = n % 5 == 0 ? "1" : "0";
  log.to_account = (n % 5 == 0 ? "team" : "peer") + std::to_string(n % kSessions);
  log.from_account = n % 2 ? "peer" + std::to_string(n % kSessions) : "me";
  log.from_nick = "nick";
  log.msg_body = "a message body of a usual length with a common word in it, number " + std::to_string(n);
  if (n == 0)
    log.msg_body += std::string(" and a rare ") + kRareWord;
  log.msg_content_type = 0;
  log.msg_time = 1600000000000 + (n / 2) * 10;
  log.msg_status = n % 2 ? 1 : 6;
  log.setting = R"({"push_enable":1,"roam_msg":1})";
  log.backup_ext1 = std::to_string(900000 + n);
  return log;
}

// The page cache the store's connection keeps while it imports (KiB).
constexpr int kImportCacheKiB = 65536;

// One statement of `sql` on `db`; false when it failed.
bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What the store's file holds besides its tables, as the statements that
// make and drop it: the indexes, the body index (a virtual table, with the
// statement that fills it from the rows) and the triggers. Read from the
// file, so a load through them ends with the library's own schema.
struct Derived {
  std::vector<std::string> drop, make;
};

bool ReadDerived(sqlite3* db, Derived* out) {
  sqlite3_stmt* list = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND (type IN "
                         "('index', 'trigger') OR sql LIKE 'CREATE VIRTUAL TABLE%') ORDER BY type = 'trigger', "
                         "type = 'table'",
                         -1, &list, nullptr) != SQLITE_OK)
    return false;
  std::vector<std::string> drop_triggers, drop_others, fill;
  while (sqlite3_step(list) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
    out->make.push_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 2)));
    (type == "trigger" ? drop_triggers : drop_others).push_back("DROP " + type + " \"" + name + "\"");
    if (type == "table")
      out->make.push_back("INSERT INTO \"" + name + "\"(\"" + name + "\") VALUES ('rebuild')");
  }
  sqlite3_finalize(list);
  out->drop = drop_triggers;
  out->drop.insert(out->drop.end(), drop_others.begin(), drop_others.end());
  return true;
}

// Rows [0, count) into the msglog table of `path`, the fastest plain way a
// program that owns the file loads them: in one transaction, the indexes,
// the body index and the triggers taken off, the rows inserted through one
// prepared statement with bound values, then the indexes made again and the
// body index filled from the rows at once (each row's trigger into the body
// index costs several times the whole load). The file ends with the same
// schema, indexes and rows as a load through them. With `cache_kib` the
// connection keeps that much of the file in memory, as the store's import
// does, instead of SQLite's default.
bool RawBulkInsert(const std::string& path, int64_t count, int cache_kib = 0) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  if (cache_kib > 0)
    (void)Exec(db, "PRAGMA cache_size = " + std::to_string(-cache_kib));
  Derived derived;
  bool ok = Exec(db, "BEGIN") && ReadDerived(db, &derived);
  for (size_t at = 0; ok && at < derived.drop.size(); ++at)
    ok = Exec(db, derived.drop[at]);
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO msglog(uuid, to_account, from_account, from_nick, from_device_id, "
                                "from_client_type, msg_body, to_type, msg_attach, msg_content_type, msg_time, "
                                "msg_status, msg_sub_status, msg_param, local_ext, remote_ext, setting, backup_ext1, "
                                "backup_ext2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                -1, &insert, nullptr) == SQLITE_OK;
  for (int64_t n = 0; ok && n < count; ++n) {
    const MsgLog log = Message(n);
    int i = 0;
    auto text = [&](const std::string& value) {
      sqlite3_bind_text(insert, ++i, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    auto number = [&](int64_t value) { sqlite3_bind_int64(insert, ++i, value); };
    text(log.uuid), text(log.to_account), text(log.from_account), text(log.from_nick), text(log.from_device_id);
    number(log.from_client_type), text(log.msg_body), text(log.to_type), text(log.msg_attach);
    number(log.msg_content_type), number(log.msg_time), number(log.msg_status), number(log.msg_sub_status);
    text(log.msg_param), text(log.local_ext), text(log.remote_ext), text(log.setting), text(log.backup_ext1);
    text(log.backup_ext2);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  for (size_t at = 0; ok && at < derived.make.size(); ++at)
    ok = Exec(db, derived.make[at]);
  ok = ok && Exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

using Store = bench_support::MsglogStore;

// A new folder with an empty history store made by the library (its schema
// and indexes); answers the store file's path.
std::string MakeEmptyStore(const std::string& folder) {
  Store store(folder);
  return store.db_path();
}

// The folder of a store file holding `count` messages, made once per size.
std::string HistoryFolder(int64_t count) {
  static std::map<int64_t, std::string> folders;
  auto it = folders.find(count);
  if (it != folders.end())
    return it->second;
  const std::string folder = bench_support::ProgramTempFolder("bench_scale_history_");
  if (folder.empty() || !RawBulkInsert(MakeEmptyStore(folder), count, kImportCacheKiB))
    return std::string();
  return folders[count] = folder;
}

// Records the p50 of `samples`, and how it compares with the first size's.
void Report(benchmark::State& state, const char* name, std::vector<double> samples) {
  static std::map<std::string, double> first;
  if (samples.empty())
    return;
  std::sort(samples.begin(), samples.end());
  const double p50 = samples[samples.size() / 2];
  state.counters["p50_ms"] = p50;
  state.counters["messages"] = static_cast<double>(Sized(state.range(0)));
  if (state.range(0) == kFirstSize)
    first[name] = p50;
  else if (first.count(name) && first[name] > 0)
    state.counters["vs_first"] = p50 / first[name];
}

// Runs `query` once per iteration against the store of the size's history.
template <typename Query>
void TimeQuery(benchmark::State& state, const char* name, Query query) {
  const std::string folder = HistoryFolder(Sized(state.range(0)));
  if (folder.empty()) {
    state.SkipWithError("history not made");
    return;
  }
  Store store(folder);
  std::vector<double> samples, cpu_samples;
  for (auto _ : state) {
    const bench_support::ThreadCpu cpu;
    const Clock::time_point start = Clock::now();
    const size_t found = query(store.service());
    const double ms = MillisecondsSince(start);
    cpu_samples.push_back(static_cast<double>(cpu.Elapsed()["main"]) / 1e6);
    if (found == 0) {
      state.SkipWithError("query found nothing");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
  }
  Report(state, name, samples);
  // The query runs on this thread; its CPU time moves far less with the
  // machine's load than the wall time.
  std::sort(cpu_samples.begin(), cpu_samples.end());
  state.counters["cpu_p50_ms"] = cpu_samples[cpu_samples.size() / 2];
}

void BM_ScaleSearch(benchmark::State& state) {
  TimeQuery(state, "search", [](yub::service::MsglogService* history) {
    yub::service::QueryMsglogOptionsRequestParam params;
    params.query_range = yub::service::kMsgLogQueryRangeAll;
    params.search_content = "common";
    params.msg_type = yub::service::kMsgLogContentNone;
    params.limit_count = 100;
    params.reverse = true;
    std::vector<MsgLog> out;
    return history->QueryLogsByOptions(params, out);
  });
}

// The rare word sits in the oldest message: a search that walks the
// history from the newest message meets it last.
size_t SearchRare(yub::service::MsglogService* history) {
  yub::service::QueryMsglogOptionsRequestParam params;
  params.query_range = yub::service::kMsgLogQueryRangeAll;
  params.search_content = kRareWord;
  params.msg_type = yub::service::kMsgLogContentNone;
  params.limit_count = 100;
  params.reverse = true;
  std::vector<MsgLog> out;
  return history->QueryLogsByOptions(params, out);
}

void BM_ScaleSearchRare(benchmark::State& state) { TimeQuery(state, "search rare", SearchRare); }

void BM_GoalSearchRare(benchmark::State& state) {
  TimeQuery(state, "search rare", SearchRare);
  bench_support::ReportBeside(state, "wall_p50_ms", state.counters["p50_ms"]);
  bench_support::ReportGoal(state, "keyword search, rare word, 1M stored messages: CPU p50 ms",
                            state.counters["cpu_p50_ms"], bench_support::GoalIs::kAtMost, 50);
}

// The store's export: its file copied as the history backup takes it.
void BM_ScaleExport(benchmark::State& state) {
  const std::string folder = HistoryFolder(Sized(state.range(0)));
  if (folder.empty()) {
    state.SkipWithError("history not made");
    return;
  }
  Store store(folder);
  const std::string copy = folder + "/export.db";
  std::vector<double> samples;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool ok = store.service()->ExportDB(copy);
    const double ms = MillisecondsSince(start);
    if (!ok) {
      state.SkipWithError("export failed");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
  }
  std::error_code size_error;
  const double megabytes = static_cast<double>(std::filesystem::file_size(copy, size_error)) / (1024.0 * 1024.0);
  std::filesystem::remove(copy, size_error);
  Report(state, "export", samples);
  state.counters["file_MB"] = megabytes;
  if (state.counters["p50_ms"] > 0)
    state.counters["MB_per_s"] = megabytes * 1000.0 / state.counters["p50_ms"];
}

void BM_ScalePage(benchmark::State& state) {
  TimeQuery(state, "page", [](yub::service::MsglogService* history) {
    yub::service::QueryMsglogParams params;
    params.session_id = "peer7";
    params.session_type = "0";
    params.limit_count = 100;
    std::vector<MsgLog> out;
    return history->QueryLogs(params, out);
  });
}

// The last message and the unread recount of every session, as the session
// list after a login asks for them.
size_t SessionList(yub::service::MsglogService* history) {
  std::list<yub::service::QueryLastMsgParams> sessions;
  for (int s = 0; s < kSessions; ++s) {
    yub::service::QueryLastMsgParams session;
    session.session_id = (s % 5 == 0 ? "team" : "peer") + std::to_string(s);
    session.session_type = s % 5 == 0 ? "1" : "0";
    sessions.push_back(session);
  }
  std::vector<yub::service::MsgItem> out;
  return history->GetLastMessageList(sessions, out, yub::service::kMsgLogContentNone);
}

void BM_ScaleSessionList(benchmark::State& state) { TimeQuery(state, "session list", SessionList); }

void BM_GoalSessionList(benchmark::State& state) {
  TimeQuery(state, "session list", SessionList);
  bench_support::ReportBeside(state, "wall_p50_ms", state.counters["p50_ms"]);
  bench_support::ReportGoal(state, "session list with unread recount, 500 sessions over 1M: CPU p50 ms",
                            state.counters["cpu_p50_ms"], bench_support::GoalIs::kAtMost, 100);
}

// Per-message cost of one bulk load of the size's rows into an empty store.
void ReportPerMessage(benchmark::State& state, const char* name, const std::vector<double>& samples) {
  Report(state, name, samples);
  if (!samples.empty())
    state.counters["us_per_msg"] = state.counters["p50_ms"] * 1000.0 / static_cast<double>(Sized(state.range(0)));
}

std::map<int64_t, double>& RawInsertMs() {
  static std::map<int64_t, double> ms;
  return ms;
}

// The time of one load of a size's rows, wall and CPU (every thread of the
// library and this program's own; negative when the load failed).
struct LoadTime {
  double wall_ms = -1;
  double cpu_ms = -1;
};

// The same rows loaded raw into an empty store the library made, ending with
// its schema, indexes and triggers (the body index's included): RawBulkInsert.
LoadTime TimeRawInsert(int64_t count, int cache_kib = 0) {
  const std::string path = MakeEmptyStore(bench_support::ProgramTempFolder("bench_scale_raw_"));
  const bench_support::ThreadCpu threads;
  const Clock::time_point start = Clock::now();
  const bool ok = RawBulkInsert(path, count, cache_kib);
  LoadTime time;
  time.wall_ms = MillisecondsSince(start);
  time.cpu_ms = static_cast<double>(threads.LibraryNs(true)) / 1e6;
  std::filesystem::remove_all(std::filesystem::path(path).parent_path().parent_path());
  return ok ? time : LoadTime();
}

// The store file of the history of `count` messages; empty when not made.
std::string HistoryFile(int64_t count) {
  const std::string folder = HistoryFolder(count);
  if (folder.empty())
    return std::string();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename() == "msg.db")
      return entry.path().string();
  return std::string();
}

// The store's import of `source` into an empty store.
LoadTime TimeImport(const std::string& source) {
  const std::string folder = bench_support::ProgramTempFolder("bench_scale_import_");
  bool ok = false;
  LoadTime time;
  {
    Store target(folder);
    yub::service::ImportDBResCode code = yub::service::kImportDBResPageFailed;
    const bench_support::ThreadCpu threads;
    const Clock::time_point start = Clock::now();
    ok = target.service()->ImportDB(source, nullptr, code, false) && code == yub::service::kImportDBResOk;
    time.wall_ms = MillisecondsSince(start);
    time.cpu_ms = static_cast<double>(threads.LibraryNs(true)) / 1e6;
  }
  std::filesystem::remove_all(folder);
  return ok ? time : LoadTime();
}

void BM_ScaleRawInsert(benchmark::State& state) {
  const int64_t count = Sized(state.range(0));
  std::vector<double> samples;
  for (auto _ : state) {
    const LoadTime time = TimeRawInsert(count);
    if (time.wall_ms < 0) {
      state.SkipWithError("raw insert failed");
      return;
    }
    state.SetIterationTime(time.wall_ms / 1000.0);
    samples.push_back(time.wall_ms);
  }
  ReportPerMessage(state, "raw insert", samples);
  RawInsertMs()[state.range(0)] = state.counters["p50_ms"];
}

void BM_ScaleImport(benchmark::State& state) {
  const std::string source = HistoryFile(Sized(state.range(0)));
  if (source.empty()) {
    state.SkipWithError("history not made");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const LoadTime time = TimeImport(source);
    if (time.wall_ms < 0) {
      state.SkipWithError("import failed");
      return;
    }
    state.SetIterationTime(time.wall_ms / 1000.0);
    samples.push_back(time.wall_ms);
  }
  ReportPerMessage(state, "import", samples);
  const double raw = RawInsertMs()[state.range(0)];
  if (raw > 0)
    state.counters["vs_raw"] = state.counters["p50_ms"] / raw;
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

// The import against the fastest plain load of the same rows into the same
// schema (RawBulkInsert), alternating so that a change of the machine's load
// falls on both: CPU time, medians of each. The raw load keeps as much of the
// file in memory as the import does.
void BM_GoalImport(benchmark::State& state) {
  const int64_t count = Sized(state.range(0));
  const std::string source = HistoryFile(count);
  if (source.empty()) {
    state.SkipWithError("history not made");
    return;
  }
  std::vector<double> import_cpu, raw_cpu, import_wall, raw_wall;
  for (auto _ : state) {
    const LoadTime raw = TimeRawInsert(count, kImportCacheKiB);
    const LoadTime import = raw.wall_ms < 0 ? LoadTime() : TimeImport(source);
    if (import.wall_ms < 0) {
      state.SkipWithError("import or raw insert failed");
      return;
    }
    raw_cpu.push_back(raw.cpu_ms), raw_wall.push_back(raw.wall_ms);
    import_cpu.push_back(import.cpu_ms), import_wall.push_back(import.wall_ms);
    state.SetIterationTime(import.wall_ms / 1000.0);
  }
  state.counters["messages"] = static_cast<double>(count);
  state.counters["import_cpu_ms"] = Median(import_cpu);
  state.counters["raw_cpu_ms"] = Median(raw_cpu);
  state.counters["import_ms"] = Median(import_wall);
  state.counters["raw_ms"] = Median(raw_wall);
  bench_support::ReportBeside(state, "import_cpu_s", Median(import_cpu) / 1e3);
  bench_support::ReportBeside(state, "raw_cpu_s", Median(raw_cpu) / 1e3);
  bench_support::ReportGoal(state, "import of " + std::to_string(count) + " messages vs plain SQL load (CPU)",
                            Median(raw_cpu) > 0 ? Median(import_cpu) / Median(raw_cpu) : 0,
                            bench_support::GoalIs::kAtMost, 2);
}

// One login of "alice" through the C interface in `data_folder`, timed from
// yub_client_login to its final answer; logout and clean-up are not timed.
bool TimeOneLogin(const std::string& data_folder, const std::string& settings, double* ms) {
  if (!yub_client_init(data_folder.c_str(), nullptr, settings.c_str()))
    return false;
  const Clock::time_point start = Clock::now();
  const bool ok = bench_support::LoginAndWait("alice", "alice-token");
  *ms = MillisecondsSince(start);
  std::promise<void> out;
  yub_client_logout(
      1, nullptr, [](const char*, const void* done) { static_cast<std::promise<void>*>(const_cast<void*>(done))->set_value(); },
      &out);
  (void)out.get_future().wait_for(std::chrono::seconds(30));
  yub_client_cleanup(nullptr);
  return ok;
}

// A returning user whose history holds the size's messages: an untimed first
// login makes the account's stores, the history is put in place, an untimed
// second login opens it once (upgrade, first backup), then the timed ones.
void BM_ScaleReturningLogin(benchmark::State& state) {
  const std::string history = HistoryFolder(Sized(state.range(0)));
  testing_support::DevServer server;
  std::string error;
  if (history.empty() || !server.LoadAccounts(kFixture, &error) || !server.Start()) {
    state.SkipWithError("history or development server not ready");
    return;
  }
  const std::string settings = server.HostSettingsJson();
  const std::string data_folder = bench_support::ProgramTempFolder("bench_scale_login_");
  double ms = 0;
  if (!TimeOneLogin(data_folder, settings, &ms)) {
    state.SkipWithError("first login did not succeed");
    return;
  }
  std::string store_file, history_file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder))
    if (entry.path().filename() == "msg.db")
      store_file = entry.path().string();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(history))
    if (entry.path().filename() == "msg.db")
      history_file = entry.path().string();
  std::error_code copied;
  std::filesystem::copy_file(history_file, store_file, std::filesystem::copy_options::overwrite_existing, copied);
  if (store_file.empty() || copied || !TimeOneLogin(data_folder, settings, &ms)) {
    state.SkipWithError("history not in place");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    if (!TimeOneLogin(data_folder, settings, &ms)) {
      state.SkipWithError("login did not succeed");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
  }
  Report(state, "login", samples);
  std::filesystem::remove_all(data_folder);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {kFirstSize, int64_t{100000}, int64_t{1000000}})
    b->Arg(size);
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ScaleReturningLogin)->Apply(Sizes)->Iterations(10);
BENCHMARK(BM_ScaleSearch)->Apply(Sizes)->Iterations(20);
BENCHMARK(BM_ScaleSearchRare)->Apply(Sizes)->Iterations(20);
BENCHMARK(BM_ScalePage)->Apply(Sizes)->Iterations(20);
BENCHMARK(BM_ScaleSessionList)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_ScaleExport)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_ScaleRawInsert)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_ScaleImport)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_GoalSearchRare)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GoalSessionList)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// One round in the suite's run, where every size is a hundredth and the
// sanitizers make each round slow; one at 1M, where a round takes minutes.
BENCHMARK(BM_GoalImport)
    ->Arg(kFirstSize)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::SmokeRun() ? 1 : 3);
BENCHMARK(BM_GoalImport)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
