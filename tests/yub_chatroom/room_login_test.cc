// Entering and leaving rooms through the C interface against a room link
// server on loopback: the login road's steps, what the room login request
// carries, the server's refusals, kick-outs, exits, lost links and clean-up.
#include <gtest/gtest.h>

#include <json/value.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/yub_core_registry.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "room_server_script.h"
#include "support/poll_until.h"
#include "support/scoped_temp_dir.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

using testing_support::PollUntil;

namespace {

namespace key = base::core::enter_data;
using testing_support::RoomEvent;

// A loopback port nobody listens on, held bound (not listening) until
// Release: connects to it are refused, and no server of a test beside this
// one can take it, nor can the kernel pick it as the local port of a connect
// to it (a socket that reaches itself would look like a server that never
// answers).
class DownPort {
 public:
  // The zeroed address leaves sin_port at 0, so bind lets the kernel choose a free port and
  // getsockname then writes that choice back into `address`. There is no call to listen, which is
  // why connects are refused. If a step fails, port_ stays 0, and the test using this class
  // asserts against that.
  DownPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  // Also runs after an explicit Release, which left fd_ at -1, so nothing is closed twice.
  ~DownPort() { Release(); }
  // Copying is ruled out because two objects would own one descriptor, and the first to go would
  // free the port under the other.
  DownPort(const DownPort&) = delete;
  DownPort& operator=(const DownPort&) = delete;

  // Keeps its value after Release, so a server can still be started on the same number.
  uint16_t port() const { return port_; }
  // The port is free for a server of this test to listen on.
  void Release() {
    // fd_ is negative both when socket() failed and after an earlier Release; either way there is
    // nothing to close.
    if (fd_ >= 0)
      close(fd_);
    // Marks the descriptor as given up. Without this the destructor would close the same number
    // again, which by then may belong to another socket, such as the server started on this port.
    fd_ = -1;
  }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// Runs each test against a scripted server and a fresh data directory. The members exist before
// SetUp starts the library and are destroyed after TearDown has cleaned it up, so callbacks
// arriving in between find a live host_ and script_.
class ChatroomRoomLogin : public ::testing::Test {
 protected:
  // The data directory and the reconnect timing are set before the library starts. Start gives 0
  // on failure; the assertion then skips the test's body, while TearDown still runs.
  void SetUp() override {
    setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1);
    yub_chatroom::SetReconnectTiming({50, 20});
    yub_chatroom_init(nullptr);
    ASSERT_NE(script_.Start(), 0);
  }
  // The library is shut down before the timing goes back to its defaults. The timing is not tied
  // to the fixture object, so it would otherwise carry over into the next test of the process.
  void TearDown() override {
    yub_chatroom_cleanup();
    yub_chatroom::SetReconnectTiming({});
  }

  std::string Anonymity(const std::vector<std::string>& addresses, const std::string& app_key = "app") {
    Json::Value list(Json::arrayValue);
    for (const std::string& address : addresses)
      list.append(address);
    Json::Value anonymity(Json::objectValue);
    anonymity["app_key"] = app_key;
    anonymity["app_data_path"] = temp_.Append("data");
    anonymity["address"] = base::extension::WriteCompactJson(list);
    return base::extension::WriteCompactJson(anonymity);
  }

  // Valid enter data for `room_id`, still unsealed. Tests change a field or two and pass the
  // result through Seal, so a refusal can be put down to that change.
  Json::Value EnterData(uint64_t room_id) {
    const auto& config = *base::core::GlobalConfig::GetInstance();
    Json::Value data(Json::objectValue);
    data[key::kAppKey] = "app-key";
    data[key::kAccount] = "alice";
    data[key::kDeviceId] = "device";
    data[key::kConnectionId] = "connection";
    data[key::kRoomId] = Json::UInt64(room_id);
    data[key::kEnterUuid] = "enter-uuid";
    // Like the anonymous entry's "address", this is a string holding the JSON text of a list, not
    // a JSON array.
    data[key::kLinkAddresses] = "[\"" + script_.address() + "\"]";
    data[key::kDataFolder] = temp_.Append("data") + "/";
    data[key::kLogLevel] = 5;
    data[key::kFormat] = key::kFormatVersion;
    data[key::kTimeout] = 10;
    data[key::kPrivateServer] = true;
    // The link settings are copied from the process's configuration as it stands at the call, so
    // unchanged data asks for nothing that differs from it.
    Json::Value link(Json::objectValue);
    link[key::kNegoKeyNeca] = config.nego_key_neca_;
    link[key::kCommEnca] = config.comm_neca_;
    link[key::kHandShakeType] = config.hand_shake_type_;
    link[key::kDedicatedCluster] = false;
    data[key::kLinkSettings] = link;
    data[key::kLoginToken] = "secret-token";
    return data;
  }

