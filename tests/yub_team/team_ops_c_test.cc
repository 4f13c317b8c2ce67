// Every team operation of the C interface once from a host written in C
// (team_ops_c_host.c) against the development messaging server, with bob in
// his own process as the other member, inviter and applicant.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/time/time.h"
#include "team_ops_c_host.h"
#include "team_peers_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/team/team_service_interface.h"
#include "tests/support/poll_until.h"

namespace team_ops_c_test {
namespace {

// bob's 5001 takes applications; his 5003 and 5004 ask consent of invitees;
// alice's 5002 and 5005 take applications.
const std::string& Fixture() {
  // Built once, on the first call. The static string keeps the c_str() that SetUp hands to the
  // server valid for the rest of the process.
  static const std::string text = [] {
    Json::Value fixture = testing_support::TeamPeersFixture::AccountsFixture({"alice", "bob", "carol", "dave"});
    for (const auto& seeded : {std::make_pair(5001, "bob"), std::make_pair(5002, "alice"),
                               std::make_pair(5003, "bob"), std::make_pair(5004, "bob"),
                               std::make_pair(5005, "alice")}) {
      Json::Value entry;
      entry["tid"] = seeded.first;
      entry["owner"] = seeded.second;
      entry["type"] = 1;
      // Mode 1 for 5001, 5002 and 5005, mode 0 for 5003 and 5004. The first three receive an
      // application in the test below; the other two are only used for invitations.
      entry["join_mode"] = seeded.first == 5003 || seeded.first == 5004 ? 0 : 1;
      entry["be_invite_mode"] = 0;
      fixture["teams"].append(entry);
    }
    return fixture.toStyledString();
  }();
  return text;
}

// Rows are matched by this array's address, not by its text, so a row has to use the constant
// itself and not another "new".
constexpr char kNewTeam[] = "new";  // stands for the team the first row makes

struct Row {
  TeamCOperation operation;
  // Null is passed to the operation as null, for the calls that take no team id or carry it in
  // their JSON.
  const char* tid;
  const char* text1;
  const char* text2;
  int flag;
  int code;
  int id;  // -1: the mute list, whose second value is a count
};

class TeamC : public testing_support::TeamPeersFixture {
 protected:
  // Starts the server but leaves the library's start to each test, since the second one needs an
  // extra setting. The sync delay is cut to 10 milliseconds so that the login's sync does not hold
  // up the tests.
  void SetUp() override {
    StartServer(Network::kDown, Fixture().c_str());
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }

  // To be called once after each operation: answers are matched to rows only by their order, so a
  // skipped call would shift the later rows.
  TeamCAnswer Next() { return NextHostAnswer(&team_c_answer_count, &team_c_answer, taken_); }

