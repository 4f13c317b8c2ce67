/*
 * Keeps teams and their members in an SQLite database with the tables team_info and team_user, and
 * moves rows to and from property records through one PropertyTable for each. Reads fill lists or
 * records the caller passes in. Writes return a bool and send failures through Failed. Batches run
 * in InTransaction and succeed or fail as a whole, while WriteTogether joins several writes in one
 * transaction with a savepoint around each. The database lock is recursive, so a method that holds
 * it can call another that takes it again.
 */
#include "yub_service/service/team/team_store.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "extension/db/sqlite_statement.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "yub_service/db/like_pattern.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// The record tag a member's row key travels under while it is written; never
// read back into a record.
constexpr uint32_t kMemberRowKeyTag = 0x7fff0000;

// An INTEGER PRIMARY KEY is SQLite's row id, so a team has one row. mute_type stands last because
// an older file gets it from ALTER TABLE, which adds columns at the end.
constexpr char kCreateTeamInfoSql[] =
    "CREATE TABLE IF NOT EXISTS team_info(tid INTEGER PRIMARY KEY, name TEXT, type INTEGER, creater TEXT, "
    "\t\tlevel INTEGER, property TEXT, valid_flag INTEGER, valid_number INTEGER, \t\ttlist_timetag INTEGER, "
    "create_time INTEGER, update_time INTEGER, member_valid INTEGER, \t\tintro TEXT, announcement TEXT, "
    "join_mode INTEGER, bits INTEGER, custom TEXT, server_custom TEXT, icon TEXT, \t\tbeinvite_mode INTEGER, "
    "invite_mode INTEGER, up_tinfo_mode INTEGER, up_custom_mode INTEGER, all_mute INTEGER, \t\tlocallongex TEXT, "
    "localtextex TEXT, mute_type INTEGER)";
// The closing bracket is left out on purpose: OnBeforCreateDatabase appends the inviter column
// when the layout has one, and then the bracket.
constexpr char kCreateTeamUserSql[] =
    "CREATE TABLE IF NOT EXISTS team_user(tid_uid TEXT PRIMARY KEY, tid INTEGER, acc_id TEXT, \t\tuser_type INTEGER, "
    "nick TEXT, invitor INTEGER, bits INTEGER, state INTEGER, valid_flag INTEGER, \t\tcreate_time INTEGER, "
    "update_time INTEGER, custom TEXT, mute INTEGER, \t\tlocallongex TEXT, localtextex TEXT";
constexpr char kInvitorColumnSql[] = ", invitor_accid TEXT DEFAULT \" \"";
constexpr char kCreateTeamIndexSql[] = "CREATE INDEX IF NOT EXISTS tidindex ON team_info(tid)";
constexpr char kCreateMemberIndexSql[] = "CREATE INDEX IF NOT EXISTS tid_uidindex ON team_user(tid_uid)";
// The member list of a team is read by its id.
constexpr char kCreateMemberTeamIndexSql[] = "CREATE INDEX IF NOT EXISTS team_user_tid ON team_user(tid)";
// A page of a team's members is read in join order from its position on, so
// its cost does not grow with the team.
constexpr char kCreateMemberPageIndexSql[] =
    "CREATE INDEX IF NOT EXISTS team_user_page ON team_user(tid, create_time, acc_id)";
constexpr char kUpgradeMuteTypeSql[] = "ALTER TABLE `team_info` ADD COLUMN `mute_type` INTEGER;";
// The default is the same single space as kUnknownInvitor, so members stored before the upgrade
// count as having an inviter not yet learned.
constexpr char kUpgradeInvitorSql[] = "ALTER TABLE team_user ADD COLUMN invitor_accid TEXT DEFAULT ' ';";

// The marker of an inviter the store has not learned yet.
constexpr char kUnknownInvitor[] = " ";

