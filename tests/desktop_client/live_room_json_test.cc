// What the live room reads from the chatroom library: every text came from a
// server or another member, so wrong types read as empty or 0 and records
// without an id are left out.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "quarn/yub_chatroom_json.h"

namespace {

// Text that holds no JSON object, such as "[]", comes out as an empty object, so the readers meet
// it as a record with every member missing.
QJsonObject Object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(LiveRoomJson, MessagesReadWhatTheyCanAndSkipWhatHasNoId) {
  // An own message is recognised without regard to case: "ME" matches "me". Numbers written as
  // text are accepted, so "5" and "12" are read as 5 and 12. A bad member empties only itself;
  // only a missing or non-text id costs the whole message.
  const struct {
    const char* json;
    bool read;
    const char* id;
    const char* from_nick;
    int kind;
    const char* body;
    qint64 time;
    bool mine;
  } cases[] = {
      {R"({"client_msg_id":"a","from_id":"t","from_nick":"Li","msg_type":0,"body":"hi","time":1700000000000})", true,
       "a", "Li", 0, "hi", 1700000000000, false},
      {R"({"client_msg_id":"b","from_id":"ME","body":"mine"})", true, "b", "", 0, "mine", 0, true},
      {R"({"client_msg_id":"c","from_id":7,"from_nick":[1],"msg_type":"5","body":{"x":1},"time":"12"})", true, "c", "",
       5, "", 12, false},
      {R"({"from_id":"t","body":"no id"})", false, "", "", 0, "", 0, false},
      {R"({"client_msg_id":9,"body":"number id"})", false, "", "", 0, "", 0, false},
      {"[]", false, "", "", 0, "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    LiveRoomMessage message;
    ASSERT_EQ(yub_chatroom_json::ReadMessage(Object(c.json), "me", &message), c.read);
    if (!c.read) continue;
    EXPECT_EQ(message.id, QString(c.id));
    EXPECT_EQ(message.from_nick, QString(c.from_nick));
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.body, QString(c.body));
    EXPECT_EQ(message.time, c.time);
    EXPECT_EQ(message.mine, c.mine);
  }
  // Five entries, of which two have a usable id. They must keep the order of the batch.
  const QJsonArray batch = QJsonDocument::fromJson(R"([{"client_msg_id":"1"},"text",7,{"body":"x"},{"client_msg_id":"2"}])")
                               .array();
  const QList<LiveRoomMessage> read = yub_chatroom_json::ReadMessages(batch, "me");
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].id, "1");
  EXPECT_EQ(read[1].id, "2");
}

TEST(LiveRoomJson, MembersOnlineCountAndWhatTheRoomWrites) {
  // The account is what a member cannot do without. A nick of the wrong type is emptied and the
  // member kept, and a missing guest_flag means no guest.
  const QList<LiveRoomMember> members = yub_chatroom_json::ReadMembers(QJsonDocument::fromJson(
      R"([{"account_id":"a","nick":"A","guest_flag":1},{"nick":"no account"},{"account_id":"b","nick":5}])").array());
  ASSERT_EQ(members.size(), 2);
  EXPECT_EQ(members[0].nick, "A");
  EXPECT_TRUE(members[0].guest);
  EXPECT_EQ(members[1].account, "b");
  EXPECT_EQ(members[1].nick, "");
  EXPECT_FALSE(members[1].guest);

  // Stricter than the message reader: a count written as text is not converted. -1 stands for a
  // count that could not be read, which keeps it apart from a real 0.
  EXPECT_EQ(yub_chatroom_json::OnlineCount(Object(R"({"room_info":{"online_count":3}})")), 3);
  EXPECT_EQ(yub_chatroom_json::OnlineCount(Object(R"({"room_info":{"online_count":"3"}})")), -1);
  EXPECT_EQ(yub_chatroom_json::OnlineCount(Object(R"({"room_info":[]})")), -1);

  // Compared byte for byte, so key order and the absence of spaces count too. Quotes are escaped
  // and Chinese text stays as plain UTF-8.
  EXPECT_EQ(yub_chatroom_json::TextMessage("id-1", QString::fromUtf8("你好 \"x\"")),
            QByteArray(R"({"body":"你好 \"x\"","client_msg_id":"id-1","msg_type":0})"));
  // An empty nick is left out altogether, not sent as an empty text.
  EXPECT_EQ(yub_chatroom_json::EnterInfo(""), QByteArray("{}"));
  EXPECT_EQ(yub_chatroom_json::EnterInfo(QString::fromUtf8("小林")), QByteArray(R"({"nick":"小林"})"));
}

}  // namespace
