// Read receipts of team messages through the C interface against the
// development messaging server: alice (this process) sends a message that
// asks for receipts to a team with bob and carol (each in their own process,
// tests/yub_team/team_peer_main.cc); their receipts reach her as events 2010
// with falling counts, her read and unread lists follow, her history's count
// query answers from the stored marks and the pushed counts (forgotten at
// logout) or else from the server, and the calls answer when receipts are off
// or nobody is logged in.
#include <gtest/gtest.h>
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "core/core/service_of.h"
#include "devserver/dev_team_receipt_service.h"
#include "login_peer.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/team/team_receipts.h"
#include "yub_sdk/yub_sdk.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

using testing_support::PollUntil;

namespace team_test {
namespace {

using testing_support::DevTeamReceiptService;
using testing_support::LoginHost;
namespace svc = yub::service;

constexpr char kTeam[] = "5001";
constexpr char kReceiptsOn[] = R"({"team_msg_ack": true})";

const char kFixture[] = R"({"app_key": "devappkey", "accounts": [
  {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
  {"account": "carol", "token": "carol-token"}],
  "teams": [{"tid": 5001, "name": "study", "owner": "alice", "type": 0, "members": ["bob", "carol"]}]})";

// A team event as one JSON object, its result parsed.
void Record(const char* kind, int code, int id, const char* tid, const char* result, const void* user_data) {
  Json::Value event;
  event["code"] = code;
  event["id"] = id;
  event["tid"] = tid ? tid : "(null)";
  if (!yub::ParseJsonString(result ? result : "", event["result"]))
    event["result"] = result ? result : "(null)";
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add(kind, yub::GetNoStyledJsonString(event).c_str());
}

void OnRegistered(int code, int id, const char* tid, const char* result, const char*, const void* user_data) {
  Record("event", code, id, tid, result, user_data);
}

void OnCall(int code, int id, const char* tid, const char* result, const char*, const void* user_data) {
  Record("call", code, id, tid, result, user_data);
}

void OnHistory(int, const char*, int, const char*, const char*, const void*) {}

// Data of event 2010 for one message.
Json::Value Count(const std::string& client_msg_id, int count, const char* reader = nullptr) {
  Json::Value entry;
  entry["client_msg_id"] = client_msg_id;
  entry["count"] = count;
  if (reader)
    entry["read_accid"] = reader;
  return entry;
}

// Data of event 2010 for one message, as the array it comes in.
Json::Value Counts(const Json::Value& entry) {
  Json::Value array(Json::arrayValue);
  array.append(entry);
  return array;
}

Json::Value Texts(std::initializer_list<const char*> texts) {
  if (texts.size() == 0)
    return Json::Value();
  Json::Value array(Json::arrayValue);
  for (const char* text : texts)
    array.append(text);
  return array;
}