  // Turns enter data into the text yub_chatroom_enter takes. Any change to the JSON has to be made
  // before this step.
  static std::string Seal(const Json::Value& data) {
    return base::core::EncipherEnterData(base::extension::WriteCompactJson(data));
  }

  // One "kind:step/code/value" group per event, for failure messages. An enter event of step 5
  // with code 200 prints as "0:5/200/0 "; the room and the text are left out.
  static std::string Dump(const std::vector<RoomEvent>& events) {
    std::string text;
    for (const RoomEvent& e : events)
      text += std::to_string(e.kind) + ":" + std::to_string(e.step) + "/" + std::to_string(e.code) + "/" +
              std::to_string(e.value) + " ";
    return text;
  }

  // A parse failure is only recorded, since a fatal assertion cannot be used in a function that
  // returns a value. The caller goes on with whatever `value` holds, and the message shows the
  // text.
  static Json::Value ResultOf(const RoomEvent& event) {
    Json::Value value;
    EXPECT_TRUE(base::extension::ParseJson(event.text, value)) << event.text;
    return value;
  }

  // Destruction runs in reverse: the host unregisters its callbacks first, then the server goes,
  // and the directory last.
  testing_support::ScopedTempDir temp_;
  testing_support::RoomServerScript script_;
  testing_support::RoomHost host_;
};

// Checks the host's view of an anonymous entry first, then the fields of the login request that
// the server received.
TEST_F(ChatroomRoomLogin, AnonymousEntryReportsConnectingLinkAndLoginThenTheRoom) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7, Anonymity({script_.address()}).c_str(), "{\"nick\":\"Guest\"}"));
  ASSERT_TRUE(host_.WaitForEnter(7, kYUBChatRoomEnterStepRoomAuthOver, 200));
  EXPECT_EQ(yub_chatroom_get_login_state(7), kYUBChatRoomLoginStateLogined);

  std::vector<std::pair<int, int>> steps;
  // The steps are collected in order of arrival and compared as a whole, so a missing, repeated or
  // additional step fails as much as a wrong code.
  for (const RoomEvent& event : host_.EventsOf(7)) {
    if (event.kind == RoomEvent::kEnter)
      steps.emplace_back(event.step, event.code);
  }
  const std::vector<std::pair<int, int>> expected = {{2, 200}, {3, 200}, {5, 200}};
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(host_.WaitForLinkCondition(7, kYUBChatRoomLinkConditionAlive));
  // Reads the room's last event as the enter result, which relies on no link condition or other
  // event following it.
  const Json::Value result = ResultOf(host_.EventsOf(7).back());
  EXPECT_EQ(result["room_info"]["id"].asUInt64(), 7u);
  EXPECT_EQ(result["room_info"]["name"].asString(), "room 7");
  EXPECT_EQ(result["room_info"]["online_count"].asInt(), 1);
  EXPECT_EQ(result["my_info"]["nick"].asString(), "Guest");

  // Asserted and not merely expected, because the next line indexes the first login.
  ASSERT_EQ(script_.logins().size(), 1u);
  const testing_support::RoomLogin login = script_.logins()[0];
  EXPECT_EQ(login.enter.get_string(38), "1");
  EXPECT_EQ(login.enter.get_string(5), "7");
  // Tag 8 is "0" on a first login; the lost-link test below finds "1" there when the room logs in
  // again.
  EXPECT_EQ(login.enter.get_string(8), "0");
  EXPECT_EQ(login.enter.get_string(20), "Guest");
  // The host gave no account, so one is generated: "a_" and 14 more characters, 16 in all. The
  // client and the enter part of the request must carry the same one.
  const std::string account = login.client.get_string(19);
  EXPECT_EQ(account.size(), 16u);
  EXPECT_EQ(account.rfind("a_", 0), 0u);
  EXPECT_EQ(login.enter.get_string(2), account);
  // Tag 1000 is where a named entry carries its login token; an anonymous one must leave it out
  // altogether.
  EXPECT_FALSE(login.client.has_tag(1000));
  EXPECT_EQ(login.client.get_string(18), "app");
  EXPECT_EQ(login.client.get_string(3), "64");
  EXPECT_EQ(login.client.get_string(7), "platinum");
  EXPECT_FALSE(login.client.get_string(26).empty());
}

