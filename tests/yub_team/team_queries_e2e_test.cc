// The local team queries through the C interface against the development
// messaging server: my teams, one team, members (a stale list refreshed once,
// an incomplete one fetched before the answer, a failed fetch passed on), one
// member, my member records, teams by name and invitors; and every query
// answered when the library is not logged in.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <string>

#include "base/time/time.h"
#include "core/core/held_service.h"
#include "devserver/dev_team_service.h"
#include "extension/db/sqlite_statement.h"
#include "extension/thread/thread_manager.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/team/team_kind.h"
#include "yub_lib/team/team_queries.h"
#include "yub_sdk/yub_sdk.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

using testing_support::PollUntil;

namespace team_test {
namespace {

using testing_support::DevTeamService;
using testing_support::LoginHost;
namespace svc = yub::service;

const char kAccounts[] = R"({"app_key": "devappkey", "accounts": [
  {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
  {"account": "carol", "token": "carol-token"}]})";

LoginHost* Host(const void* user_data) { return static_cast<LoginHost*>(const_cast<void*>(user_data)); }

std::string Text(const char* text) { return text ? text : "(null)"; }

// Each answer is kept as one JSON object under its kind.
void Record(const void* user_data, const char* kind, Json::Value answer) {
  Host(user_data)->Add(kind, yub::GetNoStyledJsonString(answer).c_str());
}

void OnTeams(int count, const char* result, const char* json_ext, const void* user_data) {
  Json::Value answer;
  answer["count"] = count;
  answer["result"] = Text(result);
  answer["ext"] = Text(json_ext);
  Record(user_data, "teams", answer);
}

void OnTeamInfo(const char* tid, const char* result, const char* json_ext, const void* user_data) {
  Json::Value answer;
  answer["tid"] = Text(tid);
  answer["result"] = Text(result);
  answer["ext"] = Text(json_ext);
  Record(user_data, "info", answer);
}

void OnMembers(const char* tid, int count, bool include_user_info, const char* result, const char* json_ext,
               const void* user_data) {
  Json::Value answer;
  answer["tid"] = Text(tid);
  answer["count"] = count;
  answer["include"] = include_user_info;
  answer["result"] = Text(result);
  answer["ext"] = Text(json_ext);
  Record(user_data, "members", answer);
}

void OnMember(const char* tid, const char* accid, const char* result, const char* json_ext, const void* user_data) {
  Json::Value answer;
  answer["tid"] = Text(tid);
  answer["accid"] = Text(accid);
  answer["result"] = Text(result);
  answer["ext"] = Text(json_ext);
  Record(user_data, "member", answer);
}

void OnInvitors(int code, const char* tid, const char* result, const void* user_data) {
  Json::Value answer;
  answer["code"] = code;
  answer["tid"] = Text(tid);
  answer["result"] = Text(result);
  Record(user_data, "invitors", answer);
}

void OnTeamEvent(int code, int id, const char* tid, const char*, const char*, const void* user_data) {
  Json::Value event;
  event["code"] = code;
  event["id"] = id;
  event["tid"] = Text(tid);
  Record(user_data, "event", event);
}

std::string Block(char* text) {
  std::string copy = text ? text : "(null)";
  yub_global_free_str_buf(text);
  return copy;
}

// A JSON array text as its elements' values of `key` (the texts themselves
// when `key` is empty), in order.
std::list<std::string> Values(const std::string& text, const std::string& key = "") {
  Json::Value array;
  std::list<std::string> values;
  if (!yub::ParseJsonString(text, array) || !array.isArray())
    return values;
  for (const Json::Value& item : array)
    values.push_back(key.empty() ? item.asString() : item[key].asString());
  return values;
}

