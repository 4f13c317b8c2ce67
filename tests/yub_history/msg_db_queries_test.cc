/*
 * Checks the store's reading side: session pages, single lookups, searches by type and text, and
 * unread counts. Rows are written through the store, and where many combinations are tried, a
 * reference computed from a copy in memory must equal the store's answer in content and order. One
 * test reads SQLite's query plans instead of results. Status 3 marks a deleted row, which pages
 * leave out while a lookup by uuid still returns it.
 */
#include "tests/yub_history/msg_db_fixture.h"

#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/msglog_unread_sql.h"

#include <algorithm>
#include <random>

namespace msg_db_test {
namespace {

using yub::service::MsgLog;
using yub::service::QueryMsglogParams;
using MsgDbQueries = MsgDbTest;

// What a page must hold: the first `limit` shown rows of the session inside
// the bounds, in the asked order, with the receipt rule applied.
std::vector<std::string> Reference(const std::vector<MsgLog>& all, const QueryMsglogParams& p, int64_t receipt) {
  std::vector<MsgLog> rows;
  for (const MsgLog& log : all) {
    if (log.to_account != p.session_id || log.to_type != p.session_type || log.msg_status == 3)
      continue;
    // A bound of 0 is no bound. With direction 1, anchor 100 and end 380 take times 101 to 380;
    // with direction 0, anchor 100 and end 50 take times 50 to 99. The anchor's own time is
    // outside in both directions.
    if (p.direction != 0) {
      if (p.anchor_time != 0 && !(log.msg_time > p.anchor_time))
        continue;
      if (p.end_time != 0 && !(log.msg_time <= p.end_time))
        continue;
    } else {
      if (p.anchor_time != 0 && !(log.msg_time < p.anchor_time))
        continue;
      if (p.end_time != 0 && !(log.msg_time >= p.end_time))
        continue;
    }
    rows.push_back(log);
  }
  // The serial breaks ties between equal times, so the order is complete and std::sort, which is
  // not stable, can give only one result. Here reverse means oldest first.
  std::sort(rows.begin(), rows.end(), [&](const MsgLog& a, const MsgLog& b) {
    if (a.msg_time != b.msg_time)
      return p.reverse ? a.msg_time < b.msg_time : a.msg_time > b.msg_time;
    return p.reverse ? a.serial < b.serial : a.serial > b.serial;
  });
  std::vector<std::string> out;
  for (const MsgLog& log : rows) {
    // The limit comes after the sort, so with reverse set a page of direction 0 holds the oldest
    // rows in range, not those nearest the anchor.
    if (static_cast<int>(out.size()) == p.limit_count)
      break;
    // An own message in status 6 is shown as 7 once the receipt time reaches it: with receipt 250,
    // time 250 gives 7 and time 251 stays 6.
    int status = log.msg_status;
    if (receipt > 0 && log.from_account == "me" && status == 6 && log.msg_time <= receipt)
      status = 7;
    out.push_back(log.uuid + ":" + std::to_string(status));
  }
  return out;
}

TEST_F(MsgDbQueries, PagesMatchABruteForceReference) {
  // The seed is fixed, and the expected pages are computed from the very rows written, so the test
  // relies on no particular draw.
  std::mt19937 random(17);
  std::vector<MsgLog> all;
  const char* sessions[] = {"peer", "peer", "peer", "other", "team"};
  for (int i = 0; i < 900; ++i) {
    const std::string session = sessions[random() % 5];
    MsgLog log = Row("m" + std::to_string(i), session, session == "team" ? "1" : "0", 1 + random() % 400,
                     static_cast<int32_t>(1 + random() % 6), random() % 2 ? "me" : session);
    // A stretch of deleted rows wider than a whole window.
    if (session == "peer" && log.msg_time > 150 && log.msg_time < 330)
      log.msg_status = 3;
    ASSERT_TRUE(store()->WriteLog(log));
    // Copied only after WriteLog, which fills in the serial that the reference sorts by.
    all.push_back(log);
  }
  const int64_t receipt = 250;
  ASSERT_TRUE(store()->SaveMsglogReadData({{"peer", receipt, 0, 1, ""}}));

  int cases = 0;
  for (const char* session : {"peer", "team"})
    for (int direction : {0, 1})
      for (int64_t anchor : {0, 100, 340, 200})
        for (int64_t end : {0, 50, 380})
          for (bool reverse : {false, true})
            for (int limit : {1, 20, 150}) {
              QueryMsglogParams p;
              p.session_id = session;
              p.session_type = std::string(session) == "team" ? "1" : "0";
              p.direction = direction;
              p.anchor_time = anchor;
              p.end_time = end;
              p.reverse = reverse;
              p.limit_count = limit;
              std::vector<MsgLog> got;
              store()->QueryLogs(p, got);
              std::vector<std::string> ids;
              for (const MsgLog& log : got)
                ids.push_back(log.uuid + ":" + std::to_string(log.msg_status));
              // The receipt belongs to peer, so the team's pages are compared without one.
              EXPECT_EQ(Reference(all, p, p.session_type == "0" ? receipt : 0), ids)
                  << session << " dir " << direction << " anchor " << anchor << " end " << end << " rev "
                  << reverse << " limit " << limit;
              ++cases;
            }
  // 2 sessions * 2 directions * 4 anchors * 3 ends * 2 orders * 3 limits = 288, which shows that
  // no combination was skipped.
  EXPECT_EQ(288, cases);
}

TEST_F(MsgDbQueries, ReadBackAndSingleLookups) {
  MsgLog in = Row("r1", "peer", "0", 10, 1, "peer");
  ASSERT_TRUE(store()->WriteLog(in));
  MsgLog out;
  ASSERT_TRUE(store()->QueryLogBySerial(in.serial, out));
  // The row is stored under its session, peer, but an incoming message of a type 0 session reads
  // back as addressed to the own account. A team row keeps the team.
  EXPECT_EQ("me", out.to_account);
  MsgLog team = Row("r2", "team", "1", 11, 1, "x");
  ASSERT_TRUE(store()->WriteLog(team));
  ASSERT_TRUE(store()->QueryLogByUUID("r2", out));
  EXPECT_EQ("team", out.to_account);
  ASSERT_TRUE(store()->SetMessagesDeleted("team", "1"));
  ASSERT_TRUE(store()->QueryLogByUUID("r2", out));
  // SetMessagesDeleted only marks the row, so the uuid lookup still finds it, while
  // QueryLastMessage passes over it and finds nothing.
  EXPECT_EQ(3, out.msg_status);
  EXPECT_FALSE(store()->QueryLastMessage("team", "1", out));
  EXPECT_TRUE(store()->QueryLastMessage("peer", "0", out));
  EXPECT_EQ("r1", out.uuid);
}

// One params object is carried from query to query, so each step also runs with the settings that
// earlier steps left in it.
TEST_F(MsgDbQueries, OptionQueriesByTypeAndText) {
  int n = 0;
  for (int type : {0, 1, 5, 6, 100, 10, 0}) {
    MsgLog log = Row("o" + std::to_string(n), "team", "1", 100 + n, 2, "x");
    log.msg_content_type = type;
    log.msg_body = "hello " + std::to_string(type);
    ++n;
    ASSERT_TRUE(store()->WriteLog(log));
  }
  yub::service::QueryMsglogOptionsRequestParam p;
  p.query_range = yub::service::kMsgLogQueryRangeAll;
  p.search_content = "hello";
  p.msg_type = yub::service::kMsgLogContentNone;
  std::vector<MsgLog> out;
  EXPECT_EQ(5u, store()->QueryLogsByOptions(p, out));  // no notification (5), no type 10
  // The notification is left out when no type is asked for, but is found when its own type is.
  p.msg_type = yub::service::kMsgLogContentNotification;
  EXPECT_EQ(1u, store()->QueryLogsByOptions(p, out));
  p.search_content.clear();
  p.msg_type = yub::service::kMsgLogContentText;
  p.query_range = yub::service::kMsgLogQueryRangeAllTeam;
  EXPECT_EQ(2u, store()->QueryLogsByOptions(p, out));
  p.query_range = yub::service::kMsgLogQueryRangeAllP2P;
  EXPECT_EQ(0u, store()->QueryLogsByOptions(p, out));
  p.query_range = yub::service::kMsgLogQueryRangeTeam;
  p.ids = {"team"};
  p.limit_count = 10;
  p.msg_types = {yub::service::kMsgLogContentImage, yub::service::kMsgLogContentFile};
  // The two listed types bring one row each; the two text rows stay out although msg_type still
  // asks for text.
  EXPECT_EQ(2u, store()->QueryLogsByOptions(p, out));
  p.ids.clear();
  // An empty id list matches no session rather than every session, and a range the store does not
  // know finds nothing either.
  EXPECT_EQ(0u, store()->QueryLogsByOptions(p, out));
  p.query_range = yub::service::kMsgLogQueryRangeUnknown;
  EXPECT_EQ(0u, store()->QueryLogsByOptions(p, out));
  p.query_range = static_cast<yub::service::MsgLogQueryRange>(42);
  EXPECT_EQ(0u, store()->QueryLogsByOptions(p, out));

  // No body holds boss, so the five hits come from this lookup, which turns the nick into x, the
  // sender of these rows. The limit of 0 does not cut the result, and msg_types, still set from
  // above, does not narrow it.
  store()->SetTeamNickLookup([](const std::string& team, const std::string& nick) {
    return team == "team" && nick == "boss" ? std::list<std::string>{"x"} : std::list<std::string>{};
  });
  p.query_range = yub::service::kMsgLogQueryRangeTeam;
  p.ids = {"team"};
  p.search_content = "boss";
  p.msg_type = yub::service::kMsgLogContentNone;
  p.limit_count = 0;
  EXPECT_EQ(5u, store()->QueryLogsByOptions(p, out));
}

// A store as the version before the time index made it: the same tables and
// rows, no "timeindex" and no body index, version 1.
void DowngradeToTheFirstVersion(base::db::SQLiteDB& db) {
  // None of these statements touches the rows of msglog, so the next opening has to index messages
  // that are already there.
  for (const char* statement : {"DROP INDEX timeindex", "DROP TRIGGER msglog_body_index_insert",
                                "DROP TRIGGER msglog_body_index_delete", "DROP TRIGGER msglog_body_index_update",
                                "DROP TABLE msglog_body_index", "UPDATE version SET version = 1"})
    ASSERT_EQ(0, db.Query(statement)) << statement;
}

TEST_F(MsgDbQueries, TextSearchOverEverySessionFollowsTheTimeOrderToItsLimit) {
  std::mt19937 random(7);
  std::vector<MsgLog> all;
  ASSERT_TRUE(store()->RunInTransaction([&] {
    for (int i = 0; i < 600; ++i) {
      const int64_t time = 1000 + static_cast<int64_t>(random() % 200);  // many equal times
      // The divisors mix the traits: row 44 is deleted and holds the rare text, row 13 is a
      // notification with the common word.
      MsgLog log = Row("m" + std::to_string(i), "s" + std::to_string(i % 7), i % 3 == 0 ? "1" : "0", time,
                       i % 11 == 0 ? 3 : 2);
      log.msg_content_type = i % 13 == 0 ? 5 : 0;
      log.msg_body = i % 4 == 0 ? "a rare 50%_off deal" : (i % 5 == 0 ? "nothing here" : "a common word");
      EXPECT_TRUE(store()->WriteLog(log));
      all.push_back(log);
    }
  }));
  struct Case {
    const char* name;
    const char* term;
    yub::service::MsgLogQueryRange range;
    bool reverse;
    int limit;
    int64_t from, end;
  };
  // In these cases reverse goes with newest first, the opposite of its sense for the pages above.
  // The term % may find only the rare bodies, which hold that character, and the term with a quote
  // finds nothing, since no body has one.
  const Case cases[] = {
      {"common term, newest first", "common", yub::service::kMsgLogQueryRangeAll, true, 100, 0, 0},
      {"common term, oldest first", "common", yub::service::kMsgLogQueryRangeAll, false, 100, 0, 0},
      {"teams only", "common", yub::service::kMsgLogQueryRangeAllTeam, true, 30, 0, 0},
      {"within times", "common", yub::service::kMsgLogQueryRangeAll, true, 50, 1050, 1120},
      {"no limit", "common", yub::service::kMsgLogQueryRangeAll, true, 0, 0, 0},
      {"% and _ are literal", "50%_off", yub::service::kMsgLogQueryRangeAll, true, 100, 0, 0},
      {"a wildcard term matches only itself", "%", yub::service::kMsgLogQueryRangeAll, true, 500, 0, 0},
      {"an underscore alone", "_o", yub::service::kMsgLogQueryRangeAll, false, 500, 0, 0},
      {"a quote is a character", "it's", yub::service::kMsgLogQueryRangeAll, true, 100, 0, 0},
  };
  // The new store is searched first because the downgrade changes the same file. Both passes use
  // the same rows and must give the same answers.
  for (const bool upgraded : {false, true}) {
    if (upgraded) {
      {
        auto db = OpenFile(db_path());
        DowngradeToTheFirstVersion(*db);
      }
      // A logout and a login: a new store object opens the file again.
      core_.core()->UnRegisterService(store_);
      store_->Release();
      store_ = new yub::service::MsglogService();
      // Registering opens the file and upgrades it, so the version and the index can be checked
      // right after.
      ASSERT_TRUE(core_.core()->RegisterService(store_));
      auto db = OpenFile(db_path());
      EXPECT_EQ("3", Scalar(*db, "SELECT version FROM version"));
      EXPECT_EQ("1", Scalar(*db, "SELECT count(*) FROM sqlite_master WHERE name='timeindex'"));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (upgraded ? ", upgraded store" : ""));
      yub::service::QueryMsglogOptionsRequestParam p;
      p.query_range = c.range;
      p.search_content = c.term;
      p.msg_type = yub::service::kMsgLogContentNone;
      p.reverse = c.reverse;
      p.limit_count = c.limit;
      p.from_time = c.from;
      p.end_time = c.end;
      std::vector<MsgLog> out;
      store()->QueryLogsByOptions(p, out);
      std::vector<std::string> got;
      for (const MsgLog& log : out)
        got.push_back(log.uuid);
      // Lists are compared, not sets, so the order among equal times counts too.
      EXPECT_EQ(SearchReference(all, p), got);
    }
  }
}

// A session's unread rows and their count are found through that session's
// own index: never through the status-and-time index, which holds the unread
// rows of every session, so that a recount would grow with the history. The
// session list's times and counts read that index alone, not the rows.
TEST_F(MsgDbQueries, UnreadQueriesOfASessionUseTheSessionsIndex) {
  auto db = OpenFile(db_path());
  // COVERING INDEX in a plan means that SQLite answers from the index without reading the table.
  // The mark-read statement has to change rows, so only the name of its index is asked for.
  const struct {
    const char* sql;
    const char* index;
  } cases[] = {
      {yub::service::UnreadTimesSql(true), "COVERING INDEX idtypestatusindex"},
      {yub::service::UnreadCountSql(true), "COVERING INDEX idtypestatusindex"},
      {yub::service::UnreadTimesSql(false), "COVERING INDEX fromtypestatustimeindex"},
      {yub::service::UnreadCountSql(false), "COVERING INDEX fromtypestatustimeindex"},
      {yub::service::MarkReadUpToSql(), "idtypestatusindex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    base::db::SQLiteStatement plan;
    // EXPLAIN QUERY PLAN describes a statement without running it, so the update among them
    // changes nothing and parameters can stay unbound.
    ASSERT_EQ(0, db->Query(plan, (std::string("EXPLAIN QUERY PLAN ") + c.sql).c_str()));
    std::string details;
    // Column 3 holds the readable detail. A null becomes empty text, because std::string must not
    // be built from a null pointer.
    while (plan.NextRow() == 100)
      details += std::string(plan.GetTextField(3) ? plan.GetTextField(3) : "") + "\n";
    EXPECT_NE(std::string::npos, details.find(c.index)) << details;
  }
}

TEST_F(MsgDbQueries, UnreadListsAndCounts) {
  for (int i = 0; i < 150; ++i) {
    MsgLog p2p = Row("p" + std::to_string(i), "peer", "0", 10 + i, 1, "peer");
    ASSERT_TRUE(store()->WriteLog(p2p));
    MsgLog team = Row("t" + std::to_string(i), "team", "1", 10 + i, i < 120 ? 1 : 2, "x");
    ASSERT_TRUE(store()->WriteLog(team));
  }
  EXPECT_EQ(120, store()->QueryUnreadMsgCount("team", "1", 0));
  // The time bound is exclusive: peer has times 10 to 159, and those after 19 are 20 to 159, which
  // makes 140.
  EXPECT_EQ(140, store()->QueryUnreadMsgCount("peer", "0", 19));
  std::vector<yub::service::MsgItem> items;
  // Three sessions are asked for but two items come back, as the third has no message.
  EXPECT_EQ(2u, store()->GetLastMessageList({{"peer", "0", 0}, {"team", "1", 0}, {"none", "0", 0}}, items,
                                            yub::service::kMsgLogContentNone));
  // The list of times stops at 100 while unread_count gives the full 150, so the size of the list
  // must not be taken for the count.
  EXPECT_EQ(100u, items[0].unread_times.size());
  EXPECT_EQ(150, items[0].unread_count);
  EXPECT_EQ("p149", items[0].last_msglog.uuid);
  EXPECT_EQ(120, items[1].unread_count);
}

}  // namespace
}  // namespace msg_db_test
