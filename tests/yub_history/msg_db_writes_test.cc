/*
 * Exercises the store's writes: single rows, batches, status changes, deletes, receipts, and
 * writes that find no room left. Rows are written through the store and read back by uuid, and
 * both the returned boolean and the stored values are compared, because several calls answer true
 * without changing a row. The last two tests set the page limit on the store's own connection, so
 * that SQLite itself refuses to grow the file, and check what is reported and what survives.
 */
#include "tests/yub_history/msg_db_fixture.h"

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "yub_lib/helper/talk_helper.h"
#include "yub_service/db/store_failure.h"

namespace msg_db_test {
namespace {

using yub::service::MsgLog;
using MsgDbWrites = MsgDbTest;

// Characters with a meaning in SQL text or in LIKE patterns, alone and combined.
const char* const kHostile[] = {"'", "%", "_", "\\", "');DROP TABLE msglog;--", "a'b\"c", "100%_\\'"};

TEST_F(MsgDbWrites, HostileTextsAreStoredAndMatchedLiterally) {
  int n = 0;
  for (const char* text : kHostile) {
    SCOPED_TRACE(text);
    // The text serves as part of the uuid, as session, sender, body and setting at once, so it is
    // tried both as a stored value and as a lookup key.
    MsgLog log = Row(std::string("u") + text, text, "0", 100 + n++, yub::service::kMsgLogStatusRead, text);
    log.msg_body = text;
    log.setting = text;
    ASSERT_TRUE(store()->WriteLog(log));
    MsgLog back;
    ASSERT_TRUE(store()->QueryLogByUUID(log.uuid, back));
    EXPECT_EQ(text, back.msg_body);
    EXPECT_EQ(text, back.setting);
    EXPECT_TRUE(store()->SetMsglogLocalExt(log.uuid, text));
    EXPECT_TRUE(store()->SetMsglogStatus(log.uuid, yub::service::kMsgLogStatusSent));
    ASSERT_TRUE(store()->QueryLogByUUID(log.uuid, back));
    EXPECT_EQ(text, back.local_ext);
    EXPECT_EQ(6, back.msg_status);
  }
  // A search for each text finds exactly the message holding it.
  for (const char* text : kHostile) {
    SCOPED_TRACE(text);
    yub::service::QueryMsglogOptionsRequestParam params;
    params.query_range = yub::service::kMsgLogQueryRangeAll;
    params.search_content = text;
    params.msg_type = yub::service::kMsgLogContentNone;
    std::vector<MsgLog> found;
    store()->QueryLogsByOptions(params, found);
    std::set<std::string> bodies;
    for (const MsgLog& log : found)
      bodies.insert(log.msg_body);
    // A found body need only contain the text: the single quote is in four of the seven. If %
    // worked as a wildcard, it would bring bodies without that character, and they would fail
    // here.
    for (const std::string& body : bodies)
      EXPECT_NE(std::string::npos, body.find(text)) << body;
    EXPECT_EQ(1u, bodies.count(text));
  }
  auto db = OpenFile(db_path());
  // All seven rows are still there, so the DROP TABLE text was stored and not run.
  EXPECT_EQ(std::to_string(std::size(kHostile)), Scalar(*db, "SELECT count(*) FROM msglog"));
}

TEST_F(MsgDbWrites, DuplicateIdsAndBatches) {
  MsgLog first = Row("dup", "peer", "0", 10);
  ASSERT_TRUE(store()->WriteLog(first));
  // WriteLog puts the new row's serial into its argument. A second row with the same uuid is
  // refused, even for another session.
  EXPECT_GT(first.serial, 0);
  MsgLog second = Row("dup", "other", "0", 20);
  EXPECT_FALSE(store()->WriteLog(second));

  // A known uuid does not make the batch fail; it is passed over, and dup keeps the time 10 of its
  // first write instead of 30.
  std::list<MsgLog> batch = {Row("dup", "x", "0", 30), Row("b1", "peer", "0", 40), Row("b2", "peer", "1'", 50)};
  batch.back().msg_content_type = 1;
  batch.back().msg_body.clear();
  // A row of content type 1 with an empty body reads back with its attachment as the body.
  batch.back().msg_attach = R"({"url":"http://h/i"})";
  EXPECT_TRUE(store()->WriteLogs(batch, true));
  MsgLog back;
  ASSERT_TRUE(store()->QueryLogByUUID("dup", back));
  EXPECT_EQ(10, back.msg_time);
  ASSERT_TRUE(store()->QueryLogByUUID("b2", back));
  EXPECT_EQ("1'", back.to_type);  // a hostile session type is only a value
  EXPECT_EQ(back.msg_attach, back.msg_body);

  // Of two incoming entries with the stored id b1, only the first is marked as repeated. The third
  // must be compared as a plain value; read as SQL, its OR 1=1 would match any row.
  std::list<base::core::Property> incoming(3);
  auto it = incoming.begin();
  (it++)->put_string(yub::kTalkTagClientMsgId, "b1");
  (it++)->put_string(yub::kTalkTagClientMsgId, "b1");
  it->put_string(yub::kTalkTagClientMsgId, "x') OR 1=1 --");
  EXPECT_TRUE(store()->FilterRepeatedLogs(incoming));
  it = incoming.begin();
  EXPECT_EQ("1", (it++)->get_string(yub::kTalkTagRepeated));
  EXPECT_FALSE((it++)->has_tag(yub::kTalkTagRepeated));
  EXPECT_FALSE(it->has_tag(yub::kTalkTagRepeated));
}

TEST_F(MsgDbWrites, StatusRulesAndDeletes) {
  // WriteLog takes a non-const reference, which cannot bind to a temporary. The dereferenced
  // unique_ptr gives an lvalue that lives to the end of the statement.
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("a", "peer", "0", 100, 1))));
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("b", "peer", "0", 200, 1))));
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("c", "team", "1", 300, 1))));
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("d", "team", "1", 500, 1))));

  EXPECT_TRUE(store()->SetMessagesRead("peer", "0"));
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("a", log));
  EXPECT_EQ(2, log.msg_status);

  EXPECT_TRUE(store()->SetMessagesDeleted("peer", "0"));
  // Both of these calls by uuid answer true for a row marked deleted, yet its status 3 stays. The
  // second still hands back the session id and type.
  EXPECT_TRUE(store()->SetMsglogStatus("a", 6));
  std::string id, type;
  EXPECT_TRUE(store()->UpdateMsglogStatusAndTime("b", 6, 9, 999, true, id, type));
  ASSERT_TRUE(store()->QueryLogByUUID("a", log));
  EXPECT_EQ(3, log.msg_status);
  EXPECT_TRUE(store()->SetMsglogStatus(log.serial, 6));  // by serial the mark is not protected
  ASSERT_TRUE(store()->QueryLogByUUID("a", log));
  EXPECT_EQ(6, log.msg_status);
  ASSERT_TRUE(store()->QueryLogByUUID("b", log));
  EXPECT_EQ(3, log.msg_status);
  EXPECT_EQ("peer", id);
  EXPECT_EQ("0", type);

  // The third argument is stored as text in backup_ext1, and a 0 reads back as empty. With 0 and
  // false after it, the message time stays 300.
  EXPECT_TRUE(store()->UpdateMsglogStatusAndTime("c", 6, 77, 0, false, id, type));
  ASSERT_TRUE(store()->QueryLogByUUID("c", log));
  EXPECT_EQ("77", log.backup_ext1);
  EXPECT_EQ(300, log.msg_time);
  EXPECT_TRUE(store()->UpdateMsglogStatusAndTime("c", 6, 0, 0, false, id, type));
  ASSERT_TRUE(store()->QueryLogByUUID("c", log));
  EXPECT_EQ("", log.backup_ext1);

  // The bounds are exclusive: 300 to 500 keeps c and d, which lie exactly on them, and 299 to 501
  // removes both. A start after the end is refused, while a range that holds nothing is a success.
  EXPECT_FALSE(store()->DeleteMessagesByTime("team", "1", 600, 100));
  EXPECT_TRUE(store()->DeleteMessagesByTime("team", "1", 300, 300));
  EXPECT_TRUE(store()->DeleteMessagesByTime("team", "1", 300, 500));  // both bounds kept
  EXPECT_TRUE(store()->QueryLogByUUID("c", log));
  EXPECT_TRUE(store()->DeleteMessagesByTime("team", "1", 299, 501));
  EXPECT_FALSE(store()->QueryLogByUUID("c", log));
  EXPECT_FALSE(store()->QueryLogByUUID("d", log));

  // Unlike SetMessagesDeleted, this removes the rows, so the lookup by uuid finds nothing
  // afterwards.
  EXPECT_TRUE(store()->SetAllMessageDeletedBySessionType("0"));
  EXPECT_FALSE(store()->QueryLogByUUID("a", log));
}