class TeamQueriesE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, kAccounts);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }
  void TearDown() override {
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
    YubDevServerFixture::TearDown();
  }

  bool LoginAlice() {
    if (!InitWithServer())
      return false;
    yub_team_reg_team_event_cb(nullptr, OnTeamEvent, &host_);
    if (!host_.LoginAndWait("alice"))
      return false;
    // The login's sync has answered: a team made while it still runs may be
    // marked behind by it and fetched again, which these cases count.
    return PollUntil([] {
      svc::ISyncService* sync = svc::GetSyncService();
      return sync && sync->HasSyncCompleted();
    });
  }

  svc::ITeamService* Teams() { return svc::GetTeamService(); }

  // A team alice owns, created through the team service and stored before
  // this returns.
  std::string CreateTeam(const std::string& name, const std::list<std::string>& members) {
    base::core::Property info;
    info.put_string(3, name);
    info.put_string(4, "0");
    auto promise = std::make_shared<std::promise<std::string>>();
    Teams()->Invoke_CreateTeam(
        info, members, "",
        [promise](base::core::IAsynCallbackParam* param) {
          promise->set_value(static_cast<svc::TeamOperateParam*>(param)->tid);
        },
        nullptr);
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return std::string();
    const std::string tid = future.get();
    // The team's first notice may be handled before the answer stored the
    // team; it then fetches the member list. Settle that before a test
    // counts requests or changes the stored list.
    EXPECT_TRUE(PollUntil([&] { return Events(0, tid) == 1; }));
    const uint64_t number = std::stoull(tid);
    EXPECT_TRUE(PollUntil([&] {
      size_t fetches = 0;
      for (const auto& request : MemberListRequests())
        fetches += request.first == number;
      return fetches == Events(2007, tid);
    }));
    WaitStoredMembers(tid, members.size() + 1);
    // The creator's store holds the whole list: it is as current as the
    // server's.
    const uint64_t remote = Teams()->GetTimetagForTeamUserList(tid, false);
    Teams()->SetTimetagForTeamUserList(tid, remote, true);
    EXPECT_TRUE(PollUntil([&] { return Teams()->GetTimetagForTeamUserList(tid, true) == remote; }));
    DrainTeamThread();
    return tid;
  }

  // Returns once the team thread ran every store write posted so far (the
  // answer's and the notice's writes of a new team among them).
  static void DrainTeamThread() {
    auto drained = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(nbase::ThreadManager::PostTask(svc::kThreadTeamIO, [drained] { drained->set_value(); }));
    EXPECT_EQ(drained->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }

  size_t Events(int id, const std::string& tid) {
    size_t count = 0;
    for (const auto& notice : host_.of("event"))
      count += notice.json["id"] == id && notice.json["tid"] == tid;
    return count;
  }

  // Waits until the store holds `count` valid members of `tid` (its writes
  // run on the team thread).
  void WaitStoredMembers(const std::string& tid, size_t count) {
    EXPECT_TRUE(testing_support::PollUntil([&] {
      std::list<std::string> accids;
      return Teams()->GetTeamUsers(tid, accids, false) == count;
    })) << "team " << tid << " never held " << count << " members";
  }

  // The next answer of `kind` after the `seen` ones already taken.
  Json::Value Answer(const std::string& kind, size_t seen) {
    if (!host_.WaitForCount(kind, seen + 1))
      return Json::Value();
    return host_.of(kind)[seen].json;
  }

  // Asks `ask` and waits for its answer of `kind`.
  Json::Value Ask(const std::string& kind, const std::function<void()>& ask) {
    const size_t seen = host_.of(kind).size();
    ask();
    return Answer(kind, seen);
  }

  std::vector<std::pair<uint64_t, uint64_t>> MemberListRequests() {
    return server_.service<DevTeamService>()->member_list_requests();
  }

  // Removes `accid` of `tid` from team.db behind the service's back, as a
  // store that missed a member's arrival would be.
  static void ForgetMember(const std::string& tid, const std::string& accid) {
    svc::TeamDB* db = svc::TeamDB::GetInstance();
    std::lock_guard<std::recursive_mutex> hold(db->db_lock());
    base::db::SQLiteStatement remove;
    ASSERT_EQ(db->db().Query(remove, "DELETE FROM team_user WHERE tid = ? AND acc_id = ?"), 0);
    remove.BindInt64(1, static_cast<int64_t>(std::stoull(tid)));
    remove.BindText(2, accid.c_str());
    EXPECT_EQ(remove.NextRow(), 101);
  }

  LoginHost host_;
};

