/*
 * Drives a DevServer end to end and through its services, and checks what it answers, pushes,
 * keeps and logs. The link tests log in over a real loopback connection with a LinkHarness. The
 * others hand frames straight to a service through Ask, under connection numbers with no socket
 * behind them, and read the outcome from the action returned or from the server's state. Bodies
 * are WireBags, maps of numbered tags to strings, written and read in the order the service
 * expects. Each test starts its own server from a JSON fixture, so no accounts, sessions or held
 * messages pass between tests.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link_harness.h"
#include "devserver/dev_auth_service.h"
#include "devserver/dev_friend_service.h"
#include "devserver/dev_log.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_receipt_service.h"
#include "devserver/dev_session_list_service.h"
#include "devserver/dev_signal_service.h"
#include "devserver/dev_super_team_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/dev_team_service.h"
#include "devserver/dev_user_service.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_wire.h"

namespace {

using link_test::HarnessConfig;
using link_test::LinkHarness;
using link_test::Seen;
using testing_support::DevAuthService;
using testing_support::BagTag;
using testing_support::DevServer;
using testing_support::WireBag;
using testing_support::WireReader;

// "Alice" is capitalised on purpose: the tests log in as "alice", so they pass only if the server
// folds the case of fixture names.
constexpr char kFixture[] = R"({"app_key": "e2e-app-key",
  "accounts": [{"account": "Alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";

// Checks with EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
// returning void. A failed load or start is therefore reported, and the test goes on with the
// server it gets.
std::unique_ptr<DevServer> StartServer() {
  auto server = std::make_unique<DevServer>();
  // DiscoveryNamesItsOwnLink reads what discovery received.
  server->SetRecordRequests(true);
  // Accounts are loaded before Start, so the first client to connect already finds them.
  std::string error;
  EXPECT_TRUE(server->LoadAccounts(kFixture, &error)) << error;
  EXPECT_TRUE(server->Start());
  return server;
}

// Gives the harness ten seconds to connect; its other settings keep their defaults.
HarnessConfig Config() {
  HarnessConfig config;
  config.timing.connect_timeout = base::TimeDelta::FromSeconds(10);
  return config;
}

// Tag 3 is the client type that the login log line shows, 18 the app key, which must match the
// fixture's, 19 the account and 1000 the token. LogIn below sends the same tags without the device
// in 13.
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
  // The harness must have reported an event before the login is sent; Connect returning true is
  // not taken as enough.
  EXPECT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) { return !e.empty(); }));
  const uint16_t serial = harness.SendWaitable(DevAuthService::kSid, DevAuthService::kLogin,
                                               LoginBody(account, token, "device-" + account));
  // Stays default-constructed if the wait fails, so a missing answer also shows in the caller's
  // check of res.
  Seen answer;
  // Picks the answer by the serial SendWaitable returned. Frames the server pushes are not
  // waitable and are passed over, even if one carries the same number.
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

// Returns just the body of the reply. An empty string means the connection failed, the head never
// ended, or the body was really empty; callers cannot tell these apart.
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
  // Reads until the announced body is complete. With the blank line at offset 60 and a
  // Content-Length of 25, it stops at 60 + 4 + 25 = 89 bytes. A closed connection or a receive
  // error ends the loop earlier.
  for (ssize_t n; (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
    reply.append(buffer, static_cast<size_t>(n));
    // The head is looked for in the whole reply so far, not in the latest piece, since the blank
    // line may be split between two reads. Once found, it is not searched for again.
    if (body == std::string::npos && (body = reply.find("\r\n\r\n")) != std::string::npos) {
      // The header counts only if it lies before the blank line. When it is absent, find gives
      // npos, which is larger than any body offset, so the length becomes 0. The 16 skips
      // "Content-Length: ".
      const size_t at = reply.find("Content-Length: ");
      length = at < body ? std::stoul(reply.substr(at + 16)) : 0;
    }
    if (body != std::string::npos && reply.size() >= body + 4 + length)
      break;
  }
  close(fd);
  // Cuts at the announced length, so bytes received beyond it are dropped. If the connection ended
  // early, the part that arrived is returned.
  return body == std::string::npos ? std::string() : reply.substr(body + 4, length);
}

// A request handed to `service` as the link hands it, from `connection`
// (no socket behind it: pushes to it go nowhere, what the service decides
// shows in its state).
testing_support::LoopbackAction Ask(DevServer& server, testing_support::DevService& service, uint8_t cid,
                                    int connection, const std::string& body) {
  // Runs the service on the calling thread, so its state can be checked as soon as this returns.
  // The caller chooses the connection number; the service uses it to find who is asking, so that
  // connection must have logged in first for requests other than a login.
  testing_support::LoopbackFrame frame;
  frame.sid = service.sid();
  frame.cid = cid;
  frame.connection = connection;
  frame.body = body;
  return service.OnRequest(server, frame);
}

// For tests that need just the result code. The sid must belong to a service the server has, as
// the pointer is dereferenced unchecked.
uint16_t Request(DevServer& server, uint8_t sid, uint8_t cid, int connection, const WireBag& body) {
  return Ask(server, *server.service(sid), cid, connection, testing_support::WriteBag(body)).res;
}

// Logs `connection` in without a socket. On 200 the session lasts until it is removed or the
// server goes, as no socket can close to end it.
uint16_t LogIn(DevServer& server, int connection, const std::string& account, const std::string& token) {
  WireBag bag;
  bag[3] = "64";
  bag[18] = "e2e-app-key";
  bag[19] = account;
  bag[1000] = token;
  return Request(server, DevAuthService::kSid, DevAuthService::kLogin, connection, bag);
}

// Parse errors are not reported here; they show as values missing from the result, which then fail
// the caller's comparisons.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// Covers both places where a client may look for the link address, the list and the default, and
// the discovery address itself.
TEST(DevServer, DiscoveryNamesItsOwnLink) {
  auto server = StartServer();
  const uint16_t port = server->discovery().http().port();
  const Json::Value reply = ParseJson(HttpGet(port, "/lbs/conf.jsp?k=e2e-app-key&sv=78&pv=1&tp=64&networkType=0"));
  EXPECT_EQ(reply["common"]["link"][0].asString(), server->link_address());
  EXPECT_EQ(reply["common"]["link.default"][0].asString(), server->link_address());
  EXPECT_EQ(reply["common"]["lbs"].asString(), server->discovery_url());
  // Fatal, because the next line indexes the first request. It must also come before the second
  // HttpGet below, which would add another request to the record.
  ASSERT_EQ(server->discovery().requests().size(), 1u);
  EXPECT_EQ(server->discovery().requests()[0].target, "/lbs/conf.jsp?k=e2e-app-key&sv=78&pv=1&tp=64&networkType=0");
  EXPECT_TRUE(HttpGet(port, "/elsewhere").find("not found") != std::string::npos);
}

// The JSON passed in comes back under global_config, and the server adds the addresses and the key
// a client needs to reach it.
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
  // The key follows the algorithm asked for: without nego_key_neca, part A is the link's RSA
  // module; with 2, parts A and B are the x and y of its SM2 key.
  const Json::Value sm2 = ParseJson(server->HostSettingsJson(R"({"nego_key_neca": 2, "comm_enca": 4})"));
  EXPECT_EQ(sm2["private_server_setting"]["nego_key_enca_key_parta"].asString(), server->link().sm2_x());
  EXPECT_EQ(sm2["private_server_setting"]["nego_key_enca_key_partb"].asString(), server->link().sm2_y());
}

// A wrong token and an unknown account must get the same code. The second case uses a token that
// is valid, but for bob, so a server that accepted any known token would fail.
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
    // Lives for one case only. Its connection ends before the next login, so an earlier session
    // cannot change what a later case finds.
    LinkHarness harness(&server->link(), Config());
    const Seen answer = Login(*server, harness, c.account, c.token);
    EXPECT_EQ(answer.res, c.res);
    if (c.res == 200) {
      // The answer is read in wire order: first the bag, then the count of other clients online,
      // which can be reached only once the bag has been consumed.
      WireReader reader(answer.body);
      const WireBag bag = testing_support::ReadBag(reader);
      EXPECT_FALSE(bag.at(102).empty());
      EXPECT_EQ(reader.Varint(), 0u);  // nobody else online
      EXPECT_EQ(server->sessions().OfAccount("alice").size(), 1u);
    }
  }
  // The harnesses are gone, but the server learns of a closed connection in its own time, so the
  // empty session list is waited for rather than checked at once.
  EXPECT_TRUE(server->WaitFor([&] { return server->sessions().All().empty(); }));
}

TEST(DevServer, ScriptedRefusalThenKickPush) {
  auto server = StartServer();
  // The final 1 limits the refusal to a single login: the same account and token get 417 the first
  // time and 200 the second.
  server->Refuse(DevAuthService::kSid, DevAuthService::kLogin, 417, 1);
  {
    // The inner scope ends the refused client's connection before the second one logs in.
    LinkHarness harness(&server->link(), Config());
    EXPECT_EQ(Login(*server, harness, "bob", "bob-token").res, 417);
  }
  LinkHarness harness(&server->link(), Config());
  ASSERT_EQ(Login(*server, harness, "bob", "bob-token").res, 200);
  // Returns how many clients were kicked. The 16 and 3 are carried in the push and read back below
  // as two 32-bit numbers, in that order.
  EXPECT_EQ(server->Kick("bob", 16, 3), 1);
  // back() is valid here because the login answer has already been seen. That answer is waitable,
  // so the condition holds only once the push has arrived after it.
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
  // Lines go to memory through a sink that captures this fixture. The earlier sink is kept so that
  // TearDown can put it back.
  void SetUp() override {
    testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
    previous_ = testing_support::SetDevLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
  }
  // The sink must be replaced before the fixture is destroyed, or a later log line would write to
  // a dead object. The level is reset because the test leaves it at kQuiet.
  void TearDown() override {
    testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
    testing_support::SetDevLogSink(previous_);
  }

  // Takes the lock itself, as All does. std::mutex is not recursive, so neither may be called with
  // lock_ already held.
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

  // Sends a text whose body is a marker that the test then looks for in the log.
  static uint16_t Send(DevServer& server, int connection, const std::string& to) {
    WireBag bag;
    bag[0] = "0";
    bag[1] = to;
    bag[8] = "0";
    bag[9] = "secret body";
    // Makes tag 11 different in every call ("client-id-1", "client-id-2"), so that a second text
    // is not mistaken for a resend of the first.
    static int sent = 0;
    bag[11] = "client-id-" + std::to_string(++sent);
    return Request(server, testing_support::DevTalkService::kSid, testing_support::DevTalkService::kSendMsg,
                   connection, bag);
  }

 private:
  testing_support::DevLogSink previous_;
  // Guards lines_: the sink may be called from the server's threads while the test reads.
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// One bare connection gives the opened and closed lines; the rest comes from direct requests on
// connections 11 to 13, numbers well apart from the real connection 1.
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
  // The close is noticed by the server after close() returns, hence the wait. The opened line
  // comes before it, so it needs no wait of its own.
  EXPECT_TRUE(server->WaitFor([&] { return Logged("connection 1 closed"); })) << All();
  EXPECT_EQ(LogIn(*server, 11, "alice", "alice-token"), 200);
  EXPECT_EQ(LogIn(*server, 12, "bob", "wrong-token"), DevAuthService::kBadToken);
  // Bob's only login so far was refused, so this text is held. The same call after his login on 13
  // is delivered, which gives the two different lines expected below.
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
  // Looks for each line anywhere in the log; their order is not checked.
  for (const char* line : expected) EXPECT_TRUE(Logged(line)) << line << "\n" << All();
  // All three tokens used, the refused one included, end in "-token". The refusal line says "wrong
  // token" with a space, so it does not match.
  EXPECT_EQ(All().find("-token"), std::string::npos) << "a token reached the log";
  EXPECT_EQ(All().find("secret body"), std::string::npos);

  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kQuiet);
  // The log only grows, so an equal size afterwards means that nothing was logged. Alice is still
  // logged in on 11, so the text takes the delivery path, which logged a line at kInfo.
  const size_t before = All().size();
  EXPECT_EQ(Send(*server, 13, "alice"), 200);
  EXPECT_EQ(All().size(), before);
}


// Account names as the fixture, logins and requests may write them: each
// road that names bob, however it is written, acts on the one account bob.
constexpr char kMixedCaseFixture[] = R"({"app_key": "e2e-app-key",
  "accounts": [{"account": "Alice", "token": "alice-token"}, {"account": "BOB", "token": "bob-token"}],
  "users": [{"accid": "Bob", "name": "Bobby"}],
  "sessions": {"ALICE": [{"type": 0, "id": "Bob", "update_time": 100}]},
  "offline_messages": {"Bob": [{"from_id": "alice", "msg_body": "kept for bob"}]},
  "teams": [{"tid": 5001, "owner": "ALICE", "members": ["Bob"]}]})";

// Connections of the two accounts' clients, logged in as "alice" and "bob".
constexpr int kAlice = 11;
constexpr int kBob = 12;

// Unlike StartServer, leaves both accounts logged in, on kAlice and kBob. Any fixture passed must
// hold alice and bob with these tokens.
std::unique_ptr<DevServer> StartLoggedIn(const char* fixture) {
  auto server = std::make_unique<DevServer>();
  std::string error;
  EXPECT_TRUE(server->LoadAccounts(fixture, &error)) << error;
  EXPECT_TRUE(server->Start());
  EXPECT_EQ(LogIn(*server, kAlice, "alice", "alice-token"), 200);
  EXPECT_EQ(LogIn(*server, kBob, "bob", "bob-token"), 200);
  return server;
}

// A list on the wire: a varint count, then each string with its length. Names({"BOB"}) is a count
// of 1 followed by "BOB".
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  testing_support::PutVarint(&out, static_cast<uint32_t>(names.size()));
  for (const std::string& name : names)
    testing_support::PutVarStr(&out, name);
  return out;
}

// Compares exactly, so a name kept as "BOB" is not found as "bob"; the team roads rely on this.
bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether `account`'s next sync brings a frame of (sid, cid).
bool SyncBrings(DevServer& server, const std::string& account, uint8_t sid, uint8_t cid) {
  // CollectSync puts the frames into a vector instead of sending them, so they can be searched
  // without a client. The connection is kBob's whatever the account, so this suits bob's syncs.
  testing_support::DevSyncRequest sync;
  sync.connection = kBob;
  sync.account = account;
  std::vector<testing_support::LoopbackFrame> pushes;
  server.CollectSync(sync, &pushes);
  return std::any_of(pushes.begin(), pushes.end(),
                     [&](const testing_support::LoopbackFrame& push) { return push.sid == sid && push.cid == cid; });
}

// The first bag of an answer's body.
WireBag FirstBag(const std::string& body) {
  WireReader reader(body);
  return testing_support::ReadBag(reader);
}

// Alice makes a team of service `team` (8 plain, 21 super) inviting "BOB";
// its members as the server keeps them.
std::vector<std::string> TeamMadeWithBob(DevServer& server, testing_support::DevTeamService& team) {
  constexpr uint8_t kCreate = 1;
  // Three parts in order: the team's bag, the invited names, and a final zero byte. The name is
  // sent in upper case so that the member list shows whether the server folded it.
  const std::string body = testing_support::WriteBag({{3, "study"}, {4, "0"}}) + Names({"BOB"}) + std::string(1, '\0');
  const testing_support::LoopbackAction answer = Ask(server, team, kCreate, kAlice, body);
  EXPECT_EQ(answer.res, 200);
  // The new team's id is decimal text in tag 1 of the answer. Both kinds of team take this path,
  // since the super-team service is passed as a DevTeamService.
  return team.members(std::strtoull(BagTag(FirstBag(answer.body), 1).c_str(), nullptr, 10));
}

// Every road writes bob's name in a case other than the stored one, in the request or in the
// fixture, and then looks for the effect under lower-case "bob".
TEST(DevServerAccountNames, EveryRoadTakesANameInAnyCaseAsTheOneAccount) {
  using namespace testing_support;
  const struct {
    const char* road;
    // Names bob in some case of its own on the road; true when what the
    // server did is bob's.
    std::function<bool(DevServer&)> reaches_bob;
  } kRoads[] = {
      {"login",
       [](DevServer& server) {
         // A connection number of its own, so that Find cannot return the session StartLoggedIn
         // already made for bob. The session must hold the folded name, not the "bOB" that was
         // sent.
         DevClient client;
         return LogIn(server, 13, "bOB", "bob-token") == 200 && server.sessions().Find(13, &client) &&
                client.account == "bob";
       }},
      {"text, delivered to bob's client and not held",
       [](DevServer& server) {
         // Held texts are looked up under both spellings: one filed under "BOB" would be missed by
         // a check of "bob" alone.
         auto& talk = *server.find_service<DevTalkService>();
         const WireBag text{{0, "0"}, {1, "BOB"}, {8, "0"}, {9, "hi"}, {11, "to-upper-bob"}};
         return Request(server, DevTalkService::kSid, DevTalkService::kSendMsg, kAlice, text) == 200 &&
                server.service<DevNotifyService>()->pending("bob") == 1 && talk.offline("bob").empty() &&
                talk.offline("BOB").empty();
       }},
      {"custom notification",
       [](DevServer& server) {
         const WireBag notice{{1, "100"}, {2, "Bob"}, {5, "{}"}};
         return Request(server, DevTalkService::kSid, DevTalkService::kSendCustom, kAlice, notice) == 200 &&
                server.service<DevNotifyService>()->pending("bob") == 1;
       }},
      {"friend",
       [](DevServer& server) {
         // The name is followed by two single bytes, 1 and 0. The record is then read from alice's
         // side, and its tag 5 must be "1".
         std::string body;
         PutVarStr(&body, "BOB");
         body += std::string(1, '\1') + std::string(1, '\0');
         return Ask(server, *server.service<DevFriendService>(), DevFriendService::kAdd, kAlice, body).res == 200 &&
                BagTag(server.service<DevFriendService>()->Record(server, "alice", "bob"), 5) == "1";
       }},
      {"name card",
       [](DevServer& server) {
         const LoopbackAction answer =
             Ask(server, *server.service<DevUserService>(), DevUserService::kGetCards, kAlice, Names({"BOB"}));
         // The count comes first and must be 1. The name "Bobby" comes from the fixture's users
         // entry, itself written "Bob", so both the request and the fixture are folded.
         WireReader reader(answer.body);
         return answer.res == 200 && reader.Varint() == 1 && BagTag(ReadBag(reader), 3) == "Bobby";
       }},
      {"black list",
       [](DevServer& server) {
         auto& users = *server.service<DevUserService>();
         std::string body;
         PutVarStr(&body, "BOB");
         body += std::string(1, '\1');
         // Asking for relations since 0 returns the full list, so the entry just made is in it
         // whatever its time.
         std::string since;
         PutU64(&since, 0);
         if (Ask(server, users, DevUserService::kSetBlack, kAlice, body).res != 200)
           return false;
         const LoopbackAction relations = Ask(server, users, DevUserService::kSyncRelations, kAlice, since);
         WireReader reader(relations.body);
         return reader.Varint() == 1 && BagTag(ReadBag(reader), 0) == "bob";
       }},
      {"team member",
       [](DevServer& server) { return Has(TeamMadeWithBob(server, *server.service<DevTeamService>()), "bob"); }},
      {"super-team member",
       [](DevServer& server) { return Has(TeamMadeWithBob(server, *server.service<DevSuperTeamService>()), "bob"); }},
      {"team of the fixture",
       [](DevServer& server) {
         // Bob's sync brings the team he is a member of (its teams push).
         constexpr uint8_t kTeamsPush = 109;
         if (!SyncBrings(server, "bob", DevTeamService::kSid, kTeamsPush))
           return false;
         // The fixture lists just "Bob" as a member and "ALICE" as owner; the two members expected
         // show that the owner is counted too, and that both names are folded.
         const std::vector<std::string> members = server.service<DevTeamService>()->members(5001);
         return members.size() == 2 && Has(members, "alice") && Has(members, "bob");
       }},
      {"signalling invitee",
       [](DevServer& server) {
         auto& signal = *server.service<DevSignalService>();
         const LoopbackAction channel = Ask(server, signal, DevSignalService::kCreate, kAlice,
                                            WriteBag({{1, "1"}, {2, "names"}}));
         // The invitation must name the channel just created, so its id is taken from the answer,
         // tag 3, and sent back in tag 3.
         const std::string id = BagTag(FirstBag(channel.body), 3);
         // Bob is online, so the invitation reaches him rather than waiting.
         return Ask(server, signal, DevSignalService::kInvite, kAlice,
                    WriteBag({{3, id}, {11, "BOB"}, {12, "request-1"}}))
                    .res == 200;
       }},
      {"read receipt",
       [](DevServer& server) {
         // Alice's receipt to "BOB" is accepted first; bob's sync must then bring it, which shows
         // that it was kept under his stored name.
         auto& receipts = *server.find_service<DevReceiptService>();
         return Ask(server, receipts, DevReceiptService::kSendReceipt, kAlice,
                    WriteBag({{1, "BOB"}, {11, "read-1"}}))
                        .res == 200 &&
                SyncBrings(server, "bob", DevReceiptService::kSid, DevReceiptService::kReceiptSyncPush);
       }},
      {"session of the fixture",
       [](DevServer& server) {
         // Here the fixture writes the owner as "ALICE" and the other side as "Bob", while the
         // request asks for "BOB": three spellings must meet in one session.
         return Ask(server, *server.find_service<DevSessionListService>(), DevSessionListService::kGet, kAlice,
                    WriteBag({{1, "p2p|BOB"}}))
                    .res == 200;
       }},
      {"held message of the fixture",
       [](DevServer& server) {
         // The frame carries the notify service's sid with a command number defined by the talk
         // service, so the pair is put together from two classes.
         constexpr uint8_t kOfflineList = DevTalkService::kOfflineListPush;
         return SyncBrings(server, "bob", DevNotifyService::kSid, kOfflineList);
       }},
  };
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.road);
    // A new server for each road keeps counts exact: the text and the custom notification both
    // expect one pending item for bob, and would see each other's on a shared server.
    auto server = StartLoggedIn(kMixedCaseFixture);
    EXPECT_TRUE(road.reaches_bob(*server));
  }
}

// A message or a notification to an account the server does not know is
// answered 404 and kept nowhere; a team's notification names a team, not an
// account, and still goes.
TEST(DevServerAccountNames, ANameTheServerDoesNotKnowIsAnswered404) {
  using testing_support::DevTalkService;
  // The resend repeats the first text's id, "lost-1", with tag 13 set and another spelling:
  // neither the flag nor the case of the name may get it past the account check.
  const struct {
    const char* what;
    uint8_t cid;
    WireBag body;
    uint16_t res;
  } kCases[] = {
      {"text", DevTalkService::kSendMsg, {{0, "0"}, {1, "nobody"}, {8, "0"}, {9, "hi"}, {11, "lost-1"}}, 404},
      {"text resent", DevTalkService::kSendMsg, {{0, "0"}, {1, "Nobody"}, {11, "lost-1"}, {13, "1"}}, 404},
      {"custom notification", DevTalkService::kSendCustom, {{1, "100"}, {2, "nobody"}, {7, "1"}}, 404},
      {"team's custom notification", DevTalkService::kSendCustom, {{1, "101"}, {2, "5001"}}, 200},
      {"text to a known account", DevTalkService::kSendMsg, {{0, "0"}, {1, "BOB"}, {11, "kept-1"}}, 200},
  };
  auto server = StartLoggedIn(kMixedCaseFixture);
  // Bob is offline: texts to him are held for his next sync.
  ASSERT_TRUE(server->sessions().Remove(kBob));
  auto& talk = *server->find_service<DevTalkService>();
  // All cases share one server, so the checks after the loop see everything that any of them left
  // behind.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Request(*server, DevTalkService::kSid, c.cid, kAlice, c.body), c.res);
  }
  EXPECT_TRUE(talk.offline("nobody").empty());
  EXPECT_EQ(server->service<testing_support::DevNotifyService>()->pending("nobody"), 0u);
  // Just "kept-1" is held, as the only text to a known account. The fixture's own held message is
  // not counted in this list.
  EXPECT_EQ(talk.offline("bob").size(), 1u);
}

}  // namespace
