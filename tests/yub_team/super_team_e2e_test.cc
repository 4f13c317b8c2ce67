// Super teams through the development messaging server, with one library in
// this process (alice) and others in their own processes (team_peer_main.cc,
// its "s" commands): operations and their notifications to every member,
// member lists that come in pages, and super-team messages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "core/core/service_of.h"
#include "devserver/dev_super_team_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_team_receipt_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/db/sqlite_statement.h"
#include "extension/thread/thread_manager.h"
#include "login_peer.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "team_peers_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/super_team/super_team_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_session.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_service.h"

namespace super_team_test {
namespace {

using testing_support::LoginHost;
namespace svc = yub::service;
using Text = std::unique_ptr<std::string>;

const std::string& Accounts() {
  static const std::string text = [] {
    return testing_support::TeamPeersFixture::AccountsFixture({"alice", "bob", "carol"})
        .toStyledString();
  }();
  return text;
}

// What a member query's host heard: the first answer's code, and how many
// answers came.
struct WaitingMemberAnswer {
  std::shared_ptr<std::promise<int32_t>> answered = std::make_shared<std::promise<int32_t>>();
  std::shared_ptr<std::atomic<int>> answers = std::make_shared<std::atomic<int>>(0);
};

class SuperTeamE2E : public testing_support::TeamPeersFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, Accounts().c_str());
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    svc::SuperTeamService::SetMemberListAnswerDelay(base::TimeDelta::FromMilliseconds(10));
  }
  bool LoginAlice() {
    if (!InitWithServer() || !host_.LoginAndWait("alice"))
      return false;
    if (!SuperTeams())
      return false;
    SuperTeams()->RegisterTeamEventCb([this](base::core::IAsynCallbackParam* param) {
      auto* event = static_cast<svc::TeamEventParam*>(param);
      Json::Value note;
      note["code"] = event->code;
      note["id"] = static_cast<int>(event->notification_id);
      note["tid"] = event->tid;
      host_.Add("superteam", yub::GetNoStyledJsonString(note).c_str());
    });
    return true;
  }

  svc::SuperTeamService* SuperTeams() { return svc::GetSuperTeamService(); }
  testing_support::DevSuperTeamService* Server() { return server_.service<testing_support::DevSuperTeamService>(); }

  std::string Create(const std::list<std::string>& members) {
    base::core::Property info;
    info.put_string(3, "lecture hall");
    info.put_string(4, "0");
    const auto created = Await<svc::CreateTeamParam>(
        [&](const svc::ReplyCallback& reply) { SuperTeams()->Invoke_CreateTeam(info, members, "", reply, nullptr); });
    EXPECT_EQ(created.code, 200);
    return created.tid;
  }

  // Sends a text message to super team `tid` through the C interface, with
  // read receipts asked for when `receipts`; answers the message JSON.
  static Json::Value SendToTeam(const std::string& tid, const std::string& client_msg_id, const std::string& body,
                                bool receipts = false) {
    Json::Value msg;
    if (receipts)
      msg["team_msg_ack"] = 1;
    msg["msg_type"] = 0;
    msg["to_type"] = 5;
    msg["to_accid"] = tid;
    msg["client_msg_id"] = client_msg_id;
    msg["msg_body"] = body;
    yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
    return msg;
  }

  // A super team of alice's and `count` others, made on the server.
  std::string AddTeamOfAlice(int count) {
    std::vector<std::string> members;
    for (int i = 0; i < count; ++i)
      members.push_back("m" + std::to_string(100000 + i));
    return std::to_string(Server()->AddTeam(server_, "alice", members));
  }

  bool AliceHas(const std::string& tid, size_t count) {
    return testing_support::PollUntil([&] {
      std::list<std::string> accids;
      SuperTeams()->GetTeamUsers(tid, accids, false);
      return accids.size() == count;
    });
  }

  bool AliceHeard(int id, const std::string& tid) {
    return host_.WaitFor("superteam", [&](const Json::Value& event) {
      return event["id"].asInt() == id && event["tid"].asString() == tid;
    });
  }

  // Alice's login with the host's side of super teams as the library wires
  // it: events reach the manager's registration.
  bool LoginAliceThroughManager(const std::string& global_config = "{}") {
    yub::SuperTeamManager::GetInstance()->RegisterTeamEventCallback(
        [this](int32_t code, int32_t id, const std::string& tid, const std::string& result, const std::string&) {
          Json::Value note;
          note["code"] = code;
          note["id"] = id;
          note["tid"] = tid;
          note["result"] = result;
          host_.Add("superteam", yub::GetNoStyledJsonString(note).c_str());
        });
    return InitWithServer(global_config) && host_.LoginAndWait("alice") && SuperTeams();
  }
  void TearDown() override {
    yub::SuperTeamManager::GetInstance()->RegisterTeamEventCallback(nullptr);
    TeamPeersFixture::TearDown();
    // The library is cleaned up: no answer can come any more.
    for (const auto& answers : operation_answers_)
      EXPECT_EQ(answers->load(), 1) << "every operation is answered once";
  }

  struct Answer {
    int code = 0;
    int id = 0;
    std::string tid;
    Json::Value result;
  };
  // The first answer of a manager operation; that it is the only one is
  // checked once the library is cleaned up (TearDown).
  Answer AwaitOperation(const std::function<void(const yub::service::TeamEventResultCallback&)>& call) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    operation_answers_.push_back(answers);
    call([promise, answers](int32_t code, int32_t id, const Text& tid, const Text& result, const Text&) {
      Answer answer{code, id, *tid, Json::Value()};
      (void)yub::ParseJsonString(*result, answer.result);
      if (answers->fetch_add(1) == 0)
        promise->set_value(answer);
    });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return Answer();
    }
    return future.get();
  }
  std::vector<std::shared_ptr<std::atomic<int>>> operation_answers_;

  struct Members {
    int code = 0;
    std::string tid;
    int count = 0;
    bool info = false;
    std::string result;
  };
  // The one answer of a member query; asked again while the login's sync
  // still fetches the list (10602).
  static Members QueryMembers(const std::string& tid, bool info, const std::string& ext) {
    Members members;
    (void)testing_support::PollUntil([&] {
      auto promise = std::make_shared<std::promise<Members>>();
      auto answers = std::make_shared<std::atomic<int>>(0);
      yub::SuperTeamManager::GetInstance()->InvokeQueryTeamMembers(
          tid, info, ext,
          [promise, answers](int32_t code, const Text& tid, int32_t count, bool info, const Text& result,
                             const Text&) {
            if (answers->fetch_add(1) == 0)
              promise->set_value({code, *tid, count, info, *result});
          });
      auto future = promise->get_future();
      if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return true;
      }
      members = future.get();
      EXPECT_EQ(answers->load(), 1);
      return members.code != 10602;
    });
    return members;
  }

  // Drops `count` stored member rows of `tid` behind the library's back.
  static void DropStoredMembers(const std::string& tid, int count) {
    svc::SuperTeamDB* db = svc::SuperTeamDB::GetInstance();
    std::lock_guard<std::recursive_mutex> hold(db->db_lock());
    base::db::SQLiteStatement drop;
    (void)db->db().Query(drop,
                         "DELETE FROM team_user WHERE rowid IN (SELECT rowid FROM team_user WHERE tid = ? AND "
                         "acc_id != 'alice' LIMIT ?)");
    drop.BindInt64(1, static_cast<int64_t>(std::stoull(tid)));
    drop.BindInt64(2, count);
    EXPECT_EQ(drop.NextRow(), 101);
  }

  // Logs Alice in and asks for the member list of her super team with an
  // incomplete stored list, so that the query fetches it whole, with the
  // answer's wait after the list (for the store's writes) set to `wait`;
  // returns once the server sent the list.
  void AskForMembersThatAreFetched(base::TimeDelta wait, const WaitingMemberAnswer& answer) {
    const std::string tid = AddTeamOfAlice(30);
    ASSERT_TRUE(LoginAliceThroughManager());
    ASSERT_TRUE(AliceHas(tid, 31));
    // The login's sync has stored the list and is done with it: a query
    // meanwhile would be answered "still syncing" without a fetch.
    ASSERT_TRUE(testing_support::PollUntil([&] {
      svc::ISyncService* sync = svc::GetSyncService();
      const uint64_t local = SuperTeams()->GetTimetagForTeamUserList(tid, true);
      return local != 0 && local == SuperTeams()->GetTimetagForTeamUserList(tid, false) && sync &&
             !sync->IsSuperTeamMemberSyncing(tid);
    }));
    svc::SuperTeamService::SetMemberListAnswerDelay(wait);
    DropStoredMembers(tid, 5);
    const int frames = Server()->member_frames();
    yub::SuperTeamManager::GetInstance()->InvokeQueryTeamMembers(
        tid, false, "",
        [answered = answer.answered, answers = answer.answers](int32_t code, const Text&, int32_t, bool, const Text&,
                                                               const Text&) {
          if (answers->fetch_add(1) == 0)
            answered->set_value(code);
        });
    ASSERT_TRUE(testing_support::PollUntil([&] { return Server()->member_frames() > frames; }));
  }
};