// Has an entry for each column of kCreateTeamInfoSql, in the same order, so a new column has to be
// added in both places. The two "local" columns have tag 0 because no record field feeds them;
// SetTimetagLocked writes the local list timetag to locallongex.
std::vector<PropertyColumn> TeamColumns() {
  return {
      {"tid", kTeamInfoTagId, ColumnKind::kUInt64},
      {"name", kTeamInfoTagName, ColumnKind::kText},
      {"type", kTeamInfoTagType, ColumnKind::kInt32},
      {"creater", kTeamInfoTagCreator, ColumnKind::kText},
      {"level", kTeamInfoTagLevel, ColumnKind::kInt32},
      {"property", kTeamInfoTagProperty, ColumnKind::kText},
      {"valid_flag", kTeamInfoTagValid, ColumnKind::kInt32},
      {"valid_number", kTeamInfoTagMemberCount, ColumnKind::kInt32},
      {"tlist_timetag", kTeamInfoTagListTime, ColumnKind::kUInt64},
      {"create_time", kTeamInfoTagCreateTime, ColumnKind::kUInt64},
      {"update_time", kTeamInfoTagUpdateTime, ColumnKind::kUInt64},
      {"member_valid", kTeamInfoTagMemberValid, ColumnKind::kInt32},
      {"intro", kTeamInfoTagIntro, ColumnKind::kText},
      {"announcement", kTeamInfoTagAnnouncement, ColumnKind::kText},
      {"join_mode", kTeamInfoTagJoinMode, ColumnKind::kInt32},
      {"bits", kTeamInfoTagBits, ColumnKind::kUInt64},
      {"custom", kTeamInfoTagCustom, ColumnKind::kText},
      {"server_custom", kTeamInfoTagServerCustom, ColumnKind::kText},
      {"icon", kTeamInfoTagIcon, ColumnKind::kText},
      {"beinvite_mode", kTeamInfoTagBeInviteMode, ColumnKind::kInt32},
      {"invite_mode", kTeamInfoTagInviteMode, ColumnKind::kInt32},
      {"up_tinfo_mode", kTeamInfoTagUpdateInfoMode, ColumnKind::kInt32},
      {"up_custom_mode", kTeamInfoTagUpdateCustomMode, ColumnKind::kInt32},
      {"all_mute", kTeamInfoTagMuteAll, ColumnKind::kInt32},
      {"locallongex", 0, ColumnKind::kReserveZero},
      {"localtextex", 0, ColumnKind::kReserveText},
      {"mute_type", kTeamInfoTagMuteType, ColumnKind::kInt32},
  };
}

// Follows the column order of kCreateTeamUserSql. A member record has no field for its row key, so
// the key goes under kMemberRowKeyTag and WriteMember supplies its value.
std::vector<PropertyColumn> MemberColumns(bool with_invitor) {
  std::vector<PropertyColumn> columns = {
      {"tid_uid", kMemberRowKeyTag, ColumnKind::kKeyText},
      {"tid", kTeamMemberTagTeamId, ColumnKind::kUInt64},
      {"acc_id", kTeamMemberTagAccid, ColumnKind::kText},
      {"user_type", kTeamMemberTagType, ColumnKind::kUInt32},
      {"nick", kTeamMemberTagNick, ColumnKind::kText},
      {"invitor", kTeamMemberTagInvitor, ColumnKind::kUInt64},
      {"bits", kTeamMemberTagBits, ColumnKind::kUInt64},
      {"state", kTeamMemberTagState, ColumnKind::kUInt32},
      {"valid_flag", kTeamMemberTagValid, ColumnKind::kUInt32},
      {"create_time", kTeamMemberTagCreateTime, ColumnKind::kUInt64},
      {"update_time", kTeamMemberTagUpdateTime, ColumnKind::kUInt64},
      {"custom", kTeamMemberTagCustom, ColumnKind::kText},
      {"mute", kTeamMemberTagMute, ColumnKind::kInt32},
      {"locallongex", 0, ColumnKind::kReserveZero},
      {"localtextex", 0, ColumnKind::kReserveText},
  };
  // Comes last to match both the CREATE statement and the upgrade. A layout without the inviter
  // must not name this column, as its table does not have it.
  if (with_invitor)
    columns.push_back({"invitor_accid", kTeamMemberTagInvitorAccid, ColumnKind::kText});
  return columns;
}

// SQLite integers are signed, so an id above the signed range is kept as its two's complement:
// 18446744073709551615 is stored as -1 and comes back whole when cast to uint64_t. Text that is
// not a number gives 0, an id that the "all my teams" reads leave out.
int64_t TeamNumber(const std::string& tid) {
  uint64_t id = 0;
  return nbase::StringToUint64(tid, &id) ? static_cast<int64_t>(id) : 0;
}

void BindTeam(base::db::SQLiteStatement& statement, int index, const std::string& tid) {
  statement.BindInt64(index, TeamNumber(tid));
}

void BindText(base::db::SQLiteStatement& statement, int index, const std::string& text) {
  statement.BindText(index, text.data(), static_cast<int>(text.size()));
}

// These are SQLite's codes for OK, a row being ready and a statement having run to its end.
// Depending on the call, each of them can mean success.
bool IsDone(int code) { return code == 0 || code == 100 || code == 101; }

std::string CurrentUid() {
  auto core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// A member read back without the not-yet-learned inviter marker.
void DropUnknownInvitor(base::core::Property& member) {
  // With the tag erased, a caller sees a member without an inviter instead of one whose inviter is
  // a blank.
  if (member.get_string(kTeamMemberTagInvitorAccid) == kUnknownInvitor)
    member.erase(kTeamMemberTagInvitorAccid);
}

}  // namespace

// Forms the primary key of team_user: team 42 and account ann give "42:ann". The lookup is by
// text, so tid must be in the plain decimal form that MemberKey writes; "042" would not find that
// row.
std::string MakeTidUid(const std::string& tid, const std::string& accid) { return tid + ":" + accid; }