class TeamReceiptsE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, kFixture);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
  }
  void TearDown() override {
    peers_.clear();
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
    YubDevServerFixture::TearDown();
  }

  bool LoginAlice(const std::string& config = kReceiptsOn) {
    if (!InitWithServer(config))
      return false;
    yub_team_reg_team_event_cb(nullptr, OnRegistered, &host_);
    return host_.LoginAndWait("alice") && PollUntil([] {
             std::list<std::string> members;
             auto* teams = svc::GetTeamService();
             return teams && teams->GetTeamUsers(kTeam, members, false) == 3;
           });
  }

  login_test::LoginPeer* StartPeer(const std::string& account) {
    peers_.push_back(std::make_unique<login_test::LoginPeer>(temp_.Append("peer-" + account),
                                                             server_.HostSettingsJson(kReceiptsOn), account,
                                                             account + "-token"));
    std::string rest;
    EXPECT_TRUE(peers_.back()->WaitForLine("logged-in", &rest)) << account;
    EXPECT_TRUE(peers_.back()->AnswerBecomes(std::string("members ") + kTeam, "alice,bob,carol", &rest))
        << account << " sees " << rest;
    return peers_.back().get();
  }

  // Sends a team message that asks for receipts; true once the server
  // acknowledged it (its server id is stored).
  bool SendAckMessage(const std::string& client_msg_id) {
    Json::Value msg;
    msg["msg_type"] = 0;
    msg["to_type"] = 1;
    msg["to_accid"] = kTeam;
    msg["client_msg_id"] = client_msg_id;
    msg["msg_body"] = "read me";
    msg["team_msg_ack"] = 1;
    yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
    return PollUntil([&] { return !Stored(client_msg_id).backup_ext1.empty(); });
  }

  static svc::MsgLog Stored(const std::string& client_msg_id) {
    svc::MsgLog log;
    auto* store = base::core::ServiceOf<svc::IMsglogService>(svc::IYubCore_Get());
    if (store)
      (void)store->QueryLogByUUID(client_msg_id, log);
    return log;
  }

  // The next answer of `kind` after the `seen` ones.
  Json::Value Next(const std::string& kind, size_t seen) {
    if (!host_.WaitForCount(kind, seen + 1))
      return Json::Value();
    return host_.of(kind)[seen].json;
  }

  Json::Value UnreadList(const std::string& client_msg_id) {
    const size_t seen = host_.of("call").size();
    const std::string msg = R"({"team_msg_ack": 1, "client_msg_id": ")" + client_msg_id + "\"}";
    yub_team_msg_query_unread_list(kTeam, msg.c_str(), nullptr, OnCall, &host_);
    return Next("call", seen);
  }

  // Alice reads her team's history; the count query follows it. The events
  // 2010 it raises, once `expected` of them arrived.
  std::vector<Json::Value> HistoryCounts(size_t expected) {
    const size_t seen = Events2010().size();
    yub_msglog_query_msg_async(kTeam, 1, 20, 0, nullptr, OnHistory, nullptr);
    EXPECT_TRUE(PollUntil([&] { return Events2010().size() >= seen + expected; }));
    std::vector<Json::Value> events = Events2010();
    return std::vector<Json::Value>(events.begin() + static_cast<long>(std::min(seen, events.size())), events.end());
  }

  std::vector<Json::Value> Events2010() {
    std::vector<Json::Value> events;
    for (const auto& notice : host_.of("event"))
      if (notice.json["id"] == 2010)
        events.push_back(notice.json);
    return events;
  }

  // The peer's answer to its receipt call.
  static Json::Value AckRead(login_test::LoginPeer* peer, const std::string& client_msg_id,
                             const std::string& extra = "") {
    peer->Send(std::string("ackread ") + kTeam + " " + client_msg_id + (extra.empty() ? "" : " " + extra));
    std::string rest;
    EXPECT_TRUE(peer->TakeLine("acked ", &rest));
    Json::Value answer;
    answer["code"] = std::atoi(rest.c_str());
    const size_t space = rest.find(' ');
    (void)yub::ParseJsonString(space == std::string::npos ? "" : rest.substr(space + 1), answer["result"]);
    return answer;
  }

  DevTeamReceiptService* Receipts() { return server_.find_service<DevTeamReceiptService>(); }

  LoginHost host_;
  std::vector<std::unique_ptr<login_test::LoginPeer>> peers_;
};

