// The team service on a core that is never started: answers and pushes are
// handed to it on the core thread as the core would, its store writes run on
// a real team thread against team.db in a temp folder.
#include <json/json.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/link_frame.h"
#include "core/core/service_id.h"
#include "devserver/link/loopback_wire.h"
#include "extension/memory/packet.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/service/team/team_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using testing_support::PutU64;
using testing_support::PutVarint;
using testing_support::PutVarStr;
using testing_support::WireBag;
using testing_support::WriteBag;
using yub::service::TeamDB;
using yub::service::TeamService;
namespace svc = yub::service;

// Gives the bytes of one 64-bit field by itself, so that bodies can be written as sums of strings
// in wire order: U64(9) + Texts({"z"}) is an invite answer with its number first and its failed
// accounts after it.
std::string U64(uint64_t v) {
  std::string out;
  PutU64(&out, v);
  return out;
}
// Puts the count before the entries, so an empty list still yields bytes (a count of zero) and is
// not the same body as "".
std::string Texts(const std::vector<std::string>& texts) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    PutVarStr(&out, text);
  return out;
}
// Follows the same layout as Texts, a count and then the entries back to back, with a property bag
// for each entry.
std::string Bags(const std::vector<WireBag>& bags) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(bags.size()));
  for (const WireBag& bag : bags)
    out += WriteBag(bag);
  return out;
}

// Holds copies of what the event callback heard, so that tests can look at it after the service's
// parameter object is gone.
struct Event {
  int32_t code;
  int32_t id;
  std::string tid;
  std::string result;
};

// Answer, Push and Notify each run the service on core_thread_ and then flush team_thread_. The
// flush makes the store writes visible before the test reads TeamDB from its own thread; a direct
// call on service_ that writes has no such wait.
class TeamServiceTest : public ::testing::Test {
 protected:
  // Runs before the service is registered (and decides its storage).
  virtual void PrepareCore() {}
  // A subclass whose PrepareCore leaves team data in a document overrides this with false; SetUp
  // then checks that the service chose its storage accordingly.
  virtual bool ExpectDatabase() const { return true; }

  // PrepareCore has to come first, because registration is where the service settles on database
  // or document. The storage check stands before any test body, so a wrong choice fails here and
  // not as a missing row later.
  void SetUp() override {
    PrepareCore();
    service_ = new TeamService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
    ASSERT_EQ(service_->IsUseDB(), ExpectDatabase());
    service_->RegisterTeamEventCb([this](base::core::IAsynCallbackParam* p) {
      // An unchecked cast: it relies on the service handing this callback nothing but
      // TeamEventParam. Answer below uses dynamic_cast instead, since its result type differs from
      // call to call.
      auto* event = static_cast<svc::TeamEventParam*>(p);
      events_.push_back({event->code, event->notification_id, event->tid, event->result});
    });
  }

  // Hands an answer of `command` to the service on the core thread; the
  // parameter its reply callback got (copied), and waits for the store.
  template <typename Result, typename Request, typename Reply>
  Result Answer(const svc::Command<TeamService, Request, Reply>& command, Request request, const std::string& body,
                uint16_t res = 200) {
    // The frame carries the command's own cid, so the answer matches the request it belongs to.
    // The res value is what tests later find in the result's code, for example 810 in and
    // created.code == 810 out.
    base::core::LinkFrame frame(base::core::SVID_YUB_TEAM, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    Result seen;
    int calls = 0;
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, unpack,
          svc::AnswerCallback(service_, command, std::make_shared<const Request>(std::move(request)),
                              [&](base::core::IAsynCallbackParam* p) {
                                // Checks that the service replied with the type the caller named.
                                // A failed ASSERT leaves just this lambda, so calls stays 0 and
                                // the count check at the end of Answer fails as well.
                                auto* result = dynamic_cast<Result*>(p);
                                ASSERT_NE(result, nullptr);
                                seen = *result;
                                ++calls;
                              })));
    });
    // The reply callback holds references to seen and calls, locals of this function, so the reply
    // must have come before Answer returns. Counting after the flush also catches a second reply.
    team_thread_.Flush();
    EXPECT_EQ(calls, 1);
    return seen;
  }

  // Returns what OnPacket said: the tests expect 0 for a push that was handled, 1 for one whose
  // frame carries an error, and 2 for a cid the service does not know. The initial -1 matches none
  // of these, so a call that never ran is noticed.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_TEAM, cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    int result = -1;
    core_thread_.Run([&] { result = service_->OnPacket(frame, unpack); });
    team_thread_.Flush();
    return result;
  }

  // Takes the message by reference because the service rewrites the attachment in tag 10 in place,
  // and tests read the new text from the same object afterwards.
  void Notify(Property& msg) {
    core_thread_.Run([&] { service_->InvokeReceiveTeamNotification(msg, false); });
    team_thread_.Flush();
  }


 public:
  // Public because the check lambdas in TeamNotificationParse call it through a TeamServiceTest
  // reference, which protected access would forbid. A missing row is recorded as a failure but an
  // empty record is returned, so the rest of the test still runs.
  Property Member(const std::string& tid, const std::string& accid) {
    Property member;
    EXPECT_TRUE(TeamDB::GetInstance()->GetTeamUserInfo(tid, accid, member)) << tid << ":" << accid;
    return member;
  }
  // Behaves like Member on a missing row: the failure is recorded with the team id and the caller
  // gets an empty record.
  Property Team(const std::string& tid) {
    Property team;
    EXPECT_TRUE(TeamDB::GetInstance()->GetTeamInfo(tid, team)) << tid;
    return team;
  }


 protected:
  // Declared before the threads on purpose: members are destroyed in reverse order, so both thread
  // objects go before the core they work for. "me" is the account the service runs as, which is
  // why notifications from or about "me" change the team's own membership flag.
  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
  testing_support::NumberedThread team_thread_{yub::service::kThreadTeamIO, "team"};
  TeamService* service_ = nullptr;
  std::vector<Event> events_;
};

