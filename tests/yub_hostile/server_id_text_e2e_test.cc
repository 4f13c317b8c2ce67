// Ids from the server that are not UTF-8 text, on the roads of both libraries
// that hand the host a room's or a team's information, a room's history, a
// member's attribute answer, team and super-team notifications and their
// events, team histories, the server's session list, subscribed events and
// the robot lists of the account and of a room: a record naming one is dropped with a log line, a room's or
// a team's own information and the host's own member record come without
// that field, and nothing the host gets holds the id altered (U+FFFD, a stray
// lead byte read together with the next character, or a value past U+10FFFF
// wrapped round to U+10000). This process is logged in as bob and in
// a room; each row sends what the server sends on that road through the real
// links and reads what reaches the host through the C interfaces.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_server.h"
#include "devserver/dev_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/json/json_writer.h"
#include "support/yub/login_host.h"
#include "yub_chatroom/room_pair_fixture.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_hostile/id_text_rows.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_robot.h"
#include "yub_sdk/yub_session_online_service.h"
#include "yub_sdk/yub_subscribe_event.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"

namespace hostile_test {
namespace {

using testing_support::DevChatRoomLink;
using testing_support::DevPushFrame;
using testing_support::LoginHost;
using testing_support::WireBag;
using testing_support::WriteBag;

// The room entered in SetUp, which the room rows act on. The login rows count up from it instead,
// so the first of them enters 9602.
constexpr int64_t kRoom = 9601;
constexpr uint8_t kRoomSid = testing_support::DevChatRoomLink::kSid;

// The recorders registered in SetUp take the host itself as user data and file what they hear
// under a fixed kind. A row of the test that waits for a push must give that same kind, or its
// mark is never found.
void RecordMsg(const char* json, const char*, const void* user_data) { HostOf(user_data)->Add("msg", json); }
void RecordSession(const char* json, const void* user_data) { HostOf(user_data)->Add("session", json); }
void RecordEvent(int, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("event", result);
}
void RecordRobots(int, int, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("robots", result);
}

// A call of a row: its answer reaches `host` under `kind` as {"call": mark,
// "code", "result"}.
struct Call {
  // Not owned. It points at the fixture's host_, so a Call must not be answered once the fixture
  // is gone.
  LoginHost* host;
  std::string kind;
  std::string mark;
  // The result goes in as a JSON string, not as parsed JSON, so text that does not parse is still
  // recorded for the final search. A null result is recorded as an empty string.
  void Answer(int code, const char* result) const {
    Json::Value answer;
    answer["call"] = mark;
    answer["code"] = code;
    answer["result"] = result ? result : "";
    host->Add(kind, base::extension::WriteCompactJson(answer).c_str());
  }
};
// The cast is unchecked: user data of the handlers below must come from Named(), never be the host
// pointer that the recorders above take.
const Call& CallOf(const void* user_data) { return *static_cast<const Call*>(user_data); }
void OnRoomResult(int64_t, int code, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(code, result);
}
void OnTeamResult(int code, int, const char*, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(code, result);
}
void OnText(int code, const char* result, const void* user_data) { CallOf(user_data).Answer(code, result); }
void OnEventResult(int code, int, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(code, result);
}
// This callback is given no result code, so the member count stands under "code" in the recorded
// answer.
void OnMembers(const char*, int count, bool, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(count, result);
}
void OnRobots(int code, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(code, result);
}
void OnHistory(int code, const char*, int, const char* result, const char*, const void* user_data) {
  CallOf(user_data).Answer(code, result);
}

// Gathers in host_ what the library tells bob through pushes, answers and room logins, so that one
// search at the end covers them all. Helpers here prepare what the server will answer or push; the
// test's rows then trigger it and wait for a mark.
class ServerIdTextE2E : public testing_support::RoomPairFixture {
 protected:
  ServerIdTextE2E() : RoomPairFixture(kRoom) {}

