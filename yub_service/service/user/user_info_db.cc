/*
 * Keeps name cards and their sync timetags in an SQLite file and answers queries on the cards by
 * account, by a set of accounts, by keyword or for all. Each statement runs under the recursive
 * db_lock(), so writes, reads and the one-entry memo of the last single-account answer stay in
 * step. The card writers drop that memo before they touch the table, and QueryUserInfo fills it
 * again. The list queries share QueryCards, and failed card writes are logged, reported and
 * answered with false.
 */
#include "yub_service/service/user/user_info_db.h"

#include <utility>
#include <vector>

#include "extension/log/log.h"
#include "yub_service/db/like_pattern.h"
#include "yub_service/db/store_failure.h"

namespace yub {
namespace service {

namespace {

// IF NOT EXISTS leaves a table that is already in the file as it is, so a column added here does
// not reach existing files by this statement alone. The column names must agree with
// UInfoColumns().
constexpr char kCreateUInfoTableSql[] =
    "CREATE TABLE IF NOT EXISTS uinfo(accid TEXT PRIMARY KEY, uid INTEGER, appid INTEGER, name TEXT, "
    "icon TEXT, sign TEXT, gender INTEGER, email TEXT, birth TEXT, mobile TEXT, ex TEXT, createtime INTEGER, "
    "updatetime INTEGER, locallongex INTEGER, localtextex TEXT, locallongex1 INTEGER, localtextex1 TEXT, "
    "locallongex2 INTEGER, localtextex2 TEXT)";
constexpr char kCreateAccidIndexSql[] = "CREATE UNIQUE INDEX IF NOT EXISTS accidindex ON uinfo(accid)";

// Pairs the table's columns with card tags. The rows follow the column order of the CREATE TABLE,
// not the tag order: uid stands second but has tag 11. The four reserve columns give tag 0, which
// no UInfoTag uses.
std::vector<PropertyColumn> UInfoColumns() {
  return {
      {"accid", kUInfoTagAccid, ColumnKind::kText},
      {"uid", kUInfoTagUid, ColumnKind::kUInt64},
      {"appid", kUInfoTagAppid, ColumnKind::kUInt64},
      {"name", kUInfoTagName, ColumnKind::kText},
      {"icon", kUInfoTagIcon, ColumnKind::kText},
      {"sign", kUInfoTagSign, ColumnKind::kText},
      {"gender", kUInfoTagGender, ColumnKind::kUInt32},
      {"email", kUInfoTagEmail, ColumnKind::kText},
      {"birth", kUInfoTagBirth, ColumnKind::kText},
      {"mobile", kUInfoTagMobile, ColumnKind::kText},
      {"ex", kUInfoTagEx, ColumnKind::kText},
      {"createtime", kUInfoTagCreateTime, ColumnKind::kUInt64},
      {"updatetime", kUInfoTagUpdateTime, ColumnKind::kUInt64},
      {"locallongex", kUInfoTagLocalLongEx, ColumnKind::kUInt64},
      {"localtextex", kUInfoTagLocalTextEx, ColumnKind::kText},
      {"locallongex1", 0, ColumnKind::kReserveZero},
      {"localtextex1", 0, ColumnKind::kReserveText},
      {"locallongex2", 0, ColumnKind::kReserveZero},
      {"localtextex2", 0, ColumnKind::kReserveText},
  };
}

// Builds the detail object of a store error report, for example {"position": "save user info"}, so
// that reports with the same code can be told apart by the step that failed.
Json::Value Position(const char* position) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  return attach;
}

}  // namespace

UInfoDB::UInfoDB() : BizServiceDatabaseSingleton(1, 1, kFileName), table_("uinfo", UInfoColumns(), 0), timetags_("uinfo_timetag") {}

UInfoDB::~UInfoDB() = default;

bool UInfoDB::OnBeforCreateDatabase(PretreatmentConfig& config) {
  (void)config;
  {
    // The memo may hold an answer from an earlier opening, so it goes before the file is opened.
    // The inner block releases the lock again before the schema is registered.
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    ForgetCardMemo();
  }
  if (GetDBPath().empty())
    return false;
  // The table comes before the index because CREATE INDEX fails on a table that does not exist
  // yet.
  AddCreateDBSql(kCreateUInfoTableSql);
  AddCreateDBSql(timetags_.CreateSql());
  AddCreateDBSql(kCreateAccidIndexSql);
  return true;
}

bool UInfoDB::SaveUInfo(const base::core::Property& card) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Dropped before the write and whatever its result, so after a failure the next query reads the
  // row again instead of relying on memory.
  ForgetCardMemo();
  PropertyTable::Writer writer(table_, db());
  const int code = writer.Write(card);
  if (code == 0)
    return true;
  YLOG_ERR("error: insert uinfo for id : {0}, reason : {1}") << card.get_string(kUInfoTagAccid) << code;
  ReportStoreFull(code);
  ReportStoreError(kFileName, code, kStoreOperationWrite, Position("save user info"));
  return false;
}

