// Teams through the development messaging server, with one library in this
// process (alice) and others in their own processes (tests/yub_team/
// team_peer_main.cc): operations, their notifications to every member, the
// sync of teams and member lists after a login, and team messages, with the
// team data in team.db or, for an account whose saved document already holds
// team data, in its document.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_team_service.h"
#include "core/core/config_defaults.h"
#include "extension/callback/weak_callback.h"
#include "extension/db/sqlite_statement.h"
#include "extension/document/document.h"
#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "team_peers_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"
#include "tests/support/poll_until.h"

namespace team_test {
namespace {

using testing_support::LoginHost;
namespace svc = yub::service;

// alice, bob, carol and dave log in; m01 to m46 only belong to teams.
const std::string& Accounts() {
  static const std::string text = [] {
    return testing_support::TeamPeersFixture::AccountsFixture({"alice", "bob", "carol", "dave", "zoë", "名字"})
        .toStyledString();
  }();
  return text;
}

std::list<std::string> Extras(int count) {
  std::list<std::string> accounts;
  for (int i = 1; i <= count; ++i)
    accounts.push_back((i < 10 ? "m0" : "m") + std::to_string(i));
  return accounts;
}

void RecordTeamEvent(int code, int id, const char* tid, const char*, const char*, const void* user_data) {
  Json::Value event;
  event["code"] = code;
  event["id"] = id;
  event["tid"] = tid ? tid : "";
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("team", yub::GetNoStyledJsonString(event).c_str());
}

class TeamE2E : public testing_support::TeamPeersFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, Accounts().c_str());
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }
  void TearDown() override {
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
    TeamPeersFixture::TearDown();
  }

  bool LoginAlice() { return LoginAs("alice"); }

  bool LoginAs(const std::string& account) {
    if (!InitWithServer())
      return false;
    yub_team_reg_team_event_cb(nullptr, RecordTeamEvent, &host_);
    return host_.LoginAndWait(account);
  }

  svc::ITeamService* Teams() { return svc::GetTeamService(); }

  std::string CreateTeam(const std::list<std::string>& members) {
    base::core::Property info;
    info.put_string(3, "study group");
    info.put_string(4, "0");
    const auto created = Await<svc::CreateTeamParam>([&](const svc::ReplyCallback& reply) {
      Teams()->Invoke_CreateTeam(info, members, "", reply, nullptr);
    });
    EXPECT_EQ(created.code, 200);
    return created.tid;
  }

  bool AliceMembers(const std::string& tid, const std::list<std::string>& expected) {
    return testing_support::PollUntil([&] {
      std::list<std::string> accids;
      Teams()->GetTeamUsers(tid, accids, false);
      return accids == expected;
    });
  }

};