TEST_F(TeamQueriesE2E, MyTeamsInfosAndMemberRecords) {
  ASSERT_TRUE(LoginAlice());
  Json::Value none = Ask("teams", [&] { yub_team_query_all_my_teams_async(nullptr, OnTeams, &host_); });
  EXPECT_EQ(none["count"], 0);
  EXPECT_EQ(none["result"], "") << "no team is an empty text, not []";
  EXPECT_EQ(none["ext"], "");

  const std::string study = CreateTeam("study group", {"bob"});
  const std::string chess = CreateTeam("chess", {"bob", "carol"});
  ASSERT_FALSE(study.empty());
  ASSERT_FALSE(chess.empty());
  Json::Value ids = Ask("teams", [&] { yub_team_query_all_my_teams_async(nullptr, OnTeams, &host_); });
  EXPECT_EQ(ids["count"], 2);
  std::list<std::string> tids = Values(ids["result"].asString());
  tids.sort();
  std::list<std::string> expected{study, chess};
  expected.sort();
  EXPECT_EQ(tids, expected);

  Json::Value infos = Ask("teams", [&] { yub_team_query_all_my_teams_info_async(nullptr, OnTeams, &host_); });
  EXPECT_EQ(infos["count"], 2);
  std::list<std::string> names = Values(infos["result"].asString(), "name");
  names.sort();
  EXPECT_EQ(names, (std::list<std::string>{"chess", "study group"}));

  Json::Value mine = Ask("teams", [&] { yub_team_query_my_all_member_infos_async("", OnTeams, &host_); });
  EXPECT_EQ(mine["count"], 2);
  EXPECT_EQ(Values(mine["result"].asString(), "accid"), (std::list<std::string>{"alice", "alice"}));

  // A dismissed team is left out unless the extension asks for invalid ones.
  auto dismissed = std::make_shared<std::promise<int>>();
  Teams()->Invoke_DismissTeam(
      chess,
      [dismissed](base::core::IAsynCallbackParam* param) {
        dismissed->set_value(static_cast<svc::TeamOperateParam*>(param)->code);
      },
      nullptr);
  ASSERT_EQ(dismissed->get_future().get(), 200);
  struct Case {
    const char* ext;
    int count;
  };
  for (const Case& c : {Case{R"({"include_invalid": true})", 2}, Case{R"({"include_invalid": false})", 1},
                        Case{R"({"include_invalid": "yes"})", 1}, Case{"not json", 1}, Case{nullptr, 1}}) {
    SCOPED_TRACE(c.ext ? c.ext : "NULL");
    Json::Value answer;
    (void)PollUntil([&] {  // the dismissal is stored on the team thread
      answer = Ask("teams", [&] { yub_team_query_all_my_teams_info_async(c.ext, OnTeams, &host_); });
      return answer["count"] == c.count;
    });
    EXPECT_EQ(answer["count"], c.count);
  }
}

TEST_F(TeamQueriesE2E, TeamsByKeywordMatchWildcardsLiterally) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_FALSE(CreateTeam("100%_sure", {"bob"}).empty());
  ASSERT_FALSE(CreateTeam("1000 sure", {"bob"}).empty());
  ASSERT_FALSE(CreateTeam("back\\slash", {"bob"}).empty());
  struct Case {
    const char* keyword;
    std::list<std::string> names;
    const char* ext;
  };
  const Case cases[] = {
      {"%", {"100%_sure"}, ""},          {"_", {"100%_sure"}, ""},
      {"100", {"100%_sure", "1000 sure"}, ""}, {"\\", {"back\\slash"}, ""},
      {"' OR 1=1 --", {}, ""},            {"", {}, R"({"res_code":414})"},
      {nullptr, {}, R"({"res_code":414})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword ? c.keyword : "NULL");
    Json::Value answer =
        Ask("teams", [&] { yub_team_query_teams_info_by_keyword(c.keyword, OnTeams, nullptr, &host_); });
    std::list<std::string> names = Values(answer["result"].asString(), "name");
    names.sort();
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(answer["count"].asUInt(), c.names.size());
    EXPECT_EQ(answer["ext"], c.ext);
  }
}

