/*
 * Stores friend rows and named sync timetags in one SQLite database. Rows travel as tagged
 * Property records, and one column list drives the translation between tags and columns for reads
 * and writes alike. Handwritten SQL remains for the schema, the row filters, the flag lookup and
 * the deletes. Queries and writes take the same recursive lock before they touch db(), and the
 * schema queued in OnBeforCreateDatabase must exist before they run. A failed write ends in a log
 * line and a false result.
 */
#include "yub_service/service/friend/friend_db.h"

#include <utility>
#include <vector>

#include "extension/db/sqlite_statement.h"
#include "extension/log/log.h"
#include "yub_service/db/like_pattern.h"
#include "yub_service/db/store_failure.h"

namespace yub {
namespace service {

namespace {

// friend_id alone is the primary key, so an account has one row whatever its uid. IF NOT EXISTS
// leaves an existing table as it is, so a column added to this text does not reach databases
// created earlier.
constexpr char kCreateFriendListTableSql[] =
    "CREATE TABLE IF NOT EXISTS friend_list(uid TEXT, \t\tfriend_id TEXT PRIMARY KEY, \t\tflag INTEGER, "
    "beflag INTEGER, source INTEGER, \t\talias TEXT, bits INTEGER, ex TEXT, \t\tcreate_time INTEGER, "
    "update_time INTEGER, \t\tlocallongex TEXT, localtextex TEXT)";
constexpr char kCreateFriendIdIndexSql[] = "CREATE INDEX IF NOT EXISTS fidindex ON friend_list(friend_id)";

// Only friends whose own flag is set are listed.
constexpr char kListedFriend[] = "flag = 1";

std::vector<PropertyColumn> FriendColumns() {
  // The entries follow the column order of the CREATE TABLE text, and a new column has to be added
  // in both places. No friend tag maps to locallongex, hence its tag 0 and separate kind.
  return {
      {"uid", kFriendTagOwner, ColumnKind::kText},
      {"friend_id", kFriendTagAccid, ColumnKind::kText},
      {"flag", kFriendTagFlag, ColumnKind::kInt32},
      {"beflag", kFriendTagBeFlag, ColumnKind::kInt32},
      {"source", kFriendTagSource, ColumnKind::kUInt8},
      {"alias", kFriendTagAlias, ColumnKind::kText},
      {"bits", kFriendTagBits, ColumnKind::kUInt64},
      {"ex", kFriendTagEx, ColumnKind::kText},
      {"create_time", kFriendTagCreateTime, ColumnKind::kUInt64},
      {"update_time", kFriendTagUpdateTime, ColumnKind::kUInt64},
      {"locallongex", 0, ColumnKind::kReserveZero},
      {"localtextex", kFriendTagLocalEx, ColumnKind::kText},
  };
}

// Builds the detail object for ReportStoreError. The account is optional because a batch has no
// single account to name; a null pointer leaves the member out.
Json::Value Position(const char* position, const std::string* accid = nullptr) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  if (accid)
    attach["accid"] = *accid;
  return attach;
}

}  // namespace

FriendDB::FriendDB()
    : BizServiceDatabaseSingleton(1, 1, kFileName), table_("friend_list", FriendColumns(), 1),
      timetags_("friend_timetag") {}

FriendDB::~FriendDB() = default;

bool FriendDB::OnBeforCreateDatabase(PretreatmentConfig& config) {
  (void)config;
  // Without a path, false is returned before any statement is queued.
  if (GetDBPath().empty())
    return false;
  // The table is queued ahead of its index, since SQLite refuses to create an index on a table
  // that does not exist.
  AddCreateDBSql(kCreateFriendListTableSql);
  AddCreateDBSql(timetags_.CreateSql());
  AddCreateDBSql(kCreateFriendIdIndexSql);
  return true;
}

bool FriendDB::QueryFriendListSyncTimetag(const std::string& name, uint64_t& timetag) {
  // Cleared before the lookup so that a caller who ignores the result does not go on with an old
  // value.
  timetag = 0;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return timetags_.Query(db(), name, timetag);
}

bool FriendDB::SaveFriendListSyncTimetag(const std::string& name, uint64_t timetag) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = timetags_.Save(db(), name, timetag);
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set friend_list timetag For {0}, {1}") << name << code;
  ReportStoreFull(code);
  return false;
}

// A query that cannot be prepared gives the same answer as an account without a row, so
// kFriendFlagNone does not prove the account is absent.
FriendFlag FriendDB::GetFriendFlagType(const std::string& accid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  if (db().Query(statement, "SELECT flag FROM friend_list WHERE friend_id = ?") != 0)
    return kFriendFlagNone;
  statement.BindText(1, accid.data(), static_cast<int>(accid.size()));
  // 100 is SQLite's code for a row being ready; any other result means there is no field to read.
  if (statement.NextRow() != 100)
    return kFriendFlagNone;
  // The stored integer is cast without a range check, so a number the enum does not name reaches
  // the caller as it is. Fields count from 0, bound parameters from 1.
  return static_cast<FriendFlag>(statement.GetIntField(0));
}