TEST_F(MsgDbWrites, SettingsBatchAndRollback) {
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("s1", "peer", "0", 1))));
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("s2", "peer", "0", 2))));
  EXPECT_TRUE(store()->BatchSetMsglogSetting({{"s1", "{\"team_msg_ack_sent\":true}"}, {"s2", "'"}}));
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("s2", log));
  EXPECT_EQ("'", log.setting);
  // An id without a row does not make the batch fail, and an empty batch counts as a success too.
  EXPECT_TRUE(store()->BatchSetMsglogStatus({"s1", "s2", "missing"}, 2));
  ASSERT_TRUE(store()->QueryLogByUUID("s1", log));
  EXPECT_EQ(2, log.msg_status);
  EXPECT_TRUE(store()->BatchSetMsglogSetting({}));
}

TEST_F(MsgDbWrites, ReceiptDataAndLastTimes) {
  EXPECT_EQ(0, store()->GetLastMessageTime());
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("t", "peer", "0", 1234, 6, "me"))));
  EXPECT_EQ(1234, store()->GetLastMessageTime());
  EXPECT_TRUE(store()->ClearMsgLog());
  // The last time outlives the messages: clearing them leaves 1234, and the earlier time 5 does
  // not lower it.
  EXPECT_EQ(1234, store()->GetLastMessageTime());
  EXPECT_TRUE(store()->UpdateMsglogExtent(5));
  EXPECT_EQ(1234, store()->GetLastMessageTime());
  store()->SetTemperaryLastMessageTime(77);
  EXPECT_EQ(77, store()->GetTemperaryLastMessageTime());

  std::list<yub::service::MsglogReceiptData> data;
  for (int i = 0; i < 150; ++i)
    data.push_back({"s'" + std::to_string(i), i, i, i, "'"});
  EXPECT_TRUE(store()->SaveMsglogReadData(data));
  std::list<yub::service::MsglogReceiptData> out;
  EXPECT_TRUE(store()->QueryMsglogReadData(out));
  // Of the 150 entries the query gives the 100 latest, newest first, which are 149 down to 50.
  ASSERT_EQ(100u, out.size());
  EXPECT_EQ("s'149", out.front().session_id);
  EXPECT_EQ(50, out.back().sync_time);
}

