// Every super-team function of the C interface once from a host written in C
// (super_team_c_host.c) against the development messaging server, with bob in
// his own process as the other member, inviter and applicant.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <list>
#include <string>
#include <thread>

#include "base/time/time.h"
#include "super_team_c_host.h"
#include "team_peers_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/team/super_team_service.h"
#include "tests/support/poll_until.h"

namespace super_team_c_test {
namespace {

// alice owns 7001 (bob and carol in it) and 7003, 7004, which take
// applications; bob owns 7002, which takes applications, and 7005, 7006,
// whose invitees must consent.
const std::string& Fixture() {
  static const std::string text = [] {
    Json::Value fixture = testing_support::TeamPeersFixture::AccountsFixture({"alice", "bob", "carol", "dave", "erin"});
    struct Seeded {
      int tid;
      const char* owner;
      int join_mode;
      bool members;
    };
    for (const Seeded& seeded : {Seeded{7001, "alice", 0, true}, Seeded{7002, "bob", 1, false},
                                 Seeded{7003, "alice", 1, false}, Seeded{7004, "alice", 1, false},
                                 Seeded{7005, "bob", 0, false}, Seeded{7006, "bob", 0, false}}) {
      Json::Value entry;
      entry["tid"] = seeded.tid;
      entry["owner"] = seeded.owner;
      entry["type"] = 1;
      entry["join_mode"] = seeded.join_mode;
      entry["be_invite_mode"] = 0;
      entry["name"] = "super " + std::to_string(seeded.tid);
      if (seeded.members) {
        entry["members"].append("bob");
        entry["members"].append("carol");
      }
      fixture["super_teams"].append(entry);
    }
    return fixture.toStyledString();
  }();
  return text;
}

struct Row {
  SuperTeamCOperation operation;
  const char* tid;
  const char* text1;
  const char* text2;
  int flag;
  int code;   // a super-team event's code; the member query's code
  int id;     // a super-team event's notification id, or kSuperTeamCQueryAnswer
  int count;  // of the list queries
  const char* in_result;
};

class SuperTeamC : public testing_support::TeamPeersFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, Fixture().c_str());
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    yub::service::SuperTeamService::SetMemberListAnswerDelay(base::TimeDelta::FromMilliseconds(10));
  }

  SuperTeamCAnswer Next() { return NextHostAnswer(&super_team_c_answer_count, &super_team_c_answer, taken_); }

  // Waits until the login's sync has stored `count` of alice's super teams
  // and her member record in each (they come with the member lists, after
  // the teams).
  bool SyncedTeams(size_t count) {
    return testing_support::PollUntil([count] {
      std::list<std::string> tids;
      std::list<base::core::Property> mine;
      auto* teams = yub::service::GetSuperTeamService();
      return teams && teams->GetAllMyTeams(tids) == count && teams->GetMyAllMemberInfos(mine) == count;
    });
  }

  int taken_ = 0;
};