bool UInfoDB::SaveUInfos(const std::list<base::core::Property>& cards) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  ForgetCardMemo();
  // One code stands for the whole batch, which is why the log line below names no account.
  const int code = table_.WriteAll(db(), cards);
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch insert uinfo, reason : {0}") << code;
  ReportStoreFull(code);
  ReportStoreError(kFileName, code, kStoreOperationWrite, Position("save users info"));
  return false;
}

bool UInfoDB::UpdateUInfo(const std::string& accid, const base::core::Property& card) {
  // Leaving here, before the lock, keeps the memo and the generation as they are, since no row is
  // going to change.
  if (!table_.HasUpdatableTag(card))
    return false;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  ForgetCardMemo();
  const int code = table_.Update(db(), card);
  if (code == 0)
    return true;
  YLOG_ERR("Error: Update Uinfo for id : {0}, reason : {1}") << accid << code;
  ReportStoreError(kFileName, code, kStoreOperationUpdate, Position("update user info"));
  return false;
}

// `where` becomes part of the SQL text, so values belong in `texts`, one for each placeholder. The
// lock is recursive because QueryUsersInfo calls this while already holding it.
uint32_t UInfoDB::QueryCards(const std::string& where, const std::list<std::string>& texts,
                             std::list<base::core::Property>& cards) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return table_.Select(db(), where, texts, cards);
}

uint32_t UInfoDB::QueryAllUserInfo(std::list<base::core::Property>& cards) {
  cards.clear();
  return QueryCards(std::string(), {}, cards);
}

// Call it with db_lock() held: memo_ is plain data. The counter is atomic because
// card_generation() reads it without the lock.
void UInfoDB::ForgetCardMemo() {
  card_generation_.fetch_add(1, std::memory_order_acq_rel);
  memo_ = CardMemo();
}

bool UInfoDB::QueryUserInfo(const std::string& accid, base::core::Property& card) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The memo outlives a closing of the store, so the open flag is checked too; a closed store must
  // not answer from memory.
  if (memo_.valid && memo_.accid == accid && IsOpen()) {
    if (memo_.found)
      card = memo_.card;
    return memo_.found;
  }
  const std::string sql = table_.select_prefix() + " WHERE accid = ?";
  base::db::SQLiteStatement statement;
  int code = db().Query(statement, sql.c_str(), static_cast<int>(sql.size()));
  if (code == 0) {
    statement.BindText(1, accid.data(), static_cast<int>(accid.size()));
    code = statement.NextRow();
  }
  // 100 is SQLITE_ROW: the account has a card.
  if (code == 100) {
    base::core::Property found;
    table_.ReadRow(statement, found);
    // The memo takes its copy first, because the next line moves `found` out.
    memo_ = CardMemo{true, true, accid, found};
    card = std::move(found);
    return true;
  }
  // 101 is SQLITE_DONE: no such row. The miss is remembered as well, so asking twice for an
  // unknown account runs one statement. Other codes are not remembered, and the next call tries
  // again.
  if (code == 101)
    memo_ = CardMemo{true, false, accid, base::core::Property()};
  else
    ReportStoreError(kFileName, code, kStoreOperationWrite, Position("save user info"));
  return false;
}

uint32_t UInfoDB::QueryUsersInfo(const std::set<std::string>& accids, std::list<base::core::Property>& cards) {
  cards.clear();
  // Held across all chunks, so no write through this class can fall between two of them.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  uint32_t count = 0;
  std::list<std::string> chunk;
  for (auto it = accids.begin(); it != accids.end();) {
    chunk.push_back(*it);
    ++it;
    // Collects until the chunk is full or the accounts run out. With a limit of 100, 250 accounts
    // would make chunks of 100, 100 and 50; an empty set runs no statement and gives 0.
    if (chunk.size() < kValuesPerInClause && it != accids.end())
      continue;
    count += QueryCards("accid IN " + InPlaceholders(chunk.size()), chunk, cards);
    chunk.clear();
  }
  return count;
}

uint32_t UInfoDB::QueryUsersInfoByKeyword(const std::string& keyword, UserQueryType type,
                                          std::list<base::core::Property>& cards) {
  cards.clear();
  const std::string pattern = ContainsLikePattern(keyword);
  const std::string accid_like = std::string("accid LIKE ?") + kLikeEscapeClause;
  const std::string name_like = std::string("name LIKE ?") + kLikeEscapeClause;
  if (type == kUserQueryByAccid)
    return QueryCards(accid_like, {pattern}, cards);
  if (type == kUserQueryByName)
    return QueryCards(name_like, {pattern}, cards);
  // The pattern is passed twice because each of the two conditions has its own placeholder.
  return QueryCards(accid_like + " OR " + name_like, {pattern, pattern}, cards);
}

bool UInfoDB::SaveUInfoSyncTimetag(const std::string& name, uint64_t timetag) {
  // The memo and the generation stay as they are, since a timetag is not part of a card.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return timetags_.Save(db(), name, timetag) == 0;
}

bool UInfoDB::QueryUInfoSyncTimetag(const std::string& name, uint64_t& timetag) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return timetags_.Query(db(), name, timetag);
}

}  // namespace service
}  // namespace yub