// The values expected at the server are those EnterData wrote. The nick, avatar and extension come
// from the separate room info argument.
TEST_F(ChatroomRoomLogin, NamedEntryLogsInWithTheIdentityAndTokenOfTheEnterData) {
  Json::Value data = EnterData(42);
  data[key::kFormat] = 0;
  ASSERT_TRUE(yub_chatroom_enter(42, Seal(data).c_str(), "{\"nick\":\"Al\",\"avatar\":\"a.png\",\"ext\":\"e\"}"));
  ASSERT_TRUE(host_.WaitForEnter(42, kYUBChatRoomEnterStepRoomAuthOver, 200));
  const std::vector<RoomEvent> events = host_.EventsOf(42);
  ASSERT_FALSE(events.empty());
  // An Init event is reported first, yet the entry goes on to 200. Code 20003 therefore does not
  // end an entry, unlike the 20000 of the refused data below.
  EXPECT_EQ(events[0].step, kYUBChatRoomEnterStepInit);
  EXPECT_EQ(events[0].code, 20003);
  EXPECT_TRUE(events[0].text_null);

  // at() throws on an empty list, so a login that never came fails the test instead of reading
  // past the end.
  const testing_support::RoomLogin login = script_.logins().at(0);
  EXPECT_EQ(login.client.get_string(19), "alice");
  EXPECT_EQ(login.client.get_string(1000), "secret-token");
  EXPECT_EQ(login.client.get_string(26), "enter-uuid");
  EXPECT_EQ(login.client.get_string(18), "app-key");
  EXPECT_EQ(login.enter.get_string(1), "app-key");
  EXPECT_EQ(login.enter.get_string(2), "alice");
  EXPECT_EQ(login.enter.get_string(3), "device");
  EXPECT_EQ(login.enter.get_string(4), "connection");
  EXPECT_EQ(login.enter.get_string(26), "enter-uuid");
  EXPECT_EQ(login.enter.get_string(21), "a.png");
  // Tag 38 is "1" in an anonymous login, and its absence marks this one as named.
  EXPECT_FALSE(login.enter.has_tag(38));
  auto core = yub_chatroom::service::IYubCore_Get(42);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetUid(), "alice");
  // Despite the method's name this is the app key from the enter data, not the login token.
  EXPECT_EQ(core->GetAppToken(), "app-key");
  // The process-wide link settings the IM library runs on are untouched.
  EXPECT_EQ(base::core::GlobalConfig::GetInstance()->ip_protocol_version_, 0);
}

TEST_F(ChatroomRoomLogin, EnterDataThatIsRefusedStartsNoLogin) {
  // Each row's data is made for the room it is used with, but for what the
  // row changes.
  using Change = std::function<void(Json::Value&)>;
  // The data is a function of the room because each row runs in a room of its own, and data made
  // for a different room would be refused for that reason instead.
  struct Case {
    const char* name;
    std::function<std::string(int64_t room)> data;
  } cases[] = {
      {"not hex", [](int64_t) { return std::string("xyz"); }},
      {"odd length", [&](int64_t room) { return Seal(EnterData(room)).substr(1); }},
      {"enciphered elsewhere", [](int64_t) { return std::string(64, '0'); }},
  };
  // Each change spoils one field of otherwise valid data. The row made for another room is the
  // eighth, so it runs in room 507 and names room 624, which no row uses.
  const std::pair<const char*, Change> changes[] = {
      {"no login token", [](Json::Value& data) { data.removeMember(key::kLoginToken); }},
      {"account of the wrong kind", [](Json::Value& data) { data[key::kAccount] = 5; }},
      {"cipher this client cannot speak", [](Json::Value& data) { data[key::kLinkSettings][key::kCommEnca] = 3; }},
      {"relative data folder", [](Json::Value& data) { data[key::kDataFolder] = "../elsewhere/"; }},
      {"made for another room", [](Json::Value& data) { data[key::kRoomId] = data[key::kRoomId].asUInt64() + 117; }},
      {"no link server", [](Json::Value& data) { data[key::kLinkAddresses] = "[]"; }},
      {"link servers that are no list", [](Json::Value& data) { data[key::kLinkAddresses] = "null"; }},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& change : changes) {
    // The change is copied into the stored function, since the loop variable it comes from is gone
    // by the time the row runs.
    all.push_back({change.first, [&, change = change.second](int64_t room) {
                     Json::Value data = EnterData(room);
                     change(data);
                     return Seal(data);
                   }});
  }
  // Ten rows take rooms 500 to 509, so the events of one row cannot be counted for another.
  int64_t room = 500;
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(yub_chatroom_enter(room, c.data(room).c_str(), nullptr));
    // Read without waiting: the refusal has to be reported before the enter call returns.
    const std::vector<RoomEvent> events = host_.EventsOf(room);
    EXPECT_EQ(yub_chatroom::service::IYubCore_Get(room), nullptr);
    EXPECT_EQ(events.size(), 1u);
    // The count above is only an expectation, so an empty list must be kept from being indexed
    // here.
    if (!events.empty()) {
      EXPECT_EQ(events[0].step, kYUBChatRoomEnterStepInit);
      EXPECT_EQ(events[0].code, 20000);
    }
    ++room;
  }
  // Checked once after all rows: none of the refused entries got as far as a login at the server.
  EXPECT_TRUE(script_.logins().empty());
}

