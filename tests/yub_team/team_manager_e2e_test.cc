// The host's team operations through the C interface against the
// development messaging server: one library in this process (alice) calls
// each operation; others in their own processes (tests/yub_team/
// team_peer_main.cc) are the team's other members. Each row checks the
// answer (code, notification id, "data") and what the other members'
// libraries see: their team event, their system message, their stored team.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_team.h"

namespace team_manager_test {
namespace {

using testing_support::LoginHost;

// alice, bob, carol and dave log in. Teams 5001, 5003 and 5004 are bob's and
// ask consent of invitees; 5001 and 5002 (alice's) take join applications.
const std::string& Fixture() {
  // Built once, on first use, and kept for the life of the process, so the c_str() handed to
  // StartServer stays valid.
  static const std::string text = [] {
    Json::Value fixture;
    fixture["app_key"] = "devappkey";
    for (const char* account : {"alice", "bob", "carol", "dave"}) {
      Json::Value entry;
      entry["account"] = account;
      // StartPeer builds its token by the same rule; change both together or the peers cannot log
      // in.
      entry["token"] = std::string(account) + "-token";
      fixture["accounts"].append(entry);
    }
    const auto team = [&fixture](int tid, const char* owner, int join_mode, const std::vector<std::string>& members) {
      Json::Value entry;
      entry["tid"] = Json::UInt64(tid);
      entry["name"] = "seeded " + std::to_string(tid);
      entry["owner"] = owner;
      entry["type"] = 1;
      entry["join_mode"] = join_mode;
      entry["be_invite_mode"] = 0;
      // Set explicitly so that a team without further members is written as [] and not as null.
      entry["members"] = Json::Value(Json::arrayValue);
      for (const std::string& member : members)
        entry["members"].append(member);
      fixture["teams"].append(entry);
    };
    // The tests lean on these roles: alice is outside 5001 and can apply to it, while 5002 is
    // hers, so she decides on its applicants.
    team(5001, "bob", 1, {"carol"});
    team(5002, "alice", 1, {});
    team(5003, "bob", 0, {});
    team(5004, "bob", 0, {});
    return fixture.toStyledString();
  }();
  return text;
}

// An id of -1 tells "nothing arrived" from an answer, whose id is 0 or higher in these tests. The
// code is no such sign, as it starts at 0.
struct Answer {
  int code = 0;
  int id = -1;
  std::string tid;
  Json::Value result;
  std::string json_ext;
};

// The answers of this process's calls, in arrival order.
class Answers {
 public:
  // Static, to fit the plain function pointer of the C interface; the object travels in user_data,
  // whose const has to be cast away to store anything.
  static void Record(int code, int id, const char* tid, const char* result, const char* json_ext,
                     const void* user_data) {
    auto* self = static_cast<Answers*>(const_cast<void*>(user_data));
    // Null pointers become empty strings here, because building a std::string from null is
    // undefined. Everything is copied, so the stored answer does not depend on the library's
    // buffers after the return.
    Answer answer{code, id, tid ? tid : "", Json::Value(), json_ext ? json_ext : ""};
    (void)yub::ParseJsonString(result ? result : "", answer.result);
    // Taken after the parsing, so the lock is held just for the push and the wake-up.
    std::lock_guard<std::mutex> hold(self->lock_);
    self->answers_.push_back(std::move(answer));
    self->changed_.notify_all();
  }
  // The next answer; id -1 when none came in time.
  Answer Next() {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before the first wait, so an answer that came in before this call is
    // returned at once.
    if (!changed_.wait_for(hold, std::chrono::seconds(10), [this] { return !answers_.empty(); }))
      return Answer();
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Answer> answers_;
};

// Every member of `expected` is in `actual` with the same value (objects
// recursively); arrays and other values are equal.
bool Contains(const Json::Value& actual, const Json::Value& expected) {
  // Values that are not objects must match whole: an expected {"ids":["bob"]} accepts further keys
  // beside "ids", but not a list of bob and carol. An expected null likewise demands null.
  if (!expected.isObject())
    return actual == expected;
  if (!actual.isObject())
    return false;
  for (const std::string& key : expected.getMemberNames())
    if (!actual.isMember(key) || !Contains(actual[key], expected[key]))
      return false;
  return true;
}

Json::Value ParseOrNull(const std::string& text) {
  // Starts as null, so the text "null" yields a value equal to Json::Value().
  Json::Value value;
  (void)yub::ParseJsonString(text, value);
  return value;
}

// What one other member's library shows after a row: a line it prints
// (`line`, a prefix), or its answer `answer` to `command`.
struct Seen {
  // Borrowed from the fixture's peers_, which owns the process; valid until TearDown clears that
  // list.
  login_test::LoginPeer* peer;
  // An empty line skips the check for a printed line, and an empty command skips the question.
  // When both are set, the line is taken first.
  std::string line;
  std::string command;
  std::string answer;
};

struct Row {
  std::string what;
  // The row gets callback and user data from RunRows, so that its answer lands in the fixture's
  // queue.
  std::function<void(yub_team_event_cb_func, const void*)> call;
  int code;
  // Names the kind of operation in the answer, for example 1 for a kick and 7 for added managers;
  // the peers print the same number in their "event" lines.
  int id;
  std::string data;  // members the "data" holds, as JSON; "null" for none
  std::vector<Seen> seen;
};

class TeamManagerE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, Fixture().c_str());
    // Shortened before alice logs in, so that the tests do not sit through the regular delay.
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }
  void TearDown() override {
    // The peers go before the server fixture they talk to, and the team event callback is cleared
    // in between; the base TearDown has to stay last.
    peers_.clear();
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
    YubDevServerFixture::TearDown();
  }

