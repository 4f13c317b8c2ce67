// Saving 10,000 name cards through the user-info store (one batch: bound
// upserts in one transaction) against raw prepared inserts of the same rows
// in one transaction, on the same connection, table and index; the goal case
// runs the two in turns and sets the baseline's CPU time against the save's.

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/goal.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "core/core/global_config.h"
#include "extension/db/sqlite_statement.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/user/user_info_db.h"

namespace {

const int kCards = static_cast<int>(bench_support::SmokeSized(10000));

using base::core::Property;
using yub::service::UInfoDB;

std::list<Property> MakeCards() {
  std::list<Property> cards;
  for (int i = 0; i < kCards; ++i) {
    Property card;
    const std::string id = "account" + std::to_string(i);
    card.put_string(1, id);
    card.put_string(3, "Name " + id);
    card.put_string(4, "https://img.example/avatar/" + id + ".png");
    card.put_string(5, "signature of " + id);
    card.put_uint32(6, static_cast<uint32_t>(i % 3));
    card.put_string(7, id + "@mail.example");
    card.put_string(8, "1990-01-01");
    card.put_string(9, "1380000" + std::to_string(1000 + i % 9000));
    card.put_string(10, "{\"level\":" + std::to_string(i % 10) + "}");
    card.put_uint64(12, 1700000000000ull + static_cast<uint64_t>(i));
    card.put_uint64(13, 1700000500000ull + static_cast<uint64_t>(i));
    cards.push_back(std::move(card));
  }
  return cards;
}

// Core 0 with user_info.db open, shared by both benchmarks.
class Store {
 public:
  Store() : core_(std::make_unique<testing_support::ScopedCoreZero>("bench")), cards_(MakeCards()) {
    base::core::GlobalConfig::GetInstance()->enable_user_datafile_backup_ = false;
    opened_ = UInfoDB::GetInstance()->CreateDB();
  }
  ~Store() { UInfoDB::GetInstance()->CloseDB(); }

  bool opened() const { return opened_; }
  const std::list<Property>& cards() const { return cards_; }
  void Clear() {
    std::lock_guard<std::recursive_mutex> hold(UInfoDB::GetInstance()->db_lock());
    (void)UInfoDB::GetInstance()->db().Query("DELETE FROM uinfo");
  }

 private:
  std::unique_ptr<testing_support::ScopedCoreZero> core_;
  std::list<Property> cards_;
  bool opened_ = false;
};

// Made by the first benchmark that runs, released by main before it returns
// so the store is closed and the temp folder removed.
std::unique_ptr<Store>& StoreSlot() {
  static std::unique_ptr<Store> store;
  return store;
}

Store& SharedStore() {
  if (!StoreSlot())
    StoreSlot() = std::make_unique<Store>();
  return *StoreSlot();
}

// Times `write` of the cards into the emptied shared store, once an
// iteration; the state is skipped with `failure` when a write fails.
void TimeWrites(benchmark::State& state, const char* failure, bool (*write)(const std::list<Property>& cards)) {
  Store& store = SharedStore();
  if (!store.opened()) {
    state.SkipWithError("store did not open");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    store.Clear();
    state.ResumeTiming();
    if (!write(store.cards())) {
      state.SkipWithError(failure);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCards);
}

bool Save(const std::list<Property>& cards) { return UInfoDB::GetInstance()->SaveUInfos(cards); }

void BM_UserCardSave(benchmark::State& state) { TimeWrites(state, "save failed", Save); }
BENCHMARK(BM_UserCardSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// One prepared INSERT of all nineteen columns, bound and stepped per row,
// inside one transaction.
bool InsertRaw(const std::list<Property>& cards) {
  UInfoDB* db = UInfoDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  (void)db->db().Query("BEGIN");
  base::db::SQLiteStatement insert;
  (void)db->db().Query(insert,
                       "INSERT INTO uinfo(accid, uid, appid, name, icon, sign, gender, email, birth, mobile, ex, "
                       "createtime, updatetime, locallongex, localtextex, locallongex1, localtextex1, "
                       "locallongex2, localtextex2) VALUES (?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '', 0, '', "
                       "0, '')");
  bool written = true;
  for (const Property& card : cards) {
    const std::string* texts[] = {&card.props.at(1), &card.props.at(3), &card.props.at(4), &card.props.at(5)};
    for (int i = 0; i < 4; ++i)
      insert.BindText(i + 1, texts[i]->data(), static_cast<int>(texts[i]->size()));
    insert.BindInt(5, static_cast<int>(card.get_uint32(6)));
    const std::string* more[] = {&card.props.at(7), &card.props.at(8), &card.props.at(9), &card.props.at(10)};
    for (int i = 0; i < 4; ++i)
      insert.BindText(i + 6, more[i]->data(), static_cast<int>(more[i]->size()));
    insert.BindInt64(10, static_cast<int64_t>(card.get_uint64(12)));
    insert.BindInt64(11, static_cast<int64_t>(card.get_uint64(13)));
    if (insert.NextRow() != 101) {
      written = false;
      break;
    }
    (void)insert.Rewind();
  }
  (void)db->db().Query("END");
  return written;
}

// The baseline.
void BM_UserCardRawInsert(benchmark::State& state) { TimeWrites(state, "insert failed", InsertRaw); }
BENCHMARK(BM_UserCardRawInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save and the baseline in turns, so that a change of the machine's
// load falls on both; the baseline's CPU time over the save's, in sum.
void BM_GoalUserCardSave(benchmark::State& state) {
  Store& store = SharedStore();
  if (!store.opened()) {
    state.SkipWithError("store did not open");
    return;
  }
  uint64_t save_ns = 0, raw_ns = 0;
  for (auto _ : state) {
    store.Clear();
    const bench_support::ThreadCpu save;
    if (!UInfoDB::GetInstance()->SaveUInfos(store.cards())) {
      state.SkipWithError("save failed");
      return;
    }
    save_ns += save.Elapsed()["main"];
    store.Clear();
    const bench_support::ThreadCpu raw;
    if (!InsertRaw(store.cards())) {
      state.SkipWithError("insert failed");
      return;
    }
    raw_ns += raw.Elapsed()["main"];
  }
  bench_support::ReportSaveAgainstRaw(state, "user-card list save vs raw prepared inserts (CPU)", save_ns, raw_ns);
}
BENCHMARK(BM_GoalUserCardSave)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    StoreSlot().reset();
  });
}
