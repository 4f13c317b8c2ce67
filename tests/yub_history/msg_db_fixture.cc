/*
 * Implements the message-history test fixture and a reference answer for text searches that uses
 * no SQL. A test writes through the registered store, reads the rows over a second connection from
 * OpenFile, and compares the store's result with SearchReference, which filters those rows with
 * Passes, then sorts and cuts them.
 */
#include "tests/yub_history/msg_db_fixture.h"

#include <algorithm>

#include "extension/db/sqlite_statement.h"

namespace msg_db_test {

yub::service::MsgLog Row(const std::string& uuid, const std::string& session, const std::string& type,
                         int64_t time, int32_t status, const std::string& from) {
  yub::service::MsgLog log;
  log.uuid = uuid;
  log.to_account = session;
  log.to_type = type;
  log.from_account = from;
  log.msg_time = time;
  log.msg_status = status;
  log.msg_content_type = 0;
  log.msg_body = "body " + uuid;
  return log;
}

MsgDbTest::MsgDbTest() {
  store_ = new yub::service::MsglogService();
  EXPECT_TRUE(core_.core()->RegisterService(store_));
}

MsgDbTest::~MsgDbTest() = default;

std::unique_ptr<base::db::SQLiteDB> MsgDbTest::OpenFile(const std::string& path) {
  auto db = std::make_unique<base::db::SQLiteDB>();
  EXPECT_TRUE(db->Open(path.c_str(), std::string(), 2 | 4 | 65536));
  return db;
}

std::string MsgDbTest::Scalar(base::db::SQLiteDB& db, const std::string& sql) {
  base::db::SQLiteStatement statement;
  // The markers keep a failed query or missing row, and a NULL column, apart from an empty text.
  if (db.Query(statement, sql.c_str()) != 0 || statement.NextRow() != 100)
    return "<none>";
  const char* text = statement.GetTextField(0);
  return text ? text : "<null>";
}

void MsgDbTest::Reopen() {
  // The same service object is reused, so pointers from store() remain valid.
  store_->OnUnLoad();
  ASSERT_TRUE(store_->OnLoad());
}

namespace {

using yub::service::MsgLog;
using yub::service::QueryMsglogOptionsRequestParam;

// SQLite's LIKE folds ASCII letters only.
std::string FoldAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Passes(const MsgLog& log, const QueryMsglogOptionsRequestParam& p) {
  // An empty search term is found in every body.
  if (log.msg_status == 3 || FoldAscii(log.msg_body).find(FoldAscii(p.search_content)) == std::string::npos)
    return false;
  switch (p.query_range) {
    case yub::service::kMsgLogQueryRangeAllTeam:
      if (log.to_type != "1")
        return false;
      break;
    case yub::service::kMsgLogQueryRangeP2P:
      // ids must not be empty for this range, and only its first entry is used.
      if (log.to_type != "0" || log.to_account != p.ids.front())
        return false;
      break;
    default:
      break;
  }
  // Zero means no bound, and both bounds are inclusive: from_time 1050 keeps a row at 1050.
  if ((p.from_time != 0 && log.msg_time < p.from_time) || (p.end_time != 0 && log.msg_time > p.end_time))
    return false;
  const int type = log.msg_content_type;
  return (type <= 6 && type != 5) || type == 100;
}

}  // namespace

std::vector<std::string> SearchReference(const std::vector<MsgLog>& all, const QueryMsglogOptionsRequestParam& p) {
  std::vector<MsgLog> rows;
  for (const MsgLog& log : all)
    if (Passes(log, p))
      rows.push_back(log);
  // Serials break ties between equal times, and reverse flips both keys.
  std::sort(rows.begin(), rows.end(), [&](const MsgLog& a, const MsgLog& b) {
    if (a.msg_time != b.msg_time)
      return p.reverse ? a.msg_time > b.msg_time : a.msg_time < b.msg_time;
    return p.reverse ? a.serial > b.serial : a.serial < b.serial;
  });
  std::vector<std::string> out;
  for (const MsgLog& log : rows) {
    // The limit applies after sorting, so limit 3 with reverse gives the three newest matches; 0
    // means no limit.
    if (p.limit_count != 0 && static_cast<int>(out.size()) == p.limit_count)
      break;
    out.push_back(log.uuid);
  }
  return out;
}

}  // namespace msg_db_test
