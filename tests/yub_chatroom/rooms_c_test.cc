// The chatroom library's room functions from a host written in C
// (rooms_c_host.c) against the development server's chatroom link, with a
// second member of the room in its own process (yub_chatroom_peer). Each
// family of functions has its section of rows; a row calls one function once
// and names the answer the C host must get.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "room_peer.h"
#include "rooms_c_host.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace rooms_c_test {
namespace {

// Drives the chatroom library through the C host and checks the answers its callbacks record. A
// test has the host enter kRoom anonymously, waits until a peer in its own process has joined too,
// then runs a table of rows in order. For each row Run makes one call, waits for the next recorded
// answer of the expected kind, compares room and code, and may look closer at the answer and at
// what the peer printed. Later rows build on the state left by earlier ones, so their order
// matters. The recorded answers are shared by the whole process, and the fixture reads them
// through a cursor that only moves forward.
constexpr int64_t kRoom = 8801;
// No test enters this room. Calls on it must still be answered: most rows expect code 20000, while
// the blocking robot query gives an empty text and code 0.
constexpr int64_t kNeverEntered = 8899;

// Unreadable text is recorded as a non-fatal failure and the value is returned all the same,
// because gtest's ASSERT macros cannot be used in a function that returns a value. Callers go on
// with whatever the reader left in it.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::extension::ParseJson(text, value)) << text;
  return value;
}

// One call and its expected answer. The texts are borrowed pointers, so a row must use literals or
// strings that live until Run has finished.
struct Row {
  const char* name;
  RoomsCOperation operation;
  int64_t room_id;
  const char* text1;
  const char* text2;
  int64_t number;
  bool flag;
  RoomsCAnswerKind kind;  // the answer the call gets
  int code;
  // More to check of that answer and of what the peer saw (may be empty).
  std::function<void(const RoomsCAnswer&, testing_support::RoomPeer&)> check;
};

// The host's functions take no handle, so its list of answers outlives a single test. The fixture
// therefore empties that list before each test, in step with taken_, which starts at 0 in every
// new fixture object.
class ChatroomRoomsC : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    // Set before the library is initialised and put back to the defaults in TearDown, so that the
    // changed timing does not reach other tests in this process.
    yub_chatroom::SetReconnectTiming({50, 20});
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    yub_chatroom_init(nullptr);
    // Answers left by an earlier test would otherwise be read as this test's own, since the cursor
    // starts at 0 again.
    rooms_c_forget_answers();
    // Needed in every SetUp, because TearDown cleans the library up and the host must register its
    // callbacks again after that.
    rooms_c_register();
  }
  void TearDown() override {
    // The peer goes first, while the library and the fixture's server are still up; the base
    // class's TearDown runs last.
    peer_.reset();
    yub_chatroom_cleanup();
    yub_chatroom::SetReconnectTiming({});
    YubDevServerFixture::TearDown();
  }

  // The C host and the peer in kRoom.
  void EnterBoth() {
    // The address list is a JSON array written to text and stored as a string member, so it is
    // JSON inside JSON: the member holds a text such as ["host:port"], not an array.
    Json::Value addresses(Json::arrayValue);
    addresses.append(server_.chatroom_link().address());
    Json::Value anonymity;
    anonymity["app_key"] = "devappkey";
    anonymity["app_data_path"] = temp_.Append("room_host");
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    ASSERT_TRUE(rooms_c_enter(kRoom, base::extension::WriteCompactJson(anonymity).c_str(),
                              R"({"nick":"C host","random_id":1})"));
    // Entering reports several steps through the same callback. The filter passes over the answers
    // with another step value and stops at step 5, whose code must be 200. If it never comes, Next
    // returns code 0 and the assertion fails.
    ASSERT_EQ(Next(kRoomsCEnter, [](const RoomsCAnswer& a) { return a.value == 5; }).code, 200);
    peer_ = std::make_unique<testing_support::RoomPeer>(temp_.Append("peer"), server_.chatroom_link().address(),
                                                        server_.link().rsa_module(), kRoom, "Peer");
    ASSERT_TRUE(peer_->WaitEntered());
    // The peer's own word that it entered is not enough: the rows count members and expect notices
    // to reach the peer, so the server must list both as online first.
    ASSERT_TRUE(testing_support::PollUntil([&] {
      return server_.chatroom_link().rooms().online(kRoom) == 2;
    }));
  }

  // The next answer of `kind` (passing `also`) after those already taken;
  // kind -1 when none came in time.
  RoomsCAnswer Next(RoomsCAnswerKind kind, const std::function<bool(const RoomsCAnswer&)>& also = nullptr) {
    // Value-initialised, so a timeout gives code 0 and empty texts along with kind -1.
    RoomsCAnswer found{};
    found.kind = static_cast<RoomsCAnswerKind>(-1);
    (void)testing_support::PollUntil([&] {
      // The cursor moves past every answer it looks at, matching or not. With a notification at 3
      // and an ack at 4, asking for the ack leaves taken_ at 5, and a later request for that
      // notification will not find it. Ask for answers in the order they arrive.
      while (taken_ < rooms_c_answer_count()) {
        const RoomsCAnswer answer = rooms_c_answer(taken_++);
        if (answer.kind == kind && (!also || also(answer))) {
          found = answer;
          return true;
        }
      }
      // All answers so far are used up; the next poll goes on from taken_ and does not start over.
      return false;
    });
    return found;
  }

  // Call EnterBoth first, since each check is handed *peer_. A fatal failure here ends the whole
  // table, while one inside a check only leaves that check, and the next row still runs.
  void Run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      rooms_c_operate(row.operation, row.room_id, row.text1, row.text2, row.number, row.flag);
      // Matches by kind alone, not by room. A stray answer of the same kind from an earlier row
      // would be taken for this one and then show up as a wrong room, code or text.
      const RoomsCAnswer answer = Next(row.kind);
      ASSERT_EQ(answer.kind, row.kind);
      EXPECT_EQ(answer.room_id, row.room_id);
      EXPECT_EQ(answer.code, row.code) << answer.text;
      if (row.check)
        row.check(answer, *peer_);
    }
  }

  std::unique_ptr<testing_support::RoomPeer> peer_;
  int taken_ = 0;
};

