#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/core/system_info.h"
#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "login_peer.h"
#include "devserver/dev_auth_service.h"
#include "support/http_server/http_server.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_wire.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/eventlog/eventlog_db.h"
#include "yub_lib/eventlog/eventlog_manager.h"
#include "yub_lib/login/login_db.h"
#include "yub_lib/login/login_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_res_code.h"

using testing_support::PollUntil;

namespace login_test {
namespace {

using testing_support::DevAuthService;
using testing_support::DevServer;
using testing_support::HttpReply;
using testing_support::LoginHost;
using testing_support::WireBag;
using testing_support::WireReader;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

WireBag RequestBag(const testing_support::LoopbackFrame& frame) {
  WireReader reader(frame.body);
  return testing_support::ReadBag(reader);
}

class LoginE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  bool Start(const std::string& settings = std::string()) {
    return settings.empty() ? InitWithServer() : Init(settings.c_str());
  }
  // Logs alice in and waits for the result.
  bool LoginAlice(LoginHost& host) {
    host.Login("devappkey", "Alice", "alice-token", R"({"custom_tag": "desk"})");
    return host.WaitFor("login", LoginHost::Step(3, 200));
  }
};

TEST_F(LoginE2E, Success) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  const auto logins = host.of("login");
  ASSERT_EQ(logins.size(), 3u);
  const int steps[] = {0, 2, 3};
  const bool retrying[] = {true, true, false};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(logins[i].text);
    EXPECT_EQ(logins[i].json["login_step"].asInt(), steps[i]);
    EXPECT_EQ(logins[i].json["err_code"].asInt(), 200);
    EXPECT_EQ(logins[i].json["retrying"].asBool(), retrying[i]);
    EXPECT_FALSE(logins[i].json["relogin"].asBool());
    EXPECT_FALSE(logins[i].json.isMember("other_clients_pres"));
  }
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);

  const auto discovery = server_.discovery().requests();
  ASSERT_EQ(discovery.size(), 1u);
  EXPECT_EQ(discovery[0].target, "/lbs/conf.jsp?k=devappkey&sv=78&pv=1&tp=64&networkType=0&id=alice");

  const auto requests = server_.requests(DevAuthService::kSid, DevAuthService::kLogin);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].in_handshake);
  WireBag tags = RequestBag(requests[0]);
  EXPECT_EQ(tags[19], "alice");
  EXPECT_EQ(tags[1000], "alice-token");
  EXPECT_EQ(tags[38], "desk");
  EXPECT_EQ(tags[18], "devappkey");
  EXPECT_EQ(tags[3], "64");
  EXPECT_EQ(tags[7], "platinum");
  EXPECT_EQ(tags[8], "1");
  EXPECT_EQ(tags[9], "1");
  EXPECT_EQ(tags[6], "78");
  EXPECT_FALSE(tags[26].empty());
  EXPECT_EQ(tags[13], base::core::GetLoginDeviceIDEx());

  yub::LoginData row;
  ASSERT_TRUE(yub::LoginDB::GetInstance()->QueryLoginDataByUid("alice", row));
  EXPECT_EQ(row.name, "alice");
  EXPECT_EQ(row.password, "alice-token");
  EXPECT_EQ(row.status, 1);
  EXPECT_EQ(row.autologin, 1);
  struct stat info {};
  ASSERT_EQ(stat((base::extension::GetAppDataPath() + "index.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

// The login request's log lines: the announcement, the device's values in
// their order, then the account (never the token), all before the answer.
TEST_F(LoginE2E, LoginRequestLogLinesInOrder) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  const std::string log = ReadMainLog();
  size_t at = log.find("Login Step: Login to Server.");
  ASSERT_NE(at, std::string::npos);
  for (const char* line : {"internal version: s:78, p:1", "os version: 0x", "device id: ", "mac address: ",
                           "spam_id: ", "bundle id: ", "device model: ", "account: ", " type 0",
                           "Login Step: LoginSuccess"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(log.find("alice-token"), std::string::npos);
}

TEST_F(LoginE2E, BadToken) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  host.Login("devappkey", "alice", "wrong");
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, kYUBResWrongToken)));
  const Json::Value last = host.of("login").back().json;
  EXPECT_TRUE(last["retrying"].asBool());
  EXPECT_FALSE(last["relogin"].asBool());
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size(), 1u);
}