  void SetUp() override {
    // A fatal failure inside the base SetUp would only return from that function; the macro makes
    // this one stop as well, before it uses a server that did not start.
    ASSERT_NO_FATAL_FAILURE(RoomPairFixture::SetUp());
    // The callbacks are registered before the login, so a push that follows it closely is already
    // recorded.
    yub_talk_reg_receive_cb(nullptr, RecordMsg, &host_);
    yub_team_reg_team_event_cb(nullptr, RecordTeamEvent, &host_);
    yub_super_team_reg_team_event_cb(nullptr, RecordTeamEvent, &host_);
    yub_robot_reg_changed_callback(nullptr, RecordRobots, &host_);
    yub_session_online_service_reg_session_changed(RecordSession, &host_);
    yub_subscribe_event_reg_push_event_cb(nullptr, RecordEvent, &host_);
    yub_subscribe_event_reg_batch_push_event_cb(nullptr, RecordEvent, &host_);
    ASSERT_TRUE(host_.LoginAndWait("bob"));
    // Pushes of a test come after the login's sync.
    ASSERT_TRUE(
        server_.WaitFor([&] { return !server_.service<testing_support::DevSyncService>()->syncs().empty(); }));
    ASSERT_TRUE(EnterRoom(kRoom));
    // The room link as it is, but the member record of a login answer may
    // name another account.
    server_.chatroom_link().link().SetScript([this](const testing_support::LoopbackFrame& request) {
      // The room link's own handling still makes the answer, so its state stays as in an ordinary
      // login; only the body may be changed afterwards.
      testing_support::LoopbackAction action = server_.chatroom_link().OnRequest(request);
      // Only a login answered 200 is rewritten. Other requests and refused logins pass through as
      // they are and leave a waiting account name for the next successful login.
      if (request.sid == kRoomSid && request.cid == DevChatRoomLink::kLogin && action.res == 200)
        action.body = AnsweredMember(action.body);
      return action;
    });
  }

  // The next room login answer names `account` as the entering member.
  void AnswerNextLoginAs(const std::string& account) {
    // The name is set by the test and taken by the link's script while it answers a request, so
    // both sides hold member_lock_.
    std::lock_guard<std::mutex> hold(member_lock_);
    next_member_ = account;
  }
  std::string AnsweredMember(const std::string& body) {
    std::lock_guard<std::mutex> hold(member_lock_);
    // Empty means that nothing is to be replaced, so this helper cannot be used to send an empty
    // account.
    if (next_member_.empty())
      return body;
    // The body is two bags one after the other, the room and then the member. The room has to be
    // read first, though it is not changed, because that moves the reader on to the member.
    testing_support::WireReader reader(body);
    const WireBag room = testing_support::ReadBag(reader);
    WireBag member = testing_support::ReadBag(reader);
    member[2] = next_member_;
    // Clearing the name makes the change hold for one login; the rooms entered later get their own
    // member record again.
    next_member_.clear();
    return WriteBag(room) + WriteBag(member);
  }

  // Enters `room` anonymously; its login answer reaches host_ as "room login".
  bool EnterRoom(int64_t room) {
    // When the call itself is refused nothing is recorded, so "room login" gets no entry for this
    // room.
    if (!yub_chatroom_enter_with_anoymity(room, Anonymity().c_str(), R"({"nick":"Host"})"))
      return false;
    std::string answer;
    // The first matching event wins, so entering the same room twice could pick up the earlier
    // login's answer. The login rows therefore enter a new room each time.
    const bool entered = room_host_->WaitFor([&](const std::vector<testing_support::RoomEvent>& events) {
      for (const testing_support::RoomEvent& event : events) {
        if (event.kind == testing_support::RoomEvent::kEnter && event.room_id == room &&
            event.step == kYUBChatRoomEnterStepRoomAuthOver) {
          answer = event.text;
          return true;
        }
      }
      return false;
    });
    // This is recorded even when the wait ran out, then with empty text; the return value tells
    // the two cases apart. Adding it to host_ puts the login answer under the same final search as
    // the callbacks' texts.
    host_.Add("room login", answer.c_str());
    return entered;
  }

  // The user data of a call whose answer is heard under `kind`.
  const void* Named(const std::string& kind, const std::string& mark) {
    // The library keeps the bare address until it answers. Holding each Call by unique_ptr keeps
    // that address valid when the vector grows, and the entry stays until the fixture is
    // destroyed, so a late answer still finds its Call.
    calls_.push_back(std::make_unique<Call>(Call{&host_, kind, mark}));
    return calls_.back().get();
  }