// Waits for the peer's line starting with `prefix`; the rest of it.
std::string PeerLine(testing_support::RoomPeer& peer, const std::string& prefix) {
  // Stays empty when the line does not come in time; that is recorded as a non-fatal failure and
  // the caller compares against the empty text.
  std::string rest;
  EXPECT_TRUE(peer.process().WaitForLine(prefix, &rest)) << prefix;
  return rest;
}

// ---------------------------------------------------------------------------
// Room messages, history and robots

std::vector<Row> MessageRows() {
  // The history rows depend on the sends before them. Of the four sends, c-1 is kept, c-2 asks not
  // to be saved, and the other two are refused with 10414 and 20000, so the history holds exactly
  // one message.
  return {
      {"send a text", kRoomsCSendMsg, kRoom,
       R"({"client_msg_id":"c-1","msg_type":0,"body":"hello room","ext":"{\"k\":1}"})", nullptr, 0, false,
       kRoomsCSendAck, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer& peer) {
         const Json::Value msg = Parse(a.text);
         EXPECT_EQ(msg["client_msg_id"].asString(), "c-1");
         EXPECT_EQ(msg["body"].asString(), "hello room");
         EXPECT_GT(msg["time"].asUInt64(), 0u);
         // Waits for the peer's copy, which shows that the message went through the server and was
         // not just acknowledged to the sender.
         const Json::Value seen = Parse(PeerLine(peer, "recv "));
         EXPECT_EQ(seen["client_msg_id"].asString(), "c-1");
         EXPECT_EQ(seen["from_nick"].asString(), "C host");
         // The extension is a text that happens to hold JSON; it must arrive unchanged, not parsed
         // into an object.
         EXPECT_EQ(seen["ext"].asString(), "{\"k\":1}");
         EXPECT_EQ(seen["room_id"].asInt64(), kRoom);
       }},
      {"send a message kept out of the history", kRoomsCSendMsg, kRoom,
       R"({"client_msg_id":"c-2","msg_type":0,"body":"fleeting","history_save":0})", nullptr, 0, false,
       kRoomsCSendAck, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         EXPECT_EQ(Parse(a.text)["history_save"].asInt(), 0);
       }},
      {"send what is no JSON object", kRoomsCSendMsg, kRoom, "[1,2]", nullptr, 0, false, kRoomsCSendAck, 10414,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, "[1,2]"); }},
      {"send to a room never entered", kRoomsCSendMsg, kNeverEntered, R"({"client_msg_id":"c-3"})", nullptr, 0,
       false, kRoomsCSendAck, 20000, nullptr},
      {"history, newest first", kRoomsCGetMsgHistory, kRoom, R"({"start":0,"limit":10})", nullptr, 0, false,
       kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         const Json::Value msgs = Parse(a.text);
         ASSERT_TRUE(msgs.isArray());
         ASSERT_EQ(msgs.size(), 1u);  // the fleeting one is not kept
         EXPECT_EQ(msgs[0]["client_msg_id"].asString(), "c-1");
         EXPECT_STREQ(a.ext, "");
       }},
      {"history of another type", kRoomsCGetMsgHistory, kRoom, R"({"start":0,"limit":10,"msgtypes":[5]})",
       nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, "null\n"); }},
      {"history without a limit", kRoomsCGetMsgHistory, kRoom, R"({"start":0})", nullptr, 0, false, kRoomsCResult,
       414, [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, ""); }},
      {"history of a room never entered", kRoomsCGetMsgHistory, kNeverEntered, R"({"start":0,"limit":1})",
       nullptr, 0, false, kRoomsCResult, 20000, nullptr},
  };
}