TEST_F(TeamReceiptsE2E, TwoOfThreeReadTheSendersCountFallsToZero) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  login_test::LoginPeer* carol = StartPeer("carol");
  ASSERT_TRUE(SendAckMessage("ack-me"));
  std::string rest;
  ASSERT_TRUE(bob->WaitForLine("receive ack-me", &rest));
  ASSERT_TRUE(carol->WaitForLine("receive ack-me", &rest));

  // The server id comes from the stored message when the host leaves it out.
  Json::Value none_read = UnreadList("ack-me");
  EXPECT_EQ(none_read["code"], 200);
  EXPECT_EQ(none_read["id"], 2011);
  EXPECT_EQ(none_read["tid"], kTeam);
  EXPECT_EQ(none_read["result"]["data"]["client_msg_id"], "ack-me");
  EXPECT_EQ(none_read["result"]["data"]["read"], Json::Value());
  EXPECT_EQ(none_read["result"]["data"]["unread"], Texts({"bob", "carol"}));
  const std::vector<Json::Value> asked = HistoryCounts(1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["result"]["data"], Counts(Count("ack-me", 2)));

  // bob's call also names a message without a server id: it alone is left out.
  const Json::Value bob_read =
      AckRead(bob, "ack-me", R"({"team_msg_ack":1,"client_msg_id":"no-server-id","from_id":"alice"})");
  EXPECT_EQ(bob_read["code"], 200);
  EXPECT_EQ(bob_read["result"]["id"], 2010);
  EXPECT_EQ(bob_read["result"]["data"]["acked"], Texts({"ack-me"}));
  EXPECT_EQ(bob_read["result"]["data"]["skipped"], Texts({"no-server-id"}));
  ASSERT_TRUE(PollUntil([&] { return Events2010().size() == 2; }));
  EXPECT_EQ(Events2010()[1]["result"]["data"][0], Count("ack-me", 1, "bob"));
  EXPECT_EQ(Events2010()[1]["code"], 200);
  EXPECT_EQ(Events2010()[1]["tid"], kTeam);

  // bob's stored copy now says his receipt went: a second call sends none.
  const Json::Value again = AckRead(bob, "ack-me");
  EXPECT_EQ(again["code"], 200);
  EXPECT_EQ(again["result"]["data"]["acked"], Json::Value(Json::arrayValue));
  EXPECT_EQ(Receipts()->receipts(), 1);

  EXPECT_EQ(AckRead(carol, "ack-me")["result"]["data"]["acked"], Texts({"ack-me"}));
  ASSERT_TRUE(PollUntil([&] { return Events2010().size() == 3; }));
  EXPECT_EQ(Events2010()[2]["result"]["data"][0], Count("ack-me", 0, "carol"));
  ASSERT_TRUE(PollUntil([&] { return Stored("ack-me").setting.find("team_msg_unread_count") != std::string::npos; }));

  Json::Value all_read = UnreadList("ack-me");
  EXPECT_EQ(all_read["code"], 200);
  EXPECT_EQ(all_read["result"]["data"]["read"], Texts({"bob", "carol"}));
  EXPECT_EQ(all_read["result"]["data"]["unread"], Json::Value());

  // Read by all: answered from the stored mark, the server not asked.
  const int count_queries = Receipts()->count_queries();
  const std::vector<Json::Value> marked = HistoryCounts(1);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0]["result"]["data"], Counts(Count("ack-me", 0)));
  EXPECT_EQ(Receipts()->count_queries(), count_queries);
}

TEST_F(TeamReceiptsE2E, PushedCountsAnswerTheHistoryUntilLogout) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  ASSERT_TRUE(SendAckMessage("ack-two"));
  std::string rest;
  ASSERT_TRUE(bob->WaitForLine("receive ack-two", &rest));
  EXPECT_EQ(AckRead(bob, "ack-two")["code"], 200);
  ASSERT_TRUE(PollUntil([&] { return Events2010().size() == 1; }));
  EXPECT_EQ(Events2010()[0]["result"]["data"][0], Count("ack-two", 1, "bob"));

  // The pushed count answers at once.
  const int count_queries = Receipts()->count_queries();
  const std::vector<Json::Value> cached = HistoryCounts(1);
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0]["result"]["data"], Counts(Count("ack-two", 1)));
  EXPECT_EQ(Receipts()->count_queries(), count_queries);

  // After a logout the count is the server's to tell again.
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  host_.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host_.WaitForCount("login", 2, LoginHost::Step(3, 200)));
  const std::vector<Json::Value> asked = HistoryCounts(1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["result"]["data"], Counts(Count("ack-two", 1)));
  EXPECT_EQ(Receipts()->count_queries(), count_queries + 1);
}