  void Push(uint8_t sid, uint8_t cid, const std::string& body) {
    // A push that is not counted exactly once fails here, which tells a delivery problem from a
    // record the library dropped.
    EXPECT_EQ(server_.PushToAccount("bob", DevPushFrame(sid, cid, body)), 1);
  }
  // The room's next answer to `cid` is 200 with `body`.
  void AnswerInRoom(uint8_t cid, const std::string& body) {
    // The handler runs when the request comes, after this function has returned, so it captures
    // the body by copy.
    server_.chatroom_link().Route(kRoomSid, cid,
                                  [body](const testing_support::LoopbackFrame&, const testing_support::DevRoomMember&) {
                                    return testing_support::LoopbackAction::Answer(200, body);
                                  });
  }

  bool Heard(const std::string& kind, const std::string& mark) { return HeardNaming(host_, kind, mark); }

  LoginHost host_;
  std::vector<std::unique_ptr<Call>> calls_;
  // Shared by the team messages, the notifications and the team ids of the application row, so
  // that no two of them get the same number.
  uint64_t next_ = 1;
  std::mutex member_lock_;
  std::string next_member_;
};

// Each row sends records naming a bad id together with something carrying the row's own mark.
// Hearing the mark shows that the row's traffic was handled, which gives meaning to the absence of
// the rest. That absence is checked once, after all rows, over everything host_ recorded.
TEST_F(ServerIdTextE2E, ARecordNamingAnIdTheHostCannotNameIsDroppedOrItsFieldLeftOut) {
  const auto room_msg = [](const std::string& client_id, const std::string& from, const std::string& type,
                           const std::string& attach) {
    WireBag bag;
    bag[1] = client_id;
    bag[2] = type;
    bag[3] = attach;
    bag[20] = "1700000000000";
    bag[21] = from;
    bag[22] = std::to_string(kRoom);
    return bag;
  };
  // The id's bytes are joined in unescaped, so the attachment text itself is not valid UTF-8 when
  // the account is a bad id.
  const auto targets = [](const std::string& account) {
    return R"({"type":"member_in","operator":"guest","targets":[")" + account + R"("]})";
  };
  const auto room_history = [&](const std::vector<WireBag>& msgs, const std::string& mark) {
    // The answer has to be in place before the query is sent, because the request is answered from
    // whatever is routed at that moment.
    AnswerInRoom(9, ListOf(msgs));
    yub_chatroom_get_msg_history_online_async(kRoom, R"({"start":0,"limit":10})", nullptr, OnRoomResult,
                                              Named("room history", mark));
  };
  const auto team_msg = [&](const std::string& client_id, const std::string& attach) {
    WireBag bag;
    bag[0] = "1";
    bag[1] = "5001";
    bag[2] = "alice";
    // The time and the server's id in tag 12 use the same value of next_, which is raised only at
    // tag 12. With next_ at 1 the message gets time 1700000000001 and id 70001, and the next one
    // gets 70002.
    bag[7] = std::to_string(1700000000000 + next_);
    bag[8] = "5";
    bag[10] = attach;
    bag[11] = client_id;
    bag[12] = std::to_string(70000 + next_++);
    return WriteBag(bag);
  };
  // A notification of team `tid` (super team when `super`) sent by `from`.
  const auto notification = [&](bool super, const std::string& tid, const std::string& from,
                                const std::string& client_id, const std::string& attach) {
    WireBag bag;
    bag[0] = super ? "5" : "1";
    bag[1] = tid;
    bag[2] = from;
    bag[7] = std::to_string(1700000000000 + next_);
    bag[8] = "5";
    bag[10] = attach;
    bag[11] = client_id;
    bag[12] = std::to_string(70000 + next_++);
    return bag;
  };
  // Member left and invitation accepted, which name their sender, and a kick
  // naming "carol"; each marked by `mark`.
  const auto member_notices = [](bool super, const std::string& mark) {
    const auto attach = [&](int id, const std::string& data) {
      return R"({"id":)" + std::to_string(id) + R"(,"data":{"attach":")" + mark + "\"" + data + "}}";
    };
    // For a team and the mark "notice-mark-5" the first entry is
    // {"id":2,"data":{"attach":"notice-mark-5"}}, and the kick adds "ids":["carol"] inside data.
    // Super teams use other numbers for the same three notices. Callers rely on entry 0 being one
    // without ids.
    return std::vector<std::string>{attach(super ? 403 : 2, ""), attach(super ? 411 : 9, ""),
                                    attach(super ? 402 : 1, R"(,"ids":["carol"])")};
  };
  // The server pushes each of those notifications naming `id` as its sender,
  // then each naming it as its team; then one that names neither.
  const auto pushed_notices = [&](bool super, const std::string& id, const std::string& mark) {
    const uint8_t sid = super ? 21 : 8;
    const std::string tid = super ? "7001" : "5001";
    // Three notices, each sent once with the bad sender and once with the bad team, make six
    // pushes that must all be dropped. Their "notice-" prefix is one of the words the final search
    // forbids.
    for (const std::string& attach : member_notices(super, "notice-" + mark)) {
      Push(sid, 3, WriteBag(notification(super, tid, id, "notice-" + mark, attach)));
      Push(sid, 3, WriteBag(notification(super, id, "alice", "notice-" + mark, attach)));
    }
    // This goes last: once its bare mark is heard, the six pushes sent before it have had their
    // turn.
    Push(sid, 3, WriteBag(notification(super, tid, "alice", mark, member_notices(super, mark)[0])));
  };
  // A team's (or super team's) history holding those notifications, and one
  // naming neither; its records name no session type of their own, the query
  // does.
  const auto history_notices = [&](bool super, const std::string& id, const std::string& mark) {
    const std::string tid = super ? "7001" : "5001";
    std::vector<WireBag> msgs;
    for (const std::string& attach : member_notices(super, "notice-" + mark)) {
      msgs.push_back(notification(super, tid, id, "notice-" + mark, attach));
      msgs.push_back(notification(super, id, "alice", "notice-" + mark, attach));
    }
    const auto kick = [&](const std::string& account) {
      return R"({"id":)" + std::to_string(super ? 402 : 1) + R"(,"data":{"ids":[")" + account + R"("]}})";
    };
    // Here sender and team are good and only the kicked member is bad, a case the pushed notices
    // above do not have. With the six before it and the marked one after it, the history holds
    // eight messages.
    msgs.push_back(notification(super, tid, "alice", "notice-" + mark, kick(id)));
    msgs.push_back(notification(super, tid, "alice", mark, member_notices(super, mark)[0]));
    for (WireBag& msg : msgs)
      msg.erase(0);
    server_.AnswerRaw(super ? 21 : 8, super ? 14 : 23, ListOf(msgs), 1);
    // The type given here, 5 or 1, is the one the notification builder wrote in tag 0, so the
    // records get back the session type just taken from them.
    yub_msglog_query_msg_online_async(tid.c_str(), super ? 5 : 1, 20, 0, 0, 0, false, false, nullptr, OnHistory,
                                      Named("history", mark));
  };
  const auto robot = [](const std::string& accid, const std::string& name) {
    WireBag bag;
    bag[4] = accid;
    bag[5] = name;
    bag[13] = "rid-" + name;
    return bag;
  };
  // A room's robot, updated after any time tag a sync asks from.
  const auto room_robot = [&](const std::string& accid, const std::string& name) {
    WireBag bag = robot(accid, name);
    bag[11] = "1";
    return bag;
  };
  // The name in tag 3 carries the mark and the creator in tag 5 the bad id. The team is therefore
  // still recognised by its name when its creator is left out.
  const auto team = [](const std::string& name, const std::string& creator, const std::string& tid = "5002") {
    WireBag bag;
    bag[1] = tid;
    bag[3] = name;
    bag[4] = "1";
    bag[5] = creator;
    bag[8] = "1";
    bag[13] = "1";
    return bag;
  };
  const auto session = [](const std::string& peer, const std::string& ext, const std::string& last_msg) {
    WireBag bag;
    // The session is named by its type and peer together, so a bad peer makes the whole session id
    // bad.
    bag[1] = "p2p|" + peer;
    bag[2] = "1700000000000";
    bag[3] = ext;
    bag[4] = last_msg;
    return bag;
  };
  const auto event = [](const std::string& publisher, const std::string& client_id) {
    WireBag bag;
    bag[1] = "1";
    bag[2] = "10001";
    bag[3] = client_id;
    bag[103] = publisher;
    return bag;
  };
  const auto subscription = [](const std::string& publisher, const std::string& subscriber) {
    WireBag bag;
    bag[1] = "1";
    bag[2] = "60";
    bag[102] = publisher;
    bag[104] = subscriber;
    return bag;
  };
  // Captured by reference by the login rows, which raise it before use, so the number keeps
  // growing across rows and ids.
  int64_t next_room = kRoom;
  // Each road has a name for failure messages, the kind under which its mark is heard, and the
  // step that sends it. The steps capture the helpers above by reference and so may run only
  // inside this test.
  const Road roads[] = {
      {"room history sender", "room history",
       [&](const std::string& id, const std::string& mark) {
         room_history({room_msg("hist-" + mark, id, "0", ""), room_msg(mark, "guest", "0", "")}, mark);
       }},
      {"room history message id", "room history",
       [&](const std::string& id, const std::string& mark) {
         // The bad id takes the place of the message id, so no "hist-" prefix can mark this
         // record; only the search for the id itself, raw or altered, would find it.
         room_history({room_msg(id, "guest", "0", ""), room_msg(mark, "guest", "0", "")}, mark);
       }},
      {"room history notification", "room history",
       [&](const std::string& id, const std::string& mark) {
         room_history({room_msg("hist-" + mark, "guest", "5", targets(id)), room_msg(mark, "guest", "5", targets("x"))},
                      mark);
       }},
      {"member attribute answer", "member attribute",
       [&](const std::string& id, const std::string& mark) {
         WireBag member;
         member[1] = std::to_string(kRoom);
         member[2] = id;
         member[5] = "attr-" + mark;
         // The answer holds just the one bad record, so the mark is heard from the Call and not
         // from the record. The record's "attr-" text must be missing from that answer.
         AnswerInRoom(11, WriteBag(member));
         yub_chatroom_set_member_attribute_async(kRoom, R"({"account_id":"guest","attribute":1,"opt":true})", nullptr,
                                                 OnRoomResult, Named("member attribute", mark));
       }},
      {"room information's creator", "room info",
       [&](const std::string& id, const std::string& mark) {
         // Tag 3 carries the mark and tag 100 the bad creator. The information must arrive with
         // the mark but without the creator, which is why the final search also forbids the word
         // "creator".
         rooms().UpdateInfo(kRoom, {{3, mark}, {100, id}});
         yub_chatroom_get_info_async(kRoom, nullptr, OnRoomResult, Named("room info", mark));
       }},
      {"room login answer's creator", "room login",
       [&](const std::string& id, const std::string& mark) {
         rooms().UpdateInfo(++next_room, {{3, mark}, {100, id}});
         EXPECT_TRUE(EnterRoom(next_room));
       }},
      {"team notification", "msg",
       [&](const std::string& id, const std::string& mark) {
         const auto kick = [](const std::string& account) {
           return R"({"id":1,"data":{"ids":[")" + account + R"("]}})";
         };
         Push(8, 3, team_msg("notice-" + mark, kick(id)));
         Push(8, 3, team_msg(mark, kick("carol")));
       }},
      {"team created on another client", "team",
       [&](const std::string& id, const std::string& mark) { Push(8, 101, WriteBag(team(mark, id))); }},
      {"team information asked for", "team asked",
       [&](const std::string& id, const std::string& mark) {
         server_.AnswerRaw(8, 9, WriteBag(team(mark, id)), 1);
         yub_team_query_team_info_online_async("5002", nullptr, OnTeamResult, Named("team asked", mark));
       }},
      {"team owner an application's answer names", "team members",
       [&](const std::string& id, const std::string& mark) {
         // 808: the application waits; the team, the applicant and the
         // owner are stored. The team counts two members, so a stored list
         // of two is answered as stored.
         const std::string tid = std::to_string(6000 + next_++);
         WireBag applied = team(mark, id, tid);
         applied[9] = "2";
         server_.AnswerRaw(8, 13, WriteBag(applied), 1, 808);
         yub_team_apply_join_async(tid.c_str(), "", nullptr, OnTeamResult, Named("applied", mark));
         // The member query below is to be served from what the application stored, so the
         // application's answer has to arrive first.
         EXPECT_TRUE(Heard("applied", mark));
         yub_team_query_team_members_async(tid.c_str(), true, nullptr, OnMembers, Named("team members", mark));
       }},
      {"session list", "sessions",
       [&](const std::string& id, const std::string& mark) {
         std::string body = WriteBag(WireBag());
         // Three sessions: one with a bad peer, one with a good peer whose last message names the
         // bad id as its sender, and one with the mark as peer. The first two share the "sess-"
         // text, which must not reach the host.
         body += ListOf({session(id, "sess-" + mark, ""), session("alice", "sess-" + mark, R"({"2":")" + id + R"("})"),
                         session(mark, "", "")});
         server_.AnswerRaw(7, 19, body, 1);
         yub_session_online_service_query_session_list(0, 0, true, 100, OnText, Named("sessions", mark));
       }},
      {"session asked for", "session asked",
       [&](const std::string& id, const std::string& mark) {
         server_.AnswerRaw(7, 20, WriteBag(session(id, "sess-" + mark, "")), 1);
         yub_session_online_service_query_session(0, "alice", OnText, Named("session asked", mark));
       }},
      {"session change pushed", "session",
       [&](const std::string& id, const std::string& mark) {
         Push(7, 121, WriteBag(session(id, "sess-" + mark, "")));
         Push(7, 121, WriteBag(session(mark, "", "")));
       }},
      {"event pushed", "event",
       [&](const std::string& id, const std::string& mark) {
         Push(14, 2, WriteBag(event(id, "event-" + mark)));
         Push(14, 2, WriteBag(event(mark, "")));
       }},
      {"events pushed together", "event",
       [&](const std::string& id, const std::string& mark) {
         Push(14, 9, ListOf({event(id, "event-" + mark), event(mark, "")}));
       }},
      {"subscriptions asked for", "subscriptions",
       [&](const std::string& id, const std::string& mark) {
         // The id stands once as the publisher and once as the subscriber, since either of them
         // must be enough to drop the record. The third record carries the mark as its publisher.
         server_.AnswerRaw(14, 6, ListOf({subscription(id, "bob"), subscription("alice", id), subscription(mark, "bob")}),
                           1);
         yub_query_subscribe_event(1, R"(["alice"])", nullptr, OnEventResult, Named("subscriptions", mark));
       }},
      {"accounts a subscription answers", "subscribed",
       [&](const std::string& id, const std::string& mark) {
         std::string body;
         // The body is a count followed by that many strings: 2, the bad account, then the marked
         // one.
         testing_support::PutVarint(&body, 2);
         testing_support::PutVarStr(&body, id);
         testing_support::PutVarStr(&body, mark);
         server_.AnswerRaw(14, 3, body, 1);
         yub_subscribe_event(1, 60, 0, R"(["alice"])", nullptr, OnEventResult, Named("subscribed", mark));
       }},
      {"team notifications naming a member or a team", "team",
       [&](const std::string& id, const std::string& mark) { pushed_notices(false, id, mark); }},
      {"super team notifications naming a member or a team", "team",
       [&](const std::string& id, const std::string& mark) { pushed_notices(true, id, mark); }},
      {"team history's notifications", "history",
       [&](const std::string& id, const std::string& mark) { history_notices(false, id, mark); }},
      {"super team history's notifications", "history",
       [&](const std::string& id, const std::string& mark) { history_notices(true, id, mark); }},
      {"room login answer's own member", "room login",
       [&](const std::string& id, const std::string& mark) {
         rooms().UpdateInfo(++next_room, {{3, mark}});
         // This must come before EnterRoom, since the name is put into the answer while the login
         // is being handled.
         AnswerNextLoginAs(id);
         EXPECT_TRUE(EnterRoom(next_room));
         // Entered all the same: its own record, without the account.
         const Json::Value me = host_.of("room login").back().json["my_info"];
         // A missing or empty record would also lack the account, so the check first asks for an
         // object with something in it.
         EXPECT_TRUE(me.isObject() && !me.empty() && !me.isMember("account_id")) << me;
       }},
      {"robot list pushed", "robots",
       [&](const std::string& id, const std::string& mark) {
         // The good robot's account begins with "bot-" and not "robot-", so the final search for
         // "robot-" matches only the dropped one, whose name and "rid-" tag both hold that word.
         Push(3, 151, ListOf({robot(id, "robot-" + mark), robot("bot-" + mark, mark)}));
       }},
      {"robots asked for", "robots asked",
       [&](const std::string& id, const std::string& mark) {
         server_.AnswerRaw(3, 16, ListOf({robot(id, "robot-" + mark), robot("bot-" + mark, mark)}), 1);
         yub_robot_get_robots_async(0, nullptr, OnRobots, Named("robots asked", mark));
       }},
      {"room robots asked for", "room robots",
       [&](const std::string& id, const std::string& mark) {
         server_.chatroom_link().robots().SetRobots({room_robot(id, "robot-" + mark), room_robot("bot-" + mark, mark)});
         yub_chatroom_get_robots_async(kRoom, 0, nullptr, OnRoomResult, Named("room robots", mark));
       }},
      {"room robots kept from the last sync", "room robots kept",
       [&](const std::string& id, const std::string& mark) {
         server_.chatroom_link().robots().SetRobots({room_robot(id, "robot-" + mark), room_robot("bot-" + mark, mark)});
         yub_chatroom_get_robots_async(kRoom, 0, nullptr, OnRoomResult, Named("room robots synced", mark));
         // The blocking query below reads what this sync leaves behind, so the sync must be over
         // first. A failed ASSERT leaves only this lambda; the row then fails again when its own
         // mark is not heard.
         ASSERT_TRUE(Heard("room robots synced", mark));
         char* kept = yub_chatroom_query_all_robots_block(kRoom);
         host_.Add("room robots kept", kept ? kept : "");
         // The returned string belongs to the caller, who frees it after host_ has been given its
         // text; free accepts null.
         free(kept);
       }},
  };