std::vector<Row> RobotRows() {
  // Builds a check for an exact list of robots in order. The inner lambda copies the accounts
  // because the rows are run after this function has returned.
  auto robots_are = [](std::vector<std::string> accids) {
    return [accids](const RoomsCAnswer& a, testing_support::RoomPeer&) {
      const Json::Value robots = Parse(a.text);
      ASSERT_TRUE(robots.isArray()) << a.text;
      ASSERT_EQ(robots.size(), accids.size());
      for (Json::ArrayIndex i = 0; i < robots.size(); ++i) {
        ASSERT_TRUE(robots[i].isString());  // each robot is a JSON text of its own
        // Parsed twice: the answer is an array of strings, and each string is again a JSON object.
        const Json::Value robot = Parse(robots[i].asString());
        EXPECT_EQ(robot["accid"].asString(), accids[i]);
        EXPECT_EQ(robot["rid"].asString(), "rid-" + accids[i]);
        EXPECT_EQ(robot["update_timetag"].asUInt64(), 200u);
      }
    };
  };
  // The same blocking query stands before and after the sync: empty text first, then both robots,
  // so it answers from what the sync brought. Both robots were updated at 200, so asking for
  // changes since 250 gives null.
  return {
      {"all robots before any sync", kRoomsCQueryAllRobots, kRoom, nullptr, nullptr, 0, false, kRoomsCBlockText, 0,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, ""); }},
      {"sync the robots", kRoomsCGetRobots, kRoom, nullptr, nullptr, 0, false, kRoomsCResult, 200,
       robots_are({"r1", "r2"})},
      {"all robots after the sync", kRoomsCQueryAllRobots, kRoom, nullptr, nullptr, 0, false, kRoomsCBlockText, 0,
       robots_are({"r1", "r2"})},
      {"one robot", kRoomsCQueryRobot, kRoom, "r2", nullptr, 0, false, kRoomsCBlockText, 0,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         const Json::Value robot = Parse(a.text);
         EXPECT_EQ(robot["accid"].asString(), "r2");
         EXPECT_EQ(robot["name"].asString(), "Robot r2");
         EXPECT_EQ(robot["create_timetag"].asUInt64(), 100u);
       }},
      {"a robot the room has not", kRoomsCQueryRobot, kRoom, "r3", nullptr, 0, false, kRoomsCBlockText, 0,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         // An unknown account still yields a readable object, with empty texts and zero times, and
         // not an empty answer.
         const Json::Value robot = Parse(a.text);
         EXPECT_EQ(robot["accid"].asString(), "");
         EXPECT_EQ(robot["name"].asString(), "");
         EXPECT_EQ(robot["update_timetag"].asUInt64(), 0u);
       }},
      {"robots changed since a later time", kRoomsCGetRobots, kRoom, nullptr, nullptr, 250, false, kRoomsCResult,
       200, [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, "null\n"); }},
      {"robots of a room never entered", kRoomsCGetRobots, kNeverEntered, nullptr, nullptr, 0, false, kRoomsCResult,
       20000, nullptr},
      {"robots of a room never entered, blocking", kRoomsCQueryAllRobots, kNeverEntered, nullptr, nullptr, 0, false,
       kRoomsCBlockText, 0, [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_STREQ(a.text, ""); }},
  };
}

