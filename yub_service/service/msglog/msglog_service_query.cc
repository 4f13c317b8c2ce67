// Reading the history: one message, a session's page, the searches by
// content and by type, and each session's last message with its unread times.
#include "yub_service/service/msglog/msglog_service.h"

#include <algorithm>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/log/log.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_body_index.h"
#include "yub_service/service/msglog/msglog_row.h"
#include "yub_service/service/msglog/msglog_unread_sql.h"

namespace yub {
namespace service {

namespace {

// The most unread times listed for one session by GetLastMessageList. The warning text there
// spells out the same number, so change both.
constexpr size_t kUnreadListLimit = 100;
// Rows a text search reads along the time index before it asks the body
// index: enough for a page of a term in one message of twenty.
constexpr int64_t kSearchWalkRows = 2000;

// Chooses between the two forms of the unread SQL. The types arrive as text: "1" and "5" are
// teams. std::atoi turns text that is not a number into 0, which therefore counts as not a team.
bool IsTeamType(const std::string& session_type) {
  const int type = std::atoi(session_type.c_str());
  return type == 1 || type == 5;
}

// Kept by every query: not deleted.
bool IsShown(const MsgLog& log) { return log.msg_status != kMsgLogStatusDeleted; }

// The type filter of the option queries; 1000 keeps every type the store shows.
bool PassesTypeFilter(const MsgLog& log, int32_t msg_type) {
  // Without a specific type, types up to 6 pass except 5, and so does 100. A type 6 message is
  // kept, for example, while 5 and 7 are dropped.
  if (msg_type == kMsgLogContentNone)
    return (log.msg_content_type <= 6 && log.msg_content_type != 5) || log.msg_content_type == 100;
  return log.msg_content_type == msg_type;
}

// Gives the to_type value for the ranges that span one kind of session. The other ranges give an
// empty string, which the searches read as "no condition on to_type", so they must test for it
// both when building the SQL and when binding.
std::string ToTypeFilter(MsgLogQueryRange range) {
  switch (range) {
    case kMsgLogQueryRangeAllSuperTeam:
      return "5";
    case kMsgLogQueryRangeAllTeam:
      return "1";
    case kMsgLogQueryRangeAllP2P:
      return "0";
    default:
      return std::string();
  }
}

}  // namespace

bool MsglogService::QueryLogBySerial(int64_t serial, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog WHERE serial=?");
  query.Int(serial);
  return ReadOneLog(query, out);
}

// Nothing here filters on status, so a row marked deleted is returned as well. SetMsglogStatus by
// uuid depends on this to recognise one.
bool MsglogService::QueryLogByUUID(const std::string& uuid, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog WHERE uuid=?");
  query.Text(uuid);
  return ReadOneLog(query, out);
}

bool MsglogService::ReadOneLog(BoundStatement& query, MsgLog& out) {
  // Anything but SQLITE_ROW (100), whether no match or an error, gives false with `out` untouched.
  if (query.Step() != 100)
    return false;
  GetMsglogFromStatement(query.statement(), out);
  ReadBack(out);
  return true;
}

// Expects the caller to hold the lock. 0 stands for no receipt, which is why QueryLogs tests for a
// time above 0 before using it. The time is taken by position, as the table's second column, so
// the column order of msglog_read matters.
int64_t MsglogService::QueryReceiptTime(const std::string& session_id) {
  BoundStatement query(db(), "SELECT * FROM msglog_read WHERE session_id = ?");
  query.Text(session_id);
  return query.Step() == 100 ? query.statement().GetInt64Field(1) : 0;
}

// Reads one page of a session. With an anchor time it first reads a bounded window of rows and
// drops deleted ones in code, and falls back on a filtered query if that window proves too small.
// Without an anchor one filtered query does it. In private chats, own sent messages up to the
// receipt time are returned with receipt status.
size_t MsglogService::QueryLogs(const QueryMsglogParams& params, std::vector<MsgLog>& out) {
  out.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The serial decides between messages with the same time, so their order is the same on every
  // call.
  const std::string order =
      params.reverse ? "ORDER BY msg_time ASC, serial ASC " : "ORDER BY msg_time DESC, serial DESC ";
  const bool has_anchor = params.anchor_time != 0;
  const bool has_end = params.end_time != 0;
  std::string condition;
  // The anchor is excluded and the end included. Direction 0 with anchor 500 and end 300 reads 300
  // <= msg_time < 500; another direction with anchor 300 and end 500 reads 300 < msg_time <= 500.
  // A time of 0 adds no condition. The anchor's condition comes first in both branches, as
  // bind_times expects.
  if (params.direction != 0) {
    if (has_anchor)
      condition += "AND msg_time > ? ";
    if (has_end)
      condition += "AND msg_time <= ? ";
  } else {
    if (has_anchor)
      condition += "AND msg_time < ? ";
    if (has_end)
      condition += "AND msg_time >= ? ";
  }
  const bool p2p = params.session_type == "0";
  const int64_t receipt_time = p2p ? QueryReceiptTime(params.session_id) : 0;
  auto core = base::core::IYubCore_Get(0);
  const std::string me = core ? core->GetUid() : std::string();
  auto keep = [&](BoundStatement& query, bool skip_deleted, size_t limit) {
    // The limit is tested before stepping, so no row is read beyond a full page.
    while (out.size() < limit && query.Step() == 100) {
      MsgLog log;
      GetMsglogFromStatement(query.statement(), log);
      if (skip_deleted && !IsShown(log))
        continue;
      // Changes the returned copy; the stored row stays in sent status. With a receipt time of
      // 500, an own message sent at 480 is shown as receipted and one sent at 520 is not.
      if (p2p && receipt_time > 0 && log.from_account == me && log.msg_status == kMsgLogStatusSent &&
          log.msg_time <= receipt_time) {
        log.msg_status = kMsgLogStatusReceipt;
      }
      ReadBack(log);
      out.push_back(std::move(log));
    }
  };
  auto bind_times = [&](BoundStatement& query) {
    if (has_anchor)
      query.Int(params.anchor_time);
    if (has_end)
      query.Int(params.end_time);
  };
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : 0;
  if (has_anchor) {
    // Five rows are read for each one wanted, but at least 100: a limit of 10 gives a window of
    // 100, a limit of 50 gives 250. The cast comes before the multiplication so that a large limit
    // is multiplied in 64 bits.
    const int64_t window = std::max<int64_t>(100, 5 * static_cast<int64_t>(params.limit_count));
    // The SQL has no condition on status on purpose: LIMIT then bounds the rows read rather than
    // the rows kept, so a long run of deleted messages cannot make this query scan far.
    BoundStatement query(db(), "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? " + condition + order +
                                   "LIMIT ? ");
    query.Text(params.session_id).Text(params.session_type);
    bind_times(query);
    query.Int(window);
    int64_t rows = 0;
    while (out.size() < limit) {
      const int code = query.Step();
      if (code != 100)
        break;
      // Deleted rows count too, since the total is compared with the window. With limit 20 and
      // window 100, 100 rows of which 95 are deleted leave 5 kept and lead to the fallback. If the
      // rows end at 60, the history itself has ended and the short page is correct.
      ++rows;
      MsgLog log;
      GetMsglogFromStatement(query.statement(), log);
      if (!IsShown(log))
        continue;
      if (p2p && receipt_time > 0 && log.from_account == me && log.msg_status == kMsgLogStatusSent &&
          log.msg_time <= receipt_time) {
        log.msg_status = kMsgLogStatusReceipt;
      }
      ReadBack(log);
      out.push_back(std::move(log));
    }
    // A full window that left the page short may hide shown rows beyond it:
    // a short page would read as the end of the history.
    if (out.size() < limit && rows == window) {
      // The fallback starts again from the anchor, so rows kept by the first pass would otherwise
      // appear twice.
      out.clear();
      BoundStatement fallback(db(), "SELECT * FROM (SELECT * FROM msglog WHERE to_account = ? AND to_type = ? " +
                                        condition + ") WHERE msg_status <> ? " + order + "LIMIT ? ");
      // The placeholders of the inner SELECT come first: session, type and times, and only then
      // the status and the limit.
      fallback.Text(params.session_id).Text(params.session_type);
      bind_times(fallback);
      fallback.Int(kMsgLogStatusDeleted).Int(params.limit_count);
      // The SQL has already left out deleted rows, so keep() need not test for them.
      keep(fallback, false, limit);
    }
    return out.size();
  }
  // With no anchor the status condition sits in the SQL itself, so LIMIT counts shown messages and
  // no second pass is needed.
  BoundStatement query(db(), "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? AND msg_status <> ? " +
                                 condition + order + "LIMIT ? ");
  query.Text(params.session_id).Text(params.session_type).Int(kMsgLogStatusDeleted);
  bind_times(query);
  query.Int(params.limit_count);
  keep(query, false, limit);
  return out.size();
}

size_t MsglogService::QueryLogsByOptions(const QueryMsglogOptionsRequestParam& params, std::vector<MsgLog>& out) {
  bool one_session = false;
  // Splits the ranges into those across sessions and those about one session. The latter need an
  // id in `params.ids`, which the two searches check for themselves.
  switch (params.query_range) {
    case kMsgLogQueryRangeAll:
    case kMsgLogQueryRangeAllP2P:
    case kMsgLogQueryRangeAllTeam:
    case kMsgLogQueryRangeAllSuperTeam:
      break;
    case kMsgLogQueryRangeP2P:
    case kMsgLogQueryRangeTeam:
    case kMsgLogQueryRangeSuperTeam:
      one_session = true;
      break;
    case kMsgLogQueryRangeUnknown:
      YLOG_APP("Don't support unknown query range!");
      out.clear();
      return 0;
    default:
      YLOG_APP("Invalid query range!");
      out.clear();
      return 0;
  }
  return params.search_content.empty() ? QueryLogsByMsgLogContentType(params, one_session, out)
                                       : QueryLogsByMsgLogContent(params, one_session, out);
}

// Searches by text in up to two stages. If the body index can answer, the rows nearest the start
// of the order are tried first, and the index is asked when they do not fill the page; without a
// limit it is asked at once. If it cannot, one walk covers the whole range. Type and deleted
// status are checked in code for each row, so the limit counts rows that passed both.
size_t MsglogService::QueryLogsByMsgLogContent(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                               std::vector<MsgLog>& out) {
  out.clear();
  if (params.search_content.empty())
    return 0;
  if (one_session && params.ids.empty()) {
    YLOG_ERR("searching msglog with range p2p/team needs id input!, error: id empty");
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // What is asked of a row besides its body: the session (or that it is
  // shown), the times and the session kind.
  std::string where = one_session ? "to_account = ? AND to_type = ? " : "msg_status <> ? ";
  if (params.from_time != 0)
    where += "AND msg_time >= ? ";
  if (params.end_time != 0)
    where += "AND msg_time <= ? ";
  const std::string to_type = ToTypeFilter(params.query_range);
  if (!one_session && !to_type.empty())
    where += "AND to_type = ? ";
  // Mirrors the building of `where`, condition by condition and in the same order. A condition
  // added to one must be added to the other, or later values land on the wrong question marks.
  auto bind_where = [&](BoundStatement& query) {
    // The range's own number is used as to_type, so for one session its value has to equal the
    // stored session type.
    if (one_session)
      query.Text(params.ids.front()).Text(std::to_string(params.query_range));
    else
      query.Int(kMsgLogStatusDeleted);
    if (params.from_time != 0)
      query.Int(params.from_time);
    if (params.end_time != 0)
      query.Int(params.end_time);
    if (!one_session && !to_type.empty())
      query.Text(to_type);
  };
  std::list<std::string> members;
  // In a team, a message also matches when its sender is among the accounts the lookup returns for
  // the search text. The lookup is optional and skipped when unset.
  if (one_session && params.query_range == kMsgLogQueryRangeTeam && team_nick_lookup_)
    members = team_nick_lookup_(params.ids.front(), params.search_content);
  // The user's text is escaped so that % and _ in it match themselves. The ESCAPE clause names the
  // backslash for this: a search for 50% looks for the percent sign instead of any ending.
  const std::string pattern = "%" + EscapeLikePattern(params.search_content) + "%";
  // The parentheses hold the OR together. Without them a sender match would get round the session
  // and time conditions joined by AND.
  std::string body = "(msg_body LIKE ? ESCAPE '\\' ";
  if (!members.empty())
    body += "OR from_account IN (" + Placeholders(members.size()) + ") ";
  body += ") ";
  auto bind_body = [&](BoundStatement& query) {
    query.Text(pattern);
    for (const std::string& member : members)
      query.Text(member);
  };
  // Here `reverse` means newest first, the opposite of QueryLogs, where it means oldest first.
  const std::string order =
      params.reverse ? "ORDER BY msg_time DESC, serial DESC " : "ORDER BY msg_time ASC, serial ASC ";
  // No limit becomes SIZE_MAX, which lets the loops run to the last row and also tells the code
  // below that there is no page to fill.
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : SIZE_MAX;
  auto keep = [&](const base::db::SQLiteStatement& row) {
    MsgLog log;
    GetMsglogFromStatement(row, log);
    if (!IsShown(log) || !PassesTypeFilter(log, params.msg_type))
      return;
    ReadBack(log);
    out.push_back(std::move(log));
  };
  // The rows in the time index's order (the session index's for one
  // session), from the newest (or oldest) on, stopping at the limit; only the
  // first `rows` of them when `rows` is not 0.
  auto walk = [&](int64_t rows) {
    // With `rows` set, LIMIT stands inside the inner SELECT and bounds the rows tried, not the
    // matches found. The text condition is applied to those rows alone, so a rare term cannot turn
    // this into a full scan.
    const std::string sql = rows == 0 ? "SELECT * FROM msglog WHERE " + where + "AND " + body + order
                                      : "SELECT * FROM (SELECT * FROM msglog WHERE " + where + order +
                                            "LIMIT ?) WHERE " + body;
    YLOG_PRO("Begin query logs by search content: {0}") << sql;
    BoundStatement query(db(), sql);
    bind_where(query);
    // The inner LIMIT comes before the text condition in the SQL, so it is bound between the two
    // groups of values.
    if (rows != 0)
      query.Int(rows);
    bind_body(query);
    while (out.size() < limit && query.Step() == 100)
      keep(query.statement());
  };
  // The index covers bodies only, so it would miss messages that match by sender; with members
  // found it is not used. A store older than the index version, or a text for which BodyIndexQuery
  // returns nothing, also gives an empty query and leads to the full walk.
  const std::string index_query = members.empty() && config().current_version >= kBodyIndexVersion
                                      ? BodyIndexQuery(params.search_content)
                                      : std::string();
  if (index_query.empty()) {
    walk(0);
    return out.size();
  }
  // A term most messages hold fills the page within the newest rows; the
  // index would hand over every row that holds it, only to sort them.
  if (limit != SIZE_MAX) {
    walk(kSearchWalkRows);
    if (out.size() >= limit)
      return out.size();
    // The index search starts from the beginning again, so matches from the walk would be listed
    // twice. With limit 20 and 7 matches in the first 2000 rows, those 7 are dropped here and
    // found again below.
    out.clear();
  }
  // The rows the index names, ordered by their serials and times alone;
  // each is read whole only when it is kept.
  BoundStatement found(db(), std::string("SELECT msglog.serial FROM ") + kBodyIndexTable + " CROSS JOIN msglog ON " +
                                 "msglog.serial = " + kBodyIndexTable + ".rowid WHERE " + kBodyIndexTable +
                                 " MATCH ? AND " + where + "AND msglog.msg_body LIKE ? ESCAPE '\\' " + order);
  // Binding follows the SQL: the MATCH text, the shared conditions, then the LIKE pattern.
  found.Text(index_query);
  bind_where(found);
  found.Text(pattern);
  // Prepared once and reused for each serial. It has to be rewound before a new serial is bound,
  // because SQLite refuses to bind to a statement that has been stepped and not reset.
  BoundStatement row(db(), "SELECT * FROM msglog WHERE serial = ?");
  while (out.size() < limit && found.Step() == 100) {
    (void)row.Rewind();
    row.Int(found.statement().GetInt64Field(0));
    if (row.Step() == 100)
      keep(row.statement());
  }
  return out.size();
}

// Searches by type alone. Across sessions, SQL filters by type and session kind and applies the
// limit. For one session, the SQL selects by session and time while status and type are checked in
// code, so it carries no LIMIT: that would count rows which are dropped afterwards.
size_t MsglogService::QueryLogsByMsgLogContentType(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                                   std::vector<MsgLog>& out) {
  out.clear();
  if (one_session && params.ids.empty()) {
    YLOG_ERR("searching msglog with range p2p/team needs id input!, error: id empty");
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  std::string sql;
  if (one_session)
    sql = "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? ";
  else
    sql = "SELECT * FROM (SELECT * FROM msglog WHERE msg_status <> ? ";
  if (params.from_time != 0)
    sql += "AND msg_time >= ? ";
  if (params.end_time != 0)
    sql += "AND msg_time <= ? ";
  const std::string to_type = ToTypeFilter(params.query_range);
  if (one_session) {
    sql += params.reverse ? "ORDER BY msg_time DESC " : "ORDER BY msg_time ASC ";
  } else {
    // Closes the inner SELECT, which holds the status and time conditions. The type, session kind
    // and limit follow outside it, and their values are bound last for the same reason.
    sql += params.reverse ? "ORDER BY msg_time DESC) " : "ORDER BY msg_time ASC) ";
    sql += "WHERE msg_content_type = ? ";
    if (!to_type.empty())
      sql += "AND to_type = ? ";
    if (params.limit_count != 0)
      sql += "LIMIT ? ";
  }
  YLOG_PRO("Begin query logs by msg content type: {0}") << sql;
  BoundStatement query(db(), sql);
  if (one_session)
    query.Text(params.ids.front()).Text(std::to_string(params.query_range));
  else
    query.Int(kMsgLogStatusDeleted);
  if (params.from_time != 0)
    query.Int(params.from_time);
  if (params.end_time != 0)
    query.Int(params.end_time);
  if (!one_session) {
    query.Int(params.msg_type);
    if (!to_type.empty())
      query.Text(to_type);
    // A negative limit is bound as it is, which SQLite takes as no limit; together with SIZE_MAX
    // below it reads everything, as 0 does.
    if (params.limit_count != 0)
      query.Int(params.limit_count);
  }
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : SIZE_MAX;
  while (out.size() < limit && query.Step() == 100) {
    MsgLog log;
    GetMsglogFromStatement(query.statement(), log);
    if (one_session) {
      if (!IsShown(log))
        continue;
      if (params.limit_count != 0) {
        bool wanted = false;
        // An empty list falls back on the single `msg_type`. Otherwise one match in the list is
        // enough and `msg_type` is not consulted.
        if (params.msg_types.empty())
          wanted = log.msg_content_type == params.msg_type;
        for (MsgLogContentType type : params.msg_types)
          wanted = wanted || log.msg_content_type == type;
        if (!wanted)
          continue;
      }
    }
    ReadBack(log);
    out.push_back(std::move(log));
  }
  return out.size();
}

// Finds the newest message of a session, or of the whole store if `session_id` is empty. A
// statement passed in `kept` is prepared on the first call and reused later. Its SQL depends on
// whether the session id is empty and on `shown_only`, so one kept statement must not be shared
// between calls that differ in either. The excluded type is bound anew each time. The caller holds
// the lock.
bool MsglogService::DoQueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out,
                                       bool shown_only, int32_t excluded_type, std::optional<BoundStatement>* kept) {
  std::optional<BoundStatement> alone;
  std::optional<BoundStatement>& query = kept ? *kept : alone;
  if (query) {
    (void)query->Rewind();
  } else {
    std::string sql = "SELECT * FROM msglog WHERE (msg_content_type <> ?) ";
    if (!session_id.empty())
      sql += "AND to_account=? AND to_type=? ";
    if (shown_only)
      sql += "AND (msg_status = ? OR msg_status = ? OR msg_status = ? OR msg_status = ?) ";
    else if (!session_id.empty())
      sql += "AND msg_status <> ? ";
    // Of several messages with the same newest time, the one with the highest serial wins.
    sql += "ORDER BY msg_time DESC, serial DESC LIMIT 1";
    query.emplace(db(), sql);
  }
  // The values follow the conditions added above, with the same tests; the excluded type comes
  // first because its condition is there in each form.
  query->Int(excluded_type);
  if (!session_id.empty())
    query->Text(session_id).Text(session_type);
  if (shown_only)
    query->Int(kMsgLogStatusUnread).Int(kMsgLogStatusRead).Int(kMsgLogStatusSent).Int(kMsgLogStatusReceipt);
  else if (!session_id.empty())
    query->Int(kMsgLogStatusDeleted);
  const int code = query->Step();
  if (code == 100) {
    GetMsglogFromStatement(query->statement(), out);
    ReadBack(out);
    return true;
  }
  // No message and a failed query both return false; the log line is what tells them apart.
  if (IsSqlFailure(code))
    YLOG_ERR("Query : {0}-{1} Last Message Failed: {2}") << session_id << session_type << code;
  return false;
}

bool MsglogService::QueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // No statement is passed to keep, so one is prepared for this call and dropped afterwards.
  return DoQueryLastMessage(session_id, session_type, out, false, kMsgLogContentNone);
}

size_t MsglogService::GetLastMessageList(const std::list<QueryLastMsgParams>& sessions, std::vector<MsgItem>& out,
                                         int32_t excluded_type) {
  out.clear();
  YLOG_APP("Begin GetLastMessageList");
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Each statement is prepared once for the whole list: with hundreds of
  // sessions, preparing them again for each took longer than running them.
  std::optional<BoundStatement> last;
  std::optional<BoundStatement> times[2], counts[2];  // [team]
  for (const QueryLastMsgParams& session : sessions) {
    MsgItem item;
    // An empty id needs SQL without the session conditions, so it gets its own statement instead
    // of `last`, which was or will be prepared with them. A session without a message is skipped
    // entirely, unread count included.
    if (!DoQueryLastMessage(session.session_id, session.session_type, item.last_msglog, false, excluded_type,
                            session.session_id.empty() ? nullptr : &last))
      continue;
    item.session_id = session.session_id;
    // Selects the slot of each statement pair: false is 0, true is 1. Both the unread times and
    // the count differ in SQL by this, so each kind keeps its own prepared statement.
    const bool team = IsTeamType(session.session_type);
    // The first unread times come from the session's index alone; their
    // count is asked only when there are more than the list keeps.
    std::optional<BoundStatement>& unread = times[team];
    if (unread)
      (void)unread->Rewind();
    else
      unread.emplace(db(), UnreadTimesSql(team));
    unread->Text(session.session_id).Text(session.session_type).Int(kMsgLogStatusUnread).Int(session.read_time);
    while (unread->Step() == 100) {
      // Reached with 100 times listed only when a further row exists, so the warning means at
      // least 101. With exactly 100 unread the loop ends by itself and nothing is logged.
      if (item.unread_times.size() >= kUnreadListLimit) {
        YLOG_WAR("Query unread msgs exceed 100 limit and return 100 unread_msgs, uid:{0}, type:{1}")
            << session.session_id << session.session_type;
        break;
      }
      item.unread_times.push_back(unread->statement().GetInt64Field(0));
    }
    item.unread_count = static_cast<int32_t>(item.unread_times.size());
    // A full list may hide more unread messages, so the true number is counted. With 40 unread the
    // list's size is already the answer and this second query is saved; with 250 the list holds
    // 100 and the count becomes 250.
    if (item.unread_times.size() >= kUnreadListLimit) {
      std::optional<BoundStatement>& count = counts[team];
      if (count)
        (void)count->Rewind();
      else
        count.emplace(db(), UnreadCountSql(team));
      count->Text(session.session_id).Text(session.session_type).Int(kMsgLogStatusUnread).Int(session.read_time);
      item.unread_count = count->Step() == 100 ? count->statement().GetIntField(0) : 0;
    }
    out.push_back(std::move(item));
  }
  YLOG_APP("End GetLastMessageList, Get {0}") << static_cast<uint64_t>(out.size());
  return out.size();
}

int32_t MsglogService::QueryUnreadMsgCount(const std::string& session_id, const std::string& session_type,
                                           int64_t read_time) {
  // Uses the same SQL and the same four values as the count in GetLastMessageList, so both give
  // one answer for a session. 0 is also returned when the query yields no row.
  BoundStatement query(db(), UnreadCountSql(IsTeamType(session_type)));
  query.Text(session_id).Text(session_type).Int(kMsgLogStatusUnread).Int(read_time);
  return query.Step() == 100 ? query.statement().GetIntField(0) : 0;
}

}  // namespace service
}  // namespace yub