// The same layout switch decides the columns of members_ here and the CREATE statement later. The
// two must agree, or writes would name a column the table lacks.
TeamStore::TeamStore(const Layout& layout)
    : BizServiceDatabase(1, layout.newest_version, layout.file_name),
      layout_(layout),
      teams_("team_info", TeamColumns(), 0),
      members_("team_user", MemberColumns(layout.with_invitor), 0) {}

TeamStore::~TeamStore() = default;

bool TeamStore::OnBeforCreateDatabase(PretreatmentConfig& config) {
  (void)config;
  // Without a path there is no file to set up, so this refuses before any statement or upgrade
  // step is registered.
  if (GetDBPath().empty())
    return false;
  AddCreateDBSql(kCreateTeamInfoSql);
  // The pieces join into one statement: the open column list, the optional inviter column, then
  // the bracket that closes it.
  AddCreateDBSql(std::string(kCreateTeamUserSql) + (layout_.with_invitor ? kInvitorColumnSql : "") + ")");
  AddCreateDBSql(kCreateTeamIndexSql);
  AddCreateDBSql(kCreateMemberIndexSql);
  AddCreateDBSql(kCreateMemberTeamIndexSql);
  AddCreateDBSql(kCreateMemberPageIndexSql);
  // Upgrades add columns at the end, so an upgraded file has the columns of
  // a new one in the same order.
  auto alter = [this](const char* sql) {
    // The callback keeps just the pointer to the SQL. That works for a later call because the text
    // is one of the constants above, which last as long as the program.
    return ToWeakCallback([this, sql](int) { return IsDone(db().Query(sql)); });
  };
  AddUpdateFunction(2, alter(kUpgradeMuteTypeSql));
  if (layout_.with_invitor)
    AddUpdateFunction(3, alter(kUpgradeInvitorSql));
  return true;
}

// Runs body between BEGIN and END and returns the first code that is not 0, after rolling back
// what body did. The body has to return 0 for success, since any other value counts as a failure.
int TeamStore::InTransaction(const std::function<int()>& body) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Inside WriteGroup a transaction is already open, and SQLite does not nest BEGIN. The body then
  // joins that transaction, and the group's savepoint undoes it if it fails.
  if (grouped_)
    return body();
  int code = db().Query("BEGIN");
  if (code == 0)
    code = body();
  // END can fail as well and leave the transaction open; the ROLLBACK below then closes it, so
  // that the next BEGIN can work.
  if (code == 0)
    code = db().Query("END");
  if (code != 0)
    (void)db().Query("ROLLBACK");
  return code;
}

// Runs write(0) to write(count - 1) in order and tells for each one whether it succeeded, with
// lost transactions taken into account. Joining them saves a commit per write.
std::vector<bool> TeamStore::WriteTogether(size_t count, const std::function<bool(size_t)>& write) {
  std::vector<bool> written(count, false);
  // Held for the whole run, so that no other thread's statement can slip into the open
  // transaction. It also guards grouped_.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  size_t next = 0;
  while (next < count) {
    // A single write gains nothing from a group and runs alone. When BEGIN is refused, the rest
    // run one by one too, without a shared transaction around them.
    if (count - next == 1 || db().Query("BEGIN") != 0) {
      for (; next < count; ++next)
        written[next] = write(next);
      break;
    }
    // BEGIN has just succeeded, so the group takes at least one write and the loop moves on. If
    // the third of five writes ends the transaction, this returns 3, the first three results are
    // false, and a new group takes the last two.
    next = WriteGroup(next, count, write, written);
  }
  return written;
}

size_t TeamStore::WriteGroup(size_t first, size_t count, const std::function<bool(size_t)>& write,
                             std::vector<bool>& written) {
  // From here on InTransaction runs its body directly instead of sending its own BEGIN, which
  // would fail inside this transaction.
  grouped_ = true;
  size_t next = first;
  // The state is asked again at each step because a statement with OR ROLLBACK ends the whole
  // transaction on a constraint conflict, savepoint included.
  for (; next < count && db().InTransaction(); ++next) {
    (void)db().Query("SAVEPOINT team_write");
    written[next] = write(next);
    // A write SQLite ended the transaction for has taken the savepoint
    // with it.
    if (!written[next] && db().InTransaction())
      (void)db().Query("ROLLBACK TO team_write");
    // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE is needed after a
    // failed write as well as after a good one. Without it the savepoints would pile up inside
    // each other.
    if (db().InTransaction())
      (void)db().Query("RELEASE team_write");
  }
  // Reset before the outcome is looked at, so each of the returns below leaves later writes free
  // to open their own transactions.
  grouped_ = false;
  if (!db().InTransaction()) {
    // The write that ended it has logged and reported its failure; what the
    // writes before it did went with the transaction.
    YLOG_ERR("***error: {0} team writes lost with their transaction") << static_cast<uint64_t>(next - first);
    // This covers first to next - 1, including writes that had returned true, because their rows
    // are gone too.
    std::fill(written.begin() + static_cast<std::ptrdiff_t>(first), written.begin() + static_cast<std::ptrdiff_t>(next),
              false);
    return next;
  }
  // The results are final once this succeeds. Until then a true in written just means that the
  // write itself went through.
  const int code = db().Query("END");
  if (code == 0)
    return next;
  // A refused commit (a full disk once the pages are written, say) leaves the
  // transaction open.
  (void)db().Query("ROLLBACK");
  YLOG_ERR("***error: {0} team writes not committed, reason : {1}") << static_cast<uint64_t>(next - first) << code;
  std::fill(written.begin() + static_cast<std::ptrdiff_t>(first), written.begin() + static_cast<std::ptrdiff_t>(next),
            false);
  (void)Failed(code, "commit team writes");
  return next;
}

