#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_lib/session/session_helper.h"
#include "yub_service/service/session/session_row.h"
#include "yub_service/service/session/session_service.h"

namespace {

using yub::service::SessionData;
using yub::service::SessionService;

SessionData Session(const std::string& id, const std::string& type, int64_t time, uint32_t unread = 0) {
  SessionData data(id, type);
  data.msg_time = time;
  data.msg_type = 0;
  data.msg_body = "it's " + id;
  data.msg_client_id = "c-" + id;
  data.msg_sender_id = "s-" + id;
  data.last_readed_msg_timetag = time - 1;
  data.unread_count = unread;
  data.extend_data = "ext '" + id + "'";
  return data;
}

class SessionStore : public ::testing::Test {
 protected:
  SessionStore() {
    store_ = new SessionService();
    EXPECT_TRUE(core_.core()->RegisterService(store_));
  }
  // Runs SQL on a second connection to the file.
  void RawExec(const std::string& sql) {
    base::db::SQLiteDB db;
    ASSERT_TRUE(db.Open((core_.user_directory() + "session_data.db").c_str(), std::string(), 2 | 4 | 65536));
    ASSERT_EQ(0, db.Query(sql.c_str()));
    ASSERT_TRUE(db.Close());
  }
  std::vector<SessionData> All() {
    std::vector<SessionData> out;
    store_->QueryAllSessionData(out, 1000);
    return out;
  }