  // When the set-up fails, no login is tried and the result is false.
  bool LoginAlice() { return InitWithServer() && host_.LoginAndWait("alice"); }

  login_test::LoginPeer* StartPeer(const std::string& account) {
    // One folder per account keeps the peers' stored data apart.
    const std::string folder = temp_.Append("peer-" + account);
    peers_.push_back(std::make_unique<login_test::LoginPeer>(folder, server_.HostSettingsJson(), account,
                                                             account + "-token"));
    std::string rest;
    EXPECT_TRUE(peers_.back()->started());
    // Waiting for the login here means that operations started after the return have this peer
    // online to see their events.
    EXPECT_TRUE(peers_.back()->WaitForLine("logged-in", &rest)) << account;
    // Stays valid when more peers are added: a growing vector moves the unique_ptrs, not the peers
    // they point to.
    return peers_.back().get();
  }

  // Runs the rows in order: each one's answer, then what the others see.
  void RunRows(const std::vector<Row>& rows) {
    // The next call is made only after this row's answer was awaited and its effects were checked.
    // That keeps answers paired with rows, and lets a row build on the state left by the one
    // before.
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      row.call(&Answers::Record, &answers_);
      const Answer answer = answers_.Next();
      EXPECT_EQ(answer.code, row.code);
      EXPECT_EQ(answer.id, row.id);
      // The id arrives twice, as the callback's argument and inside the JSON, and both must agree
      // with the row.
      EXPECT_EQ(answer.result["id"], row.id);
      // A "data" of null passes only where the row says "null"; otherwise the row's members have
      // to be present, and extra ones are allowed.
      EXPECT_TRUE(Contains(answer.result["data"], ParseOrNull(row.data)))
          << yub::GetNoStyledJsonString(answer.result["data"]);
      EXPECT_EQ(answer.json_ext, "");
      for (const Seen& seen : row.seen) {
        std::string rest;
        if (!seen.line.empty()) {
          EXPECT_TRUE(seen.peer->TakeLine(seen.line, &rest)) << seen.line;
        }
        if (!seen.command.empty()) {
          EXPECT_TRUE(seen.peer->AnswerBecomes(seen.command, seen.answer, &rest))
              << seen.command << " answered " << rest << ", not " << seen.answer;
        }
      }
    }
  }

  // The id of a new team of `members`, of type 0.
  std::string Create(const std::string& members) {
    yub_team_create_team_async(R"({"name":"study","type":0})", members.c_str(), "", nullptr, &Answers::Record,
                               &answers_);
    // The new id comes back in the callback's tid argument. Since this function returns a value it
    // cannot use ASSERT, so after a failure the caller goes on with whatever tid was delivered.
    const Answer answer = answers_.Next();
    EXPECT_EQ(answer.code, 200);
    return answer.tid;
  }

  LoginHost host_;
  // Its address is the user data of pending calls, so each test takes the answer of every call it
  // makes with it before it ends.
  Answers answers_;
  std::vector<std::unique_ptr<login_test::LoginPeer>> peers_;
};