// Prepares, binds and steps once, which is enough for an UPDATE or DELETE. An UPDATE that matches
// no row also runs to its end and gives 0, so a caller cannot learn from the code whether the row
// was there.
int TeamStore::Execute(const std::string& sql, const std::function<void(base::db::SQLiteStatement&)>& bind) {
  base::db::SQLiteStatement statement;
  int code = db().Query(statement, sql.c_str(), static_cast<int>(sql.size()));
  if (code != 0)
    return code;
  // The lambdas bind by reference, which works because they are called here, while the caller's
  // strings are still alive.
  bind(statement);
  code = statement.NextRow();
  return IsDone(code) ? 0 : code;
}

// Returns false in each case, so a write can end with return Failed(...). With a null position no
// store error is reported, and with full set to false no full-store report is made either; the
// caller's log line is then the one trace.
bool TeamStore::Failed(int code, const char* position, bool full) {
  if (full)
    ReportStoreFull(code);
  if (position)
    ReportStoreError(file_name(), code, kStoreOperationWrite, StoreFailurePosition(position));
  return false;
}

// ---- team reads ----

uint32_t TeamStore::GetAllMyTeams(std::list<std::string>& tids) {
  tids.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  // Asks for teams that still exist and that the account is still in. A failed query returns 0,
  // just as an account without teams does.
  if (db().Query(statement, "SELECT tid FROM team_info WHERE tid != 0 AND valid_flag != 0 AND member_valid != 0") != 0)
    return 0;
  // The cast undoes the signed storage, so a large id is printed as the unsigned number the rest
  // of the code uses.
  while (statement.NextRow() == 100)
    tids.push_back(std::to_string(static_cast<uint64_t>(statement.GetInt64Field(0))));
  return static_cast<uint32_t>(tids.size());
}

uint32_t TeamStore::GetAllMyTeamsInfo(std::list<base::core::Property>& teams, bool with_left, bool with_invalid) {
  teams.clear();
  std::string where = "tid != 0";
  // with_left brings back teams the account is no longer in, and with_invalid those that have been
  // dismissed. The two filters are independent, and with both set just team 0 is left out.
  if (!with_left)
    where += " AND member_valid = 1";
  if (!with_invalid)
    where += " AND valid_flag = 1";
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return teams_.Select(db(), where, {}, teams);
}

uint32_t TeamStore::GetTeamsInfoByKeyword(const std::string& keyword, int32_t query_type,
                                          std::list<base::core::Property>& teams) {
  teams.clear();
  // A keyword of "42" gives the id 42, while a word that is no number gives 0. The id is bound as
  // text, but tid is an INTEGER column, so SQLite compares the two as numbers.
  const std::string id = std::to_string(TeamNumber(keyword));
  const std::string pattern = ContainsLikePattern(keyword);
  // The escape clause belongs with the pattern from ContainsLikePattern: both are needed for a
  // percent sign or underscore in the keyword to match as itself.
  const std::string name_like = std::string("name LIKE ?") + kLikeEscapeClause;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (query_type == kTeamQueryById)
    return teams_.Select(db(), "tid = ?", {id}, teams);
  if (query_type == kTeamQueryByName)
    return teams_.Select(db(), name_like, {pattern}, teams);
  // The values are listed in the order of the question marks, the id first and the pattern second.
  // Other query types come here and match either one.
  return teams_.Select(db(), "tid = ? OR " + name_like, {id, pattern}, teams);
}

bool TeamStore::GetTeamInfo(const std::string& tid, base::core::Property& team) {
  std::list<base::core::Property> found;
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    // When nothing is found, the caller's record is left as it was.
    if (teams_.Select(db(), "tid = ?", {std::to_string(TeamNumber(tid))}, found) == 0)
      return false;
  }
  team = std::move(found.front());
  return true;
}