// `where` becomes part of the SQL text, so build it from constants and pass outside text through
// `texts`, one entry per question mark.
uint32_t FriendDB::QueryFriends(const std::string& where, const std::list<std::string>& texts,
                                std::list<base::core::Property>& records) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return table_.Select(db(), where, texts, records);
}

bool FriendDB::GetFriendInfo(const std::string& accid, base::core::Property& record) {
  std::list<base::core::Property> found;
  // friend_id is the primary key, so at most one row can match and the front record is the whole
  // answer.
  if (QueryFriends("friend_id = ?", {accid}, found) == 0)
    return false;
  record = std::move(found.front());
  return true;
}

uint32_t FriendDB::GetFriendInfoList(std::list<base::core::Property>& records) {
  records.clear();
  return QueryFriends(kListedFriend, {}, records);
}

uint32_t FriendDB::GetFriendInfoListByKeyword(const std::string& keyword, int32_t query_type,
                                              std::list<base::core::Property>& records) {
  records.clear();
  // The keyword reaches SQLite as a bound pattern, and both LIKE tests carry the escape clause
  // that goes with it.
  const std::string pattern = ContainsLikePattern(keyword);
  const std::string accid_like = std::string("friend_id LIKE ?") + kLikeEscapeClause;
  const std::string alias_like = std::string("alias LIKE ?") + kLikeEscapeClause;
  const std::string listed = std::string(kListedFriend) + " AND ";
  if (query_type == kFriendQueryByAccid)
    return QueryFriends(listed + accid_like, {pattern}, records);
  if (query_type == kFriendQueryByAlias)
    return QueryFriends(listed + alias_like, {pattern}, records);
  // AND binds tighter than OR, so without the parentheses an account match would be returned even
  // when its flag is not 1. Query type 3, for example, ends up here with two placeholders, which
  // is why the pattern is passed twice.
  return QueryFriends(listed + "(" + alias_like + " OR " + accid_like + ")", {pattern, pattern}, records);
}

bool FriendDB::SaveFriendData(const base::core::Property& record) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  PropertyTable::Writer writer(table_, db());
  const int code = writer.Write(record);
  if (code == 0)
    return true;
  const std::string accid = record.get_string(kFriendTagAccid);
  YLOG_ERR("***error: insert friend_list for id : {0}, reason : {1}") << accid << code;
  ReportStoreFull(code);
  ReportStoreError(kFileName, code, kStoreOperationWrite, Position("save friend data", &accid));
  return false;
}

bool FriendDB::SaveFriendsData(const std::list<base::core::Property>& records) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = table_.WriteAll(db(), records);
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch insert friend_list , reason : {0}") << code;
  ReportStoreFull(code);
  return false;
}

bool FriendDB::DelFriendData(const std::string& accid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  int code = db().Query(statement, "DELETE FROM friend_list WHERE friend_id = ?");
  if (code == 0) {
    statement.BindText(1, accid.data(), static_cast<int>(accid.size()));
    // The DELETE takes effect in this step; the Query call above merely prepares it. A failed
    // prepare skips the step and keeps its own code for the checks below.
    code = statement.NextRow();
  }
  // SQLite answers 101 when a statement has finished, even if it matched no row, so deleting an
  // unknown account counts as success.
  if (code == 0 || code == 100 || code == 101)
    return true;
  YLOG_ERR("Error: Set friend_list Deleted For {0}, {1}") << accid << code;
  ReportStoreError(kFileName, code, kStoreOperationDelete, Position("delete friend", &accid));
  return false;
}

bool FriendDB::DelFriendsData(const std::list<std::string>& accids) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  int code = db().Query("BEGIN");
  // The inner loop advances the iterator, so the header has no step. If the limit were 3, five
  // accounts would take two passes, of 3 and 2. An empty list runs no pass and still returns true
  // once BEGIN and END succeed.
  for (auto it = accids.begin(); code == 0 && it != accids.end();) {
    std::list<std::string> chunk;
    while (it != accids.end() && chunk.size() < kValuesPerInClause)
      chunk.push_back(*it++);
    // Rebuilt for each chunk because the last may be shorter, and the placeholders must match the
    // values bound below.
    const std::string sql = "DELETE FROM friend_list WHERE friend_id IN " + InPlaceholders(chunk.size());
    base::db::SQLiteStatement statement;
    code = db().Query(statement, sql.c_str(), static_cast<int>(sql.size()));
    if (code != 0)
      break;
    int index = 1;
    for (const std::string& accid : chunk)
      statement.BindText(index++, accid.data(), static_cast<int>(accid.size()));
    code = statement.NextRow();
    // Folds both success codes into 0, which the loop condition and the later checks expect. Left
    // at 101, the first chunk would stop the loop and roll everything back.
    if (code == 100 || code == 101)
      code = 0;
  }
  // END commits in SQLite and runs only if every chunk succeeded. Should it fail, its code leads
  // to the rollback too.
  if (code == 0)
    code = db().Query("END");
  if (code == 0)
    return true;
  (void)db().Query("ROLLBACK");
  YLOG_ERR("Error: Set friend_list Deleted For {0}") << code;
  ReportStoreError(kFileName, code, kStoreOperationDelete, Position("delete friends"));
  return false;
}

}  // namespace service
}  // namespace yub
