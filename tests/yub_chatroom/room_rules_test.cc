// The rules of entering a room that need no server: link addresses, exit
// reason texts, admission by login state, anonymous accounts and the link
// settings a room's enter data may name.
#include <gtest/gtest.h>

#include <json/value.h>

#include <list>
#include <string>

#include "core/core/global_config.h"
#include "extension/json/json_reader.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/helper/platform_config.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"
#include "yub_chatroom_service/service/chatroom/link_addresses.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace {

namespace service = yub_chatroom::service;
using yub_chatroom::ChatRoomManager;

// Covers the empty list first, then the whole life of a list of two: reading the top never uses up
// a try, switching does.
TEST(ChatroomLinkAddresses, EachAddressIsTriedThreeTimesInTurn) {
  service::LinkAddres addresses;
  EXPECT_FALSE(addresses.IsLinkServerAvailable());
  EXPECT_EQ(addresses.GetTop(), "");
  // Switching with no address in the list must be harmless, and must not cost the addresses added
  // next one of their tries.
  addresses.SwitchLinkServer();
  addresses.AddAddres({"A", "B"});
  std::string order;
  // The loop ends by itself once the tries are spent: two addresses with three tries make six
  // rounds. The order A, B, A, B shows that a switch moves on to the next address instead of
  // repeating the failed one.
  while (addresses.IsLinkServerAvailable()) {
    order += addresses.GetTop();
    addresses.SwitchLinkServer();
  }
  EXPECT_EQ(order, "ABABAB");
}

// The port must be a number from 1 to 65535, so 0 and 65536 are both refused. An IPv6 host needs
// its brackets, which are stripped from the result; without them "2001:db8::1:80" is refused, as
// its last colon could belong to the address.
TEST(ChatroomLinkAddresses, AddressTextsGiveHostAndPortOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"10.0.0.1:8080", true, "10.0.0.1", 8080},
      {"link.example:443", true, "link.example", 443},
      {"[2001:db8::1]:9092", true, "2001:db8::1", 9092},
      {"no-port", false, "", 0},
      {"host:", false, "", 0},
      {":80", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:http", false, "", 0},
      {"2001:db8::1:80", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both outputs start with values that no row expects on success, so a refused text that still
    // wrote a host or port would show.
    std::string host = "previous";
    uint16_t port = 1;
    EXPECT_EQ(service::GetLinkAddress(c.text, host, port), c.ok);
    EXPECT_EQ(host, c.ok ? c.host : "previous");
    EXPECT_EQ(port, c.ok ? c.port : 1);
  }
}

TEST(ChatroomExitReasons, TextsOfEveryReason) {
  // The known reasons are 0 to 5 and 1000; the neighbours 6, 999 and -1 check that everything
  // tried outside them falls back to "undefined".
  const std::pair<int, const char*> cases[] = {
      {0, "normal exit"}, {1, "room invalid"}, {2, "kicked by manager"}, {3, "multisopt login"}, {4, "link error"},
      {5, "in blacklist"}, {1000, "retry"},     {6, "undefined"},         {999, "undefined"}, {-1, "undefined"}};
  for (const auto& c : cases)
    EXPECT_STREQ(service::ChatroomServiceHelper::GetChatroomExitReasonString(c.first), c.second) << c.first;
}

// CheckChatRoom answers 200 to admit and another code to refuse. Room 404 is taken through three
// stages: no core, a core without its services, and a loaded core in six login states.
TEST(ChatroomAdmission, LoginStateDecidesWhatARoomMayDo) {
  auto* manager = ChatRoomManager::GetInstance();
  std::shared_ptr<base::core::IYubCore> core;
  EXPECT_EQ(manager->CheckChatRoom(404, &core, ChatRoomManager::kCheckLogin), 20000);

  std::shared_ptr<base::core::IYubCore> room = service::IYubCore_Create(404);
  ASSERT_NE(room, nullptr);
  // A core alone does not make a room: the answer stays 20000, as if the room did not exist, until
  // its services are loaded.
  EXPECT_EQ(manager->CheckChatRoom(404, &core, ChatRoomManager::kCheckLogin), 20000);  // no service 13
  ASSERT_TRUE(service::LoadChatRoomServices(room));
  struct Case {
    base::core::LoginStatus status;
    int login, operation, exit;
  } cases[] = {
      {base::core::kLoginStatusNone, 200, 20001, 20001},
      {base::core::kLoginStatusLogining, 20001, 20001, 200},
      {base::core::kLoginStatusLogined, 20002, 200, 200},
      {base::core::kLoginStatusKicked, 200, 20001, 20001},
      {base::core::kLoginStatusKickedReason3, 200, 20001, 20001},
      {base::core::kLoginStatusLogouting, 200, 20001, 20001},
  };
  // The three checks differ most while a login runs: at kLoginStatusLogining a second login and an
  // operation get 20001, but an exit gets 200, so an entry can be abandoned halfway. Once logined,
  // a login gets 20002 instead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    room->SetLoginStatus(c.status);
    EXPECT_EQ(manager->CheckChatRoom(404, &core, ChatRoomManager::kCheckLogin), c.login);
    EXPECT_EQ(manager->CheckChatRoom(404, &core, ChatRoomManager::kCheckOperation), c.operation);
    EXPECT_EQ(manager->CheckChatRoom(404, &core, ChatRoomManager::kCheckExit), c.exit);
    // The core is handed out even in rows where a check refused, so a filled pointer does not mean
    // the room was admitted; the code decides.
    EXPECT_EQ(core, room);
  }
  // Cores are found by room id across the process, so this one is removed before another test
  // could meet it under 404.
  service::IYubCore_Destroy(404);
}

