#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_harness.h"
#include "devserver/dev_auth_service.h"
#include "devserver/dev_log.h"
#include "devserver/dev_talk_service.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_wire.h"

namespace {

using link_test::HarnessConfig;
using link_test::LinkHarness;
using link_test::Seen;
using testing_support::DevAuthService;
using testing_support::DevServer;
using testing_support::WireBag;
using testing_support::WireReader;

constexpr char kFixture[] = R"({"app_key": "e2e-app-key",
  "accounts": [{"account": "Alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";

std::unique_ptr<DevServer> StartServer() {
  auto server = std::make_unique<DevServer>();
  std::string error;
  EXPECT_TRUE(server->LoadAccounts(kFixture, &error)) << error;
  EXPECT_TRUE(server->Start());
  return server;
}

HarnessConfig Config() {
  HarnessConfig config;
  config.timing.connect_timeout = base::TimeDelta::FromSeconds(10);
  return config;
}

std::string LoginBody(const std::string& account, const std::string& token, const std::string& device) {
  WireBag bag;
  bag[3] = "64";
  bag[13] = device;
  bag[18] = "e2e-app-key";
  bag[19] = account;
  bag[1000] = token;
  return testing_support::WriteBag(bag);
}

// Connects and sends one login; the server's answer as the auth service saw it.
Seen Login(DevServer& server, LinkHarness& harness, const std::string& account, const std::string& token) {
  EXPECT_TRUE(harness.Connect("127.0.0.1", server.link().port()));
  EXPECT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) { return !e.empty(); }));
  const uint16_t serial = harness.SendWaitable(DevAuthService::kSid, DevAuthService::kLogin,
                                               LoginBody(account, token, "device-" + account));
  Seen answer;
  EXPECT_TRUE(harness.auth()->WaitFor([&](const std::vector<Seen>& seen) {
    for (const Seen& s : seen)
      if (s.waitable && s.ser == serial) {
        answer = s;
        return true;
      }
    return false;
  }));
  return answer;
}