TEST_F(ChatroomRoomLogin, RoomLinkSettingsThatDifferStayWithTheRoomsCore) {
  Json::Value data = EnterData(43);
  // The new handshake with AES for this room; the process keeps the old one.
  data[key::kLinkSettings][key::kHandShakeType] = 0;
  data[key::kLinkSettings][key::kCommEnca] = 2;
  // A copy, taken before the entry. A reference would show the same object as `after` below, and
  // the comparison could not fail.
  const auto before = *base::core::GlobalConfig::GetInstance();
  ASSERT_TRUE(yub_chatroom_enter(43, Seal(data).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(43, kYUBChatRoomEnterStepRoomAuthOver, 200));
  const auto& after = *base::core::GlobalConfig::GetInstance();
  EXPECT_EQ(after.hand_shake_type_, before.hand_shake_type_);
  EXPECT_EQ(after.comm_neca_, before.comm_neca_);
  const std::vector<testing_support::LoopbackHandshake> handshakes = script_.server().handshakes();
  ASSERT_FALSE(handshakes.empty());
  // The latest handshake must show the room's own choice: symmetric index 2 is the cipher value
  // put into the link settings above.
  EXPECT_EQ(handshakes.back().cid, 5);
  EXPECT_EQ(handshakes.back().symmetric_index, 2);
}

// The anonymous entry's host integers: a "log_level" or "random_id" the
// integer reader refuses is answered once, at step 1 with 414, and never
// reaches the server; an integral one enters.
TEST_F(ChatroomRoomLogin, AnAnonymousEntryWithAnIntegerOfAnotherKindIsRefused) {
  int64_t room = 40;
  // This loop variable hides the namespace alias `key` within the loop, so the field names here
  // are plain text.
  for (const char* key : {"log_level", "random_id"}) {
    // Fractions, a boolean, a quoted number, a value far outside any integer type, and 4294967296,
    // which is 2 to the 32nd and so one more than 32 bits can hold.
    for (const char* value : {"1.5", "0.9", "true", "\"1\"", "1e300", "4294967296"}) {
      SCOPED_TRACE(std::string(key) + " " + value);
      Json::Value anonymity;
      ASSERT_TRUE(base::extension::ParseJson(Anonymity({script_.address()}), anonymity));
      Json::Value given;
      // Parsing the value keeps its JSON kind, so true stays a boolean and "1" stays a string when
      // put into the entry.
      ASSERT_TRUE(base::extension::ParseJson(value, given));
      std::string info = "{}";
      if (std::string(key) == "log_level")
        anonymity[key] = given;
      else
        info = std::string("{\"random_id\": ") + value + "}";
      EXPECT_FALSE(yub_chatroom_enter_with_anoymity(room, base::extension::WriteCompactJson(anonymity).c_str(),
                                                    info.c_str()));
      ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepInit, 414));
      // Exactly one event means the refusal is not repeated and no later step follows it.
      EXPECT_EQ(host_.EventsOf(room).size(), 1u) << Dump(host_.EventsOf(room));
      ++room;
    }
  }
  Json::Value anonymity;
  ASSERT_TRUE(base::extension::ParseJson(Anonymity({script_.address()}), anonymity));
  // Written as a floating-point number but without a fraction, so it is accepted: the value
  // decides, not the way it is stored.
  anonymity["log_level"] = 6.0;
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, base::extension::WriteCompactJson(anonymity).c_str(),
                                               R"({"random_id": 1})"));
  ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200)) << Dump(host_.EventsOf(room));
  // The twelve refused entries left no login behind; the single one belongs to the last room.
  EXPECT_EQ(script_.logins().size(), 1u);
}