TEST_F(LoginE2E, NothingListening) {
  ASSERT_TRUE(InitWithDeadLink());
  LoginHost& host = NewHost();
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitFor("login", [](const Json::Value& json) {
    return json["login_step"].asInt() == 1 && json["err_code"].asInt() == 415;
  }));
  const auto logins = host.of("login");
  // The first attempt and three retries announce themselves; only the last
  // failure is reported.
  ASSERT_EQ(logins.size(), 5u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(logins[i].json["login_step"].asInt(), 0) << logins[i].text;
  EXPECT_EQ(logins[4].json, Parse(R"({"err_code":415,"relogin":false,"login_step":1,"retrying":false})"));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
}

TEST_F(LoginE2E, DiscoveryFallback) {
  yub::Timing().discovery_fallback = base::TimeDelta::FromMilliseconds(200);
  server_.discovery().SetReplyAdjuster([](HttpReply& reply) { reply.hold = true; });
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  EXPECT_EQ(server_.discovery().requests().size(), 1u);
  EXPECT_EQ(server_.discovery().http().held(), 1);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  // The late reply changes nothing.
  server_.discovery().http().ReleaseAllHeld();
  EXPECT_EQ(host.of("login").size(), 3u);
}

// A logout while the login's address lookup is still out ends that login:
// the host hears its result step once, with the link's failure and nothing
// retrying, and the lookup's late reply starts nothing. The next login works.
TEST_F(LoginE2E, LogoutDuringDiscoveryEndsTheLoginOnce) {
  auto replies = std::make_shared<std::atomic<int>>(0);
  server_.discovery().SetReplyAdjuster([replies](HttpReply& reply) { reply.hold = ++*replies == 1; });
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(server_.discovery().http().WaitForHeld(1));
  host.Logout(1);
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, kYUBResConnectionError)));
  ASSERT_TRUE(host.WaitForCount("logout", 1));
  EXPECT_EQ(host.of("login").back().json,
            Parse(R"({"err_code":415,"relogin":false,"login_step":3,"retrying":false})"));
  server_.discovery().http().ReleaseAllHeld();
  ASSERT_TRUE(LoginAlice(host));
  std::vector<int> results;
  for (const auto& login : host.of("login"))
    if (login.json["login_step"].asInt() == 3)
      results.push_back(login.json["err_code"].asInt());
  EXPECT_EQ(results, (std::vector<int>{kYUBResConnectionError, 200}));
  EXPECT_EQ(host.of("logout").size(), 1u);
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size(), 1u);
}

// A discovery reply nested far deeper than any reader goes is no reply: the
// library lives on, logs it and logs in at the address it was configured with.
TEST_F(LoginE2E, DeeplyNestedDiscoveryReplyIsRefusedAndTheLoginGoesOn) {
  const std::string deep = "{\"common\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  server_.discovery().SetReplyAdjuster(
      [deep](HttpReply& reply) { reply.body = std::make_shared<const std::string>(deep); });
  ASSERT_TRUE(Start());
  LoginHost host;
  ASSERT_TRUE(LoginAlice(host));
  EXPECT_EQ(server_.discovery().requests().size(), 1u);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  EXPECT_NE(ReadMainLog().find("lbs parse error: the reply is no JSON"), std::string::npos);
}

TEST_F(LoginE2E, KickOut) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  EXPECT_EQ(server_.Kick("alice", 16, 3), 1);
  ASSERT_TRUE(host.WaitForCount("kickout", 1));
  EXPECT_EQ(host.of("kickout")[0].json, Parse(R"({"reason_code":3,"client_type":16})"));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
  EXPECT_TRUE(host.of("disconnect").empty());
  EXPECT_TRUE(host.of("relogin").empty());
}