TEST_F(SuperTeamE2E, Lifecycle) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");

  const std::string tid = Create({"bob"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("sevent 401 ", &rest));
  EXPECT_EQ(rest, tid);
  ASSERT_TRUE(PeerSays(bob, "svalid " + tid, "1"));
  ASSERT_TRUE(AliceHas(tid, 2));
  EXPECT_EQ(svc::SuperTeamDB::GetInstance()->GetDBPath().substr(svc::SuperTeamDB::GetInstance()->GetDBPath().size() -
                                                                  13),
            "super_team.db");

  const auto invited = Await<svc::InviteUserParam>([&](const svc::ReplyCallback& reply) {
    SuperTeams()->Invoke_InviteUser(tid, {"carol"}, "join us", "not sent", reply, nullptr);
  });
  EXPECT_EQ(invited.code, 200);
  EXPECT_EQ(invited.accids, std::list<std::string>{"carol"});
  ASSERT_TRUE(carol->TakeLine("sevent 401 ", &rest));
  carol->Send("sfetch " + tid);
  ASSERT_TRUE(carol->TakeLine("sfetched " + tid + " ", &rest));
  EXPECT_EQ(rest, "200");
  ASSERT_TRUE(PeerSays(carol, "smembers " + tid, "alice,bob,carol"));
  ASSERT_TRUE(PeerSays(bob, "smembers " + tid, "alice,bob,carol"));

  const auto kicked = Await<svc::KickUserParam>(
      [&](const svc::ReplyCallback& reply) { SuperTeams()->Invoke_KickUser(tid, {"bob"}, reply, nullptr); });
  EXPECT_EQ(kicked.code, 200);
  ASSERT_TRUE(bob->TakeLine("sevent 402 ", &rest));
  ASSERT_TRUE(PeerSays(bob, "svalid " + tid, "0"));
  ASSERT_TRUE(PeerSays(carol, "smembers " + tid, "alice,carol"));

  carol->Send("sleave " + tid);
  ASSERT_TRUE(carol->TakeLine("opt ", &rest));
  EXPECT_EQ(rest, "200");
  ASSERT_TRUE(PeerSays(carol, "svalid " + tid, "0"));
  ASSERT_TRUE(AliceHeard(403, tid));
  ASSERT_TRUE(AliceHas(tid, 1));

  const auto back = Await<svc::InviteUserParam>([&](const svc::ReplyCallback& reply) {
    SuperTeams()->Invoke_InviteUser(tid, {"bob"}, "", "", reply, nullptr);
  });
  ASSERT_EQ(back.code, 200);
  ASSERT_TRUE(PeerSays(bob, "svalid " + tid, "1"));
  const auto dismissed = Await<svc::TeamOperateParam>(
      [&](const svc::ReplyCallback& reply) { SuperTeams()->Invoke_DismissTeam(tid, reply, nullptr); });
  EXPECT_EQ(dismissed.code, 200);
  ASSERT_TRUE(bob->TakeLine("sevent 405 ", &rest));
  ASSERT_TRUE(PeerSays(bob, "svalid " + tid, "0"));
  EXPECT_TRUE(testing_support::PollUntil([&] {
    std::list<std::string> mine;
    SuperTeams()->GetAllMyTeams(mine);
    return mine.empty();
  })) << "a dismissed super team is no team of the owner's any more";

  // The plain team service kept nothing of it.
  base::core::Property plain;
  ASSERT_NE(svc::GetTeamService(), nullptr);
  EXPECT_FALSE(svc::GetTeamService()->GetTeamInfo(tid, plain));
}

