// Super teams through the development messaging server, with one library in
// this process (alice) and others in their own processes (team_peer_main.cc,
// its "s" commands): operations and their notifications to every member,
// member lists that come in pages, and super-team messages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/time/time.h"
#include "devserver/dev_super_team_service.h"
#include "devserver/dev_sync_service.h"
#include "extension/db/sqlite_statement.h"
#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "team_peers_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_service.h"

namespace super_team_test {
namespace {

using testing_support::LoginHost;
namespace svc = yub::service;

const std::string& Accounts() {
  static const std::string text = [] {
    Json::Value fixture;
    fixture["app_key"] = "devappkey";
    for (const char* account : {"alice", "bob", "carol"}) {
      Json::Value entry;
      entry["account"] = account;
      entry["token"] = std::string(account) + "-token";
      fixture["accounts"].append(entry);
    }
    return fixture.toStyledString();
  }();
  return text;
}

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

  bool AliceHas(const std::string& tid, size_t count) {
    for (int i = 0; i < 250; ++i) {
      std::list<std::string> accids;
      SuperTeams()->GetTeamUsers(tid, accids, false);
      if (accids.size() == count)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool AliceHeard(int id, const std::string& tid) {
    return host_.WaitFor("superteam", [&](const Json::Value& event) {
      return event["id"].asInt() == id && event["tid"].asString() == tid;
    });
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
  std::list<std::string> mine;
  for (int i = 0; i < 100 && (SuperTeams()->GetAllMyTeams(mine), !mine.empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(mine.empty()) << "a dismissed super team is no team of the owner's any more";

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
  std::vector<std::string> members;
  for (int i = 0; i < 10000; ++i)
    members.push_back("m" + std::to_string(100000 + i));
  const std::string tid = std::to_string(Server()->AddTeam(server_, "alice", members));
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

  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 5;
  msg["to_accid"] = tid;
  msg["client_msg_id"] = "super-hello";
  msg["msg_body"] = "hello hall";
  yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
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

}  // namespace
}  // namespace super_team_test