std::string HttpGet(uint16_t port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return std::string();
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The server keeps the connection; read up to the announced length.
  std::string reply;
  char buffer[4096];
  size_t body = std::string::npos;
  size_t length = 0;
  for (ssize_t n; (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
    reply.append(buffer, static_cast<size_t>(n));
    if (body == std::string::npos && (body = reply.find("\r\n\r\n")) != std::string::npos) {
      const size_t at = reply.find("Content-Length: ");
      length = at < body ? std::stoul(reply.substr(at + 16)) : 0;
    }
    if (body != std::string::npos && reply.size() >= body + 4 + length)
      break;
  }
  close(fd);
  return body == std::string::npos ? std::string() : reply.substr(body + 4, length);
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

TEST(DevServer, DiscoveryNamesItsOwnLink) {
  auto server = StartServer();
  const uint16_t port = server->discovery().http().port();
  const Json::Value reply = ParseJson(HttpGet(port, "/lbs/conf.jsp?k=e2e-app-key&sv=78&pv=1&tp=64&networkType=0"));
  EXPECT_EQ(reply["common"]["link"][0].asString(), server->link_address());
  EXPECT_EQ(reply["common"]["link.default"][0].asString(), server->link_address());
  EXPECT_EQ(reply["common"]["lbs"].asString(), server->discovery_url());
  ASSERT_EQ(server->discovery().requests().size(), 1u);
  EXPECT_EQ(server->discovery().requests()[0].target, "/lbs/conf.jsp?k=e2e-app-key&sv=78&pv=1&tp=64&networkType=0");
  EXPECT_TRUE(HttpGet(port, "/elsewhere").find("not found") != std::string::npos);
}

TEST(DevServer, HostSettingsNameDiscoveryLinkAndKey) {
  auto server = StartServer();
  const Json::Value settings = ParseJson(server->HostSettingsJson(R"({"login_retry_max_times": 2})"));
  EXPECT_EQ(settings["app_key"].asString(), "e2e-app-key");
  EXPECT_EQ(settings["global_config"]["login_retry_max_times"].asInt(), 2);
  EXPECT_FALSE(settings["global_config"]["use_https"].asBool());
  const Json::Value& server_setting = settings["private_server_setting"];
  EXPECT_EQ(server_setting["lbs"].asString(), server->discovery_url());
  EXPECT_EQ(server_setting["link"].asString(), server->link_address());
  EXPECT_EQ(server_setting["nego_key_enca_key_parta"].asString(), server->link().rsa_module());
  const Json::Value sm2 = ParseJson(server->HostSettingsJson(R"({"nego_key_neca": 2, "comm_enca": 4})"));
  EXPECT_EQ(sm2["private_server_setting"]["nego_key_enca_key_parta"].asString(), server->link().sm2_x());
  EXPECT_EQ(sm2["private_server_setting"]["nego_key_enca_key_partb"].asString(), server->link().sm2_y());
}

TEST(DevServer, LoginAgainstTheFixture) {
  auto server = StartServer();
  struct Case {
    const char* account;
    const char* token;
    uint16_t res;
  } cases[] = {
      {"alice", "alice-token", 200},  // fixture names are matched lower-cased
      {"alice", "bob-token", DevAuthService::kBadToken},
      {"nobody", "alice-token", DevAuthService::kBadToken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account + std::string("/") + c.token);
    LinkHarness harness(&server->link(), Config());
    const Seen answer = Login(*server, harness, c.account, c.token);
    EXPECT_EQ(answer.res, c.res);
    if (c.res == 200) {
      WireReader reader(answer.body);
      const WireBag bag = testing_support::ReadBag(reader);
      EXPECT_FALSE(bag.at(102).empty());
      EXPECT_EQ(reader.Varint(), 0u);  // nobody else online
      EXPECT_EQ(server->sessions().OfAccount("alice").size(), 1u);
    }
  }
  EXPECT_TRUE(server->WaitFor([&] { return server->sessions().All().empty(); }));
}

TEST(DevServer, ScriptedRefusalThenKickPush) {
  auto server = StartServer();
  server->Refuse(DevAuthService::kSid, DevAuthService::kLogin, 417, 1);
  {
    LinkHarness harness(&server->link(), Config());
    EXPECT_EQ(Login(*server, harness, "bob", "bob-token").res, 417);
  }
  LinkHarness harness(&server->link(), Config());
  ASSERT_EQ(Login(*server, harness, "bob", "bob-token").res, 200);
  EXPECT_EQ(server->Kick("bob", 16, 3), 1);
  EXPECT_TRUE(harness.auth()->WaitFor([](const std::vector<Seen>& seen) {
    return !seen.back().waitable && seen.back().cid == DevAuthService::kKickOutPush;
  }));
  const std::string body = harness.auth()->seen().back().body;
  WireReader push(body);
  EXPECT_EQ(push.U32(), 16u);
  EXPECT_EQ(push.U32(), 3u);
  EXPECT_TRUE(server->sessions().OfAccount("bob").empty());
}

// What the server logs at its default level: each connection, login (and
// refusal, without the token), delivered and held message, never a token or a
// message body. Requests go straight to the services, as the link hands them.
class DevServerLog : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
    previous_ = testing_support::SetDevLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
  }
  void TearDown() override {
    testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
    testing_support::SetDevLogSink(previous_);
  }

  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::string All() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

  static uint16_t Request(DevServer& server, uint8_t sid, uint8_t cid, int connection, const WireBag& body) {
    testing_support::LoopbackFrame frame;
    frame.sid = sid;
    frame.cid = cid;
    frame.connection = connection;
    frame.body = testing_support::WriteBag(body);
    return server.service(sid)->OnRequest(server, frame).res;
  }
  static uint16_t LogIn(DevServer& server, int connection, const std::string& account, const std::string& token) {
    WireBag bag;
    bag[3] = "64";
    bag[18] = "e2e-app-key";
    bag[19] = account;
    bag[1000] = token;
    return Request(server, DevAuthService::kSid, DevAuthService::kLogin, connection, bag);
  }
  static uint16_t Send(DevServer& server, int connection, const std::string& to) {
    WireBag bag;
    bag[0] = "0";
    bag[1] = to;
    bag[8] = "0";
    bag[9] = "secret body";
    static int sent = 0;
    bag[11] = "client-id-" + std::to_string(++sent);
    return Request(server, testing_support::DevTalkService::kSid, testing_support::DevTalkService::kSendMsg,
                   connection, bag);
  }

 private:
  testing_support::DevLogSink previous_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

TEST_F(DevServerLog, TellsConnectionsLoginsDeliveredAndHeldMessages) {
  auto server = StartServer();
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->link().port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
  EXPECT_TRUE(server->WaitFor([&] { return Logged("connection 1 closed"); })) << All();
  EXPECT_EQ(LogIn(*server, 11, "alice", "alice-token"), 200);
  EXPECT_EQ(LogIn(*server, 12, "bob", "wrong-token"), DevAuthService::kBadToken);
  EXPECT_EQ(Send(*server, 11, "bob"), 200);
  EXPECT_EQ(LogIn(*server, 13, "bob", "bob-token"), 200);
  EXPECT_EQ(Send(*server, 11, "bob"), 200);
  const char* expected[] = {"devserver: connection 1 opened",
                            "devserver: connection 1 closed",
                            "login of alice on connection 11 (client type 64)",
                            "login of bob on connection 12 refused: unknown account or wrong token",
                            "from alice to bob held: bob is offline",
                            "login of bob on connection 13 (client type 64)",
                            "from alice to bob delivered to 1 client(s)"};
  for (const char* line : expected) EXPECT_TRUE(Logged(line)) << line << "\n" << All();
  EXPECT_EQ(All().find("-token"), std::string::npos) << "a token reached the log";
  EXPECT_EQ(All().find("secret body"), std::string::npos);

  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kQuiet);
  const size_t before = All().size();
  EXPECT_EQ(Send(*server, 13, "alice"), 200);
  EXPECT_EQ(All().size(), before);
}

}  // namespace