TEST_F(TeamE2E, CreateInviteKickLeave) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");

  const std::string tid = CreateTeam({"bob"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("event 0 ", &rest));
  EXPECT_EQ(rest, tid);
  ASSERT_TRUE(PeerSays(bob, "members " + tid, "alice,bob"));
  ASSERT_TRUE(AliceMembers(tid, {"alice", "bob"}));

  const auto invited = Await<svc::InviteUserParam>([&](const svc::ReplyCallback& reply) {
    Teams()->Invoke_InviteUser(tid, {"carol"}, "join us", "", reply, nullptr);
  });
  EXPECT_EQ(invited.code, 200);
  EXPECT_EQ(invited.accids, std::list<std::string>{"carol"});
  ASSERT_TRUE(carol->TakeLine("event 0 ", &rest));
  // The invitation names carol alone; the rest of the list comes with its
  // fetch.
  ASSERT_TRUE(PeerSays(carol, "members " + tid, "carol"));
  carol->Send("fetch " + tid);
  ASSERT_TRUE(carol->TakeLine("fetched " + tid + " ", &rest));
  EXPECT_EQ(rest, "200");
  ASSERT_TRUE(PeerSays(carol, "members " + tid, "alice,bob,carol"));
  ASSERT_TRUE(PeerSays(bob, "members " + tid, "alice,bob,carol"));

  const auto kicked = Await<svc::KickUserParam>(
      [&](const svc::ReplyCallback& reply) { Teams()->Invoke_KickUser(tid, {"bob"}, reply, nullptr); });
  EXPECT_EQ(kicked.code, 200);
  ASSERT_TRUE(bob->TakeLine("event 1 ", &rest));
  ASSERT_TRUE(PeerSays(bob, "valid " + tid, "0"));
  ASSERT_TRUE(PeerSays(carol, "members " + tid, "alice,carol"));

  // The owner cannot be kicked: the server names the account.
  const auto refused = Await<svc::KickUserParam>(
      [&](const svc::ReplyCallback& reply) { Teams()->Invoke_KickUser(tid, {"alice"}, reply, nullptr); });
  EXPECT_EQ(refused.code, 403);
  EXPECT_EQ(refused.accids, std::list<std::string>{"alice"});

  carol->Send("leave " + tid);
  ASSERT_TRUE(carol->TakeLine("opt ", &rest));
  EXPECT_EQ(rest, "200");
  ASSERT_TRUE(PeerSays(carol, "valid " + tid, "0"));
  ASSERT_TRUE(host_.WaitFor("team", [&](const Json::Value& event) {
    return event["id"].asInt() == 2 && event["tid"].asString() == tid;
  }));
  ASSERT_TRUE(AliceMembers(tid, {"alice"}));

  // Each notice also went the receive road as a notification message
  // (type 5): create, invite and kick for bob.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(bob->TakeLine("receive team-note-", &rest)) << i;
    EXPECT_NE(rest.find(" 5"), std::string::npos) << rest;
  }
}

TEST_F(TeamE2E, SyncAfterLogin) {
  ASSERT_TRUE(LoginAlice());
  // Made while bob and carol are away.
  const std::string tid = CreateTeam({"bob", "carol"});
  const auto invited = Await<svc::InviteUserParam>([&](const svc::ReplyCallback& reply) {
    Teams()->Invoke_InviteUser(tid, {"dave"}, "", "", reply, nullptr);
  });
  ASSERT_EQ(invited.code, 200);
  const auto kicked = Await<svc::KickUserParam>(
      [&](const svc::ReplyCallback& reply) { Teams()->Invoke_KickUser(tid, {"carol"}, reply, nullptr); });
  ASSERT_EQ(kicked.code, 200);

  login_test::LoginPeer* bob = StartPeer("bob");
  ASSERT_TRUE(PeerSays(bob, "valid " + tid, "1"));
  ASSERT_TRUE(PeerSays(bob, "members " + tid, "alice,bob,dave"))
      << server_.service<testing_support::DevSyncService>()->member_requests(2).size();
  // Carol learns at her login that she is out.
  login_test::LoginPeer* carol = StartPeer("carol");
  ASSERT_TRUE(PeerSays(carol, "valid " + tid, "0"));
}

TEST_F(TeamE2E, TeamMessages) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");
  std::list<std::string> members = Extras(46);
  members.push_back("bob");
  members.push_back("carol");
  members.push_back("dave");
  const std::string tid = CreateTeam(members);
  ASSERT_EQ(server_.service<testing_support::DevTeamService>()->members(std::stoull(tid)).size(), 50u);

  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 1;
  msg["to_accid"] = tid;
  msg["client_msg_id"] = "team-hello";
  msg["msg_body"] = "hello all";
  yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
  std::string rest;
  ASSERT_TRUE(bob->TakeLine("receive team-hello", &rest));
  ASSERT_TRUE(carol->TakeLine("receive team-hello", &rest));
  // Dave was away: the message waits for his sync.
  login_test::LoginPeer* dave = StartPeer("dave");
  ASSERT_TRUE(dave->TakeLine("receive team-hello", &rest));

  // Once each: a second message arrives after the first and no copy of the
  // first comes between.
  msg["client_msg_id"] = "team-again";
  yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(bob->TakeLine("receive team-again", &rest));
  ASSERT_TRUE(carol->TakeLine("receive team-again", &rest));
  EXPECT_EQ(bob->CountLines("receive team-hello"), 0u);
  EXPECT_EQ(carol->CountLines("receive team-hello"), 0u);
}