TEST_F(ChatroomRoomsC, Robots) {
  std::vector<testing_support::WireBag> robots;
  for (const char* accid : {"r1", "r2"}) {
    testing_support::WireBag robot;
    // The tags match the members RobotRows checks: 4 is accid, 5 name, 13 rid, 10 create_timetag
    // and 11 update_timetag. Change a value here and the expected one there together.
    robot[4] = accid;
    robot[5] = std::string("Robot ") + accid;
    robot[13] = std::string("rid-") + accid;
    robot[10] = "100";
    robot[11] = "200";
    robots.push_back(robot);
  }
  server_.chatroom_link().robots().SetRobots(robots);
  // An ASSERT inside EnterBoth only leaves EnterBoth; this wrapper stops the test as well, so Run
  // does not dereference a peer that was never made.
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  Run(RobotRows());
}

TEST_F(ChatroomRoomsC, Messages) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  Run(MessageRows());
  // What the peer sends reaches the C host's receive callback.
  peer_->Send("p-1", "from the peer");
  const RoomsCAnswer received = Next(kRoomsCReceive);
  ASSERT_EQ(received.kind, kRoomsCReceive);
  EXPECT_EQ(Parse(received.text)["client_msg_id"].asString(), "p-1");
  EXPECT_EQ(Parse(received.text)["from_nick"].asString(), "Peer");
  EXPECT_STREQ(received.ext, "(null)");
}

// ---------------------------------------------------------------------------
// Member, information and queue operations

// The notice the peer heard last of `type` (its attachment).
Json::Value PeerNotice(testing_support::RoomPeer& peer, const std::string& type) {
  // Goes through the peer's untaken lines and returns the first notice of the wanted type. If
  // there is none the result is null, whose members read as 0 or empty text, so the caller's
  // comparison fails.
  std::string rest;
  while (peer.process().TakeLine("recv ", &rest)) {
    const Json::Value msg = Parse(rest);
    // Only messages of msg_type 5 have their attachment parsed; others give null, and the isObject
    // test keeps the type lookup away from values that have no members.
    const Json::Value attachment = msg["msg_type"].asInt() == 5 ? Parse(msg["msg_attach"].asString()) : Json::Value();
    if (attachment.isObject() && attachment["type"].asString() == type)
      return attachment;
  }
  return Json::Value();
}