int64_t StoredRows(const std::string& tid) {
  svc::SuperTeamDB* db = svc::SuperTeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  base::db::SQLiteStatement count;
  (void)db->db().Query(count, "SELECT count(*) FROM team_user WHERE tid = ?");
  count.BindInt64(1, static_cast<int64_t>(std::stoull(tid)));
  return count.NextRow() == 100 ? count.GetInt64Field(0) : -1;
}

// 10,000 members arrive after the login's sync in frames of 500, are stored
// once, and pages of them are then read from the store alone.
TEST_F(SuperTeamE2E, LargeMemberList) {
  const std::string tid = AddTeamOfAlice(10000);
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(AliceHas(tid, 10001));
  EXPECT_EQ(StoredRows(tid), 10001);
  const int frames = Server()->member_frames();
  EXPECT_EQ(frames, 21);
  base::core::Property team;
  ASSERT_TRUE(SuperTeams()->GetTeamInfo(tid, team));
  EXPECT_EQ(team.get_string(13), "1");

  std::list<base::core::Property> page;
  std::string anchor;
  uint64_t from = 0;
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(SuperTeams()->GetTeamUserInfosEx(tid, page, from, anchor, 100, false), 100u);
    for (const base::core::Property& member : page)
      seen.push_back(member.get_string(3));
    from = page.back().get_uint64(10);
    anchor = page.back().get_string(3);
  }
  std::vector<std::string> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "pages do not overlap";
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_EQ(Server()->member_frames(), frames) << "pages come from the store";

  // A fetch of a list that has not changed since the store's brings nothing.
  svc::GetTeamUserListExParam ex;
  const auto fetched = Await<svc::TGetTeamUsersExParam<svc::SuperTeamMemberListCallback>>(
      [&](const svc::ReplyCallback& reply) {
        SuperTeams()->Invoke_GetTeamUserList(tid, SuperTeams()->GetTimetagForTeamUserList(tid, true), ex, reply,
                                             nullptr);
      });
  EXPECT_EQ(fetched.code, 200);
  EXPECT_EQ(StoredRows(tid), 10001);
}

TEST_F(SuperTeamE2E, Messages) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  const std::string tid = Create({"bob", "carol"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("sevent 401 ", &rest));

  (void)SendToTeam(tid, "super-hello", "hello hall");
  ASSERT_TRUE(bob->TakeLine("receive super-hello", &rest));
  // Carol was away: the message waits for her sync.
  login_test::LoginPeer* carol = StartPeer("carol");
  ASSERT_TRUE(carol->TakeLine("receive super-hello", &rest));

  bob->Send("ssend " + tid + " super-back");
  ASSERT_TRUE(carol->TakeLine("receive super-back", &rest));

  // A session read here is told to the account's other clients.
  SuperTeams()->Invoke_TeamSessionAck(tid, 1234);
  ASSERT_TRUE(server_.WaitFor([&] { return !server_.requests(21, 25).empty(); }));
}

