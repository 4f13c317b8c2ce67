/*
 * Checks the messaging handler at its two edges: what it refuses before it has started, and how
 * the yub_im_json readers turn JSON reports into plain records. The first test drives a real
 * handler and then reads the log file to see what was written. The second needs no handler:
 * ReadObject parses a text, and the other readers take the result, with "me" as the account that
 * decides which side of a message is the peer.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include "quarn/live_base_room_widget.h"
#include "quarn/live_im.h"
#include "quarn/log_handler.h"
#include "quarn/yub_im_json.h"

namespace {

// The handler refuses what it cannot start (no app key, settings that are
// not JSON, a login before its start) without writing the token anywhere;
// only the known handler and room kinds exist.
TEST(QuarnIM, HandlerRefusesWhatItCannotStart) {
  QTemporaryDir folder;
  // The logger is shared by the whole process, so its old place is kept for the end of the test.
  const QString previous = LogHandler::LogInstance()->LogFilePath();
  LogHandler::LogInstance()->SetLogFolder(folder.path());
  std::unique_ptr<LiveIM> handler(LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr));
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler->Login("accid", "secret-token"));
  EXPECT_FALSE(handler->Init("", folder.path()));
  // Init picks up this variable from the environment. It is unset right after the call so that
  // later tests do not inherit the broken settings.
  qputenv("VORLIN_IM_SETTINGS", "{not json");
  EXPECT_FALSE(handler->Init("app-key", folder.path()));
  qunsetenv("VORLIN_IM_SETTINGS");
  // A failed Init leaves the handler unstarted, so login is refused just as it was before the
  // first attempt.
  EXPECT_FALSE(handler->Login("accid", "secret-token"));
  handler->Release();
  QFile log(LogHandler::LogInstance()->LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  // Finding the refusal proves that this is the log the handler wrote to; without it, the missing
  // token below would prove nothing.
  EXPECT_TRUE(text.contains("im: login refused"));
  EXPECT_FALSE(text.contains("secret-token"));
  EXPECT_EQ(LiveIM::CreateIMHandler(7, nullptr), nullptr);
  EXPECT_EQ(LiveBaseRoomWidget::CreateRoomWidget(1, "10", nullptr), nullptr);
  // LogFilePath names a file while SetLogFolder wants a folder, so the file name is cut off first.
  if (!previous.isEmpty()) LogHandler::LogInstance()->SetLogFolder(QFileInfo(previous).path());
}

// What the handler reads from the library's reports, which carry a server's
// and a peer's data: members of the wrong type read as empty or 0, entries
// that are not private messages or lack an id or a peer are left out.
TEST(QuarnIM, ReadsMessagesSessionsAndCardsDefensively) {
  // The peer is whoever is not "me": the sender of a received message, the addressee of an own
  // one, or talk_id when to_accid is absent, as in row "d". For own messages log_status gives the
  // state: 6 sent, 5 failed, 4 still sending. Numbers may come as text, so to_type "0" passes, but
  // a numeric client_msg_id reads as empty and the message is dropped.
  const struct {
    const char* json;
    bool read;
    const char* peer;
    int state;
    const char* body;
  } messages[] = {
      {R"({"to_type":0,"client_msg_id":"a","from_id":"li","to_accid":"me","msg_body":"hi","time":5})", true, "li",
       kLiveIMReceived, "hi"},
      {R"({"to_type":0,"client_msg_id":"b","from_id":"me","to_accid":"li","log_status":6})", true, "li", kLiveIMSent, ""},
      {R"({"to_type":0,"client_msg_id":"c","from_id":"me","to_accid":"li","log_status":5})", true, "li",
       kLiveIMSendFailed, ""},
      {R"({"to_type":"0","client_msg_id":"d","from_id":"me","talk_id":"li","log_status":4})", true, "li",
       kLiveIMSending, ""},
      {R"({"to_type":1,"client_msg_id":"e","from_id":"li"})", false, "", 0, ""},
      {R"({"to_type":0,"from_id":"li"})", false, "", 0, ""},
      {R"({"to_type":0,"client_msg_id":"f"})", false, "", 0, ""},
      {R"({"to_type":0,"client_msg_id":7,"from_id":["li"],"msg_body":{"x":1}})", false, "", 0, ""},
      {R"({"to_type":0,"client_msg_id":"g","from_id":"li","msg_body":12,"time":"x"})", true, "li", kLiveIMReceived, ""},
  };
  for (const auto& c : messages) {
    SCOPED_TRACE(c.json);
    LiveIMMessageData message;
    const QJsonObject msg = yub_im_json::ReadObject(c.json);
    ASSERT_EQ(yub_im_json::ReadMessage(msg, "me", &message), c.read);
    // A refused message has no fields to compare; the rest of its table row is only filler.
    if (!c.read) continue;
    EXPECT_EQ(message.peer, QString(c.peer));
    EXPECT_EQ(message.state, c.state);
    EXPECT_EQ(message.body, QString(c.body));
  }
  EXPECT_TRUE(yub_im_json::ReadMessages(yub_im_json::ReadObject(R"({"content":"nope"})"), "me").isEmpty());
  EXPECT_EQ(yub_im_json::ReadMessages(yub_im_json::ReadObject(
                R"({"content":[1,"x",{"to_type":0,"client_msg_id":"a","from_id":"li"}]})"), "me").size(), 1);
  LiveIMMessageData received;
  // The content is the same in both calls. Only the result code differs, and a message under any
  // code but 200 here is not taken.
  EXPECT_FALSE(yub_im_json::ReadReceived(yub_im_json::ReadObject(
      R"({"rescode":414,"content":{"to_type":0,"client_msg_id":"a","from_id":"li"}})"), "me", &received));
  EXPECT_TRUE(yub_im_json::ReadReceived(yub_im_json::ReadObject(
      R"({"rescode":200,"content":{"to_type":0,"client_msg_id":"a","from_id":"li"}})"), "me", &received));
  EXPECT_TRUE(yub_im_json::ReadObject(nullptr).isEmpty());
  EXPECT_TRUE(yub_im_json::ReadObject("{broken").isEmpty());

  // Two of the five entries survive. The team has another type, one entry has no id and 7 is no
  // object. A negative unread count is raised to 0, and the text "4" is read as 4.
  const QList<LiveIMSessionData> sessions = yub_im_json::ReadPrivateSessions(yub_im_json::ReadObject(
      R"({"content":[{"type":0,"id":"li","unread_count":-3,"msg_body":"x","msg_type":1},{"type":1,"id":"team"},)"
      R"({"type":0},{"type":0,"id":"wang","unread_count":"4"},7]})"));
  ASSERT_EQ(sessions.size(), 2);
  EXPECT_EQ(sessions[0].unread, 0);
  EXPECT_EQ(sessions[0].last_type, 1);
  EXPECT_EQ(sessions[1].unread, 4);

  const QList<LiveIMUserData> cards = yub_im_json::ReadCards(R"([{"accid":"li","name":"Li","icon":3},{"name":"x"},5])");
  ASSERT_EQ(cards.size(), 1);
  EXPECT_EQ(cards[0].name, QString("Li"));
  EXPECT_TRUE(cards[0].icon.isEmpty());
  EXPECT_TRUE(yub_im_json::ReadCards("null").isEmpty());
  EXPECT_TRUE(yub_im_json::ReadCards(nullptr).isEmpty());
  QString id;
  // Starts as true so that the last check shows ReadAck really wrote false for code 414. The
  // return value only tells whether the report named a message, not whether sending worked.
  bool sent = true;
  EXPECT_FALSE(yub_im_json::ReadAck(yub_im_json::ReadObject(R"({"rescode":200})"), &id, &sent));
  EXPECT_TRUE(yub_im_json::ReadAck(yub_im_json::ReadObject(R"({"msg_id":"a","rescode":"414"})"), &id, &sent));
  EXPECT_FALSE(sent);
}

}  // namespace