TEST_F(TeamQueriesE2E, OneTeamAndOneMemberAsyncAndBlocking) {
  ASSERT_TRUE(LoginAlice());
  const std::string tid = CreateTeam("study group", {"bob"});
  ASSERT_FALSE(tid.empty());

  Json::Value info = Ask("info", [&] { yub_team_query_team_info_async(tid.c_str(), nullptr, OnTeamInfo, &host_); });
  EXPECT_EQ(info["tid"], tid);
  Json::Value team;
  ASSERT_TRUE(yub::ParseJsonString(info["result"].asString(), team));
  EXPECT_EQ(team["name"], "study group");
  EXPECT_EQ(team["tid"].asString(), tid);
  EXPECT_EQ(info["ext"], "");
  EXPECT_EQ(Block(yub_team_query_team_info_block(tid.c_str())), info["result"].asString());

  Json::Value member = Ask("member", [&] {
    yub_team_query_team_member_async(tid.c_str(), "bob", nullptr, OnMember, &host_);
  });
  EXPECT_EQ(member["accid"], "bob");
  Json::Value bob;
  ASSERT_TRUE(yub::ParseJsonString(member["result"].asString(), bob));
  EXPECT_EQ(bob["accid"], "bob");
  EXPECT_EQ(bob["tid"], tid);
  EXPECT_EQ(Block(yub_team_query_team_member_block(tid.c_str(), "bob")), member["result"].asString());

  // What is not stored reads as null.
  EXPECT_EQ(Block(yub_team_query_team_info_block("424242")), "null");
  EXPECT_EQ(Block(yub_team_query_team_member_block(tid.c_str(), "nobody")), "null");
  EXPECT_EQ(Ask("info", [&] { yub_team_query_team_info_async("424242", nullptr, OnTeamInfo, &host_); })["result"],
            "null");
  EXPECT_EQ(Ask("member", [&] {
              yub_team_query_team_member_async(tid.c_str(), "nobody", nullptr, OnMember, &host_);
            })["result"],
            "null");
}

TEST_F(TeamQueriesE2E, MembersOfACurrentListAnsweredLocallyWithoutARequest) {
  ASSERT_TRUE(LoginAlice());
  const std::string tid = CreateTeam("study group", {"bob", "carol"});
  ASSERT_FALSE(tid.empty());
  const size_t requests = MemberListRequests().size();

  Json::Value accounts = Ask("members", [&] {
    yub_team_query_team_members_async(tid.c_str(), false, nullptr, OnMembers, &host_);
  });
  EXPECT_EQ(accounts["count"], 3);
  EXPECT_EQ(accounts["include"], false);
  std::list<std::string> ids = Values(accounts["result"].asString());
  ids.sort();
  EXPECT_EQ(ids, (std::list<std::string>{"alice", "bob", "carol"}));

  Json::Value records = Ask("members", [&] {
    yub_team_query_team_members_async(tid.c_str(), true, "{}", OnMembers, &host_);
  });
  EXPECT_EQ(records["count"], 3);
  EXPECT_EQ(records["include"], true);
  EXPECT_EQ(Values(records["result"].asString(), "tid"), (std::list<std::string>{tid, tid, tid}));

  // A member who left stays stored as invalid: counted only when asked for.
  base::core::Property gone;
  gone.put_string(1, tid);
  gone.put_string(3, "gone");
  gone.put_string(9, "0");
  Teams()->SaveUserData(tid, "gone", gone);
  ASSERT_TRUE(PollUntil([&] {
    std::list<std::string> all;
    return Teams()->GetTeamUsers(tid, all, true) == 4;
  }));
  struct Case {
    const char* ext;
    int count;
  };
  for (const Case& c : {Case{R"({"include_invalid": true})", 4}, Case{R"({"include_invalid": 1})", 3}, Case{"", 3}}) {
    SCOPED_TRACE(c.ext);
    Json::Value answer = Ask("members", [&] {
      yub_team_query_team_members_async(tid.c_str(), true, c.ext, OnMembers, &host_);
    });
    EXPECT_EQ(answer["count"], c.count);
    EXPECT_EQ(Values(answer["result"].asString(), "accid").size(), static_cast<size_t>(c.count));
  }
  EXPECT_EQ(MemberListRequests().size(), requests) << "a current list is not asked for";
}