// The usable address comes last, so the entry succeeds only if the room gets past the three before
// it. The test relies on nothing listening on port 1 of the loopback address.
TEST_F(ChatroomRoomLogin, UnreachableAndPortlessAddressesAreSkippedOnTheWayToTheServer) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(
      8, Anonymity({"127.0.0.1", "no-port:", "127.0.0.1:1", script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(8, kYUBChatRoomEnterStepRoomAuthOver, 200)) << Dump(host_.EventsOf(8));
  int failed_links = 0;
  for (const RoomEvent& event : host_.EventsOf(8))
    failed_links += event.kind == RoomEvent::kEnter && event.step == 3 && event.code == 10001;
  // Only 127.0.0.1:1 could be tried and failed; the texts without a port
  // never reach a connect.
  EXPECT_GE(failed_links, 1);
  EXPECT_EQ(script_.logins().size(), 1u);
}

// An anonymous entry with an empty list is accepted, and its failure arrives through the
// callbacks. A named entry with an empty list is refused by the call itself, as the table of
// refused data shows.
TEST_F(ChatroomRoomLogin, ARoomWithoutAddressesReportsNoLink) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(9, Anonymity({}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(9, kYUBChatRoomEnterStepServerConnectOver, 10001));
  EXPECT_TRUE(host_.WaitForLinkCondition(9, kYUBChatRoomLinkConditionDeadAndNoRetry));
  EXPECT_EQ(yub_chatroom_get_login_state(9), kYUBChatRoomLoginStateUnLogined);
}

// The refusal code decides what becomes of the link: 13003 ends it for good, while 404 leaves it
// to be tried again. Either code reaches the host unchanged.
TEST_F(ChatroomRoomLogin, LoginRefusalsReachTheHostWithTheirLinkCondition) {
  struct Case {
    uint16_t code;
    int condition;
  } cases[] = {{13003, kYUBChatRoomLinkConditionDeadAndNoRetry}, {404, kYUBChatRoomLinkConditionDeadAndRetry}};
  int64_t room = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Set before entering, because the server answers with it as soon as the login arrives.
    script_.SetLoginResult(c.code);
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, Anonymity({script_.address()}).c_str(), nullptr));
    ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, c.code));
    EXPECT_TRUE(host_.WaitForLinkCondition(room, c.condition));
    EXPECT_EQ(yub_chatroom_get_login_state(room), kYUBChatRoomLoginStateUnLogined);
    // The room is left before the next row changes the server's answer, and the exit must be
    // answered even though the login was refused.
    yub_chatroom_exit(room);
    ASSERT_TRUE(host_.WaitForExit(room));
    ++room;
  }
}

// The second call itself returns true and the refusal comes as 20002 at the last step. The server
// has seen one login, so the client refuses on its own and the first login stays in force.
TEST_F(ChatroomRoomLogin, ASecondLoginOfAnEnteredRoomIsRefusedWithoutDisturbingIt) {
  const std::string anonymity = Anonymity({script_.address()});
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(11, anonymity.c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(11, kYUBChatRoomEnterStepRoomAuthOver, 200));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(11, anonymity.c_str(), nullptr));
  EXPECT_TRUE(host_.WaitForEnter(11, kYUBChatRoomEnterStepRoomAuthOver, 20002));
  EXPECT_EQ(yub_chatroom_get_login_state(11), kYUBChatRoomLoginStateLogined);
  EXPECT_EQ(script_.logins().size(), 1u);
}