TEST_F(TeamManagerE2E, AnOwnersOperations) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");

  // Called directly and not through Create, because the complete answer is compared below.
  yub_team_create_team_async(R"({"name":"study","type":0})", R"(["bob","carol"])", "welcome", nullptr,
                             &Answers::Record, &answers_);
  const Answer created = answers_.Next();
  ASSERT_EQ(created.code, 200);
  EXPECT_EQ(created.id, 2000);
  // An exact text comparison, so an additional member would fail it. jsoncpp writes object keys in
  // sorted order, which puts "data" ahead of "id".
  EXPECT_EQ(yub::GetNoStyledJsonString(created.result), R"({"data":{"ids":["bob","carol"]},"id":2000})");
  const std::string tid = created.tid;
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("event 0 " + tid, &rest));
  ASSERT_TRUE(carol->TakeLine("event 0 " + tid, &rest));
  // The creator is a member too, although the call named only bob and carol.
  ASSERT_TRUE(bob->AnswerBecomes("members " + tid, "alice,bob,carol", &rest)) << rest;

  // The row functions copy this pointer, not the text; tid is const and lives to the end of the
  // test, so it is still valid when they run.
  const char* t = tid.c_str();
  // The rows form one story and cannot be reordered freely. Bob's record shows it: "2||0" as
  // manager, "0||0" after the removal, "0||1" once muted, and "1||1" when the team is transferred
  // to him, still muted. The first value is his role, the last his mute flag. The team's
  // "renamed|0|alice" becomes "renamed|1|alice" in the same way when the whole team is muted.
  const std::vector<Row> rows = {
      {"update team info", [t](auto cb, auto ud) {
         yub_team_update_team_info_async(t, R"({"name":"renamed","announcement":"exam friday"})", nullptr, cb, ud);
       },
       200, 3, R"({"team_info":{"name":"renamed","announcement":"exam friday","tid":)" + tid + "}}",
       {{bob, "event 3 " + tid, "info " + tid, "renamed|0|alice"}}},
      {"add managers", [t](auto cb, auto ud) { yub_team_add_managers_async(t, R"(["bob"])", nullptr, cb, ud); },
       200, 7, R"({"ids":["bob"]})", {{carol, "event 7 " + tid, "member " + tid + " bob", "2||0"}}},
      {"remove managers", [t](auto cb, auto ud) { yub_team_remove_managers_async(t, R"(["bob"])", nullptr, cb, ud); },
       200, 8, R"({"ids":["bob"]})", {{carol, "event 8 " + tid, "member " + tid + " bob", "0||0"}}},
      {"mute a member", [t](auto cb, auto ud) { yub_team_mute_member_async(t, "bob", true, nullptr, cb, ud); },
       200, 2008, R"({"id":"bob","mute":1})", {{carol, "event 10 " + tid, "member " + tid + " bob", "0||1"}}},
      {"mute the team", [t](auto cb, auto ud) { yub_team_mute_async(t, true, nullptr, cb, ud); },
       200, 2009, R"({"mute_all":1})", {{bob, "event 3 " + tid, "info " + tid, "renamed|1|alice"}}},
      {"update my member record",
       [t](auto cb, auto ud) {
         // The JSON is a temporary that ends with this statement, so its text is there for the
         // duration of the call and no longer.
         yub_team_update_my_property_async((std::string(R"({"nick":"teacher","tid":")") + t + "\"}").c_str(),
                                           nullptr, cb, ud);
       },
       200, 2004, R"({"team_member":{"nick":"teacher","tid":")" + tid + "\"}}", {}},
      {"update another's nick",
       [t](auto cb, auto ud) {
         // Carol has to be a member still, so this row stands before the kick. No peer is asked
         // about it; the answer alone is checked.
         yub_team_update_other_nick_async(
             (std::string(R"({"accid":"carol","nick":"cc","tid":")") + t + "\"}").c_str(), nullptr, cb, ud);
       },
       200, 2005, R"({"team_member":{"accid":"carol","nick":"cc","tid":")" + tid + "\"}}", {}},
      {"team info from the server",
       [t](auto cb, auto ud) { yub_team_query_team_info_online_async(t, nullptr, cb, ud); }, 200, 2006,
       R"({"team_info":{"name":"renamed","creator":"alice","member_count":3}})", {}},
      {"kick", [t](auto cb, auto ud) { yub_team_kick_async(t, R"(["carol"])", nullptr, cb, ud); }, 200, 1,
       R"({"ids":["carol"]})",
       {{carol, "event 1 " + tid, "valid " + tid, "0"}, {bob, "event 1 " + tid, "members " + tid, "alice,bob"}}},
      {"kick nobody", [t](auto cb, auto ud) { yub_team_kick_async(t, "[]", nullptr, cb, ud); }, 200, 1, "null", {}},
      {"kick the owner", [t](auto cb, auto ud) { yub_team_kick_async(t, R"(["alice"])", nullptr, cb, ud); }, 403, 1,
       R"({"ids":["alice"]})", {}},
      {"transfer", [t](auto cb, auto ud) { yub_team_transfer_team_async(t, "bob", false, nullptr, cb, ud); }, 200,
       6, R"({"id":"bob","leave":false})", {{bob, "event 6 " + tid, "member " + tid + " bob", "1||1"}}},
      {"leave", [t](auto cb, auto ud) { yub_team_leave_async(t, nullptr, cb, ud); }, 200, 2, R"({"id":"alice"})",
       {{bob, "event 2 " + tid, "members " + tid, "bob"}}},
      {"leave again", [t](auto cb, auto ud) { yub_team_leave_async(t, nullptr, cb, ud); }, 804, 2,
       R"({"id":"alice"})", {}},
  };
  // Two results depend on earlier rows: the count of 3 holds only before carol is kicked, and
  // alice can leave without dismissing the team because bob owns it by then. Her second attempt
  // gets 804, as she is no longer a member. Kicking nobody succeeds with null data, while kicking
  // the owner fails with 403 and still returns the ids.
  RunRows(rows);

  // The mute list is no team event: its second value counts the members.
  const std::string second = Create(R"(["bob"])");
  // Clears the creation event out of the way and makes sure that bob's library knows the team
  // before he is muted in it.
  ASSERT_TRUE(bob->TakeLine("event 0 " + second, &rest));
  // A collector of its own, because Answers would file the member count under the notification id.
  struct MuteList {
    std::mutex lock;
    std::condition_variable done;
    std::vector<std::pair<int, int>> answers;
    std::vector<std::string> texts;
  } lists;
  // Captures nothing, so that it converts to the plain function pointer the interface takes; the
  // collector comes in through ud.
  const auto record = [](int code, int count, const char*, const char* result, const char*, const void* ud) {
    auto* self = static_cast<MuteList*>(const_cast<void*>(ud));
    std::lock_guard<std::mutex> hold(self->lock);
    self->answers.emplace_back(code, count);
    self->texts.push_back(result);
    self->done.notify_all();
  };
  // Sent before the mute but not waited for. The checks below count on its answer arriving first.
  // The mute in between is waited for, so the second query is sent once bob is muted.
  yub_team_query_mute_list_online_async(second.c_str(), nullptr, record, &lists);
  yub_team_mute_member_async(second.c_str(), "bob", true, nullptr, &Answers::Record, &answers_);
  EXPECT_EQ(answers_.Next().code, 200);
  yub_team_query_mute_list_online_async(second.c_str(), nullptr, record, &lists);
  {
    std::unique_lock<std::mutex> hold(lists.lock);
    // Waits for both answers together, and the lock stays held while they are read.
    ASSERT_TRUE(lists.done.wait_for(hold, std::chrono::seconds(10), [&lists] { return lists.answers.size() == 2; }));
    EXPECT_EQ(lists.answers[0], std::make_pair(200, 0));
    // An empty mute list arrives as null or its equal, with a count of 0, not as an empty array.
    EXPECT_EQ(ParseOrNull(lists.texts[0]), Json::Value());
    EXPECT_EQ(lists.answers[1], std::make_pair(200, 1));
    const Json::Value muted = ParseOrNull(lists.texts[1]);
    ASSERT_TRUE(muted.isArray());
    EXPECT_EQ(muted[0]["accid"], "bob");
    EXPECT_EQ(muted[0]["mute"], 1);
    // Written indented, unlike every team event.
    EXPECT_NE(lists.texts[1].find('\n'), lists.texts[1].size() - 1);
  }

  // The reference to second is fine because RunRows makes the call before it returns. The empty
  // command limits bob's check to the event line.
  RunRows({{"dismiss", [&second](auto cb, auto ud) { yub_team_dismiss_async(second.c_str(), nullptr, cb, ud); }, 200,
            4, "null", {{bob, "event 4 " + second, "", ""}}}});
}