// Writes that find the database full: those that say so raise the
// storage-full report once, the others only log. The store is made full for
// real: every change to the message tables also writes a large row, and the
// file may not grow.
TEST_F(MsgDbWrites, FullDatabaseIsReportedByTheWritesThatSayIt) {
  // Each write must fail; reports tells only whether the failure also raises the storage-full
  // report.
  struct Case {
    const char* name;
    bool reports;
    std::function<bool(yub::service::MsglogService*)> write;
  };
  const Case cases[] = {
      {"insert", true, [](auto* s) { return s->WriteLog(*std::make_unique<MsgLog>(Row("new", "peer", "0", 9))); }},
      {"rewrite", true, [](auto* s) { return s->UpdateLog("kept", *std::make_unique<MsgLog>(Row("kept", "x", "0", 9))); }},
      {"batch insert", true, [](auto* s) {
         std::list<MsgLog> logs{Row("b1", "peer", "0", 9), Row("b2", "peer", "0", 9)};
         return s->WriteLogs(logs, false);
       }},
      {"send ack", true, [](auto* s) {
         std::string id, type;
         return s->UpdateMsglogStatusAndTime("kept", 6, 42, 9, false, id, type);
       }},
      {"settings batch", true, [](auto* s) { return s->BatchSetMsglogSetting({{"kept", "{}"}}); }},
      {"last message time", true, [](auto* s) { return s->UpdateMsglogExtent(9); }},
      {"mark read", false, [](auto* s) { return s->SetMessagesRead("peer", "0"); }},
      {"status", false, [](auto* s) { return s->SetMsglogStatus("kept", 2); }},
  };
  std::atomic<int> reports{0};
  // The reporter refers to a local counter, so it is taken off below before that counter goes out
  // of scope.
  yub::service::SetStoreFullReporter([&reports] { ++reports; });
  // Stored as unread so that the mark-read case has a row to change; an update that touches no row
  // fires no trigger and would not run out of room.
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("kept", "peer", "0", 1, yub::service::kMsgLogStatusUnread))));
  {
    // The page limit belongs to a connection, so it has to be set on the store's own, under the
    // store's lock.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    // The limit comes last because the table and the triggers need pages themselves. SQLite does
    // not set it below the current size, so 1 keeps the file as large as it is. The 100000 bytes
    // matter because a small row could still fit into free space in existing pages.
    for (const char* sql : {"CREATE TABLE filler(b BLOB)",
                            "CREATE TRIGGER grow_i AFTER INSERT ON msglog BEGIN INSERT INTO filler VALUES(zeroblob(100000)); END",
                            "CREATE TRIGGER grow_u AFTER UPDATE ON msglog BEGIN INSERT INTO filler VALUES(zeroblob(100000)); END",
                            "CREATE TRIGGER grow_e AFTER INSERT ON msglog_extend BEGIN INSERT INTO filler VALUES(zeroblob(100000)); END",
                            "PRAGMA max_page_count = 1"})
      ASSERT_EQ(0, store()->db().Query(sql)) << sql;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = reports.load();
    EXPECT_FALSE(c.write(store()));
    // Exactly one report per failed write, also for the batch of two rows.
    EXPECT_EQ(before + (c.reports ? 1 : 0), reports.load());
  }
  yub::service::SetStoreFullReporter(nullptr);
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("kept", log));
  EXPECT_EQ(1, log.msg_time) << "nothing of the failed writes is stored";
  EXPECT_EQ("", log.backup_ext1);
  EXPECT_FALSE(store()->QueryLogByUUID("b1", log));
}