TEST_F(ChatroomRoomLogin, ExitSendsTheExitRequestAndRemovesTheRoomsCore) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(12, Anonymity({script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(12, kYUBChatRoomEnterStepRoomAuthOver, 200));
  yub_chatroom_exit(12);
  ASSERT_TRUE(host_.WaitForExit(12));
  const RoomEvent exit = host_.EventsOf(12).back();
  EXPECT_EQ(exit.code, 200);
  EXPECT_EQ(exit.value, kYUBChatRoomExitReasonExit);
  EXPECT_EQ(script_.exits(), 1);
  // Polled, because the core may still be going away when the exit callback has already been
  // heard.
  EXPECT_TRUE(PollUntil([] { return yub_chatroom::service::IYubCore_Get(12) == nullptr; }));
  EXPECT_EQ(yub_chatroom_get_login_state(12), kYUBChatRoomLoginStateUnLogined);
  // A room without a core is answered at once.
  yub_chatroom_exit(999);
  ASSERT_TRUE(host_.WaitForExit(999));
  EXPECT_EQ(host_.EventsOf(999).back().code, 200);
}

TEST_F(ChatroomRoomLogin, AKickOutReachesTheExitCallbackWithItsReasonAndExtension) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(13, Anonymity({script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(13, kYUBChatRoomEnterStepRoomAuthOver, 200));
  // The kick goes to the connection of the latest login, which here is this room's only one.
  ASSERT_TRUE(script_.Kick(script_.logins().back().connection, kYUBChatRoomExitReasonKickByManager, "{\"by\":\"admin\"}"));
  ASSERT_TRUE(host_.WaitForExit(13));
  const RoomEvent exit = host_.EventsOf(13).back();
  EXPECT_EQ(exit.code, 200);
  EXPECT_EQ(exit.value, kYUBChatRoomExitReasonKickByManager);
  EXPECT_EQ(exit.text, "{\"by\":\"admin\"}");
  EXPECT_EQ(yub_chatroom_get_login_state(13), kYUBChatRoomLoginStateUnLogined);
}

TEST_F(ChatroomRoomLogin, ALostLinkIsReportedAndTheRoomLogsInAgainAsARelogin) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(14, Anonymity({script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(14, kYUBChatRoomEnterStepRoomAuthOver, 200));
  script_.server().DropAll();
  ASSERT_TRUE(host_.WaitForLinkCondition(14, kYUBChatRoomLinkConditionDeadAndRetry));
  // The count includes the first login, so 2 means the room has come back once.
  ASSERT_TRUE(script_.WaitForLogins(2));
  // The server records a login before the client has handled its answer, so the state may lag
  // behind the count.
  EXPECT_TRUE(PollUntil(
      [] { return yub_chatroom_get_login_state(14) == kYUBChatRoomLoginStateLogined; }));
  const std::vector<testing_support::RoomLogin> logins = script_.logins();
  EXPECT_EQ(logins[1].enter.get_string(8), "1");
  // The host never passed this tag, yet the second request carries it.
  EXPECT_EQ(logins[1].enter.get_string(22), "member-tag");
  // The generated account is kept across the lost link; a new one would make the returning guest a
  // different member.
  EXPECT_EQ(logins[1].client.get_string(19), logins[0].client.get_string(19));
}

TEST_F(ChatroomRoomLogin, ARoomWhoseLinkIsResetTenTimesIsBackAfterEach) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(16, Anonymity({script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(16, kYUBChatRoomEnterStepRoomAuthOver, 200));
  for (size_t reset = 1; reset <= 10; ++reset) {
    SCOPED_TRACE(reset);
    script_.server().DropAll();
    // After reset n the server must have seen n + 1 logins, the first entry included, which makes
    // 11 at the end.
    ASSERT_TRUE(script_.WaitForLogins(reset + 1)) << Dump(host_.EventsOf(16));
    // The next drop waits until the room is logged in, so each round resets an established link
    // and not a login under way.
    ASSERT_TRUE(testing_support::PollUntil(
        [] { return yub_chatroom_get_login_state(16) == kYUBChatRoomLoginStateLogined; }));
  }
  // Goes through the whole history: at no point may the room have reported that it gave up, even
  // if it recovered afterwards.
  for (const RoomEvent& e : host_.EventsOf(16))
    EXPECT_FALSE(e.kind == RoomEvent::kLinkCondition && e.value == kYUBChatRoomLinkConditionDeadAndNoRetry)
        << Dump(host_.EventsOf(16));
}

TEST_F(ChatroomRoomLogin, ARoomThatRanOutOfLinkServersIsEnteredAgainWithoutAnExit) {
  // A server that is down at first: every connect is refused, the room's
  // list runs out.
  DownPort down;
  const uint16_t port = down.port();
  ASSERT_NE(port, 0);
  const std::string anonymity = Anonymity({"127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(17, anonymity.c_str(), nullptr));
  // The list holds a single address, so four failures reported for it show that the room tried it
  // more than once before the server comes up.
  ASSERT_TRUE(host_.WaitFor([](const std::vector<RoomEvent>& events) {
    int failed = 0;
    for (const RoomEvent& e : events)
      failed += e.kind == RoomEvent::kEnter && e.room_id == 17 && e.step == 3 && e.code == 10001;
    return failed >= 4;
  })) << Dump(host_.EventsOf(17));
  EXPECT_TRUE(host_.WaitForLinkCondition(17, kYUBChatRoomLinkConditionDeadAndNoRetry));
  // The core outlives the failed entry, so the second enter below meets a room that is still
  // known.
  EXPECT_NE(yub_chatroom::service::IYubCore_Get(17), nullptr);
  // The server is up now; the host enters again, without leaving first.
  down.Release();
  // Created after Release, since the port cannot be listened on while `down` holds it. The exact
  // port matters because the address text was fixed before the first entry.
  testing_support::RoomServerScript back;
  ASSERT_EQ(back.Start(port), port);
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(17, anonymity.c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(17, kYUBChatRoomEnterStepRoomAuthOver, 200)) << Dump(host_.EventsOf(17));
  EXPECT_EQ(yub_chatroom_get_login_state(17), kYUBChatRoomLoginStateLogined);
  yub_chatroom_exit(17);
  ASSERT_TRUE(host_.WaitForExit(17));
}

// A host that ends while a room is being entered, without cleaning up: the
// room's threads run on through the process's exit handlers, which end
// nothing they use.
TEST_F(ChatroomRoomLogin, AProcessEndingMidEntryWithoutCleanUpExitsCleanly) {
  // In this style the child starts the test program afresh and runs up to the statement below. A
  // plain fork would copy only the calling thread of a process that already has several.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What the library's still running HTTP thread holds when a process ends
  // without its clean-up is no leak of the room's; the leak checker would
  // count it at the child's exit.
  const char* options = getenv("ASAN_OPTIONS");
  // Copied at once, as the setenv that follows may invalidate the pointer from getenv. From then
  // on `options` only tells whether the variable was set.
  const std::string kept = options ? options : "";
  // The option is added after a colon if there are others: "verbosity=1" becomes
  // "verbosity=1:detect_leaks=0", and an empty value becomes "detect_leaks=0" alone. The child
  // inherits it and reads it as it starts.
  setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Exit codes 4 and 3 tell a server that did not start and an entry that was refused from the
    // clean end with 0. Logins are withheld so that the entry cannot complete, and the sleep grows
    // from 0 to 33 ms over the rounds.
    EXPECT_EXIT(
        {
          // The child's own server: its exit handler drops the room's link
          // and joins its threads, so a thread the process leaves unjoined
          // can only be the library's.
          static testing_support::RoomServerScript child_script;
          if (child_script.Start() == 0)
            std::exit(4);
          child_script.WithholdLogins(true);
          if (!yub_chatroom_enter_with_anoymity(18, Anonymity({child_script.address()}).c_str(), nullptr))
            std::exit(3);
          // Mid-entry, at a different step each round: connecting, the
          // handshake, the room login travelling.
          std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  // A variable that was not set before is removed again and not left empty.
  if (options)
    setenv("ASAN_OPTIONS", kept.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
}

TEST_F(ChatroomRoomLogin, TenRoomsAtOnceEachOnACoreOfItsOwn) {
  const std::string anonymity = Anonymity({script_.address()});
  // All ten are entered before any is waited for, so their logins overlap.
  for (int64_t room = 100; room < 110; ++room)
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, anonymity.c_str(), nullptr));
  std::set<int16_t> cores;
  for (int64_t room = 100; room < 110; ++room) {
    ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200)) << room;
    // The cores in use must lie between 1 and 60. The set drops repeats, so a size of ten below
    // proves that no two rooms share one.
    const int16_t core = yub_chatroom::service::IYubCore_GetCoreID(room);
    EXPECT_GE(core, 1);
    EXPECT_LE(core, 60);
    cores.insert(core);
  }
  EXPECT_EQ(cores.size(), 10u);
  EXPECT_EQ(base::core::IYubCore_Get(0), nullptr);
}

TEST_F(ChatroomRoomLogin, CleanupWithRoomsOpenClosesThemAndAllowsAFreshStart) {
  const std::string anonymity = Anonymity({script_.address()});
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(30, anonymity.c_str(), nullptr));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(31, anonymity.c_str(), nullptr));
  ASSERT_TRUE(host_.WaitForEnter(30, kYUBChatRoomEnterStepRoomAuthOver, 200));
  ASSERT_TRUE(host_.WaitForEnter(31, kYUBChatRoomEnterStepRoomAuthOver, 200));
  // Called without leaving either room first; the clean-up has to close them itself.
  yub_chatroom_cleanup();
  EXPECT_EQ(yub_chatroom_get_login_state(30), kYUBChatRoomLoginStateUnLogined);
  // After the clean-up there is no callback thread to take the task, so it is refused.
  EXPECT_FALSE(yub_sdk_docallback_async([](const void*) {}, nullptr));
  yub_chatroom_init(nullptr);
  // Must come before the next entry, or that entry's events would not reach the host.
  host_.Register();
  script_.ConfigureClient();
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(30, anonymity.c_str(), nullptr));
  // The host keeps its events across the clean-up, so the first entry of room 30 still counts.
  // Waiting for a single success would be satisfied at once by the old one; two prove the fresh
  // start.
  ASSERT_TRUE(host_.WaitFor([](const std::vector<RoomEvent>& events) {
    int entered = 0;
    for (const RoomEvent& e : events)
      entered += e.kind == RoomEvent::kEnter && e.room_id == 30 && e.step == 5 && e.code == 200;
    return entered == 2;
  })) << Dump(host_.EventsOf(30));
}

TEST_F(ChatroomRoomLogin, HostTasksRunOnTheCallbackThreadOnceARoomWasEntered) {
  // Shared between the test and the callback thread; `lock` guards `ran`.
  struct Ran {
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
  } ran;
  // Captures nothing, so it converts to the plain function pointer the interface takes; its state
  // travels through the data pointer. Notifying under the lock keeps the test from leaving and
  // destroying `ran` while notify_all is still using it.
  auto task = [](const void* data) {
    auto* r = static_cast<Ran*>(const_cast<void*>(data));
    std::lock_guard<std::mutex> hold(r->lock);
    r->ran = true;
    r->done.notify_all();
  };
  // The library has been initialised, but no room has been entered, so the task is refused.
  EXPECT_FALSE(yub_sdk_docallback_async(task, &ran));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(15, Anonymity({script_.address()}).c_str(), nullptr));
  ASSERT_TRUE(yub_sdk_docallback_async(task, &ran));
  std::unique_lock<std::mutex> hold(ran.lock);
  // The predicate covers a task that ran before this wait began, when its notification would
  // already have been missed.
  EXPECT_TRUE(ran.done.wait_for(hold, std::chrono::seconds(20), [&] { return ran.ran; }));
}

TEST_F(ChatroomRoomLogin, AHostileLoginAnswerIsAnsweredAsATimeOutAndTheRoomLogsInAgain) {
  struct Case {
    const char* name;
    // Raw bytes given with an explicit length. The body that consists of one zero byte would
    // otherwise be taken for an empty string.
    std::string body;
  } cases[] = {
      {"member record past the end", [] {
         nbase::PackBuffer buffer;
         nbase::Pack pack(buffer);
         pack.push_varint(1);
         pack.push_varint(3);
         // Announces far more bytes than the body holds; nothing follows it.
         pack.push_varint(1000000);
         return std::string(pack.data(), pack.size());
       }()},
      {"count far beyond the body", std::string("\xff\xff\xff\xff\x0f", 5)},
      {"room record only", std::string("\x00", 1)},
  };
  int64_t room = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Applies to the next login only, so the room's second attempt gets a regular answer and can
    // reach 200.
    script_.SetNextLoginBody(c.body);
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, Anonymity({script_.address()}).c_str(), nullptr));
    // Its login hears the answer its time-out would have given, not nothing:
    // the room stays usable and logs in again.
    ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 408)) << Dump(host_.EventsOf(room));
    ASSERT_TRUE(host_.WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200)) << Dump(host_.EventsOf(room));
    // The two waits above hold whatever order the answers came in, so the first answer of the last
    // step is looked up to show that 408 came before 200.
    bool timed_out_first = false;
    for (const RoomEvent& e : host_.EventsOf(room)) {
      // Link conditions and the earlier connecting steps are passed over; the loop stops at the
      // first login answer.
      if (e.kind != RoomEvent::kEnter || e.step != kYUBChatRoomEnterStepRoomAuthOver)
        continue;
      timed_out_first = e.code == 408;
      break;
    }
    EXPECT_TRUE(timed_out_first) << Dump(host_.EventsOf(room));
    // The exit request travels on the room's link and its answer is handled.
    yub_chatroom_exit(room);
    // The exit must also work on the link the room set up after its bad answer, and 200 must be
    // the last thing the room reports.
    ASSERT_TRUE(host_.WaitForExit(room));
    EXPECT_EQ(host_.EventsOf(room).back().code, 200) << Dump(host_.EventsOf(room));
    ++room;
  }
}

}  // namespace