TEST_F(SuperTeamC, EveryFunctionFromACHost) {
  taken_ = super_team_c_answer_count();
  ASSERT_TRUE(InitWithServer());
  super_team_c_register();
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  ASSERT_TRUE(SyncedTeams(3));
  login_test::LoginPeer* bob = StartPeer("bob");
  ASSERT_TRUE(PeerAnswers(bob, "sapply 7003", "answer 2001 808"));
  ASSERT_TRUE(PeerAnswers(bob, "sapply 7004", "answer 2001 808"));
  ASSERT_TRUE(PeerAnswers(bob, "sinvite 7005 alice", "answer 401 810"));
  ASSERT_TRUE(PeerAnswers(bob, "sinvite 7006 alice", "answer 401 810"));

  const int q = kSuperTeamCQueryAnswer;
  const Row rows[] = {
      // Local queries of what the login's sync stored.
      {kSuperTeamCQueryAllMyTeams, nullptr, nullptr, nullptr, 0, 0, q, 3, "7001"},
      {kSuperTeamCQueryAllMyTeamsInfo, nullptr, R"({"include_invalid":true})", nullptr, 0, 0, q, 3, "\"tid\":7003"},
      {kSuperTeamCQueryTeamsByKeyword, nullptr, "super 700", nullptr, 0, 0, q, 3, "\"tid\":7004"},
      {kSuperTeamCQueryMyAllMemberInfos, nullptr, nullptr, nullptr, 0, 0, q, 3, "alice"},
      {kSuperTeamCQueryTeamMembers, "7001", nullptr, nullptr, 1, 200, q, 3, "\"accid\":\"carol\""},
      {kSuperTeamCQueryTeamMember, "7001", "bob", nullptr, 0, 0, q, 0, "\"accid\":\"bob\""},
      {kSuperTeamCQueryTeamMemberBlock, "7001", "alice", nullptr, 0, 0, q, 0, "\"accid\":\"alice\""},
      {kSuperTeamCQueryTeamInfoBlock, "7003", nullptr, nullptr, 0, 0, q, 0, "\"tid\":7003"},
      {kSuperTeamCQueryTeamInfo, "7004", nullptr, nullptr, 0, 0, q, 0, "\"tid\":7004"},
      // Operations in alice's 7001, whose invitees must consent (810).
      {kSuperTeamCInvite, "7001", R"(["dave"])", nullptr, 0, 810, 401, 0, "\"dave\""},
      {kSuperTeamCInvite2, "7001", R"(["erin"])", R"({"why":"study"})", 0, 810, 401, 0, "\"erin\""},
      {kSuperTeamCUpdateInfo, "7001", R"({"intro":"from C"})", nullptr, 0, 200, 404, 0, "from C"},
      {kSuperTeamCAddManagers, "7001", R"(["bob"])", nullptr, 0, 200, 7, 0, "bob"},
      {kSuperTeamCRemoveManagers, "7001", R"(["bob"])", nullptr, 0, 200, 8, 0, "bob"},
      {kSuperTeamCMuteMember, "7001", "carol", nullptr, 1, 200, 2008, 0, "carol"},
      {kSuperTeamCMute, "7001", nullptr, nullptr, 1, 200, 2009, 0, "\"data\":null"},
      {kSuperTeamCQueryInfoOnline, "7001", nullptr, nullptr, 0, 200, 2006, 0, "team_info"},
      {kSuperTeamCUpdateMyProperty, nullptr, R"({"tid":"7001","nick":"me"})", nullptr, 0, 200, 2004, 0, "\"me\""},
      {kSuperTeamCUpdateOtherNick, nullptr, R"({"tid":"7001","accid":"bob","nick":"b"})", nullptr, 0, 200, 2005, 0,
       "\"b\""},
      {kSuperTeamCKick, "7001", R"(["carol"])", nullptr, 0, 200, 402, 0, "carol"},
      {kSuperTeamCTransfer, "7001", "bob", nullptr, 0, 200, 6, 0, "bob"},
      {kSuperTeamCLeave, "7001", nullptr, nullptr, 0, 200, 403, 0, "alice"},
      // Applications and invitations with bob.
      {kSuperTeamCApplyJoin, "7002", "hello", nullptr, 0, 808, 2001, 0, "\"id\":2001"},
      {kSuperTeamCPassApply, "7003", "bob", nullptr, 0, 200, 5, 0, "bob"},
      {kSuperTeamCRejectApply, "7004", "bob", "full", 0, 200, 2002, 0, "bob"},
      {kSuperTeamCAcceptInvitation, "7005", "bob", nullptr, 0, 200, 9, 0, "bob"},
      {kSuperTeamCRejectInvitation, "7006", "bob", "busy", 0, 200, 2003, 0, "bob"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    super_team_c_operate(row.operation, row.tid, row.text1, row.text2, row.flag);
    const SuperTeamCAnswer answer = Next();
    ExpectHostAnswer(answer, row.id, row.code, row.count, row.in_result, row.tid);
    if (row.operation == kSuperTeamCQueryTeamMembers) {
      EXPECT_EQ(answer.flag, row.flag);
    }
    if (row.id > 0) {
      Json::Value result;
      ASSERT_TRUE(yub::ParseJsonString(answer.result, result)) << answer.result;
      EXPECT_EQ(result["id"], row.id);
    }
  }
  EXPECT_EQ(super_team_c_answer_count(), taken_) << "one answer per call";
  // What the server told alice's library of her super teams reached the
  // registered callback, apart from the calls' answers.
  ASSERT_TRUE(testing_support::PollUntil([] { return super_team_c_notice_count() > 0; }));
  const SuperTeamCAnswer notice = super_team_c_notice(0);
  EXPECT_GE(notice.id, 401);
  EXPECT_LE(notice.id, 411);
}

}  // namespace
}  // namespace super_team_c_test