uint64_t TeamStore::QueryTimetagForTeamUserList(const std::string& tid, bool local) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  // The local timetag is written as text and the remote one as an integer, so they are read in
  // different ways below. For both, 0 can mean no such team, a failed query or a time not set.
  const char* sql = local ? "SELECT locallongex FROM team_info WHERE tid = ?"
                          : "SELECT tlist_timetag FROM team_info WHERE tid = ?";
  if (db().Query(statement, sql) != 0)
    return 0;
  BindTeam(statement, 1, tid);
  if (statement.NextRow() != 100)
    return 0;
  if (!local)
    return static_cast<uint64_t>(statement.GetInt64Field(0));
  const char* text = statement.GetTextField(0);
  uint64_t timetag = 0;
  return text && nbase::StringToUint64(text, &timetag) ? timetag : 0;
}

// ---- member reads ----

uint32_t TeamStore::SelectMembers(const std::string& where, const std::list<std::string>& texts,
                                  std::list<base::core::Property>& members) {
  // The rows are collected in a list of their own, so the marker is dropped from the new rows
  // alone and that work happens outside the lock.
  std::list<base::core::Property> found;
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    members_.Select(db(), where, texts, found);
  }
  for (base::core::Property& member : found)
    DropUnknownInvitor(member);
  // Appends to what the caller already has, and the count returned is that of the whole list.
  // Callers that want the count of this query therefore pass an empty list.
  members.splice(members.end(), found);
  return static_cast<uint32_t>(members.size());
}

uint32_t TeamStore::GetTeamUsers(const std::string& tid, std::list<std::string>& accids, bool include_invalid) {
  accids.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  const char* sql = include_invalid ? "SELECT acc_id FROM team_user WHERE tid = ?"
                                    : "SELECT acc_id FROM team_user WHERE tid = ? AND valid_flag = 1";
  if (db().Query(statement, sql) != 0)
    return 0;
  BindTeam(statement, 1, tid);
  while (statement.NextRow() == 100) {
    const char* accid = statement.GetTextField(0);
    // The length comes from the column's byte count, so the copy does not stop at a zero byte. A
    // null account becomes an empty string and still counts.
    accids.emplace_back(accid ? std::string(accid, static_cast<size_t>(statement.GetBytesField(0))) : std::string());
  }
  return static_cast<uint32_t>(accids.size());
}

uint32_t TeamStore::GetTeamUserInfos(const std::string& tid, std::list<base::core::Property>& members,
                                     bool include_invalid) {
  members.clear();
  const std::string id = std::to_string(TeamNumber(tid));
  // Invalid members are those whose row was kept but flagged as gone; they are left out unless the
  // caller asks for them.
  return SelectMembers(include_invalid ? "tid = ?" : "tid = ? AND valid_flag = 1", {id}, members);
}

bool TeamStore::GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member) {
  std::list<base::core::Property> found;
  // found starts empty, so a count of 0 does mean no match, and member stays untouched in that
  // case. The row key is unique, so there is at most one row.
  if (SelectMembers("tid_uid = ?", {MakeTidUid(tid, accid)}, found) == 0)
    return false;
  member = std::move(found.front());
  return true;
}

// Builds the condition, order and limit of a page and fills texts with the values in the order of
// the question marks. Each part that adds a mark must add its value at the same place in the
// sequence, or the later values shift.
std::string TeamStore::PageWhere(const std::string& tid, uint64_t from_time, const std::string& anchor_accid,
                                int max_count, bool include_invalid, std::list<std::string>& texts) {
  // Cast to signed so that the text matches the way SQLite holds the stored times.
  const std::string from = std::to_string(static_cast<int64_t>(from_time));
  std::string where = "tid = ?";
  texts = {std::to_string(TeamNumber(tid))};
  if (!include_invalid)
    where += " AND valid_flag = 1";
  // With an anchor the page goes on after the anchor's place in join order;
  // members that joined later keep coming whatever their account. As a row
  // value, the comparison is a range of the page index, so a page costs the
  // same wherever it starts.
  if (!anchor_accid.empty()) {
    where += " AND (create_time, acc_id) > (?, ?)";
    // After the anchor (100, bob) come (100, carl) and (150, al), but not (100, al). from_time
    // therefore has to be the anchor's own create time, or the page starts at another place.
    texts.insert(texts.end(), {from, anchor_accid});
  } else if (from_time != 0) {
    where += " AND create_time >= ?";
    // Without an anchor the start time itself is included. With a time of 0 as well, there is no
    // lower bound and the page starts at the first member.
    texts.push_back(from);
  }
  where += " ORDER BY create_time ASC, acc_id ASC";
  // Zero or a negative count means no limit. The value is an int, so it can be joined to the SQL
  // as digits without a parameter.
  if (max_count > 0)
    where += " LIMIT " + std::to_string(max_count);
  return where;
}

uint32_t TeamStore::GetTeamUsersEx(const std::string& tid, std::list<std::string>& accids, uint64_t from_time,
                                   const std::string& anchor_accid, int max_count, bool include_invalid) {
  std::list<base::core::Property> members;
  // Uses the record read, so both page calls share the same order and the same cut, and then keeps
  // just the accounts.
  GetTeamUserInfosEx(tid, members, from_time, anchor_accid, max_count, include_invalid);
  accids.clear();
  for (const base::core::Property& member : members)
    accids.push_back(member.get_string(kTeamMemberTagAccid));
  return static_cast<uint32_t>(accids.size());
}