// The read times of the session acknowledgements the server received.
std::vector<uint64_t> AckedTimes(const testing_support::DevServer& server) {
  std::vector<uint64_t> times;
  for (const auto& request : server.requests(21, 25)) {
    testing_support::WireReader body(request.body);
    (void)body.U64();
    times.push_back(body.U64());
  }
  return times;
}

// Unread resets of a super-team session are gathered per session: a window
// restarted by each reset, and the 101st of a burst sent at once. 150 resets
// within the window cost two requests.
TEST_F(SuperTeamE2E, SessionAcksAreMerged) {
  yub::Timing().super_team_session_ack_window = base::TimeDelta::FromMilliseconds(300);
  ASSERT_TRUE(LoginAlice());
  const std::string tid = Create({"bob"});
  ASSERT_FALSE(tid.empty());

  // The session manager's reset of a session with a message unread.
  yub::SessionManager::GetInstance()->UpdateUnreadCounts(tid, "5", 1);
  ASSERT_TRUE(testing_support::PollUntil([&] {
    int32_t unread = 0;
    return yub::SessionManager::GetInstance()->QuerySessionUnreadCounts("5", tid, unread) && unread == 1;
  }));
  yub_session_set_unread_count_zero_async(5, tid.c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return AckedTimes(server_).size() == 1; }));

  yub::service::SessionData session(tid, "5");
  for (int i = 1; i <= 150; ++i) {
    session.msg_time = 1000 + i;
    yub::TalkManager::GetInstance()->InvokeSetSessionAck(session);
  }
  ASSERT_TRUE(server_.WaitFor([&] { return AckedTimes(server_).size() == 3; }));
  ASSERT_TRUE(testing_support::PollUntil(
      [&] { return !yub::SuperTeamManager::GetInstance()->session_acks().Pending(tid, nullptr); }));
  // A later reset's window sends after any send the burst still had on its
  // way, so its request is the fourth only when the burst made two.
  session.msg_time = 2000;
  yub::TalkManager::GetInstance()->InvokeSetSessionAck(session);
  ASSERT_TRUE(server_.WaitFor([&] { return AckedTimes(server_).size() >= 4; }));
  const std::vector<uint64_t> times = AckedTimes(server_);
  ASSERT_EQ(times.size(), 4u) << "one request for the reset, two for the burst, one for the later reset";
  EXPECT_EQ(times[1], 1101u) << "the 101st goes at once with its own time";
  EXPECT_EQ(times[2], 1150u) << "the rest go once, with the last time";
  EXPECT_EQ(times[3], 2000u);
}

// A window's send that was already on its way when a later reset restarted
// the window sends nothing and leaves the entry to the new window, whose send
// carries the later time.
TEST_F(SuperTeamE2E, AnOvertakenSessionAckIsNotSent) {
  yub::Timing().super_team_session_ack_window = base::TimeDelta::FromSeconds(60);
  ASSERT_TRUE(LoginAlice());
  yub::SuperTeamSessionAcks& acks = yub::SuperTeamManager::GetInstance()->session_acks();
  yub::service::SessionData first("6001", "5");
  first.msg_time = 11;
  acks.InvokeSessionAck(first);
  yub::SuperTeamSessionAcks::SessionReadData overtaken;
  ASSERT_TRUE(acks.Pending("6001", &overtaken));
  yub::service::SessionData second = first;
  second.msg_time = 12;
  acks.InvokeSessionAck(second);
  yub::SuperTeamSessionAcks::SessionReadData current;
  ASSERT_TRUE(acks.Pending("6001", &current));

  acks.DelaySetSessionAsk(first, overtaken.flag);
  EXPECT_TRUE(acks.Pending("6001", nullptr));
  acks.DelaySetSessionAsk(second, current.flag);
  EXPECT_FALSE(acks.Pending("6001", nullptr));
  // A forced send after them: its request comes last, so the two before it
  // are all the window sent.
  yub::service::SessionData later = first;
  later.msg_time = 13;
  acks.DelaySetSessionAsk(later, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return AckedTimes(server_).size() >= 2; }));
  EXPECT_EQ(AckedTimes(server_), (std::vector<uint64_t>{12, 13}));
}

void AddToHost(const char* text, const void* host, const char* kind) {
  static_cast<LoginHost*>(const_cast<void*>(host))->Add(kind, text);
}