// Works with any request type that has a tid member; the remaining fields are filled in by the
// caller.
template <typename Request>
Request Base(const std::string& tid) {
  Request request;
  request.tid = tid;
  return request;
}

TEST_F(TeamServiceTest, CreateAnsweredWithPendingInvitesStoresInviteesAsType100) {
  svc::CreateTeamRequest request;
  request.accids = {"a", "b", "c"};
  // The body is the team's bag followed by the accounts that could not be invited. Of a, b and c
  // the answer names c, so a and b remain as invitees and are stored with tag 4 at "100", while
  // the creator gets "1". Tag 13 of the team reads "1" although the bag does not carry it.
  auto created = Answer<svc::CreateTeamParam>(TeamService::kCreateTeam, request,
                                              WriteBag({{1, "10"}, {3, "t"}, {4, "1"}, {10, "5"}}) + Texts({"c"}), 810);
  EXPECT_EQ(created.code, 810);
  EXPECT_EQ(created.tid, "10");
  EXPECT_EQ(created.accids, (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(created.failed_accids, std::list<std::string>{"c"});
  EXPECT_EQ(Team("10").get_string(13), "1");
  EXPECT_EQ(Member("10", "a").get_string(4), "100");
  EXPECT_EQ(Member("10", "me").get_string(4), "1");
  // The failed account must leave no row at all, not even an invalid one, so the lookup itself has
  // to fail.
  Property none;
  EXPECT_FALSE(TeamDB::GetInstance()->GetTeamUserInfo("10", "c", none));

  // A refusal carries the request's accounts? No: nothing from a reply.
  auto refused = Answer<svc::CreateTeamParam>(TeamService::kCreateTeam, request, "", 20001);
  // The body is empty here, so the code can come from the frame alone and the account lists have
  // to stay empty.
  EXPECT_EQ(refused.code, 20001);
  EXPECT_TRUE(refused.accids.empty());
}

TEST_F(TeamServiceTest, InviteKickLeaveAndTransferAnswers) {
  // The lambda is called on the spot to fill the request inside the argument list. With z reported
  // as failed, x and y are left. Unlike the 810 answer to a create, 813 stores them with tag 4 at
  // "0", and the 9 from the body ends up in the member's tag 10.
  auto invited = Answer<svc::InviteUserParam>(TeamService::kInviteUser, [] {
    auto r = Base<svc::InviteUserRequest>("7");
    r.accids = {"x", "y", "z"};
    return r;
  }(), U64(9) + Texts({"z"}), 813);
  EXPECT_EQ(invited.accids, (std::list<std::string>{"x", "y"}));
  EXPECT_EQ(invited.failed_accids, std::list<std::string>{"z"});
  EXPECT_EQ(Member("7", "x").get_string(4), "0");
  EXPECT_EQ(Member("7", "x").get_string(10), "9");

  // With 403 the body names an account, and that account replaces the requested one in the result.
  // Nothing was kicked, so x keeps its valid flag (tag 9) at "1".
  auto forbidden = Answer<svc::KickUserParam>(TeamService::kKickUser, [] {
    auto r = Base<svc::KickUserRequest>("7");
    r.accids = {"x"};
    return r;
  }(), [] {
    std::string body;
    PutVarStr(&body, "owner");
    return body;
  }(), 403);
  EXPECT_EQ(forbidden.accids, std::list<std::string>{"owner"});
  EXPECT_EQ(Member("7", "x").get_string(9), "1");

  // A kick clears the valid flag but keeps the row: Member would report a failure if the record
  // had been deleted.
  auto kicked = Answer<svc::KickUserParam>(TeamService::kKickUser, [] {
    auto r = Base<svc::KickUserRequest>("7");
    r.accids = {"x"};
    return r;
  }(), U64(1));
  EXPECT_EQ(kicked.code, 200);
  EXPECT_EQ(Member("7", "x").get_string(9), "0");

  // The body is empty, so the new owner has to come from the request kept with the callback. The
  // step builds on the invite above, which stored y with tag 4 at "0"; the transfer raises it to
  // "1".
  auto transferred = Answer<svc::TeamTransferParam>(TeamService::kTransferTeam, [] {
    auto r = Base<svc::TeamTransferRequest>("7");
    r.new_owner = "y";
    return r;
  }(), "");
  EXPECT_EQ(transferred.new_owner, "y");
  EXPECT_EQ(Member("7", "y").get_string(4), "1");

  // Leaving clears tag 13 of the team's row, so a row with the flag set is stored first to make
  // the change visible. The answer code 804 is passed on to the caller as it is, and the leave is
  // still applied.
  ASSERT_TRUE(TeamDB::GetInstance()->SaveTeamData(Property({{1, "7"}, {8, "1"}, {13, "1"}})));
  auto left = Answer<svc::TeamOperateParam>(TeamService::kLeaveTeam, Base<svc::LeaveTeamRequest>("7"), "", 804);
  EXPECT_EQ(left.code, 804);
  EXPECT_EQ(Team("7").get_string(13), "0");
}

TEST_F(TeamServiceTest, MemberListForACallerReplacesAtOnce) {
  // A member that the coming list does not name is stored as valid, so its absence afterwards
  // proves the list was replaced and not merged.
  ASSERT_TRUE(TeamDB::GetInstance()->SaveUsersData("3", {Property({{3, "old"}, {9, "1"}})}));
  svc::GetTeamUserListRequest request;
  request.tid = "3";
  request.ex.list_timetag = 44;
  request.ex.replace_all = true;
  // The body holds the team id, the members, the list's timetag and a closing zero byte, in that
  // order. Of the three members c has tag 9 at "0", so the valid ones are a and b, and tag 9 of
  // the team, its member count, becomes "2".
  auto answered = Answer<svc::TGetTeamUsersExParam<svc::TeamMemberListCallback>>(
      TeamService::kGetTeamUserList, request,
      U64(3) + Bags({{{3, "a"}, {9, "1"}}, {{3, "b"}, {9, "1"}}, {{3, "c"}, {9, "0"}}}) + U64(44) + std::string(1, '\0'));
  EXPECT_EQ(answered.code, 200);
  std::list<std::string> accids;
  TeamDB::GetInstance()->GetTeamUsers("3", accids, false);
  EXPECT_EQ(accids, (std::list<std::string>{"a", "b"}));
  // The test saved no row for team 3, so the answer has to have written one along with the
  // members.
  EXPECT_EQ(Team("3").get_string(9), "2");
  // The last argument picks the local timetag (true) or the remote one (false). Both have to be 44
  // once the list is stored.
  EXPECT_EQ(TeamDB::GetInstance()->QueryTimetagForTeamUserList("3", true), 44u);
  EXPECT_EQ(TeamDB::GetInstance()->QueryTimetagForTeamUserList("3", false), 44u);
}

TEST_F(TeamServiceTest, SyncCycleWritesMembersOnceAllTeamsArrived) {
  std::vector<WireBag> teams;
  // These three teams are current, so the service waits for a member list from each of them. Team
  // 4 is announced with tag 13 at "0" and gets no list, so it must not hold the cycle open.
  for (const char* tid : {"1", "2", "3"})
    teams.push_back({{1, tid}, {8, "1"}, {13, "1"}, {10, "80"}});
  teams.push_back({{1, "4"}, {8, "1"}, {13, "0"}});
  // Team 4 is stored as joined beforehand, so that the "0" read after the push shows the push took
  // the membership away.
  ASSERT_TRUE(TeamDB::GetInstance()->SaveTeamData(Property({{1, "4"}, {8, "1"}, {13, "1"}})));
  ASSERT_EQ(Push(svc::kTeamCidSyncInfo, U64(1000) + Bags(teams)), 0);
  EXPECT_EQ(Team("1").get_string(10), "0") << "the announced timetag waits for the members";
  EXPECT_EQ(Team("4").get_string(13), "0");

  // The lists arrive in another order than the teams were announced, and two of three are not
  // enough. Asking with true includes invalid members, so a count of 0 means that nothing was
  // written for the team yet.
  for (const char* tid : {"2", "1"}) {
    ASSERT_EQ(Push(svc::kTeamCidSyncMembers, U64(std::stoull(tid)) + Bags({{{3, "m"}, {9, "1"}}}) + U64(80) + '\0'),
              0);
    std::list<std::string> accids;
    EXPECT_EQ(TeamDB::GetInstance()->GetTeamUsers(tid, accids, true), 0u) << "not before the cycle ends";
  }
  // The third list completes the cycle. The members of teams 1, 2 and 3 are then written together,
  // and the timetag 80 held back at the announcement is stored as both the local and the remote
  // one.
  ASSERT_EQ(Push(svc::kTeamCidSyncMembers, U64(3) + Bags({{{3, "m"}, {9, "1"}}}) + U64(80) + '\0'), 0);
  for (const char* tid : {"1", "2", "3"}) {
    EXPECT_EQ(Member(tid, "m").get_string(9), "1");
    EXPECT_EQ(TeamDB::GetInstance()->QueryTimetagForTeamUserList(tid, true), 80u);
    EXPECT_EQ(TeamDB::GetInstance()->QueryTimetagForTeamUserList(tid, false), 80u);
  }
}

TEST_F(TeamServiceTest, PushDispatchAndFrameErrors) {
  // An unknown cid and an error in the frame give different results, 2 and 1. The second push uses
  // a cid the service does handle, so its 1 comes from the res of 500.
  EXPECT_EQ(Push(5, ""), 2);
  EXPECT_EQ(Push(svc::kTeamCidSyncInfo, "", 500), 1);
  base::core::LinkFrame frame(base::core::SVID_YUB_TEAM, 26);
  nbase::Unpack empty("", 0);
  // Starts as true, the opposite of what is expected, so the check cannot pass if the call never
  // ran. False tells the core that the service did not take the answer.
  bool taken = true;
  core_thread_.Run([&] { taken = service_->OnWaitablePacket(frame, empty, base::core::CoreCallback()); });
  EXPECT_FALSE(taken);
  base::core::NotifyFrame batched;
  // The decision follows the cid of the frame inside the batch: 102 needs no mark as read and 109
  // does.
  batched.frame.cid = 102;
  EXPECT_FALSE(service_->IsNotifyMessageNeedMarkRead(&batched));
  batched.frame.cid = 109;
  EXPECT_TRUE(service_->IsNotifyMessageNeedMarkRead(&batched));

  // The bag names the team in tag 1 and the account in tag 3, and the record is stored under both.
  // No team row is needed for this, and the host hears of it through an event with its own
  // notification id.
  ASSERT_EQ(Push(svc::kTeamCidSyncMyMember, WriteBag({{1, "8"}, {3, "me"}, {5, "nick"}})), 0);
  EXPECT_EQ(Member("8", "me").get_string(5), "nick");
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().id, svc::kNotificationIdTeamSyncUpdateTlist);
}

TEST_F(TeamServiceTest, ItemIds) {
  EXPECT_EQ(TeamService::MakeItemID("123", "bob"), "123:bob");
  std::string tid = "keep";
  std::string accid = "keep";
  // An id without an account after the colon is refused and must leave both outputs as they were,
  // which is why they start as "keep". An empty team before the colon is accepted, as the next
  // call shows.
  EXPECT_FALSE(TeamService::DivideItemID("123:", tid, accid));
  EXPECT_EQ(tid, "keep");
  EXPECT_TRUE(TeamService::DivideItemID(":bob", tid, accid));
  EXPECT_EQ(tid, "");
  EXPECT_EQ(accid, "bob");
}

// ---- notifications ----

Property Notification(const std::string& from, int client_type, const std::string& attach) {
  Property msg;
  msg.put_string(1, "50");
  msg.put_string(2, from);
  msg.put_int32(4, client_type);
  msg.put_string(7, "900");
  msg.put_int32(8, 5);
  msg.put_string(10, attach);
  return msg;
}

// A text that does not parse is not reported here. The callers have to notice it, through isObject
// or by comparing the JSON they get.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST_F(TeamServiceTest, TeamNotificationParse) {
  ASSERT_TRUE(TeamDB::GetInstance()->SaveTeamData(Property({{1, "50"}, {8, "1"}, {13, "1"}})));
  ASSERT_TRUE(TeamDB::GetInstance()->SaveUsersData("50", {Property({{3, "owner"}, {4, "1"}, {9, "1"}})}));
  // The cases share team 50 and run in order, so later ones see what earlier ones stored: the
  // transfer hands the team to a, whom the invite added, and my own leave near the end clears the
  // membership flag. Inserting or moving a case can change the results of those after it. In the
  // mute cases the text "1" mutes while the number 2 does not.
  struct Case {
    const char* name;
    std::string from;
    int client_type;
    std::string attach;
    bool raised;
    std::function<void(TeamServiceTest&, const Json::Value& data)> check;
  } cases[] = {
      {"invite", "owner", 1, R"({"id":0,"data":{"ids":["a","b"],"tinfo":{"1":"50","3":"renamed","10":"950"}}})", true,
       [](TeamServiceTest& t, const Json::Value& data) {
         // The sender is stored as the inviter. The member's tag 10 takes 950 from the team data
         // in the attachment, not the 900 of the message itself.
         EXPECT_EQ(data["ids"].size(), 2u);
         EXPECT_EQ(t.Member("50", "a").get_string(14), "owner");
         EXPECT_EQ(t.Member("50", "a").get_string(10), "950");
         EXPECT_EQ(t.Team("50").get_string(3), "renamed");
       }},
      {"transfer", "owner", 1, R"({"id":6,"data":{"id":"a"}})", true,
       [](TeamServiceTest& t, const Json::Value& data) {
         // Both sides of a transfer are written: a becomes owner with "1" and the sender falls
         // back to "0".
         EXPECT_EQ(data["id"].asString(), "a");
         EXPECT_EQ(t.Member("50", "a").get_string(4), "1");
         EXPECT_EQ(t.Member("50", "owner").get_string(4), "0");
       }},
      {"mute as text", "a", 1, R"({"id":10,"data":{"id":"b","mute":"1"}})", true,
       [](TeamServiceTest& t, const Json::Value&) { EXPECT_EQ(t.Member("50", "b").get_string(13), "1"); }},
      {"mute other", "a", 1, R"({"id":10,"data":{"id":"b","mute":2}})", true,
       [](TeamServiceTest& t, const Json::Value&) { EXPECT_EQ(t.Member("50", "b").get_string(13), "0"); }},
      {"accept: the inviter is the card that is not the sender's", "c", 1,
       R"({"id":9,"data":{"uinfos":[{"1":"owner"},{"1":"c"}]}})", true,
       [](TeamServiceTest& t, const Json::Value& data) {
         // Both cards reach the host as name_cards. The sender c is the one who accepted, so the
         // other card, owner, is stored as the inviter; with one card, as in the next case, tag 14
         // stays empty.
         EXPECT_EQ(data["name_cards"].size(), 2u);
         EXPECT_EQ(t.Member("50", "c").get_string(14), "owner");
       }},
      {"accept with one card: no inviter", "d", 1, R"({"id":9,"data":{"uinfos":[{"1":"d"}]}})", true,
       [](TeamServiceTest& t, const Json::Value&) { EXPECT_EQ(t.Member("50", "d").get_string(14), ""); }},
      {"my own leave from a desktop client: applied, not raised", "me", 0, R"({"id":2,"data":{}})", false,
       [](TeamServiceTest& t, const Json::Value& data) {
         // The attachment's data was empty, so the account here was filled in from the sender. The
         // leave is applied to the store although the host hears no event.
         EXPECT_EQ(data["id"].asString(), "me");
         EXPECT_EQ(t.Team("50").get_string(13), "0");
         EXPECT_EQ(TeamDB::GetInstance()->QueryTimetagForTeamUserList("50", true), 900u);
       }},
      {"unknown id still raised", "a", 64, R"({"id":101,"data":{}})", true, nullptr},
      {"hostile values read as nothing", "a", 1,
       R"({"id":"x","data":{"ids":[{"k":1},7],"tinfo":[1],"uinfos":"no","mute":{}}})", true, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the count below must be exactly one or zero for this message
    // alone.
    events_.clear();
    Property msg = Notification(c.from, c.client_type, c.attach);
    Notify(msg);
    // Holds for the silent and the malformed cases too: whatever came in as an object is rewritten
    // as an object. Where an event is raised, its result is the same text that now stands in the
    // message.
    const Json::Value rewritten = Parse(msg.get_string(10));
    EXPECT_TRUE(rewritten.isObject()) << c.name;
    EXPECT_EQ(events_.size(), c.raised ? 1u : 0u) << c.name;
    if (c.raised && !events_.empty()) {
      EXPECT_EQ(events_[0].tid, "50") << c.name;
      EXPECT_EQ(events_[0].result, msg.get_string(10)) << c.name;
    }
    if (c.check)
      c.check(*this, rewritten["data"]);
  }

  // An attachment that is not an object changes nothing.
  events_.clear();
  // Valid JSON, but an array, so the attachment stays byte for byte as it came and no event is
  // raised.
  Property bad = Notification("a", 1, "[1,2]");
  Notify(bad);
  EXPECT_EQ(bad.get_string(10), "[1,2]");
  EXPECT_TRUE(events_.empty());
}

// Every kind of team notification as it arrives in a team message pushed by
// the server: the host's event (its code, the notification's id, the team),
// the attachment rewritten for the host, the team's record (whether the
// account is still a member, whether the team stands, its name) and the
// members stored. Each row has a team of its own holding "owner", "me" (the
// account) and "x"; "-" where nothing is heard or stored.
TEST_F(TeamServiceTest, EveryNotificationKindAsTheHostAndTheStoreSeeIt) {
  struct Row {
    const char* name;
    std::string from;
    int client_type;
    std::string data;  // the attachment's data, "tinfo" naming the row's team as `#`
    int id;
    std::string event;    // code/id/tid
    std::string attach;   // the rewritten attachment as compact JSON
    std::string team;     // member_valid/valid/name
    // Shows each member's whole state in one text: "y:0:1:0:owner" is an ordinary, valid, unmuted
    // member invited by owner, and "me:0:0:0:" is one whose row is kept but no longer valid.
    std::string members;  // accid:type:valid:mute:invitor, ...
  } rows[] = {
      {"invite of me", "owner", 1, R"({"ids":["me","y"],"attach":"e","tinfo":{"1":"#","3":"renamed"}})", 0,
       "200/0/#",
       R"({"data":{"attach":"e","ids":["me","y"],"name_cards":null},"id":0})",
       "1/1/renamed", "me:0:1:0:owner, owner:1:1:0:, x:0:1:0:, y:0:1:0:owner"},
      {"invite of others into a team made by the server", "owner", 1, R"({"ids":["y"],"tinfo":{"1":"#","4":"1"}})", 0,
       "200/0/#",
       R"({"data":{"ids":["y"],"name_cards":null},"id":0})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:1:0:, y:0:1:0:owner"},
      {"invite without accounts", "owner", 1, R"({})", 0,
       "200/0/#",
       R"({"data":{"ids":null,"name_cards":null},"id":0})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"kick of me", "owner", 1, R"({"ids":["me"],"tinfo":{"1":"#","3":"renamed"}})", 1,
       "200/1/#",
       R"({"data":{"ids":["me"],"name_cards":null},"id":1})",
       "0/1/renamed", "me:0:0:0:, owner:1:1:0:, x:0:1:0:"},
      {"kick of another", "owner", 1, R"({"ids":["x"]})", 1,
       "200/1/#",
       R"({"data":{"ids":["x"],"name_cards":null},"id":1})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:0:0:"},
      {"my leave from another kind of client", "me", 1, R"({"tinfo":{"1":"#","3":"renamed"}})", 2,
       "200/2/#",
       R"({"data":{"id":"me","name_cards":null},"id":2})",
       "0/1/renamed", "me:0:0:0:, owner:1:1:0:, x:0:1:0:"},
      {"my leave from a desktop client", "me", 0, R"({"tinfo":{"1":"#"}})", 2,
       "-",
       "-",
       "0/1/team", "me:0:0:0:, owner:1:1:0:, x:0:1:0:"},
      {"another's leave", "x", 1, R"({"tinfo":{"1":"#"}})", 2,
       "200/2/#",
       R"({"data":{"id":"x","name_cards":null},"id":2})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:0:0:"},
      {"update", "owner", 1, R"({"tinfo":{"1":"#","3":"renamed"},"attach":"e"})", 3,
       "200/3/#",
       R"({"data":{"attach":"e","name_cards":null,"team_info":{"name":"renamed","tid":"#"}},"id":3})",
       "1/1/renamed", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"dismiss naming me", "owner", 1, R"({"ids":["me"],"tinfo":{"1":"#","3":"renamed"}})", 4,
       "200/4/#",
       R"({"data":{"name_cards":null},"id":4})",
       "0/0/renamed", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"dismiss naming nobody", "owner", 1, R"({"tinfo":{"1":"#","3":"renamed"}})", 4,
       "200/4/#",
       R"({"data":{"name_cards":null},"id":4})",
       "0/0/renamed", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"application of mine passed", "owner", 1, R"({"id":"me","tinfo":{"1":"#","3":"renamed"}})", 5,
       "200/5/#",
       R"({"data":{"id":"me","name_cards":null},"id":5})",
       "1/1/renamed", "me:0:1:0:owner, owner:1:1:0:, x:0:1:0:"},
      {"application of another passed", "owner", 1, R"({"id":"y"})", 5,
       "200/5/#",
       R"({"data":{"id":"y","name_cards":null},"id":5})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:1:0:, y:0:1:0:owner"},
      {"owner transfer", "owner", 1, R"({"id":"x","attach":"e"})", 6,
       "200/6/#",
       R"({"data":{"attach":"e","id":"x","name_cards":null},"id":6})",
       "1/1/team", "me:0:1:0:, owner:0:1:0:, x:1:1:0:"},
      {"managers added", "owner", 1, R"({"ids":["x","me"]})", 7,
       "200/7/#",
       R"({"data":{"ids":["x","me"],"name_cards":null},"id":7})",
       "1/1/team", "me:2:1:0:, owner:1:1:0:, x:2:1:0:"},
      {"managers removed", "owner", 1, R"({"ids":["x"]})", 8,
       "200/8/#",
       R"({"data":{"ids":["x"],"name_cards":null},"id":8})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"invitation accepted", "y", 1, R"({"uinfos":[{"1":"owner"},{"1":"y"}],"tinfo":{"1":"#","3":"renamed"}})", 9,
       "200/9/#",
       R"({"data":{"id":"y","name_cards":[{"accid":"owner"},{"accid":"y"}]},"id":9})",
       "1/1/renamed", "me:0:1:0:, owner:1:1:0:, x:0:1:0:, y:0:1:0:owner"},
      {"members muted", "owner", 1, R"({"id":"x","ids":["x","me"],"mute":1,"tinfo":{"1":"#","3":"renamed"}})", 10,
       "200/10/#",
       R"({"data":{"id":"x","ids":["x","me"],"mute":1,"name_cards":null,)"
       R"("team_info":{"name":"renamed","tid":"#"}},"id":10})",
       "1/1/renamed", "me:0:1:1:, owner:1:1:0:, x:0:1:1:"},
      {"member unmuted", "owner", 1, R"({"id":"x","mute":"0"})", 10,
       "200/10/#",
       R"({"data":{"id":"x","mute":0,"name_cards":null,"team_info":null},"id":10})",
       "1/1/team", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
      {"another kind", "owner", 1, R"({"ids":["x"],"attach":"e","tinfo":{"1":"#","3":"renamed"}})", 101,
       "200/101/#",
       R"({"data":{"attach":"e","name_cards":null},"id":101})",
       "1/1/renamed", "me:0:1:0:, owner:1:1:0:, x:0:1:0:"},
  };
  // Ids from 60 on occur nowhere else in the rows' attachments. That matters below, where each
  // occurrence of the id in the result is turned back into "#".
  int next_tid = 60;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string tid = std::to_string(next_tid++);
    // This is the starting state of each row, "1/1/team" with owner as type 1 and me and x as type
    // 0. Whatever a row expects beyond that was changed by its notification.
    ASSERT_TRUE(TeamDB::GetInstance()->SaveTeamData(Property({{1, tid}, {3, "team"}, {8, "1"}, {13, "1"}})));
    ASSERT_TRUE(TeamDB::GetInstance()->SaveUsersData(
        tid, {Property({{1, tid}, {3, "owner"}, {4, "1"}, {9, "1"}}),
              Property({{1, tid}, {3, "me"}, {4, "0"}, {9, "1"}}),
              Property({{1, tid}, {3, "x"}, {4, "0"}, {9, "1"}})}));
    // Puts the real team id in place of each "#". The loop ends because an id never contains "#"
    // itself.
    std::string data = row.data;
    for (size_t at = data.find('#'); at != std::string::npos; at = data.find('#'))
      data.replace(at, 1, tid);
    events_.clear();
    // Goes through Push and not Notify, so the message is also decoded from the wire, where the
    // bag's values are all texts.
    ASSERT_EQ(Push(svc::kTeamCidReceiveMsg,
                   WriteBag({{1, tid},
                             {2, row.from},
                             {4, std::to_string(row.client_type)},
                             {7, "900"},
                             {8, "5"},
                             {10, R"({"id":)" + std::to_string(row.id) + R"(,"data":)" + data + "}"}})),
              0);

    std::string event = "-";
    std::string attach = "-";
    if (!events_.empty()) {
      ASSERT_EQ(events_.size(), 1u);
      event = std::to_string(events_[0].code) + "/" + std::to_string(events_[0].id) + "/" +
              (events_[0].tid == tid ? "#" : events_[0].tid);
      // An empty indentation gives JSON on one line. The library keeps object keys sorted, so the
      // expected texts list them alphabetically, whatever order the service set them in.
      Json::StreamWriterBuilder compact;
      compact["indentation"] = "";
      attach = Json::writeString(compact, Parse(events_[0].result));
      for (size_t at = attach.find(tid); at != std::string::npos; at = attach.find(tid))
        attach.replace(at, tid.size(), "#");
    }
    std::string team = "-";
    Property stored;
    if (TeamDB::GetInstance()->GetTeamInfo(tid, stored))
      team = stored.get_string(13) + "/" + stored.get_string(8) + "/" + stored.get_string(3);
    std::string members;
    std::list<Property> records;
    // Asks for invalid members as well, since a kicked or departed member is expected in the text
    // with a 0 and not as missing.
    TeamDB::GetInstance()->GetTeamUserInfos(tid, records, true);
    // Sorted by account so that the comparison does not depend on the order in which the store
    // returns the rows.
    records.sort([](const Property& a, const Property& b) { return a.get_string(3) < b.get_string(3); });
    for (const Property& member : records) {
      members += (members.empty() ? "" : ", ") + member.get_string(3) + ":" + member.get_string(4) + ":" +
                 member.get_string(9) + ":" + member.get_string(13) + ":" + member.get_string(14);
    }
    EXPECT_EQ(event, row.event);
    EXPECT_EQ(attach, row.attach);
    EXPECT_EQ(team, row.team);
    EXPECT_EQ(members, row.members);
  }
}

// An account whose saved document already holds team data keeps it there.
class TeamDocumentMode : public TeamServiceTest {
 protected:
  void PrepareCore() override {
    base::core::IYubCore* core = core_.core();
    core->OpenDocument();
    // A data set written and closed is what a saved document brings along.
    ASSERT_FALSE(core->OpenData(&owner_, TeamService::kTeamDataSet, true, true, false));
    // Team 50 has tags 8 and 13 set, so it counts as one of the account's teams; GetAllMyTeams
    // later finds exactly this one.
    core->SetDataItem(TeamService::kTeamDataSet, "50", Property({{1, "50"}, {8, "1"}, {13, "1"}}), true);
    core->CloseData(TeamService::kTeamDataSet);
  }
  bool ExpectDatabase() const override { return false; }

  // Asks the service and not TeamDB, because in this mode the data is in the document. The Member
  // and Team helpers of the base class read TeamDB and are of no use here.
  std::list<std::string> Users(const std::string& tid, bool include_invalid = false) {
    std::list<std::string> accids;
    service_->GetTeamUsers(tid, accids, include_invalid);
    return accids;
  }

  // A bare service that serves as the opener of the data set. Release does nothing because owner_
  // is a member of the fixture and lives as long as it does.
  class Owner : public base::core::IService {
   public:
    Owner() : base::core::IService(0) {}
    void Release() override {}
  } owner_;
};

TEST_F(TeamDocumentMode, MembersOfAnyNameLiveInTheDocument) {
  // Accounts with bytes above "~" (UTF-8 names) belong to the team's range.
  Property invite = Notification("owner", 1, R"({"id":0,"data":{"ids":["bob","~tilde","Zoë","名字"]}})");
  Notify(invite);
  // In byte order of the item ids.
  EXPECT_EQ(Users("50"), (std::list<std::string>{"Zoë", "bob", "~tilde", "名字"}));
  std::list<std::string> teams;
  EXPECT_EQ(service_->GetAllMyTeams(teams), 1u);

  // A neighbouring team's members are not in team 50's range.
  service_->SaveUserData("500", "other", Property({{9, "1"}}));
  Property kick = Notification("owner", 1, R"({"id":1,"data":{"ids":["Zoë"]}})");
  Notify(kick);
  EXPECT_EQ(Users("50"), (std::list<std::string>{"bob", "~tilde", "名字"}));
  // The kicked member still counts here: three valid ones and Zoë make four. The member of team
  // 500 is not among them.
  EXPECT_EQ(Users("50", true).size(), 4u);

  // A full member list replaces every member of team 50 and no other.
  svc::GetTeamUserListRequest request;
  request.tid = "50";
  request.ex.replace_all = true;
  request.ex.list_timetag = 7;
  Answer<svc::TGetTeamUsersExParam<svc::TeamMemberListCallback>>(
      TeamService::kGetTeamUserList, request,
      U64(50) + Bags({{{3, "名字"}, {9, "1"}}}) + U64(7) + std::string(1, '\0'));
  // Includes invalid members on purpose: the row kept for the kicked Zoë must be gone as well, not
  // just bob and the tilde account.
  EXPECT_EQ(Users("50", true), std::list<std::string>{"名字"});
  EXPECT_EQ(Users("500"), std::list<std::string>{"other"});
  EXPECT_EQ(service_->GetTimetagForTeamUserList("50", true), 7u);
  Property team;
  ASSERT_TRUE(service_->GetTeamInfo("50", team));
  EXPECT_EQ(team.get_string(9), "1");
  EXPECT_FALSE(team.has_tag(1000)) << "the local timetag stays inside the document";
}

}  // namespace