uint32_t TeamStore::GetTeamUserInfosEx(const std::string& tid, std::list<base::core::Property>& members,
                                       uint64_t from_time, const std::string& anchor_accid, int max_count,
                                       bool include_invalid) {
  members.clear();
  std::list<std::string> texts;
  const std::string where = PageWhere(tid, from_time, anchor_accid, max_count, include_invalid, texts);
  return SelectMembers(where, texts, members);
}

bool TeamStore::QueryUserData(const std::string& tid, const std::string& accid, base::core::Property& member) {
  return GetTeamUserInfo(tid, accid, member);
}

std::list<std::string> TeamStore::GetTeamUsersByNick(const std::string& tid, const std::string& nick) {
  std::list<std::string> accids;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  // An exact match in which case counts, as the nick column has no other collation. Members
  // flagged as invalid are found too.
  if (db().Query(statement, "SELECT acc_id FROM team_user WHERE tid = ? AND nick = ?") != 0)
    return accids;
  BindTeam(statement, 1, tid);
  BindText(statement, 2, nick);
  while (statement.NextRow() == 100) {
    const char* accid = statement.GetTextField(0);
    accids.emplace_back(accid ? accid : "");
  }
  return accids;
}

uint32_t TeamStore::GetMyAllMemberInfos(std::list<base::core::Property>& members) {
  members.clear();
  const std::string uid = CurrentUid();
  // Without a logged-in account no query is made. Otherwise the result also holds rows flagged as
  // invalid, because the condition asks for the account alone.
  if (uid.empty())
    return 0;
  return SelectMembers("acc_id = ?", {uid}, members);
}

// ---- team writes ----

bool TeamStore::SaveTeamData(const base::core::Property& team) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  PropertyTable::Writer writer(teams_, db());
  // A single statement is atomic in SQLite, so no explicit transaction is opened for one row.
  const int code = writer.Write(team);
  if (code == 0)
    return true;
  YLOG_ERR("***error: insert team_info for id : {0}, reason : {1}") << team.get_string(kTeamInfoTagId) << code;
  return Failed(code, "save team data");
}