  size_t row = 0;
  for (const Road& road : roads) {
    for (const char* id : kNotText) {
      SCOPED_TRACE(std::string(road.name) + " " + id);
      // The number runs on across roads and ids, so a mark heard in an earlier row cannot satisfy
      // a later one.
      const std::string mark = "mark-" + std::to_string(++row);
      road.send(id, mark);
      // EXPECT rather than ASSERT, so one silent road does not hide the results of the others.
      EXPECT_TRUE(Heard(road.kind, mark));
    }
  }

  // Nothing of the dropped records reached the host, altered or not, and no
  // left-out field came altered.
  for (const auto& notice : host_.all()) {
    SCOPED_TRACE(notice.kind + " " + notice.text);
    // Each altered form is sought as raw UTF-8 and as a JSON escape, without the backslash and in
    // both cases where letters allow. For example, a lead byte C3 read together with an "h" (68)
    // gives 3 * 64 + 40 = 232, which is U+00E8, and U+10000 escapes to a pair starting with D800.
    // The prefixes after them belong to records that had to be dropped whole.
    for (const char* word : {"\xef\xbf\xbd", "ufffd", "uFFFD", "\xc3\xa8", "u00e8", "\xf0\x90\x80\x80", "ud800",
                             "uD800", "hist-", "attr-", "notice-", "sess-", "event-", "robot-", "creator"})
      EXPECT_EQ(notice.text.find(word), std::string::npos) << word;
    // The ids are also sought byte for byte, because handing one on unchanged would be as wrong as
    // altering it.
    for (const char* id : kNotText)
      EXPECT_EQ(notice.text.find(id), std::string::npos);
  }
}

}  // namespace
}  // namespace hostile_test