TEST_F(TeamManagerE2E, ApplicationsAndInvitations) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");
  std::string rest;

  // Others ask to join alice's team 5002; bob invites alice to 5003 and 5004.
  carol->Send("apply 5002");
  // The peer prints the id and then the code; TakeLine matches the prefix and leaves the code in
  // rest. 808 means that the application now waits for alice's decision.
  ASSERT_TRUE(carol->TakeLine("answer 2001 ", &rest));
  EXPECT_EQ(rest, "808");
  bob->Send("apply 5002");
  ASSERT_TRUE(bob->TakeLine("answer 2001 ", &rest));
  EXPECT_EQ(rest, "808");
  // Two invitations, one for alice to accept and one to reject; in the same way carol and bob
  // applied above so that one can be let in and the other turned down. 810 says that her consent
  // is still outstanding.
  for (const char* tid : {"5003", "5004"}) {
    bob->Send(std::string("invite ") + tid + " alice");
    ASSERT_TRUE(bob->TakeLine("answer 0 ", &rest));
    EXPECT_EQ(rest, "810");
  }

  // The number after "sysmsg" tells the messages apart: 0 for an application, 1 for its rejection,
  // 2 for an invitation and 3 for a declined one, followed by the team and the sender. Dave never
  // applied, so passing him gives 404. The last row can invite bob because his application was
  // rejected earlier and he is not a member; its {"k":1} reaches him unchanged at the end of the
  // line.
  const std::vector<Row> rows = {
      {"apply to a team that decides", [](auto cb, auto ud) { yub_team_apply_join_async("5001", "hi", nullptr, cb, ud); },
       808, 2001, "null", {{bob, "sysmsg 0 5001 alice", "", ""}}},
      {"pass an application",
       [](auto cb, auto ud) { yub_team_pass_join_apply_async("5002", "carol", nullptr, cb, ud); }, 200, 5,
       R"({"id":"carol"})", {{carol, "event 5 5002", "valid 5002", "1"}}},
      {"pass nobody's application",
       [](auto cb, auto ud) { yub_team_pass_join_apply_async("5002", "dave", nullptr, cb, ud); }, 404, 5,
       R"({"id":"dave"})", {}},
      {"reject an application",
       [](auto cb, auto ud) { yub_team_reject_join_apply_async("5002", "bob", "full", nullptr, cb, ud); }, 200, 2002,
       R"({"id":"bob"})", {{bob, "sysmsg 1 5002 alice", "", ""}}},
      {"accept an invitation",
       [](auto cb, auto ud) { yub_team_accept_invitation_async("5003", "bob", nullptr, cb, ud); }, 200, 9,
       R"({"id":"bob"})", {{bob, "event 9 5003", "members 5003", "alice,bob"}}},
      {"reject an invitation",
       [](auto cb, auto ud) { yub_team_reject_invitation_async("5004", "bob", "busy", nullptr, cb, ud); }, 200, 2003,
       R"({"id":"bob"})", {{bob, "sysmsg 3 5004 alice", "", ""}}},
      {"invite where consent is asked",
       [](auto cb, auto ud) { yub_team_invite_async2("5002", R"(["dave","bob"])", "join", "{\"k\":1}", nullptr, cb, ud); },
       810, 0, R"({"ids":["dave","bob"]})", {{bob, "sysmsg 2 5002 alice {\"k\":1}", "", ""}}},
  };
  RunRows(rows);

  // After logout there is no team service: answered at once.
  host_.Logout(1);
  // The kick must not start before the logout is complete, or it could still find a team service.
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  yub_team_kick_async("5002", R"(["carol"])", nullptr, &Answers::Record, &answers_);
  const Answer after = answers_.Next();
  // A refused call still reports through the callback, and under its own operation id.
  EXPECT_EQ(after.code, 20001);
  EXPECT_EQ(after.id, 1);
}