// A super team's messages are recalled through service 21, custom
// notifications to it reach its members, and its history is asked of the
// server, each answered through the talk and history roads.
TEST_F(SuperTeamE2E, RecallCustomNotificationAndHistory) {
  ASSERT_TRUE(LoginAlice());
  yub_talk_reg_ack_cb(nullptr, [](const char* text, const void* host) { AddToHost(text, host, "ack"); }, &host_);
  yub_sysmsg_reg_custom_notification_ack_cb(
      nullptr, [](const char* text, const void* host) { AddToHost(text, host, "custom_ack"); }, &host_);
  login_test::LoginPeer* bob = StartPeer("bob");
  const std::string tid = Create({"bob"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("sevent 401 ", &rest));

  const Json::Value msg = SendToTeam(tid, "super-recalled", "oops");
  ASSERT_TRUE(host_.WaitFor("ack", [](const Json::Value& ack) {
    return ack["msg_id"].asString() == "super-recalled" && ack["rescode"].asInt() == 200;
  }));
  ASSERT_TRUE(bob->TakeLine("receive super-recalled", &rest));
  std::promise<int> recalled;
  yub_talk_recall_msg(
      msg.toStyledString().c_str(), "gone", nullptr,
      [](int code, const char*, const char*, const void* promise) {
        static_cast<std::promise<int>*>(const_cast<void*>(promise))->set_value(code);
      },
      &recalled);
  auto recall_code = recalled.get_future();
  ASSERT_EQ(recall_code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(recall_code.get(), 200);
  EXPECT_EQ(server_.requests(21, 17).size(), 1u);
  ASSERT_TRUE(bob->TakeLine("recall 200 ", &rest));
  EXPECT_EQ(rest, "super-recalled");

  const std::string notice =
      R"({"msg_type":103,"to_account":")" + tid + R"(","client_msg_id":"n-hall","attach":"{\"x\":1}"})";
  yub_sysmsg_send_custom_notification(notice.c_str(), nullptr);
  ASSERT_TRUE(host_.WaitFor("custom_ack", [&](const Json::Value& ack) {
    return ack["msg_id"].asString() == "n-hall" && ack["rescode"].asInt() == 200 && ack["talk_id"].asString() == tid;
  }));
  ASSERT_TRUE(bob->TakeLine("sysmsg 103 " + tid + " ", &rest));
  EXPECT_EQ(rest, "alice {\"x\":1}");

  std::promise<std::pair<int, std::string>> history;
  yub_msglog_query_msg_online_async(
      tid.c_str(), 5, 20, 0, 0, 0, false, false, nullptr,
      [](int code, const char* id, int, const char*, const char*, const void* promise) {
        static_cast<std::promise<std::pair<int, std::string>>*>(const_cast<void*>(promise))->set_value({code, id});
      },
      &history);
  auto page = history.get_future();
  ASSERT_EQ(page.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto answer = page.get();
  EXPECT_EQ(answer.first, 200);
  EXPECT_EQ(answer.second, tid);
  EXPECT_EQ(server_.requests(21, 14).size(), 1u);
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
  yub_sysmsg_reg_custom_notification_ack_cb(nullptr, nullptr, nullptr);
}

// Read receipts of super-team messages: counts known here (marked in the
// history, or pushed) are answered at once as events 2010 without asking the
// server; the rest go to service 21 as one query; a list that mixes session
// kinds asks nothing.
TEST_F(SuperTeamE2E, ReadReceiptCounts) {
  ASSERT_TRUE(LoginAliceThroughManager(R"({"team_msg_ack": true})"));
  yub::SuperTeamManager* manager = yub::SuperTeamManager::GetInstance();
  svc::MsgLog known;
  known.uuid = "c-known";
  known.to_type = "5";
  known.to_account = "6001";
  known.setting = R"({"team_msg_ack":1,"team_msg_unread_count":0})";
  svc::MsgLog plain = known;
  plain.uuid = "c-plain";
  plain.to_type = "1";
  manager->InvokeTeamMsgAckQueryCount({known, plain}, nullptr);
  manager->InvokeTeamMsgAckQueryCount({known}, nullptr);

  svc::TeamMsgAckPropsParam push;
  push.code = 200;
  base::core::Property entry;
  entry.put_string(0, "6001");
  entry.put_uint32(101, 3);
  entry.put_string(102, "c-pushed");
  entry.put_string(103, "bob");
  push.records.push_back(entry);
  std::promise<void> notified;
  ASSERT_TRUE(nbase::ThreadManager::PostTask(svc::kThreadCore, [&] {
    yub::SuperTeamMsgAckCallback(&push);
    notified.set_value();
  }));
  ASSERT_EQ(notified.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  svc::MsgLog pushed = known;
  pushed.uuid = "c-pushed";
  pushed.setting = R"({"team_msg_ack":1})";
  svc::MsgLog asked = pushed;
  asked.uuid = "c-asked";
  asked.backup_ext1 = "99";
  manager->InvokeTeamMsgAckQueryCount({pushed, asked}, nullptr);

  std::vector<std::string> events;
  for (const auto& notice : host_.of("superteam")) {
    Json::Value result;
    ASSERT_TRUE(yub::ParseJsonString(notice.json["result"].asString(), result));
    EXPECT_EQ(notice.json["id"].asInt(), 2010);
    EXPECT_EQ(notice.json["tid"].asString(), "6001");
    events.push_back(yub::GetNoStyledJsonString(result["data"]));
  }
  EXPECT_EQ(events, (std::vector<std::string>{R"([{"client_msg_id":"c-known","count":0}])",
                                              R"([{"client_msg_id":"c-pushed","count":3,"read_accid":"bob"}])",
                                              R"([{"client_msg_id":"c-pushed","count":3}])"}));
  ASSERT_TRUE(server_.WaitFor([&] { return server_.requests(21, 15).size() == 1; }));

  // The readers of a message without a server id cannot be asked: its
  // caller hears so.
  const Answer info = AwaitOperation([&](const auto& cb) {
    manager->InvokeTeamMsgAckQueryInfo("6001", R"({"team_msg_ack":1,"client_msg_id":"nowhere"})", false, cb);
  });
  EXPECT_EQ(info.code, 414);
  EXPECT_EQ(info.id, 2011);
}

// A member reads a super-team message that asked for receipts: the sender's
// count query and info query, answered by service 21, report it as events
// 2010 and 2011 to their callers.
TEST_F(SuperTeamE2E, ReadReceiptsFromTheServer) {
  ASSERT_TRUE(LoginAliceThroughManager(R"({"team_msg_ack": true})"));
  yub_talk_reg_ack_cb(nullptr, [](const char* text, const void* host) { AddToHost(text, host, "ack"); }, &host_);
  yub::SuperTeamManager* manager = yub::SuperTeamManager::GetInstance();
  login_test::LoginPeer* bob = StartPeer("bob");
  const std::string tid = Create({"bob", "carol"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("sevent 401 ", &rest));

  Json::Value msg = SendToTeam(tid, "super-receipt", "read me", true);
  ASSERT_TRUE(host_.WaitFor("ack", [](const Json::Value& ack) {
    return ack["msg_id"].asString() == "super-receipt" && ack["rescode"].asInt() == 200;
  }));
  ASSERT_TRUE(bob->TakeLine("receive super-receipt", &rest));
  // The count reply reports the messages it finds in the history, written
  // on the history's own thread.
  ASSERT_TRUE(testing_support::PollUntil([] {
    svc::MsgLog stored;
    svc::IMsglogService* history = base::core::ServiceOf<svc::IMsglogService>(svc::IYubCore_Get());
    return history && history->QueryLogByUUID("super-receipt", stored) && !stored.backup_ext1.empty();
  }));
  auto* receipts = static_cast<testing_support::DevServerContext&>(server_)
                       .find_service<testing_support::DevTeamReceiptService>(21);
  ASSERT_NE(receipts, nullptr);
  const uint64_t server_id = receipts->MarkRead(server_, "super-receipt", "bob");
  ASSERT_NE(server_id, 0u);

  svc::MsgLog sent;
  sent.uuid = "super-receipt";
  sent.to_type = "5";
  sent.to_account = tid;
  sent.setting = R"({"team_msg_ack":1})";
  sent.backup_ext1 = std::to_string(server_id);
  const Answer count =
      AwaitOperation([&](const auto& cb) { manager->InvokeTeamMsgAckQueryCount({sent}, cb); });
  EXPECT_EQ(count.code, 200);
  EXPECT_EQ(count.id, 2010);
  EXPECT_EQ(count.tid, tid);
  EXPECT_EQ(yub::GetNoStyledJsonString(count.result["data"]), R"([{"client_msg_id":"super-receipt","count":1}])");
  EXPECT_EQ(server_.requests(21, 15).size(), 1u);

  msg["server_msg_id"] = std::to_string(server_id);
  const Answer info = AwaitOperation([&](const auto& cb) {
    manager->InvokeTeamMsgAckQueryInfo(tid, yub::GetNoStyledJsonString(msg), false, cb);
  });
  EXPECT_EQ(info.code, 200);
  EXPECT_EQ(info.id, 2011);
  EXPECT_EQ(info.tid, tid);
  EXPECT_EQ(yub::GetNoStyledJsonString(info.result["data"]),
            R"({"client_msg_id":"super-receipt","read":["bob"],"unread":["carol"]})");
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
}

// The host's operations through the manager: each answers its caller once,
// and what other members do reaches the manager's registration.
TEST_F(SuperTeamE2E, ManagerOperations) {
  ASSERT_TRUE(LoginAliceThroughManager());
  yub::SuperTeamManager* manager = yub::SuperTeamManager::GetInstance();
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");

  const Answer created = AwaitOperation([&](const auto& cb) {
    manager->InvokeCreateTeam(R"({"name":"lecture hall","type":0})", R"(["bob"])", "", cb);
  });
  ASSERT_EQ(created.code, 200);
  EXPECT_EQ(created.id, 2000);
  const std::string tid = created.tid;
  ASSERT_FALSE(tid.empty());
  EXPECT_EQ(created.result["data"]["ids"], yub::ListToStrArray({"bob"}));
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("sevent 401 ", &rest));

  const Answer invited = AwaitOperation([&](const auto& cb) {
    manager->InvokeInviteUser(tid, R"(["carol"])", "join us", "", cb);
  });
  EXPECT_EQ(invited.code, 200);
  EXPECT_EQ(invited.id, 401);
  EXPECT_EQ(invited.result["data"]["ids"], yub::ListToStrArray({"carol"}));
  ASSERT_TRUE(carol->TakeLine("sevent 401 ", &rest));

  const Answer renamed = AwaitOperation([&](const auto& cb) {
    manager->InvokeUpdateTeamInfo(tid, R"({"name":"great hall","invite_mode":1})", cb);
  });
  EXPECT_EQ(renamed.code, 200);
  EXPECT_EQ(renamed.id, 404);
  EXPECT_EQ(renamed.result["data"]["team_info"]["name"], "great hall");

  const Answer muted = AwaitOperation([&](const auto& cb) { manager->InvokeMute(tid, 1, cb); });
  EXPECT_EQ(muted.code, 200);
  EXPECT_EQ(muted.id, 2009);
  EXPECT_TRUE(muted.result["data"].isNull());

  // Carol leaves on her own: alice's registration hears it.
  carol->Send("sleave " + tid);
  ASSERT_TRUE(carol->TakeLine("opt ", &rest));
  ASSERT_TRUE(AliceHeard(403, tid));

  const Answer kicked = AwaitOperation([&](const auto& cb) { manager->InvokeKickUser(tid, R"(["bob"])", cb); });
  EXPECT_EQ(kicked.code, 200);
  EXPECT_EQ(kicked.id, 402);
  EXPECT_EQ(kicked.result["data"]["ids"], yub::ListToStrArray({"bob"}));
  ASSERT_TRUE(bob->TakeLine("sevent 402 ", &rest));

  // A server's refusal comes back as the operation's answer.
  server_.Refuse(21, 4, 803, 1);
  const Answer refused = AwaitOperation([&](const auto& cb) { manager->InvokeDismissTeam(tid, cb); });
  EXPECT_EQ(refused.code, 803);
  EXPECT_EQ(refused.id, 4);
  const Answer dismissed = AwaitOperation([&](const auto& cb) { manager->InvokeDismissTeam(tid, cb); });
  EXPECT_EQ(dismissed.code, 200);
}

// A reply whose body ends early answers its operation once: as a time-out
// where the body is read, with the server's code where only the code counts;
// and the library goes on to the next operation.
TEST_F(SuperTeamE2E, UnreadableRepliesAreStillAnswered) {
  ASSERT_TRUE(LoginAliceThroughManager());
  yub::SuperTeamManager* manager = yub::SuperTeamManager::GetInstance();
  const Answer created = AwaitOperation([&](const auto& cb) {
    manager->InvokeCreateTeam(R"({"name":"lecture hall","type":0})", "[]", "", cb);
  });
  ASSERT_EQ(created.code, 200);
  const std::string tid = created.tid;
  using Call = std::function<void(const yub::service::TeamEventResultCallback&)>;
  struct Case {
    uint8_t cid;
    const char* what;
    int code;
    Call call;
  };
  const Case cases[] = {
      {1, "create", 408,
       [&](const auto& cb) { manager->InvokeCreateTeam(R"({"name":"x","type":0})", "[]", "", cb); }},
      {5, "invite", 408, [&](const auto& cb) { manager->InvokeInviteUser(tid, R"(["bob"])", "", "", cb); }},
      {9, "information", 408, [&](const auto& cb) { manager->InvokeGetTeamInfo(tid, cb); }},
      {11, "mute list", 408, [&](const auto& cb) { manager->InvokeGetMuteList(tid, cb); }},
      {20, "apply", 408, [&](const auto& cb) { manager->InvokeTeamJoinApply(tid, "", cb); }},
      {23, "accept", 408, [&](const auto& cb) { manager->InvokeAcceptTeamInvitation(tid, "bob", cb); }},
      {6, "kick", 200, [&](const auto& cb) { manager->InvokeKickUser(tid, R"(["bob"])", cb); }},
      {8, "update", 200, [&](const auto& cb) { manager->InvokeUpdateTeamInfo(tid, R"({"name":"y"})", cb); }},
      {29, "mute member", 200, [&](const auto& cb) { manager->InvokeMuteMember(tid, "bob", 1, cb); }},
  };
  const std::string cut("\x05\x01", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.AnswerRaw(21, c.cid, cut, 1);
    EXPECT_EQ(AwaitOperation(c.call).code, c.code);
  }
  const Answer muted = AwaitOperation([&](const auto& cb) { manager->InvokeMute(tid, 1, cb); });
  EXPECT_EQ(muted.code, 200);
}

// Pages of the member list come from the store however often they are read;
// the whole list is fetched again only when the store lacks members, and a
// fetch that fails answers its failure.
TEST_F(SuperTeamE2E, ManagerMemberQueries) {
  const std::string tid = AddTeamOfAlice(300);
  ASSERT_TRUE(LoginAliceThroughManager());
  ASSERT_TRUE(AliceHas(tid, 301));
  // The list's time tags are written after its members, the server's first.
  ASSERT_TRUE(testing_support::PollUntil([&] {
    return SuperTeams()->GetTimetagForTeamUserList(tid, true) != 0 &&
           SuperTeams()->GetTimetagForTeamUserList(tid, true) == SuperTeams()->GetTimetagForTeamUserList(tid, false);
  }));
  const int frames = Server()->member_frames();

  std::string anchor;
  int64_t from = 0;
  for (int i = 0; i < 3; ++i) {
    Json::Value ext;
    ext["include_invalid"] = false;
    ext["max_count"] = 100;
    ext["anchor_join_time"] = from;
    ext["anchor_accid"] = anchor;
    const Members page = QueryMembers(tid, true, yub::GetNoStyledJsonString(ext));
    ASSERT_EQ(page.code, 200);
    EXPECT_EQ(page.tid, tid);
    EXPECT_EQ(page.count, 100);
    EXPECT_TRUE(page.info);
    Json::Value records;
    ASSERT_TRUE(yub::ParseJsonString(page.result, records));
    ASSERT_EQ(records.size(), 100u);
    from = records[99]["create_timetag"].asInt64();
    anchor = records[99]["accid"].asString();
  }
  const Members all = QueryMembers(tid, false, "");
  EXPECT_EQ(all.code, 200);
  EXPECT_EQ(all.count, 301);
  EXPECT_FALSE(all.info);
  EXPECT_EQ(Server()->member_frames(), frames) << "pages and a complete list come from the store";

  DropStoredMembers(tid, 50);
  const Members completed = QueryMembers(tid, false, "");
  EXPECT_EQ(completed.code, 200);
  EXPECT_EQ(completed.count, 301);
  EXPECT_GT(Server()->member_frames(), frames);

  DropStoredMembers(tid, 50);
  server_.Refuse(21, 13, 500, 1);
  const Members failed = QueryMembers(tid, true, "");
  EXPECT_EQ(failed.code, 500);
  EXPECT_EQ(failed.count, 0);
  EXPECT_TRUE(failed.info);
  EXPECT_EQ(failed.result, "");
}

// A member query's host integers through the C interface: a paging key the
// integer reader refuses (a fraction, a flag, a text, a number out of range)
// is answered 10414 once, never with the whole list; a page is as long as
// "max_count" asks, with or without "include_invalid".
void RecordMembers(int code, const char*, int count, bool, const char* result, const char*, const void* user_data) {
  Json::Value answer;
  answer["code"] = code;
  answer["count"] = count;
  answer["result"] = result ? result : "";
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("members", yub::GetNoStyledJsonString(answer).c_str());
}

TEST_F(SuperTeamE2E, MemberQueryPagingIntegersAreReadOrRefused) {
  const std::string tid = AddTeamOfAlice(2);
  ASSERT_TRUE(LoginAliceThroughManager());
  ASSERT_TRUE(AliceHas(tid, 3));
  ASSERT_TRUE(testing_support::PollUntil([&] {
    svc::ISyncService* sync = svc::GetSyncService();
    const uint64_t local = SuperTeams()->GetTimetagForTeamUserList(tid, true);
    return local != 0 && local == SuperTeams()->GetTimetagForTeamUserList(tid, false) && sync &&
           !sync->IsSuperTeamMemberSyncing(tid);
  }));
  LoginHost& answers = host_;
  size_t asked = 0;
  const auto ask = [&](const std::string& ext) {
    yub_super_team_query_team_members_async(tid.c_str(), false, ext.c_str(), RecordMembers, &answers);
    ++asked;
    EXPECT_TRUE(answers.WaitForCount("members", asked));
    return answers.of("members").back().json;
  };
  for (const char* key : {"max_count", "anchor_join_time"}) {
    for (const char* value : {"1.5", "0.9", "true", "\"1\"", "1e300", "-1e300"}) {
      for (const char* flag : {"", R"("include_invalid": false, )"}) {
        SCOPED_TRACE(std::string(flag) + key + " " + value);
        const Json::Value answer = ask(std::string("{") + flag + "\"" + key + "\": " + value + "}");
        EXPECT_EQ(answer["code"].asInt(), 10414);
        EXPECT_EQ(answer["count"].asInt(), 0);
        EXPECT_EQ(answer["result"].asString(), "");
      }
    }
  }
  for (const char* ext : {R"({"max_count": 2})", R"({"include_invalid": false, "max_count": 2})",
                          R"({"max_count": 2.0, "anchor_join_time": 0})"}) {
    SCOPED_TRACE(ext);
    const Json::Value page = ask(ext);
    EXPECT_EQ(page["code"].asInt(), 200);
    EXPECT_EQ(page["count"].asInt(), 2);
    Json::Value accids;
    ASSERT_TRUE(yub::ParseJsonString(page["result"].asString(), accids));
    EXPECT_EQ(accids.size(), 2u);
  }
  const Json::Value all = ask("");
  EXPECT_EQ(all["code"].asInt(), 200);
  EXPECT_EQ(all["count"].asInt(), 3);
  // Answers come in order on one thread: each call was answered once.
  EXPECT_EQ(answers.of("members").size(), asked);
}

TEST_F(SuperTeamE2E, AMemberQueryWaitingForItsAnswerAcrossALogoutIsAnswered) {
  // The logout takes the super-team service down during the wait.
  WaitingMemberAnswer answer;
  ASSERT_NO_FATAL_FAILURE(AskForMembersThatAreFetched(base::TimeDelta::FromSeconds(2), answer));
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  EXPECT_EQ(answer.answered->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.answers->load(), 1);
}

TEST_F(SuperTeamE2E, AMemberQueryWaitingForItsAnswerWhenTheCleanUpEndsTheCoreIsAnswered) {
  // Whether the list's end came first or the clean-up answered the request,
  // the host's answer then waits on the core thread the clean-up ends: it is
  // answered 20000 (no core), once, instead of dropped with the thread.
  WaitingMemberAnswer answer;
  ASSERT_NO_FATAL_FAILURE(AskForMembersThatAreFetched(base::TimeDelta::FromHours(1), answer));
  ASSERT_TRUE(EndAccount(AccountEnd::kCleanup, host_));
  std::future<int32_t> code = answer.answered->get_future();
  ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(code.get(), base::core::kResSDKNotReady);
  EXPECT_EQ(answer.answers->load(), 1);
}

}  // namespace
}  // namespace super_team_test