TEST_F(TeamQueriesE2E, StaleListAnsweredAtOnceAndRefreshedOnce) {
  ASSERT_TRUE(LoginAlice());
  const std::string tid = CreateTeam("study group", {"bob"});
  ASSERT_FALSE(tid.empty());
  // The new team's member list is stored after the creation's answer: its
  // time tags are set, and alike, once that is done.
  uint64_t remote = 0;
  ASSERT_TRUE(PollUntil([&] {
    remote = Teams()->GetTimetagForTeamUserList(tid, false);
    return remote > 1 && Teams()->GetTimetagForTeamUserList(tid, true) == remote;
  }));
  Teams()->SetTimetagForTeamUserList(tid, 1, true);
  const size_t requests = MemberListRequests().size();
  ASSERT_EQ(Events(2007, tid), 0u);

  Json::Value answer = Ask("members", [&] {
    yub_team_query_team_members_async(tid.c_str(), false, nullptr, OnMembers, &host_);
  });
  EXPECT_EQ(answer["count"], 2) << "answered from the stored list";
  // The refresh tells the registered callback, not the caller.
  ASSERT_TRUE(PollUntil([&] { return Events(2007, tid) == 1; }));
  const auto asked = MemberListRequests();
  ASSERT_EQ(asked.size(), requests + 1);
  EXPECT_EQ(asked.back(), std::make_pair(static_cast<uint64_t>(std::stoull(tid)), static_cast<uint64_t>(1)));
  EXPECT_EQ(host_.of("members").size(), 1u);
  EXPECT_TRUE(PollUntil([&] { return Teams()->GetTimetagForTeamUserList(tid, true) == remote; }));
}

TEST_F(TeamQueriesE2E, IncompleteListFetchedWholeBeforeTheAnswer) {
  ASSERT_TRUE(LoginAlice());
  const std::string tid = CreateTeam("study group", {"bob", "carol"});
  ASSERT_FALSE(tid.empty());
  ForgetMember(tid, "bob");
  const size_t requests = MemberListRequests().size();

  Json::Value answer = Ask("members", [&] {
    yub_team_query_team_members_async(tid.c_str(), true, nullptr, OnMembers, &host_);
  });
  const auto asked = MemberListRequests();
  ASSERT_EQ(asked.size(), requests + 1);
  EXPECT_EQ(asked.back(), std::make_pair(static_cast<uint64_t>(std::stoull(tid)), static_cast<uint64_t>(0)));
  EXPECT_EQ(answer["count"], 3);
  std::list<std::string> ids = Values(answer["result"].asString(), "accid");
  ids.sort();
  EXPECT_EQ(ids, (std::list<std::string>{"alice", "bob", "carol"}));
  EXPECT_EQ(answer["ext"], "");
  // The list is whole now: a second query (told apart by its flag) is
  // answered from the store, after anything the first still had on its way.
  yub_team_query_team_members_async(tid.c_str(), false, nullptr, OnMembers, &host_);
  const auto answers_with = [&](bool include) {
    size_t count = 0;
    for (const auto& notice : host_.of("members"))
      count += notice.json["include"].asBool() == include;
    return count;
  };
  ASSERT_TRUE(PollUntil([&] { return answers_with(false) == 1; }));
  EXPECT_EQ(MemberListRequests().size(), requests + 1);
  EXPECT_EQ(answers_with(true), 1u) << "one answer, after the fetch";
}

TEST_F(TeamQueriesE2E, FailedFetchOfAnIncompleteListIsPassedOn) {
  ASSERT_TRUE(LoginAlice());
  // A member stored for a team the server does not know: the stored count
  // (none) differs, and the fetch is refused.
  base::core::Property member;
  member.put_string(1, "777777");
  member.put_string(3, "ghost");
  member.put_string(9, "1");
  Teams()->SaveUserData("777777", "ghost", member);
  Json::Value answer = Ask("members", [&] {
    yub_team_query_team_members_async("777777", false, nullptr, OnMembers, &host_);
  });
  EXPECT_EQ(answer["tid"], "777777");
  EXPECT_EQ(answer["count"], 0);
  EXPECT_EQ(answer["result"], "");
  EXPECT_EQ(answer["ext"], R"({"res_code":803})");
}