TEST_F(TeamManagerE2E, UnreadableRepliesAreStillAnswered) {
  ASSERT_TRUE(LoginAlice());
  // The cid picks the request, within service 8, whose reply is replaced; id is what the answer
  // has to carry in spite of that.
  struct Case {
    uint8_t cid;
    int id;
    std::function<void(yub_team_event_cb_func, const void*)> call;
  };
  // Each entry pairs a request with the id of its operation, for example cid 13 with 2001 for an
  // application to join.
  const Case cases[] = {
      {1, 2000, [](auto cb, auto ud) { yub_team_create_team_async(R"({"type":1})", "[]", "", nullptr, cb, ud); }},
      {5, 0, [](auto cb, auto ud) { yub_team_invite_async("5002", R"(["bob"])", "", nullptr, cb, ud); }},
      {9, 2006, [](auto cb, auto ud) { yub_team_query_team_info_online_async("5002", nullptr, cb, ud); }},
      {13, 2001, [](auto cb, auto ud) { yub_team_apply_join_async("5001", "", nullptr, cb, ud); }},
      {21, 9, [](auto cb, auto ud) { yub_team_accept_invitation_async("5003", "bob", nullptr, cb, ud); }},
  };
  // A body that ends early: the answer stands as a time-out, never lost.
  const std::string cut("\x05\x01", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Set up before the call, so the cut reply is in place when the request reaches the server.
    server_.AnswerRaw(8, c.cid, cut, 1);
    c.call(&Answers::Record, &answers_);
    const Answer answer = answers_.Next();
    EXPECT_EQ(answer.code, 408);
    // The id cannot come from the unreadable body, so it has to be known from the call itself.
    EXPECT_EQ(answer.id, c.id);
  }
  // The mute list is tried apart from the cases above because its callback passes a count where
  // theirs pass an id.
  server_.AnswerRaw(8, 27, cut, 1);
  // The count starts at -1 so that a delivered 0 can be told from no answer; the wait below relies
  // on it.
  struct Count {
    std::mutex lock;
    std::condition_variable done;
    int code = 0;
    int count = -1;
  } list;
  yub_team_query_mute_list_online_async(
      "5002", nullptr,
      [](int code, int count, const char*, const char*, const char*, const void* ud) {
        auto* self = static_cast<Count*>(const_cast<void*>(ud));
        std::lock_guard<std::mutex> hold(self->lock);
        self->code = code;
        self->count = count;
        self->done.notify_all();
      },
      &list);
  std::unique_lock<std::mutex> hold(list.lock);
  ASSERT_TRUE(list.done.wait_for(hold, std::chrono::seconds(10), [&list] { return list.count >= 0; }));
  EXPECT_EQ(list.code, 408);
  // A failed query reports no members, not the initial -1.
  EXPECT_EQ(list.count, 0);
}

// A request whose answer the server keeps back is not lost at logout.
TEST_F(TeamManagerE2E, ARequestInFlightAtLogoutIsAnswered) {
  ASSERT_TRUE(LoginAlice());
  // Has to be in place before the dismissal is sent, or the server could answer it ahead of the
  // logout.
  server_.Withhold(8, 12);
  yub_team_dismiss_async("5002", nullptr, &Answers::Record, &answers_);
  // Makes sure that the request has reached the server, so the logout meets one that is truly
  // waiting for its reply and not one still to be sent.
  ASSERT_TRUE(server_.WaitFor([this] { return !server_.requests(8, 12).empty(); }));
  host_.Logout(1);
  const Answer answer = answers_.Next();
  // The logout ends what waits for an answer with its own code.
  EXPECT_EQ(answer.code, 20001) << answer.result;
  EXPECT_EQ(answer.id, 4);
}

}  // namespace
}  // namespace team_manager_test