// Writes a team record into the saved document of the user folder, as an
// earlier version that kept teams there left it.
void SeedDocumentTeam(const std::string& user_dir) {
  nbase::SupportWeakCallback owner;
  base::extension::Document doc(user_dir, base::core::kDefaultDocumentCodeKey);
  doc.SetOwnerFlag(owner.GetWeakFlag());
  doc.Load();
  ASSERT_TRUE(doc.IsLoaded());
  (void)doc.OpenData(&owner, svc::TeamService::kTeamDataSet, true, true, false);
  doc.SetDataItem(svc::TeamService::kTeamDataSet, "1", base::extension::doc_property::Property({{1, "1"}, {8, "1"}}));
  ASSERT_TRUE(doc.Save());
}

int64_t RowsInTeamDb(const std::string& tid) {
  svc::TeamDB* db = svc::TeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  base::db::SQLiteStatement count;
  (void)db->db().Query(count, "SELECT count(*) FROM team_user WHERE tid = ?");
  count.BindInt64(1, static_cast<int64_t>(std::stoull(tid)));
  return count.NextRow() == 100 ? count.GetInt64Field(0) : -1;
}

TEST_F(TeamE2E, DocumentMode) {
  ASSERT_TRUE(LoginAs("zoë"));
  const std::string user_dir = svc::IYubCore_Get()->GetUserDirectory();
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  SeedDocumentTeam(user_dir);
  host_.Login("devappkey", "zoë", "zoë-token");
  ASSERT_TRUE(host_.WaitForCount("login", 2, LoginHost::Step(3, 200)));
  ASSERT_NE(ReadMainLog().find("Team Service use database:doc"), std::string::npos);

  login_test::LoginPeer* name = StartPeer("名字");
  login_test::LoginPeer* bob = StartPeer("bob");
  const std::string tid = CreateTeam({"名字"});
  ASSERT_FALSE(tid.empty());
  std::string rest;
  ASSERT_TRUE(name->TakeLine("event 0 ", &rest));
  EXPECT_EQ(rest, tid);
  ASSERT_TRUE(PeerSays(name, "members " + tid, "zoë,名字"));
  ASSERT_TRUE(AliceMembers(tid, {"zoë", "名字"}));

  const auto invited = Await<svc::InviteUserParam>([&](const svc::ReplyCallback& reply) {
    Teams()->Invoke_InviteUser(tid, {"bob"}, "willkommen", "", reply, nullptr);
  });
  EXPECT_EQ(invited.code, 200);
  ASSERT_TRUE(bob->TakeLine("event 0 ", &rest));
  // Byte order of the item ids: the UTF-8 names after the ASCII one.
  ASSERT_TRUE(AliceMembers(tid, {"bob", "zoë", "名字"}));
  ASSERT_TRUE(PeerSays(name, "members " + tid, "bob,zoë,名字"));
  EXPECT_EQ(RowsInTeamDb(tid), 0) << "the members live in the document, not in team.db";
  std::list<std::string> teams;
  Teams()->GetAllMyTeams(teams);
  EXPECT_NE(std::find(teams.begin(), teams.end(), tid), teams.end());

  // A message each way: the team's member list in the document routes it.
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 1;
  msg["to_accid"] = tid;
  msg["client_msg_id"] = "doc-hello";
  msg["msg_body"] = "grüße, 你好";
  yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(name->TakeLine("receive doc-hello", &rest));
  ASSERT_TRUE(bob->TakeLine("receive doc-hello", &rest));
}

}  // namespace
}  // namespace team_test