TEST_F(LoginE2E, MultiSpotAndKickOther) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  LoginPeer peer(temp_.Append("peer"), server_.HostSettingsJson(), "alice", "alice-token");
  ASSERT_TRUE(peer.started());
  std::string peer_device;
  ASSERT_TRUE(peer.WaitForLine("device ", &peer_device));
  ASSERT_NE(peer_device, base::core::GetLoginDeviceIDEx());
  std::string peer_login;
  ASSERT_TRUE(peer.WaitForLine("login {", &peer_login));

  // Each learns of the other.
  ASSERT_TRUE(host.WaitForCount("multispot", 1));
  const Json::Value notice = host.of("multispot")[0].json;
  EXPECT_EQ(notice["multi_spot_notiy_type"].asInt(), DevAuthService::kNoticeLogin);
  ASSERT_EQ(notice["other_clients_pres"].size(), 1u);
  EXPECT_EQ(notice["other_clients_pres"][0]["device_id"].asString(), peer_device);
  EXPECT_EQ(notice["other_clients_pres"][0]["app_account"].asString(), "alice");
  EXPECT_EQ(notice["other_clients_pres"][0]["client_type"].asUInt(), 64u);

  const std::string kick = "{\"device_ids\":[\"" + peer_device + "\"]}";
  yub_client_kick_other_client(kick.c_str());
  ASSERT_TRUE(host.WaitForCount("kickother", 1));
  const Json::Value result = host.of("kickother")[0].json;
  EXPECT_EQ(result["err_code"].asUInt(), 200u);
  ASSERT_EQ(result["device_ids"].size(), 1u);
  EXPECT_EQ(result["device_ids"][0].asString(), peer_device);
  std::string kicked;
  EXPECT_TRUE(peer.WaitForLine("kickout ", &kicked));
  EXPECT_EQ(Parse(kicked)["reason_code"].asUInt(), DevAuthService::kReasonKickedByOther);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
}

TEST_F(LoginE2E, Logout) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  yub::TalkManager::GetInstance()->AddSendingQueue("being-sent", "bob");
  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 1));
  EXPECT_EQ(host.of("logout")[0].text, "{\"err_code\":200}");
  EXPECT_FALSE(yub::TalkManager::GetInstance()->IsMsgSending("being-sent")) << "the logout forgets the login's state";
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size(), 1u);
  EXPECT_TRUE(host.of("disconnect").empty());

  // Against a server that never answers: the time-out still logs out.
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitForCount("login", 6));
  EXPECT_EQ(host.of("login")[5].json["login_step"].asInt(), 3);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  server_.Withhold(DevAuthService::kSid, DevAuthService::kLogout);
  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 2));
  EXPECT_EQ(host.of("logout")[1].text, "{\"err_code\":200}");
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size(), 2u);
}

// Every logout the host asks for is answered once, with 200, however it
// meets another: asked after a logout before exit, which took the auth
// service down so that nothing can ask the server, or asked right after
// another logout, whose end is its end too. A login and a logout of a third
// host come after them on the core thread: by its answer every answer owed
// before has come, and none came twice.
TEST_F(LoginE2E, EveryLogoutIsAnsweredOnce) {
  struct Case {
    const char* what;
    int first_type;
    bool first_answered_before;  // the second logout is asked once the first is answered
  };
  const Case cases[] = {
      {"after a logout before exit", kYUBLogoutAppExit, true},
      {"right after another logout", kYUBLogoutChangeAccount, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Start());
    LoginHost& first = NewHost();
    ASSERT_TRUE(LoginAlice(first));
    first.Logout(c.first_type);
    if (c.first_answered_before) {
      ASSERT_TRUE(first.WaitForCount("logout", 1));
    }
    LoginHost& second = NewHost();
    second.Logout(kYUBLogoutChangeAccount);
    ASSERT_TRUE(first.WaitForCount("logout", 1));
    ASSERT_TRUE(second.WaitForCount("logout", 1));
    EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
    LoginHost& last = NewHost();
    ASSERT_TRUE(LoginAlice(last));
    last.Logout(kYUBLogoutChangeAccount);
    ASSERT_TRUE(last.WaitForCount("logout", 1));
    for (LoginHost* host : {&first, &second, &last}) {
      const auto answers = host->of("logout");
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].text, "{\"err_code\":200}");
    }
    Cleanup();
  }
}