// The team service goes (a logout on the core thread) between the query's
// look at the stored list and its fetch of the whole list: the query is
// answered 20001 once instead of never.
TEST_F(TeamQueriesE2E, AMemberQueryWhoseServiceGoesBeforeItsFetchIsAnswered) {
  ASSERT_TRUE(LoginAlice());
  // An incomplete stored list, which the query fetches whole.
  base::core::Property member;
  member.put_string(1, "777777");
  member.put_string(3, "ghost");
  member.put_string(9, "1");
  Teams()->SaveUserData("777777", "ghost", member);
  // The post and the look at the list find the service; the fetch does not.
  static std::atomic<int> lookups;
  lookups = 0;
  yub::TeamKind kind = yub::PlainTeams();
  kind.teams = [] {
    return lookups.fetch_add(1) < 2 ? base::core::HoldServiceOf<svc::ITeamService>(svc::IYubCore_Get())
                                    : base::core::HeldService<svc::ITeamService>();
  };
  yub::TeamQueries queries(kind);
  struct Heard {
    std::atomic<int> answers{0};
    std::promise<std::string> ext;
  };
  auto heard = std::make_shared<Heard>();
  queries.InvokeQueryTeamMembers("777777", false, "",
                                 [heard](const auto&, int, bool, const auto&, const auto& ext) {
                                   if (heard->answers.fetch_add(1) == 0)
                                     heard->ext.set_value(ext ? *ext : std::string());
                                 });
  std::future<std::string> ext = heard->ext.get_future();
  ASSERT_EQ(ext.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ext.get(), R"({"res_code":20001})");
  DrainTeamThread();
  EXPECT_EQ(heard->answers.load(), 1);
  EXPECT_EQ(lookups.load(), 3);
}

TEST_F(TeamQueriesE2E, InvitorsOfMembers) {
  ASSERT_TRUE(LoginAlice());
  const std::string tid = CreateTeam("study group", {"bob", "carol"});
  ASSERT_FALSE(tid.empty());
  struct Case {
    const char* tid;
    const char* accids;
    int code;
    std::string result;
  };
  const Case cases[] = {
      {tid.c_str(), R"(["bob"])", 200, R"([{"bob":"alice"}])"},
      {tid.c_str(), R"(["carol", 7, {"x":1}, "bob"])", 200, R"([{"bob":"alice"},{"carol":"alice"}])"},
      {"424242", R"(["bob"])", 414, "null"},
      {"", "not json", 414, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accids);
    Json::Value answer = Ask("invitors", [&] { yub_team_query_members_invitor(c.tid, c.accids, OnInvitors, &host_); });
    EXPECT_EQ(answer["code"], c.code);
    EXPECT_EQ(answer["tid"], c.tid);
    EXPECT_EQ(answer["result"], c.result);
  }
}

TEST_F(TeamQueriesE2E, EveryQueryAnswersWhenNotLoggedIn) {
  ASSERT_TRUE(InitWithServer());
  const std::string not_logged_in = R"({"res_code":20001})";
  EXPECT_EQ(Ask("teams", [&] { yub_team_query_all_my_teams_async(nullptr, OnTeams, &host_); })["ext"], not_logged_in);
  EXPECT_EQ(Ask("teams", [&] { yub_team_query_all_my_teams_info_async(nullptr, OnTeams, &host_); })["ext"],
            not_logged_in);
  EXPECT_EQ(Ask("teams", [&] { yub_team_query_my_all_member_infos_async(nullptr, OnTeams, &host_); })["ext"],
            not_logged_in);
  EXPECT_EQ(Ask("teams", [&] { yub_team_query_teams_info_by_keyword("x", OnTeams, nullptr, &host_); })["ext"],
            not_logged_in);
  Json::Value members =
      Ask("members", [&] { yub_team_query_team_members_async("1", true, nullptr, OnMembers, &host_); });
  EXPECT_EQ(members["ext"], not_logged_in);
  EXPECT_EQ(members["include"], true);
  EXPECT_EQ(Ask("member", [&] { yub_team_query_team_member_async("1", "bob", nullptr, OnMember, &host_); })["ext"],
            not_logged_in);
  EXPECT_EQ(Ask("info", [&] { yub_team_query_team_info_async("1", nullptr, OnTeamInfo, &host_); })["ext"],
            not_logged_in);
  Json::Value invitors = Ask("invitors", [&] { yub_team_query_members_invitor("1", "[]", OnInvitors, &host_); });
  EXPECT_EQ(invitors["code"], 20001);
  EXPECT_EQ(invitors["result"], "null");
  EXPECT_EQ(Block(yub_team_query_team_info_block("1")), "");
  EXPECT_EQ(Block(yub_team_query_team_member_block("1", "bob")), "");
}

}  // namespace
}  // namespace team_test