// `peer` and `attribute` are texts the rows point into.
std::vector<Row> OperationRows(const std::string& ids, const std::string& peer, const std::string& attribute) {
  // The queue rows form one story. The offer stores k=v; the batch sets k to w and answers with q,
  // the key it did not find and did not add; the poll then returns w and leaves the queue empty,
  // so the next poll gets 404. Kicking comes after all other work in kRoom because it removes the
  // peer.
  return {
      {"members online", kRoomsCGetMembers, kRoom, R"({"type":0,"offset":0,"limit":10})", nullptr, 0, false,
       kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         EXPECT_EQ(Parse(a.text).size(), 2u);
         EXPECT_STREQ(a.ext, "");
       }},
      {"the peer by account", kRoomsCGetMembersByIds, kRoom, ids.c_str(), nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         EXPECT_EQ(Parse(a.text)[0]["nick"].asString(), "Peer");
       }},
      {"make the peer a manager", kRoomsCSetMemberAttribute, kRoom, attribute.c_str(), nullptr, 0, false,
       kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer& p) {
         // The request says attribute 1, the notice repeats that 1, but the member record shows
         // the new standing as type 2.
         EXPECT_EQ(Parse(a.text)["type"].asInt(), 2);
         EXPECT_EQ(PeerNotice(p, "member_attribute")["attribute"].asInt(), 1);
       }},
      {"mute the peer", kRoomsCTempMuteMember, kRoom, peer.c_str(), "quiet", 10, true, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer& p) {
         EXPECT_EQ(Parse(a.text)["temp_mute_rest_duration"].asInt(), 10);
         EXPECT_EQ(PeerNotice(p, "temp_mute")["ext"].asString(), "quiet");
       }},
      {"room information", kRoomsCGetInfo, kRoom, nullptr, nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_EQ(Parse(a.text)["id"].asInt64(), kRoom); }},
      {"rename the room", kRoomsCUpdateRoomInfo, kRoom, R"({"name":"C room"})", "renamed", 0, true,
       kRoomsCPlainResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer& p) {
         EXPECT_STREQ(a.ext, "");
         EXPECT_EQ(PeerNotice(p, "room_update")["info"]["3"].asString(), "C room");
       }},
      {"own record", kRoomsCUpdateMyRole, kRoom, R"({"nick":"C"})", R"({"need_save":true})", 0, false,
       kRoomsCPlainResult, 200, nullptr},
      {"own record of no object", kRoomsCUpdateMyRole, kRoom, "[]", nullptr, 0, false, kRoomsCPlainResult, 414,
       nullptr},
      {"queue offer", kRoomsCQueueOffer, kRoom, "k", "v", 0, false, kRoomsCPlainResult, 200, nullptr},
      {"queue list", kRoomsCQueueList, kRoom, nullptr, nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         // Parsed and written again in compact form, so the comparison does not depend on the
         // spacing or trailing newline of the library's text.
         EXPECT_EQ(base::extension::WriteCompactJson(Parse(a.text)), R"([{"key":"k","value":"v"}])");
       }},
      {"queue header", kRoomsCQueueHeader, kRoom, nullptr, nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_EQ(Parse(a.text)["value"].asString(), "v"); }},
      {"batch update", kRoomsCBatchUpdate, kRoom, R"([{"key":"k","value":"w"},{"key":"q","value":"x"}])", "", 0,
       false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) {
         EXPECT_EQ(base::extension::WriteCompactJson(Parse(a.text)), R"(["q"])");
       }},
      {"batch update of nothing", kRoomsCBatchUpdate, kRoom, "[]", "", 0, false, kRoomsCResult, 414, nullptr},
      {"queue poll", kRoomsCQueuePoll, kRoom, "k", nullptr, 0, false, kRoomsCResult, 200,
       [](const RoomsCAnswer& a, testing_support::RoomPeer&) { EXPECT_EQ(Parse(a.text)["value"].asString(), "w"); }},
      {"queue poll of nothing", kRoomsCQueuePoll, kRoom, "", nullptr, 0, false, kRoomsCResult, 404, nullptr},
      {"queue drop", kRoomsCQueueDrop, kRoom, nullptr, nullptr, 0, false, kRoomsCPlainResult, 200, nullptr},
      {"kick the peer", kRoomsCKickMember, kRoom, peer.c_str(), "bye", 0, false, kRoomsCPlainResult, 200,
       [](const RoomsCAnswer&, testing_support::RoomPeer& p) { EXPECT_EQ(PeerLine(p, "exit "), "200 2 bye"); }},
      {"room information of a room never entered", kRoomsCGetInfo, kNeverEntered, nullptr, nullptr, 0, false,
       kRoomsCResult, 20000, nullptr},
      {"queue drop in a room never entered", kRoomsCQueueDrop, kNeverEntered, nullptr, nullptr, 0, false,
       kRoomsCPlainResult, 20000, nullptr},
  };
}

TEST_F(ChatroomRoomsC, MembersInformationAndQueue) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  std::string host;
  std::string peer;
  // The accounts are not known beforehand, so the two members are told apart by nick; the
  // conditional picks which string the account is assigned to.
  for (const testing_support::DevRoomMember& member : server_.chatroom_link().rooms().MembersOf(kRoom))
    (member.nick == "Peer" ? peer : host) = member.account;
  // Must come before the rows, in which the host appoints a manager, mutes and kicks as the room's
  // creator.
  server_.chatroom_link().room_members().SetCreator(kRoom, host);
  // These named strings have to outlive Run, because the rows keep only their c_str() pointers.
  const std::string ids = "[\"" + peer + "\"]";
  const std::string attribute = R"({"account_id":")" + peer + R"(","attribute":1,"opt":true})";
  Run(OperationRows(ids, peer, attribute));
}

}  // namespace
}  // namespace rooms_c_test