TEST_F(LoginE2E, LinkLossRelogin) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  const std::string session = RequestBag(server_.requests(DevAuthService::kSid, DevAuthService::kLogin)[0])[26];
  yub::TalkManager::GetInstance()->AddSendingQueue("being-sent", "bob");
  server_.DropAll();
  ASSERT_TRUE(host.WaitFor("relogin", LoginHost::Step(3, 200)));
  EXPECT_TRUE(yub::TalkManager::GetInstance()->IsMsgSending("being-sent")) << "a relogin keeps the login's state";
  ASSERT_EQ(host.of("disconnect").size(), 1u);
  EXPECT_EQ(host.of("disconnect")[0].text, "");
  // Connect and request reports carry relogin false; the result says true.
  const auto relogins = host.of("relogin");
  ASSERT_EQ(relogins.size(), 3u);
  EXPECT_EQ(relogins[0].json["login_step"].asInt(), 0);
  EXPECT_EQ(relogins[1].json["login_step"].asInt(), 2);
  EXPECT_TRUE(relogins[2].json["relogin"].asBool());
  EXPECT_FALSE(relogins[2].json["retrying"].asBool());
  const auto requests = server_.requests(DevAuthService::kSid, DevAuthService::kLogin);
  ASSERT_EQ(requests.size(), 2u);
  WireBag again = RequestBag(requests[1]);
  EXPECT_EQ(again[8], "0");
  EXPECT_EQ(again[26], session);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  EXPECT_EQ(host.of("login").size(), 3u);  // the host's own login only
}

// Every login the host asks for starts a new session id (a relogin keeps
// it: LinkLossRelogin).
TEST_F(LoginE2E, HostLoginStartsANewSession) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 1));
  host.Login("devappkey", "Alice", "alice-token", R"({"custom_tag": "desk"})");
  ASSERT_TRUE(host.WaitForCount("login", 6));
  EXPECT_EQ(host.of("login")[5].json["err_code"].asInt(), 200);
  const auto requests = server_.requests(DevAuthService::kSid, DevAuthService::kLogin);
  ASSERT_EQ(requests.size(), 2u);
  WireBag first = RequestBag(requests[0]);
  WireBag second = RequestBag(requests[1]);
  EXPECT_EQ(first[8], "1");
  EXPECT_EQ(second[8], "1");
  EXPECT_FALSE(first[26].empty());
  EXPECT_FALSE(second[26].empty());
  EXPECT_NE(first[26], second[26]);
}

// A clean-up refused while logged in leaves the library as it was, so the
// init after it only logs; every login the host then makes, of the same
// account or another, is answered once with the refusal, and the account in
// keeps its link and record. After a completed logout the same calls work.
TEST_F(LoginE2E, LoginAfterARefusedCleanupIsAnsweredWithARefusal) {
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  yub_client_cleanup(nullptr);
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "client is still under login status"), 1);
  ASSERT_TRUE(Start());
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[***Client]YUB inited once!"), 1);

  const char* const accounts[] = {"Alice", "Bob"};
  for (const char* account : accounts) {
    SCOPED_TRACE(account);
    LoginHost& again = NewHost();
    again.Login("devappkey", account, "whatever-token");
    ASSERT_TRUE(again.WaitFor("login", [](const Json::Value& json) { return !json["retrying"].asBool(); }));
    const auto answers = again.of("login");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].json["err_code"].asInt(), kYUBResAlreadyLogined);
    EXPECT_EQ(answers[0].json["login_step"].asInt(), 0);
    EXPECT_FALSE(answers[0].json["relogin"].asBool());
    EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
    EXPECT_STREQ(yub_client_current_user_account(), "alice");
  }
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size(), 1u);
  EXPECT_EQ(yub::LoginManager::GetInstance()->GetLoginData().password, "alice-token");

  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 1));
  Cleanup();
  ASSERT_TRUE(Start());
  LoginHost& after = NewHost();
  ASSERT_TRUE(after.LoginAndWait("bob"));
  EXPECT_STREQ(yub_client_current_user_account(), "bob");
}

TEST_F(LoginE2E, ManualRelogin) {
  yub::Timing().network_alive = [] { return false; };  // no automatic relogin
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  server_.DropAll();
  ASSERT_TRUE(host.WaitForCount("disconnect", 1));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 2);
  yub_client_relogin(nullptr);
  ASSERT_TRUE(host.WaitFor("relogin", LoginHost::Step(3, 200)));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  EXPECT_EQ(server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size(), 2u);
}