TEST(ChatroomAnonymousAccount, StableForAnApplicationKeyUnlessRandom) {
  const std::string first = ChatRoomManager::CreateAnoymityAccID("key", false);
  EXPECT_EQ(first, ChatRoomManager::CreateAnoymityAccID("key", false));
  EXPECT_NE(first, ChatRoomManager::CreateAnoymityAccID("other", false));
  const std::string random = ChatRoomManager::CreateAnoymityAccID("key", true);
  // The same key twice must give two accounts here, the opposite of the stable case above.
  EXPECT_NE(random, ChatRoomManager::CreateAnoymityAccID("key", true));
  // The form is the same for stable, random and empty-key accounts: "a_" and 14 lowercase hex
  // digits, 16 characters in all. The search starts at 2 to skip the prefix, whose underscore is
  // no hex digit.
  for (const std::string& account : {first, random, ChatRoomManager::CreateAnoymityAccID("", false)}) {
    EXPECT_EQ(account.size(), 16u);
    EXPECT_EQ(account.rfind("a_", 0), 0u);
    EXPECT_EQ(account.find_first_not_of("0123456789abcdef", 2), std::string::npos) << account;
  }
}

// A text that does not parse fails the test but does not stop it, so the caller still gets a
// value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::extension::ParseJson(text, value)) << text;
  return value;
}

TEST(ChatroomPlatformConfig, EnterDataLinkSettingsAreCheckedAndNeverWrittenProcessWide) {
  auto* config = base::core::GlobalConfig::GetInstance();
  config->nego_key_neca_ = 1;
  config->comm_neca_ = 1;
  config->hand_shake_type_ = 1;
  // Taken after the three fields above are set, since it is the baseline that the rows are
  // compared with and that must still hold after every read.
  const yub_chatroom::RoomLinkSettings process = yub_chatroom::PlatformConfig::ProcessSettings();
  struct Case {
    const char* name;
    const char* data;
    bool readable;
    bool same_as_process;
  } cases[] = {
      {"empty link settings", R"({"110":{}})", true, true},
      {"no link settings", R"({})", true, true},
      {"the process's own", R"({"110":{"3":1,"4":1,"5":1,"2":false},"109":false})", true, true},
      {"new handshake with SM2 and SM4", R"({"110":{"3":2,"4":4,"5":0}})", true, false},
      {"handshake type 2 reads as the old one", R"({"110":{"5":2}})", true, true},
      {"private keys ignored without the flag", R"({"109":false,"111":{"2":"AA","3":"BB"}})", true, true},
      {"private keys applied with the flag", R"({"109":true,"111":{"2":"AA","4":3}})", true, false},
      {"old handshake cannot carry AES", R"({"110":{"4":2}})", false, false},
      {"unknown cipher", R"({"110":{"3":2,"4":3,"5":0}})", false, false},
      {"cipher of the wrong kind", R"({"110":{"4":"2"}})", false, false},
      {"key of the wrong kind", R"({"109":true,"111":{"2":5}})", false, false},
      {"link settings of the wrong kind", R"({"110":[1]})", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings missing from the data come from the process. So {"4":2} keeps the old handshake and
    // is refused, while the row with "5":0 switches to the new one and may name other ciphers.
    const auto settings = yub_chatroom::PlatformConfig::GetInstance()->Read(Parse(c.data));
    EXPECT_EQ(settings.has_value(), c.readable);
    // A refused row has no settings to compare, so its same_as_process value is not looked at.
    if (settings) {
      EXPECT_EQ(*settings == process, c.same_as_process);
    }
    // Checked after refused rows as well: a read that fails partway must not leave anything behind
    // in the process's settings.
    EXPECT_EQ(yub_chatroom::PlatformConfig::ProcessSettings(), process);
    EXPECT_EQ(config->ip_protocol_version_, 0);
  }
}

}  // namespace