TEST_F(TeamReceiptsE2E, CountQueryStopsAtAMessageOfAnotherSession) {
  ASSERT_TRUE(LoginAlice());
  login_test::LoginPeer* bob = StartPeer("bob");
  ASSERT_TRUE(SendAckMessage("ack-walk"));
  std::string rest;
  ASSERT_TRUE(bob->WaitForLine("receive ack-walk", &rest));
  const svc::MsgLog team_msg = Stored("ack-walk");
  svc::MsgLog one_to_one = team_msg;
  one_to_one.to_type = "0";
  one_to_one.uuid = "p2p";
  // A walk that ends at once sends nothing: the next call's request is the
  // only one the server sees, and its answer the only event.
  const size_t seen = Events2010().size();
  const int count_queries = Receipts()->count_queries();
  yub::TeamReceipts::GetInstance()->InvokeTeamMsgAckQueryCount({one_to_one, team_msg}, nullptr);
  yub::TeamReceipts::GetInstance()->InvokeTeamMsgAckQueryCount({team_msg}, nullptr);
  ASSERT_TRUE(PollUntil([&] { return Events2010().size() > seen; }));
  EXPECT_EQ(Events2010().size(), seen + 1);
  EXPECT_EQ(Receipts()->count_queries(), count_queries + 1);
  EXPECT_EQ(Events2010().back()["result"]["data"], Counts(Count("ack-walk", 2)));
}

TEST_F(TeamReceiptsE2E, CallsAnswerWhenReceiptsAreOffOrNobodyIsLoggedIn) {
  struct Case {
    const char* name;
    bool login;
    const char* config;
    int code;
  };
  const Case cases[] = {
      {"receipts off", true, R"({"team_msg_ack": false})", 403},
      {"not logged in", false, kReceiptsOn, 20001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.login) {
      ASSERT_TRUE(LoginAlice(c.config));
    } else {
      ASSERT_TRUE(InitWithServer(c.config));
      yub_team_reg_team_event_cb(nullptr, OnRegistered, &host_);
    }
    const size_t seen = host_.of("call").size();
    yub_team_msg_ack_read(kTeam, R"([{"team_msg_ack":1,"server_msg_id":5,"client_msg_id":"x"}])", nullptr, OnCall,
                          &host_);
    yub_team_msg_query_unread_list(kTeam, R"({"team_msg_ack":1,"server_msg_id":5})", nullptr, OnCall, &host_);
    ASSERT_TRUE(host_.WaitForCount("call", seen + 2));
    EXPECT_EQ(host_.of("call")[seen].json["code"], c.code);
    EXPECT_EQ(host_.of("call")[seen].json["id"], 2010);
    EXPECT_EQ(host_.of("call")[seen + 1].json["code"], c.code);
    EXPECT_EQ(host_.of("call")[seen + 1].json["id"], 2011);
    for (const auto& event : host_.of("event"))
      EXPECT_NE(event.json["id"].asInt() / 10, 201) << "the calls' own callbacks answer, not the registered one";
    if (c.login) {
      host_.Logout(1);
      ASSERT_TRUE(host_.WaitForCount("logout", 1));
    }
    Cleanup();
  }
}

TEST_F(TeamReceiptsE2E, UnusableInputIsRefusedWith414) {
  ASSERT_TRUE(LoginAlice());
  struct Case {
    const char* tid;
    const char* msgs;
  };
  for (const Case& c : {Case{"", "[]"}, Case{kTeam, "{"}, Case{kTeam, "{}"}, Case{nullptr, nullptr}}) {
    SCOPED_TRACE(c.msgs ? c.msgs : "NULL");
    const size_t seen = host_.of("call").size();
    yub_team_msg_ack_read(c.tid, c.msgs, nullptr, OnCall, &host_);
    EXPECT_EQ(Next("call", seen)["code"], 414);
  }
  // Not a message of alice's, no receipts asked, no server id anywhere.
  for (const char* msg : {R"({"team_msg_ack":1,"server_msg_id":5,"from_id":"bob"})",
                          R"({"team_msg_ack":0,"server_msg_id":5})", R"({"team_msg_ack":1,"client_msg_id":"gone"})",
                          "[", "7"}) {
    SCOPED_TRACE(msg);
    const size_t seen = host_.of("call").size();
    yub_team_msg_query_unread_list(kTeam, msg, nullptr, OnCall, &host_);
    const Json::Value answer = Next("call", seen);
    EXPECT_EQ(answer["code"], 414);
    EXPECT_EQ(answer["id"], 2011);
  }
}

}  // namespace
}  // namespace team_test