// The login family's texts are styled JSON exactly as jsoncpp styles it:
// the progress reports, and the result of a login while another client of
// the account is online, whose other clients are an array of objects.
TEST_F(LoginE2E, LoginTextsAreStyledJson) {
  ASSERT_TRUE(Start());
  LoginPeer peer(temp_.Append("peer"), server_.HostSettingsJson(), "alice", "alice-token");
  ASSERT_TRUE(peer.started());
  // The peer prints its texts on one line, tabs and line feeds as spaces.
  ASSERT_TRUE(peer.WaitForLine("login {  \"err_code\" : 200,  \"login_step\" : 3,", nullptr));
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  const auto logins = host.of("login");
  ASSERT_EQ(logins.size(), 3u);
  for (const auto& login : logins)
    EXPECT_EQ(login.text, login.json.toStyledString());
  ASSERT_EQ(logins[2].json["other_clients_pres"].size(), 1u);
  EXPECT_EQ(logins[2].json["other_clients_pres"][0]["app_account"].asString(), "alice");
}

// While the network stays down after a link loss, every fourth check tells
// the relogin callback so.
TEST_F(LoginE2E, NetworkDownNoticeText) {
  yub::Timing().network_alive = [] { return false; };
  ASSERT_TRUE(Start());
  LoginHost& host = NewHost();
  ASSERT_TRUE(LoginAlice(host));
  server_.DropAll();
  ASSERT_TRUE(host.WaitForCount("relogin", 1));
  EXPECT_EQ(host.of("relogin")[0].text,
            "{\n\t\"err_code\" : 10010,\n\t\"login_step\" : 0,\n\t\"relogin\" : true,\n\t\"retrying\" : true\n}\n");
  EXPECT_EQ(host.of("disconnect").size(), 1u);
}

// The statistics endpoint of the event reports, on loopback.
// The server as a program, started as a developer would: a host logs in
// with nothing but the initialisation JSON it prints.
TEST_F(LoginE2E, DevServerProgramHost) {
  LoginPeer program({YUB_DEVSERVER, "--port", "0", "--accounts", YUB_DEVSERVER_ACCOUNTS});
  ASSERT_TRUE(program.started());
  std::string discovery;
  std::string settings;
  ASSERT_TRUE(program.WaitForLine("discovery: ", &discovery));
  ASSERT_TRUE(program.WaitForLine("init json: ", &settings));
  EXPECT_EQ(discovery.rfind("http://127.0.0.1:", 0), 0u) << discovery;
  const Json::Value init = Parse(settings);
  EXPECT_EQ(init["private_server_setting"]["lbs"].asString(), discovery);
  EXPECT_FALSE(init["private_server_setting"]["nego_key_enca_key_parta"].asString().empty());

  ASSERT_TRUE(Start(settings));
  LoginHost& host = NewHost();
  host.Login(init["app_key"].asString(), "bob", "bob-token");
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
  EXPECT_TRUE(server_.discovery().requests().empty()) << "the fixture's own server stays unused";
  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 1));
}

class LoginEventsE2E : public LoginE2E {
 protected:
  static constexpr char kReportPath[] = "/statics/report/common/form";

  void SetUp() override {
    LoginE2E::SetUp();
    ASSERT_TRUE(stats_.Start());
  }
  // Starts the library with event reports on and the login refused with 500.
  void StartRefusing() {
    ASSERT_TRUE(Start(server_.HostSettingsJson(R"({"upload_sdk_events_after_login": true})")));
    // The start-up device report goes to the settings' endpoint; only the
    // event reports after it come here.
    ASSERT_TRUE(server_.statistics().WaitForReports(1));
    yub::EventlogManager::GetInstance()->SetReportUrlForTesting(stats_.Url(kReportPath));
    server_.Refuse(DevAuthService::kSid, DevAuthService::kLogin, 500);
  }
  // The statuses of the stored events, oldest first.
  static std::vector<int> EventStatuses() {
    yub::EventLogDB* store = yub::EventLogDB::GetInstance();
    std::lock_guard<std::recursive_mutex> hold(store->db_lock());
    base::db::SQLiteStatement statement;
    std::vector<int> statuses;
    if (store->db().Query(statement, "SELECT status FROM eventlogs ORDER BY eventid") != 0)
      return statuses;
    while (statement.NextRow() == 100)
      statuses.push_back(statement.GetIntField(0));
    return statuses;
  }
  // The JSON part of a report body.
  static Json::Value ReporterHeader(const std::string& body) {
    const size_t start = body.find("{\"common\"");
    return start == std::string::npos ? Json::Value() : Parse(body.substr(start, body.find("\r\n", start) - start));
  }