  testing_support::ScopedCoreZero core_{"me"};
  SessionService* store_ = nullptr;
};

// Ids and texts a host or a peer may send: quotes, separators, SQL.
const char* const kHostileIds[] = {"plain", "o'brien", "a#b", "x'); DROP TABLE sessiondata;--", "%_\\", "名字"};

TEST_F(SessionStore, EveryWriteRoundTripsHostileIds) {
  for (const char* id : kHostileIds) {
    SCOPED_TRACE(id);
    SessionData data = Session(id, "0", 100, 2);
    data.is_robot_session = true;
    ASSERT_TRUE(store_->WriteSessionData(data));
    SessionData back;
    ASSERT_TRUE(store_->QuerySessionDataById(id, "0", back));
    EXPECT_EQ(id, back.id);
    EXPECT_EQ("0", back.type);
    EXPECT_EQ(2u, back.unread_count);
    EXPECT_EQ(data.msg_body, back.msg_body);
    EXPECT_EQ(data.msg_client_id, back.msg_client_id);
    EXPECT_EQ(data.msg_sender_id, back.msg_sender_id);
    EXPECT_EQ(99, back.last_readed_msg_timetag);
    EXPECT_TRUE(back.is_robot_session);
    EXPECT_EQ(data.extend_data, back.extend_data);

    ASSERT_TRUE(store_->SetSessionTop("0", id, true));
    ASSERT_TRUE(store_->SetSessionExtendData("0", id, "it's '%' ext"));
    ASSERT_TRUE(store_->UpdateSessionDataMsgStatusAndTime(id, "0", "ignored", 6, 0));
    ASSERT_TRUE(store_->ResetSessionDataUnreadCount(id, "0"));
    ASSERT_TRUE(store_->SetSessionDataRemovedFlag(id, "0"));
    ASSERT_TRUE(store_->QuerySessionDataById(id, "0", back));
    EXPECT_TRUE(back.placed_on_top);
    EXPECT_EQ("it's '%' ext", back.extend_data);
    EXPECT_EQ(2, back.msg_status);  // the reset came last
    EXPECT_EQ(0u, back.unread_count);
    EXPECT_EQ(100, back.msg_time);
    EXPECT_TRUE(back.removed);
  }
  EXPECT_EQ(std::size(kHostileIds), All().size());
  // Swapped arguments address another key and change nothing.
  ASSERT_TRUE(store_->SetSessionTop("plain", "0", false));
  SessionData plain;
  ASSERT_TRUE(store_->QuerySessionDataById("plain", "0", plain));
  EXPECT_TRUE(plain.placed_on_top);
  // Deleting the hostile one leaves the table and the others.
  ASSERT_TRUE(store_->DeleteRecentSession("x'); DROP TABLE sessiondata;--", "0"));
  EXPECT_EQ(std::size(kHostileIds) - 1, All().size());
}

TEST_F(SessionStore, InsertsAndUpdates) {
  ASSERT_TRUE(store_->WriteSessionData(Session("a", "0", 10)));
  // A plain insert of a stored key fails and keeps the row.
  SessionData again = Session("a", "0", 99);
  EXPECT_FALSE(store_->WriteSessionData(again));
  SessionData back;
  ASSERT_TRUE(store_->QuerySessionDataById("a", "0", back));
  EXPECT_EQ(10, back.msg_time);
  // A list with one stored key writes none of its records.
  EXPECT_FALSE(store_->WriteSessionList({Session("b", "0", 1), Session("a", "0", 2), Session("c", "0", 3)}));
  EXPECT_FALSE(store_->QuerySessionDataById("b", "0", back));
  EXPECT_TRUE(store_->WriteSessionList({}));
  EXPECT_TRUE(store_->WriteSessionList({Session("b", "1", 1), Session("c'", "5", 3)}));
  EXPECT_EQ(3u, All().size());

  // One-row update: every column but the key; a missing row is no failure.
  SessionData changed = Session("a", "0", 50, 7);
  changed.msg_body = "new 'body'";
  EXPECT_TRUE(store_->UpdateSessionData(changed));
  ASSERT_TRUE(store_->QuerySessionDataById("a", "0", back));
  EXPECT_EQ("new 'body'", back.msg_body);
  EXPECT_EQ(7u, back.unread_count);
  EXPECT_TRUE(store_->UpdateSessionData(Session("ghost", "0", 1)));
  EXPECT_FALSE(store_->QuerySessionDataById("ghost", "0", back));

  // The map form takes ready keys and leaves id and type alone.
  std::map<std::string, SessionData> batch;
  batch["b#1"] = Session("other", "9", 77, 4);
  batch["c'#5"] = Session("c'", "5", 78, 5);
  EXPECT_TRUE(store_->UpdateSessionData(batch));
  ASSERT_TRUE(store_->QuerySessionDataById("b", "1", back));
  EXPECT_EQ("b", back.id);
  EXPECT_EQ(77, back.msg_time);
  EXPECT_EQ(4u, back.unread_count);
  EXPECT_TRUE(store_->UpdateSessionData(std::map<std::string, SessionData>()));

  // Status with and without a time.
  EXPECT_TRUE(store_->UpdateSessionDataMsgStatusAndTime("a", "0", "", 5, 0));
  ASSERT_TRUE(store_->QuerySessionDataById("a", "0", back));
  EXPECT_EQ(5, back.msg_status);
  EXPECT_EQ(50, back.msg_time);
  EXPECT_TRUE(store_->UpdateSessionDataMsgStatusAndTime("a", "0", "", 6, 60));
  ASSERT_TRUE(store_->QuerySessionDataById("a", "0", back));
  EXPECT_EQ(6, back.msg_status);
  EXPECT_EQ(60, back.msg_time);
}

TEST_F(SessionStore, ListQueriesAndDeletes) {
  ASSERT_TRUE(store_->WriteSessionList({Session("a", "0", 30), Session("b", "0", 10), Session("t", "1", 20),
                                        Session("s", "5", 40)}));
  std::vector<SessionData> out;
  EXPECT_EQ(2u, store_->QueryLastFewSessionData(out, 2));
  EXPECT_EQ("s", out[0].id);
  EXPECT_EQ("a", out[1].id);
  EXPECT_EQ(0u, store_->QueryLastFewSessionData(out, 0));
  EXPECT_EQ(4u, store_->QueryLastFewSessionData(out, -1));
  EXPECT_EQ("b", out[3].id);
  // Rows without an id are left out of both lists.
  RawExec("INSERT INTO sessiondata(uuid_type, uuid, to_type, msg_time) VALUES('#0', '', '0', 99)");
  EXPECT_EQ(4u, store_->QueryAllSessionData(out, 0));
  EXPECT_EQ(4u, store_->QueryLastFewSessionData(out, 10));

  EXPECT_TRUE(store_->SetAllSessionMsgDeletedByType("0"));
  SessionData back;
  ASSERT_TRUE(store_->QuerySessionDataById("a", "0", back));
  EXPECT_EQ(3, back.msg_status);
  ASSERT_TRUE(store_->QuerySessionDataById("t", "1", back));
  EXPECT_EQ(0, back.msg_status);
  EXPECT_TRUE(store_->SetAllSessionMsgDeleted());
  ASSERT_TRUE(store_->QuerySessionDataById("t", "1", back));
  EXPECT_EQ(3, back.msg_status);

  EXPECT_TRUE(store_->DeleteAllRecentSessionByType("0"));
  EXPECT_EQ(2u, store_->QueryAllSessionData(out, 0));
  EXPECT_TRUE(store_->DeleteAllRecentSessionByType("1' OR '1'='1"));
  EXPECT_EQ(2u, store_->QueryAllSessionData(out, 0));
  EXPECT_TRUE(store_->DeleteAllRecentSession());
  EXPECT_EQ(0u, store_->QueryAllSessionData(out, 0));
}

TEST_F(SessionStore, RowsOfTheOlderLayoutAndDamagedExtensions) {
  RawExec(
      "INSERT INTO sessiondata(uuid_type, uuid, to_type, msg_type, extension_param2, json_exten) "
      "VALUES('u#0', 'u', '0', 0, 'u1', 'c9')");
  RawExec(
      "INSERT INTO sessiondata(uuid_type, uuid, to_type, msg_type, extension_param2, json_exten) "
      "VALUES('e#0', 'e', '0', 0, '{}', 'host ext')");
  RawExec(
      "INSERT INTO sessiondata(uuid_type, uuid, to_type, msg_type, extension_param2, json_exten) "
      "VALUES('d#0', 'd', '0', 0, '{\"msg_sender_id\":7,\"last_readed_msg_timetag\":\"x\","
      "\"is_robot_session\":\"yes\"}', 'x')");
  SessionData legacy;
  legacy.extend_data = "kept";
  legacy.last_readed_msg_timetag = 5;
  ASSERT_TRUE(store_->QuerySessionDataById("u", "0", legacy));
  EXPECT_EQ("u1", legacy.msg_sender_id);
  EXPECT_EQ("c9", legacy.msg_client_id);
  EXPECT_EQ("kept", legacy.extend_data);
  EXPECT_EQ(5, legacy.last_readed_msg_timetag);

  SessionData empty;
  ASSERT_TRUE(store_->QuerySessionDataById("e", "0", empty));
  EXPECT_EQ("", empty.msg_sender_id);
  EXPECT_EQ(0, empty.last_readed_msg_timetag);
  EXPECT_FALSE(empty.is_robot_session);
  EXPECT_EQ("host ext", empty.extend_data);

  SessionData damaged;
  ASSERT_TRUE(store_->QuerySessionDataById("d", "0", damaged));
  EXPECT_EQ("", damaged.msg_sender_id);
  EXPECT_EQ(0, damaged.last_readed_msg_timetag);
  EXPECT_FALSE(damaged.is_robot_session);
}

TEST_F(SessionStore, ClosedStoreFailsEveryWrite) {
  store_->OnUnLoad();
  EXPECT_FALSE(store_->WriteSessionData(Session("a", "0", 1)));
  EXPECT_FALSE(store_->WriteSessionList({Session("a", "0", 1)}));
  EXPECT_FALSE(store_->UpdateSessionData(Session("a", "0", 1)));
  EXPECT_FALSE(store_->SetSessionTop("0", "a", true));
  EXPECT_FALSE(store_->DeleteAllRecentSession());
  std::vector<SessionData> out;
  EXPECT_EQ(0u, store_->QueryAllSessionData(out, 0));
  SessionData none;
  EXPECT_FALSE(store_->QuerySessionDataById("a", "0", none));
  ASSERT_TRUE(store_->OnLoad());
}

TEST(SessionRecord, ItemIdsKeepHashesInIds) {
  struct Case {
    const char* item;
    bool ok;
    const char* id;
    const char* type;
  };
  const Case cases[] = {{"t1#1", true, "t1", "1"},      {"a##1", true, "a#", "1"}, {"a#b#1", true, "a#b", "1"},
                        {"#1", false, "", ""},          {"a#", false, "", ""},      {"", false, "", ""},
                        {"no-separator", false, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string id = "untouched", type = "untouched";
    EXPECT_EQ(c.ok, yub::FetchSessionIdTypeFromItemId(c.item, id, type));
    EXPECT_EQ(c.ok ? c.id : "untouched", id);
    EXPECT_EQ(c.ok ? c.type : "untouched", type);
    EXPECT_EQ(c.id, yub::FetchSessionIdFromItemId(c.item));
    EXPECT_EQ(c.type, yub::FetchSessionTypeFromItemId(c.item));
  }
  const std::string item = yub::AssembleSessionListItemId("x#y", "5");
  EXPECT_EQ("x#y", yub::FetchSessionIdFromItemId(item));
  EXPECT_EQ("5", yub::FetchSessionTypeFromItemId(item));
}

TEST(SessionRecord, MessageAndTexts) {
  testing_support::ScopedCoreZero core("me");
  base::core::Property msg;
  msg.put_string(11, "cid");
  msg.put_string(2, "bob");
  msg.put_uint64(7, 123);
  msg.put_int32(8, 0);
  SessionData data("bob", "0");
  data.UpdateSessionData(msg);
  EXPECT_EQ(0, data.msg_sub_status);  // a message without tag 1001
  EXPECT_EQ("bob", data.msg_sender_id);
  EXPECT_EQ(123, data.msg_time);

  const std::string plain = yub::RecentSessionDataToJsonStr(yub::service::kSessionCommandUpdate, SessionData());
  EXPECT_EQ(std::string::npos, plain.find("msg_from_account"));
  EXPECT_NE(std::string::npos, plain.find("\"msg_type\":1000"));
  EXPECT_NE(std::string::npos, plain.find("\"msg_sub_status\":20"));
  SessionData mine;
  mine.msg_client_id = "c1";
  EXPECT_NE(std::string::npos,
            yub::RecentSessionDataToJsonStr(yub::service::kSessionCommandAdd, mine).find("\"msg_from_account\":\"me\""));

  std::map<std::string, SessionData> none_with_last;
  none_with_last["a#0"] = SessionData("a", "0");
  none_with_last["b#0"] = SessionData("b", "0");
  EXPECT_EQ("{\"count\":2,\"unread_counts\":3}", yub::SessionListToJsonStr(none_with_last, 3));
  EXPECT_EQ("null", yub::NullSessionJsonStr());
}

}  // namespace