bool TeamStore::SaveTeamsData(const std::list<base::core::Property>& teams) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InTransaction([&] {
    // The writer lives inside the body, so it is gone before InTransaction sends END or ROLLBACK.
    PropertyTable::Writer writer(teams_, db());
    for (const base::core::Property& team : teams) {
      // The first record that fails ends the loop, and the rows written before it are rolled back,
      // so the caller can repeat the whole list.
      const int step = writer.Write(team);
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR(" ***error: batch insert teams_info, reason : {0}") << code;
  return Failed(code, "save teams data");
}

// Removes the row with its timetags, unlike CleanTeam, which keeps the row and clears its flags.
// The team's member rows are in another table and stay.
bool TeamStore::DeleteTeamData(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = Execute("DELETE FROM team_info WHERE tid = ?",
                           [&tid](base::db::SQLiteStatement& s) { BindTeam(s, 1, tid); });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set team_info Deleted For {0}, {1}") << TeamNumber(tid) << code;
  return Failed(code, nullptr, false);
}

bool TeamStore::DeleteTeamsData(const std::list<std::string>& tids) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // One delete that fails brings back the teams already deleted in this call. An id with no row is
  // not a failure.
  const int code = InTransaction([this, &tids] {
    for (const std::string& tid : tids) {
      const int step = Execute("DELETE FROM team_info WHERE tid = ?",
                               [&tid](base::db::SQLiteStatement& s) { BindTeam(s, 1, tid); });
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set teams_info Deleted For {0}") << code;
  return Failed(code, nullptr, false);
}

bool TeamStore::CleanTeam(const std::string& tid, bool invalid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // With invalid false the account is out but the team still counts as existing; with true the
  // team itself is marked as gone. The rest of the row stays readable in both cases.
  const char* sql = invalid ? "UPDATE OR ROLLBACK team_info SET member_valid = 0, valid_flag = 0 WHERE tid = ?"
                            : "UPDATE OR ROLLBACK team_info SET member_valid = 0 WHERE tid = ?";
  const int code = Execute(sql, [&tid](base::db::SQLiteStatement& s) { BindTeam(s, 1, tid); });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set team_info valid_flag For tid : {0}, invalid : {1}, reason : {2}") << tid << (invalid ? 1 : 0)
                                                                                         << code;
  return Failed(code, nullptr, false);
}

bool TeamStore::CleanAllTeams() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Has no condition, so it reaches every row but deletes none; names and list timetags survive.
  const int code = Execute("UPDATE OR ROLLBACK team_info SET member_valid = 0, valid_flag = 0",
                           [](base::db::SQLiteStatement&) {});
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set CleanAllTeams, {0}") << code;
  return Failed(code, nullptr, false);
}

bool TeamStore::CleanTeams(const std::list<base::core::Property>& teams) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InTransaction([this, &teams] {
    for (const base::core::Property& team : teams) {
      // Each record decides for itself: one whose valid flag is still set loses the membership
      // alone, while one with a flag of 0 has valid_flag cleared as well. A single call can
      // therefore hold both teams left and teams dismissed.
      const bool still_valid = team.get_int32(kTeamInfoTagValid) != 0;
      const char* sql = still_valid ? "UPDATE OR ROLLBACK team_info SET member_valid = 0 WHERE tid = ?"
                                    : "UPDATE OR ROLLBACK team_info SET member_valid = 0, valid_flag = 0 WHERE tid = ?";
      const uint64_t id = team.get_uint64(kTeamInfoTagId);
      const int step = Execute(sql, [id](base::db::SQLiteStatement& s) { s.BindInt64(1, static_cast<int64_t>(id)); });
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set teams_info valid_flag, reason : {0}") << code;
  return Failed(code, nullptr, false);
}

// Takes no lock itself, so it is for callers that already hold db_lock. It returns the plain code,
// which lets the batch version stop and roll back at the first failure.
int TeamStore::SetTimetagLocked(const std::string& tid, uint64_t timetag, bool local) {
  if (local) {
    // Made outside the lambda, so that the text is still alive when the statement steps after
    // binding.
    const std::string text = std::to_string(timetag);
    return Execute("UPDATE OR ROLLBACK team_info SET locallongex = ? WHERE tid = ?", [&](base::db::SQLiteStatement& s) {
      BindText(s, 1, text);
      BindTeam(s, 2, tid);
    });
  }
  return Execute("UPDATE OR ROLLBACK team_info SET tlist_timetag = ? WHERE tid = ?", [&](base::db::SQLiteStatement& s) {
    s.BindInt64(1, static_cast<int64_t>(timetag));
    BindTeam(s, 2, tid);
  });
}

bool TeamStore::SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = SetTimetagLocked(tid, timetag, local);
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set team_info tlist_timetag For {0}, {1}") << TeamNumber(tid) << code;
  return Failed(code, nullptr);
}

bool TeamStore::SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The timetags move together or not at all. A team without a row is passed over without an
  // error, as its UPDATE matches nothing.
  const int code = InTransaction([&] {
    for (const auto& entry : timetags) {
      const int step = SetTimetagLocked(entry.first, entry.second, local);
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch Set team_info tlist_timetag, reason : {0}") << code;
  return Failed(code, nullptr);
}

// ---- member writes ----

std::string TeamStore::MemberKey(const base::core::Property& member, const std::string* tid,
                                 const std::string* accid) {
  // A tid that is passed in wins over the one in the record. Going through TeamNumber brings it to
  // plain decimal form, so "042" and "42" lead to the same row key.
  const uint64_t team = tid ? static_cast<uint64_t>(TeamNumber(*tid)) : member.get_uint64(kTeamMemberTagTeamId);
  return MakeTidUid(std::to_string(team), accid ? *accid : member.get_string(kTeamMemberTagAccid));
}

int TeamStore::WriteMember(PropertyTable::Writer& writer, const base::core::Property& member, const std::string& key,
                           const std::string* tid, const std::string* accid) {
  // The key, and the team and account where given, travel beside the record, so the const record
  // need not be copied to change them. The pointers have to stay valid for the length of this
  // call.
  return writer.Write(member, {{kMemberRowKeyTag, &key}, {kTeamMemberTagTeamId, tid}, {kTeamMemberTagAccid, accid}});
}

bool TeamStore::SaveUserData(const base::core::Property& member) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  PropertyTable::Writer writer(members_, db());
  // Both overrides are null, so the team and the account in the key come from the record itself,
  // which must carry them.
  const int code = WriteMember(writer, member, MemberKey(member, nullptr, nullptr), nullptr, nullptr);
  if (code == 0)
    return true;
  YLOG_ERR("***error: insert team_user for tid : {0}, uid : {1}, reason : {2}")
      << member.get_string(kTeamMemberTagTeamId) << member.get_string(kTeamMemberTagAccid) << code;
  return Failed(code, "update team user info");
}

// The team id given here is written for each member in place of the one in its record.
bool TeamStore::SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InTransaction([&] {
    PropertyTable::Writer writer(members_, db());
    return WriteTeamMembers(writer, tid, members);
  });
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch insert teams_users , reason : {0}") << code;
  return Failed(code, nullptr);
}

bool TeamStore::SaveUsersData(const std::map<std::string, std::list<base::core::Property>>& members) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // One transaction spans all the teams, so a member that fails in the last team also undoes the
  // teams before it.
  const int code = InTransaction([&] {
    PropertyTable::Writer writer(members_, db());
    for (const auto& team : members) {
      const int step = WriteTeamMembers(writer, team.first, team.second);
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch insert team_users , reason : {0}") << code;
  return Failed(code, nullptr);
}

int TeamStore::WriteTeamMembers(PropertyTable::Writer& writer, const std::string& tid,
                                const std::list<base::core::Property>& members) {
  const std::string id = std::to_string(static_cast<uint64_t>(TeamNumber(tid)));
  // The members' row keys share the team's part, made once for the list.
  std::string key = MakeTidUid(id, std::string());
  // For team 42 the shared part is "42:", three characters long. The key grows to "42:ann", is cut
  // back to three and becomes "42:bob", so one string serves the whole list.
  const size_t team_part = key.size();
  for (const base::core::Property& member : members) {
    key.resize(team_part);
    const auto accid = member.props.find(kTeamMemberTagAccid);
    if (accid != member.props.end())
      key += accid->second;
    // The team is passed as an override so that the tid column agrees with the key. The account is
    // null here, as it comes from the record.
    const int step = WriteMember(writer, member, key, &id, nullptr);
    if (step != 0)
      return step;
  }
  return 0;
}

// Writes the same record once for each account, with the account put in from the list. The team
// comes from the record, so its team id has to be set before the call.
bool TeamStore::SaveUsersData(const std::list<std::string>& accids, const base::core::Property& member) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InTransaction([&] {
    PropertyTable::Writer writer(members_, db());
    for (const std::string& accid : accids) {
      const int step = WriteMember(writer, member, MemberKey(member, nullptr, &accid), nullptr, &accid);
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch insert team_users , reason : {0}") << code;
  return Failed(code, nullptr);
}

// Deletes the rows of the whole team, after which reads with include_invalid find nothing either.
// SetUsersValidFlag is the milder way, which keeps the rows.
bool TeamStore::DeleteUsersData(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = Execute("DELETE FROM team_user WHERE tid = ?",
                           [&tid](base::db::SQLiteStatement& s) { BindTeam(s, 1, tid); });
  if (code == 0)
    return true;
  YLOG_ERR("***error: delete team_users , reason : {0}") << code;
  return Failed(code, nullptr, false);
}

bool TeamStore::SetUserValidFlag(const std::string& tid, const std::string& accid, uint32_t valid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The key takes tid as it is given. If no row has that key, nothing is inserted and the call
  // still returns true.
  const std::string key = MakeTidUid(tid, accid);
  const int code = Execute("UPDATE OR ROLLBACK team_user SET valid_flag = ? WHERE tid_uid = ?",
                           [&](base::db::SQLiteStatement& s) {
                             s.BindInt(1, static_cast<int>(valid));
                             BindText(s, 2, key);
                           });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set team_user valid_flag For tid : {0}, uid : {1}, reason : {2}") << tid << accid << code;
  return Failed(code, nullptr);
}

// Expects the caller to hold the lock and an open transaction, and stops at the first failure so
// that the caller can roll back. The blank it writes is the marker DropUnknownInvitor removes on
// reading, so such a member comes back without an inviter.
int TeamStore::SetFlagIn(const std::string& tid, const std::list<std::string>& accids, uint32_t valid,
                         bool drop_invitor) {
  const std::string sql = drop_invitor
                              ? "UPDATE OR ROLLBACK team_user SET valid_flag = ?, invitor_accid = ' ' WHERE tid_uid = ?"
                              : "UPDATE OR ROLLBACK team_user SET valid_flag = ? WHERE tid_uid = ?";
  for (const std::string& accid : accids) {
    // Kept in a local for the length of the step, because the lambda refers to it while binding.
    const std::string key = MakeTidUid(tid, accid);
    const int step = Execute(sql, [&](base::db::SQLiteStatement& s) {
      s.BindInt(1, static_cast<int>(valid));
      BindText(s, 2, key);
    });
    if (step != 0)
      return step;
  }
  return 0;
}

bool TeamStore::SetUsersValidFlag(const std::string& tid, const std::list<std::string>& accids, uint32_t valid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The inviter is forgotten when members are flagged as gone, so an old one does not show up if
  // the account becomes valid again. The layout is tested because a table without the column would
  // refuse the statement.
  const bool drop_invitor = valid == 0 && layout_.with_invitor;
  const int code = InTransaction([&] { return SetFlagIn(tid, accids, valid, drop_invitor); });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set team_users valid_flag For tid : {0}, reason : {1}") << tid << code;
  return Failed(code, nullptr);
}

bool TeamStore::SetUsersValidFlag(const std::map<std::string, std::list<std::string>>& accids, uint32_t valid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // With {42: [ann, bob], 43: [cy]} three updates run in one transaction, and a failure at cy
  // takes back the first two. The inviter column is left as it is on this path.
  const int code = InTransaction([&] {
    for (const auto& team : accids) {
      const int step = SetFlagIn(team.first, team.second, valid, false);
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("Error: Set teams_users valid_flag For, reason : {0}") << code;
  return Failed(code, nullptr);
}

}  // namespace service
}  // namespace yub