  testing_support::HttpServer stats_;
};

TEST_F(LoginEventsE2E, RefusedLoginIsReportedWithTheLogs) {
  stats_.SetRoute(kReportPath, HttpReply::Text(200, R"({"code":200})"));
  StartRefusing();
  LoginHost& host = NewHost();
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 500)));
  ASSERT_TRUE(stats_.WaitForRequests(1));

  const auto request = stats_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=81FE8F08495E4B738C8A77054DDDB0EA");
  EXPECT_NE(request.body.find("name=\"reporterHeader\""), std::string::npos);
  EXPECT_NE(request.body.find("name=\"logReport\";filename=\"logReport.zip\""), std::string::npos);
  const Json::Value header = ReporterHeader(request.body);
  EXPECT_EQ(header["common"]["ver"], "2.0");
  EXPECT_EQ(header["common"]["sdk_type"], "IM");
  EXPECT_FALSE(header["common"]["device_id"].asString().empty());
  EXPECT_EQ(header["event"]["logReport"]["logFileMD5"].asString().size(), 32u) << "the log archive went along";
  const Json::Value& errors = header["event"]["logReport"]["errorList"];
  ASSERT_EQ(errors.size(), 1u) << request.body.substr(0, 2000);
  EXPECT_EQ(errors[0]["errorCode"], 500);
  EXPECT_EQ(errors[0]["accid"], "alice");
  EXPECT_EQ(errors[0]["module"], "Login");
  EXPECT_NE(errors[0]["file"].asString().find("login_callback"), std::string::npos);
  EXPECT_GT(errors[0]["line"].asInt(), 0);
  EXPECT_EQ(errors[0]["count"], 1);
  EXPECT_TRUE(PollUntil([] { return EventStatuses() == std::vector<int>{1}; })) << "reported events are marked";
}

TEST_F(LoginEventsE2E, FailedReportIsResentFiveTimesThenGivenUp) {
  yub::Timing().event_report_resend_delay = base::TimeDelta::FromMilliseconds(10);
  stats_.SetRoute(kReportPath, HttpReply::Text(500, "busy"));
  StartRefusing();
  LoginHost& host = NewHost();
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 500)));
  ASSERT_TRUE(stats_.WaitForRequests(6));
  ASSERT_TRUE(PollUntil(
      [] { return CountOccurrences(ReadMainLog(), "Failed to post event log to server, retry times = 5") == 1; }));
  EXPECT_EQ(stats_.request_count(), 6u);
  const auto requests = stats_.requests();
  for (const auto& request : requests)
    EXPECT_EQ(ReporterHeader(request.body)["event"]["logReport"]["logFileMD5"],
              ReporterHeader(requests[0].body)["event"]["logReport"]["logFileMD5"])
        << "resends carry the same archive";
  EXPECT_EQ(EventStatuses(), std::vector<int>{2}) << "the event stays for the next report";
}

}  // namespace
}  // namespace login_test

namespace login_test {
namespace {

// Threads of this process by id, with their names.
std::map<int, std::string> ProcessThreads() {
  std::map<int, std::string> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks)
    return threads;
  while (dirent* entry = readdir(tasks)) {
    const int tid = atoi(entry->d_name);
    if (tid <= 0)
      continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    // A thread listed and gone before its name is read (one just joined is
    // still listed while the kernel ends it) is no thread of the process.
    if (!std::getline(comm, name))
      continue;
    threads[tid] = name;
  }
  closedir(tasks);
  return threads;
}

// Every thread the library started (its numbered threads, the link's, the
// socket kit's network thread, the transfer threads) is joined by the
// clean-up: none outlives it. Threads of the development server in this
// process keep the program's name and are not the library's.
TEST_F(LoginE2E, CleanupJoinsEveryThreadTheLibraryStarted) {
  const std::map<int, std::string> before = ProcessThreads();
  const std::string program = before.begin()->second;
  ASSERT_TRUE(Start());
  {
    LoginHost& host = NewHost();
    ASSERT_TRUE(LoginAlice(host));
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
  }
  Cleanup();
  std::vector<std::string> left;
  for (const auto& [tid, name] : ProcessThreads())
    if (!before.count(tid) && name != program)
      left.push_back(name + " (" + std::to_string(tid) + ")");
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace login_test