  // The index of the next answer to read in the C host's table.
  int taken_ = 0;
};

TEST_F(TeamC, EveryOperationFromACHost) {
  // The C host keeps its answers for the whole process, so a test begins behind those of an
  // earlier one. Both tests together make 21 + 12 = 33 answers, which fits into its table of 64.
  taken_ = team_c_answer_count();
  ASSERT_TRUE(InitWithServer());
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  login_test::LoginPeer* bob = StartPeer("bob");
  // bob's two applications and two invitations must be waiting before the rows run: alice accepts
  // one of each and rejects the other. His answers show 808 for an application and 810 for an
  // invitation, not 200, as they still wait for consent.
  ASSERT_TRUE(PeerAnswers(bob, "apply 5002", "answer 2001 808"));
  ASSERT_TRUE(PeerAnswers(bob, "apply 5005", "answer 2001 808"));
  ASSERT_TRUE(PeerAnswers(bob, "invite 5003 alice", "answer 0 810"));
  ASSERT_TRUE(PeerAnswers(bob, "invite 5004 alice", "answer 0 810"));

  // The order matters. The first row makes the team the next fourteen work on. bob becomes manager
  // before he is removed as one, and carol is muted before the mute list is read and kicked only
  // after it. alice hands the team to bob before she leaves it, and 5002 is dismissed last because
  // bob's application to it has to be passed first.
  const Row rows[] = {
      {kTeamCCreate, "", R"({"name":"c host","type":0})", R"(["bob","carol"])", 0, 200, 2000},
      {kTeamCInvite, kNewTeam, R"(["dave"])", nullptr, 0, 200, 0},
      {kTeamCInvite2, kNewTeam, "[]", R"({"why":"study"})", 0, 200, 0},
      {kTeamCUpdateInfo, kNewTeam, R"({"intro":"from C"})", nullptr, 0, 200, 3},
      {kTeamCAddManagers, kNewTeam, R"(["bob"])", nullptr, 0, 200, 7},
      {kTeamCRemoveManagers, kNewTeam, R"(["bob"])", nullptr, 0, 200, 8},
      {kTeamCMuteMember, kNewTeam, "carol", nullptr, 1, 200, 2008},
      {kTeamCMute, kNewTeam, nullptr, nullptr, 0, 200, 2009},
      {kTeamCQueryMuteListOnline, kNewTeam, nullptr, nullptr, 0, 200, -1},
      {kTeamCQueryInfoOnline, kNewTeam, nullptr, nullptr, 0, 200, 2006},
      {kTeamCUpdateMyProperty, nullptr, R"({"tid":"new","nick":"me"})", nullptr, 0, 200, 2004},
      {kTeamCUpdateOtherNick, nullptr, R"({"tid":"new","accid":"bob","nick":"b"})", nullptr, 0, 200, 2005},
      {kTeamCKick, kNewTeam, R"(["carol"])", nullptr, 0, 200, 1},
      {kTeamCTransfer, kNewTeam, "bob", nullptr, 0, 200, 6},
      {kTeamCLeave, kNewTeam, nullptr, nullptr, 0, 200, 2},
      {kTeamCApplyJoin, "5001", "hello", nullptr, 0, 808, 2001},
      {kTeamCPassApply, "5002", "bob", nullptr, 0, 200, 5},
      {kTeamCRejectApply, "5005", "bob", "full", 0, 200, 2002},
      {kTeamCAcceptInvitation, "5003", "bob", nullptr, 0, 200, 9},
      {kTeamCRejectInvitation, "5004", "bob", "busy", 0, 200, 2003},
      {kTeamCDismiss, "5002", nullptr, nullptr, 0, 200, 4},
  };
  // Empty until the first row is answered, so that row cannot use the new team's id itself.
  std::string created;
  // Puts the real id where the JSON says "new". If the team were 7001, {"tid":"new","nick":"me"}
  // would become {"tid":"7001","nick":"me"}. The 5 is the length of the word with its quotes, and
  // only the first place is replaced.
  const auto with_team = [&created](const char* text) -> std::string {
    if (!text)
      return std::string();
    std::string out = text;
    const size_t at = out.find("\"new\"");
    if (at != std::string::npos)
      out.replace(at, 5, "\"" + created + "\"");
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    // Compares pointers, which works because the rows store kNewTeam itself. Both strings are
    // locals, so their c_str() stays valid through the call below.
    const std::string tid = row.tid == kNewTeam ? created : (row.tid ? row.tid : "");
    const std::string text1 = with_team(row.text1);
    // The null check looks at the row and not at the built string, which is empty in that case;
    // otherwise a null argument would reach the library as an empty text.
    team_c_operate(row.operation, row.tid ? tid.c_str() : nullptr, row.text1 ? text1.c_str() : nullptr, row.text2,
                   row.flag);
    const TeamCAnswer answer = Next();
    EXPECT_EQ(answer.code, row.code) << answer.result;
    // The mute list has a count in place of an id, and its result is not parsed here. The count is
    // 1 because carol is the only member muted so far.
    if (row.id < 0) {
      EXPECT_EQ(answer.id, -1);
      EXPECT_EQ(answer.count, 1);
      EXPECT_EQ(std::string(answer.tid), tid);
      continue;
    }
    EXPECT_EQ(answer.id, row.id);
    Json::Value result;
    ASSERT_TRUE(yub::ParseJsonString(answer.result, result)) << answer.result;
    // The id stands both in the callback's argument and inside the result, and the two must agree.
    EXPECT_EQ(result["id"], row.id);
    EXPECT_EQ(std::string(answer.ext), "");
    if (row.operation == kTeamCCreate) {
      created = answer.tid;
      // Fatal, since the rows that follow would otherwise run against an empty team id.
      ASSERT_FALSE(created.empty());
    } else if (row.tid) {
      // Rows without a team id are left out: they name the team in their JSON, so there is no
      // argument to compare with.
      EXPECT_EQ(std::string(answer.tid), tid);
    }
  }
}

TEST_F(TeamC, EveryQueryAndReceiptFunctionFromACHost) {
  // Starts behind the answers that an earlier test in this process may have left.
  taken_ = team_c_answer_count();
  // The receipt rows at the end of the table are the reason for this setting.
  ASSERT_TRUE(InitWithServer(R"({"team_msg_ack": true})"));
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  // alice's two fixture teams, 5002 and 5005, and her member record in each,
  // stored by the login's sync (the records come with the member lists, after
  // the teams themselves).
  ASSERT_TRUE(testing_support::PollUntil([] {
    std::list<std::string> tids;
    std::list<base::core::Property> mine;
    // Asked anew on each poll and checked for null, so the wait also covers the time before there
    // is a team service. Both counts must be 2, or the list queries below could run on half-stored
    // data.
    auto* teams = yub::service::GetTeamService();
    return teams && teams->GetAllMyTeams(tids) == 2 && teams->GetMyAllMemberInfos(mine) == 2;
  }));
  // Differs from Row in that it expects a count and a piece of the result text; the full text is
  // not compared.
  struct QueryRow {
    TeamCOperation operation;
    const char* tid;
    const char* text1;
    int flag;
    int code;   // the invitors' code, the members' flag, or a team event's code
    int id;     // kTeamCQueryAnswer, or a team event's notification id
    int count;  // of the list queries
    const char* in_result;
  };
  // These rows only read, apart from an acknowledgement of no messages, so they do not depend on
  // each other's order. The counts of 2 are alice's teams 5002 and 5005, and the 1 is alice as the
  // only member of 5002. Single queries keep a count of 0.
  const QueryRow rows[] = {
      {kTeamCQueryAllMyTeams, nullptr, nullptr, 0, 0, kTeamCQueryAnswer, 2, "5002"},
      {kTeamCQueryAllMyTeamsInfo, nullptr, R"({"include_invalid":true})", 0, 0, kTeamCQueryAnswer, 2, "\"tid\":5005"},
      {kTeamCQueryMyAllMemberInfos, nullptr, nullptr, 0, 0, kTeamCQueryAnswer, 2, "alice"},
      {kTeamCQueryTeamMembers, "5002", nullptr, 1, 1, kTeamCQueryAnswer, 1, "\"accid\":\"alice\""},
      {kTeamCQueryTeamMember, "5002", "alice", 0, 0, kTeamCQueryAnswer, 0, "\"accid\":\"alice\""},
      {kTeamCQueryTeamMemberBlock, "5002", "alice", 0, 0, kTeamCQueryAnswer, 0, "\"accid\":\"alice\""},
      {kTeamCQueryTeamInfo, "5002", nullptr, 0, 0, kTeamCQueryAnswer, 0, "\"tid\":5002"},
      {kTeamCQueryTeamInfoBlock, "5005", nullptr, 0, 0, kTeamCQueryAnswer, 0, "\"tid\":5005"},
      {kTeamCQueryMembersInvitor, "5002", R"(["alice"])", 0, 200, kTeamCQueryAnswer, 0, "alice"},
      {kTeamCQueryTeamsByKeyword, nullptr, "tea", 0, 0, kTeamCQueryAnswer, 2, "5005"},
      {kTeamCMsgAckRead, "5002", "[]", 0, 200, 2010, 0, "\"acked\":[]"},
      // The server tracks no such message.
      {kTeamCMsgQueryUnreadList, "5002", R"({"team_msg_ack":1,"server_msg_id":1})", 0, 404, 2011, 0, "\"id\":2011"},
  };
  for (const QueryRow& row : rows) {
    SCOPED_TRACE(row.operation);
    // The second text is null because none of these operations uses it.
    team_c_operate(row.operation, row.tid, row.text1, nullptr, row.flag);
    const TeamCAnswer answer = Next();
    // The row's tid may be null here, as the list queries have no team to compare.
    ExpectHostAnswer(answer, row.id, row.code, row.count, row.in_result, row.tid);
  }
}

}  // namespace
}  // namespace team_ops_c_test