// A write of a group that finds the file full makes SQLite end the group's
// transaction at once, taking the group's earlier writes with it. The group's
// later writes must not then commit one by one, as if the group had stood:
// nothing of the group is stored, and the group answers that it failed.
TEST_F(MsgDbWrites, GroupWhoseTransactionAFullFileEndedStoresNothingMore) {
  ASSERT_TRUE(store()->WriteLog(*std::make_unique<MsgLog>(Row("kept", "peer", "0", 1, yub::service::kMsgLogStatusUnread))));
  {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    // No trigger adds large rows here: g1 has to fit into the room that is left, and only the
    // 200000 characters of g2 go beyond it.
    ASSERT_EQ(0, store()->db().Query("PRAGMA max_page_count = 1"));
  }
  std::vector<std::string> answered;
  const bool committed = store()->RunInTransaction([&] {
    MsgLog first = Row("g1", "peer", "0", 2);
    MsgLog large = Row("g2", "peer", "0", 3);
    large.msg_body.assign(200000, 'x');
    MsgLog after = Row("g3", "peer", "0", 4);
    std::list<MsgLog> batch{Row("g4", "peer", "0", 5), Row("g5", "peer", "0", 6)};
    std::string id, type;
    // A braced list is evaluated from left to right, so the writes run in the order shown. g3 is
    // as small as g1 and would fit, so its failure comes from the ended transaction and not from a
    // lack of room.
    for (bool ok : {store()->WriteLog(first), store()->WriteLog(large), store()->WriteLog(after),
                    store()->WriteLogs(batch, false),
                    store()->UpdateMsglogStatusAndTime("kept", yub::service::kMsgLogStatusSent, 42, 9, false, id, type)})
      answered.push_back(ok ? "ok" : "failed");
  });
  EXPECT_FALSE(committed);
  EXPECT_EQ(answered, (std::vector<std::string>{"ok", "failed", "failed", "failed", "failed"}));
  MsgLog log;
  for (const char* id : {"g1", "g2", "g3", "g4", "g5"})
    EXPECT_FALSE(store()->QueryLogByUUID(id, log)) << id;
  // This row was committed before the group began, so it survives, and it is still unread because
  // the group's status change was refused.
  ASSERT_TRUE(store()->QueryLogByUUID("kept", log));
  EXPECT_EQ(yub::service::kMsgLogStatusUnread, log.msg_status);
}

}  // namespace
}  // namespace msg_db_test
