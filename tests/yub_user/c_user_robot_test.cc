// The user, robot and push-configuration C functions end to end against the
// development server.
#include <string>

#include <gtest/gtest.h>

#include "core/core/system_info.h"
#include "devserver/dev_user_service.h"
#include "devserver/link/loopback_wire.h"
#include "tests/yub_user/user_e2e_host.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_robot.h"
#include "yub_sdk/yub_session.h"
#include "extension/notification/notification_center.h"
#include "yub_lib/user/yub_user_provider.h"
#include "yub_sdk/yub_user.h"

namespace yub_user_test {
namespace {

using testing_support::DevPushFrame;
using testing_support::DevUserService;
using testing_support::WireBag;
using testing_support::WireReader;

// Calls the exported C functions from a test host and checks both what the host hears and what the
// development server received. The callbacks turn their arguments into a HostEvent and add it to
// the collector found through user_data; the tests wait for the n-th event of a kind before they
// read it. Pushes are built by hand to play the server or another device, and recorded request
// bodies are read back where their wire form matters.
void OnOpt(int code, const char* accid, bool flag, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "opt";
  event.code = code;
  event.account = accid;
  // The flag travels in the type field, so a test that sets black to true expects opt.type to be
  // 1.
  event.type = flag ? 1 : 0;
  HostEvents::Of(user_data)->Add(event);
}

void OnRelationChanged(int type, const char* json, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "relation";
  event.type = type;
  event.text = json;
  HostEvents::Of(user_data)->Add(event);
}

void OnList(int code, const char* json, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "list";
  event.code = code;
  event.text = json;
  HostEvents::Of(user_data)->Add(event);
}

void OnPushConfig(int code, const char* json, const char* json_ext, const void* user_data) {
  HostEvent event;
  event.kind = "push_config";
  event.code = code;
  event.text = json;
  // Only whether the extension pointer was null is kept, which lets a test tell a null pointer
  // from an empty string.
  event.ext_null = json_ext == nullptr;
  HostEvents::Of(user_data)->Add(event);
}

void OnPushConfigSynced(int code, const char* json, const char* json_ext, const void* user_data) {
  HostEvent event;
  event.kind = "push_config_synced";
  event.code = code;
  event.text = json;
  event.ext_null = json_ext == nullptr;
  HostEvents::Of(user_data)->Add(event);
}

void OnRobotsChanged(int code, int type, const char* json, const char* json_ext, const void* user_data) {
  HostEvent event;
  event.kind = "robots_changed";
  event.code = code;
  event.type = type;
  event.text = json;
  event.ext_null = json_ext == nullptr;
  HostEvents::Of(user_data)->Add(event);
}

void OnRobots(int code, const char* json, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "robots";
  event.code = code;
  event.text = json;
  HostEvents::Of(user_data)->Add(event);
}

// Takes ownership of a string returned by a block query: copies it, then gives the buffer back
// through yub_global_free_str_buf. A null result becomes "<null>", so a comparison with "" also
// proves that the function returned a real, empty string.
std::string Take(char* text) {
  std::string copy = text ? text : "<null>";
  yub_global_free_str_buf(text);
  return copy;
}

using CUserFriend = UserE2EFixture;

// Event numbers run on through the whole test. The relation events are, in order: bob blacked,
// carol muted, the whole list, bob's black flag cleared.
TEST_F(CUserFriend, BlackAndMuteListsFollowTheRequestsAndTheServer) {
  ASSERT_TRUE(StartAndLogin());
  yub_user_reg_special_relationship_changed_cb(nullptr, OnRelationChanged, &events_);
  yub_user_set_black("bob", true, nullptr, OnOpt, &events_);
  HostEvent opt, relation;
  ASSERT_TRUE(events_.WaitFor("opt", 1, &opt));
  EXPECT_EQ(opt.code, 200);
  EXPECT_EQ(opt.account, "bob");
  EXPECT_EQ(opt.type, 1);
  ASSERT_TRUE(events_.WaitFor("relation", 1, &relation));
  EXPECT_EQ(relation.type, 1);
  EXPECT_EQ(relation.json["accid"].asString(), "bob");
  EXPECT_TRUE(relation.json["black"].asBool());

  // This request produces the second "opt" event, which is not waited for on its own; that is why
  // the refused request below waits for number 3.
  yub_user_set_mute("carol", true, nullptr, OnOpt, &events_);
  ASSERT_TRUE(events_.WaitFor("relation", 2, &relation));
  EXPECT_EQ(relation.type, 2);
  EXPECT_TRUE(relation.json["mute"].asBool());

  // A refused request answers with the server's code and announces nothing.
  server_.Refuse(DevUserService::kSid, DevUserService::kSetBlack, 404, 1);
  yub_user_set_black("carol", true, nullptr, OnOpt, &events_);
  ASSERT_TRUE(events_.WaitFor("opt", 3, &opt));
  EXPECT_EQ(opt.code, 404);

  yub_user_get_mute_blacklist(nullptr, OnList, &events_);
  HostEvent list;
  ASSERT_TRUE(events_.WaitFor("list", 1, &list));
  EXPECT_EQ(list.code, 200);
  ASSERT_EQ(list.json.size(), 2u);
  // No order is assumed in the list: each item is judged by its account, bob being black only and
  // carol mute only.
  for (const Json::Value& item : list.json) {
    const bool bob = item["accid"].asString() == "bob";
    EXPECT_EQ(item["is_black"].asInt(), bob ? 1 : 0) << item;
    EXPECT_EQ(item["is_mute"].asInt(), bob ? 0 : 1) << item;
  }
  // The list query also asks the server for changes, reported as a whole list.
  ASSERT_TRUE(events_.WaitFor("relation", 3, &relation));
  EXPECT_EQ(relation.type, 3);
  EXPECT_EQ(relation.json.size(), 2u);
  // One event each for black, mute and the list makes three, so the refused request added none.
  EXPECT_EQ(events_.of("relation").size(), 3u);

  // Another client of the account clears the black flag.
  std::string body;
  // The push body is the account string followed by one flag byte, here 0 for cleared.
  testing_support::PutVarStr(&body, "bob");
  body.push_back(0);
  server_.PushToAccount("alice", DevPushFrame(DevUserService::kSid, DevUserService::kBlackPush, body));
  ASSERT_TRUE(events_.WaitFor("relation", 4, &relation));
  EXPECT_EQ(relation.type, 1);
  EXPECT_FALSE(relation.json["black"].asBool());
  yub_user_get_mute_blacklist(nullptr, OnList, &events_);
  ASSERT_TRUE(events_.WaitFor("list", 2, &list));
  // Black was bob's only flag, so clearing it takes him off the list and leaves carol alone on it.
  ASSERT_EQ(list.json.size(), 1u);
  EXPECT_EQ(list.json[0]["accid"].asString(), "carol");
}

TEST_F(CUserFriend, MultiportPushConfigSetReadAndSynced) {
  ASSERT_TRUE(StartAndLogin());
  yub_client_reg_sync_multiport_push_config_cb(nullptr, OnPushConfigSynced, &events_);
  yub_client_get_multiport_push_config(nullptr, OnPushConfig, &events_);
  HostEvent config;
  ASSERT_TRUE(events_.WaitFor("push_config", 1, &config));
  // Before the host has set anything, the config reads as switch_open 0 with no other field.
  EXPECT_EQ(config.json, ParseJson(R"({"switch_open": 0})"));

  // The "tom" value is text instead of a number. It does not make the call fail; the field is
  // dropped, so the read below returns fromh, fromm and toh without it.
  yub_client_set_multiport_push_config(R"({"switch_open": 1, "fromh": 22, "fromm": 30, "toh": 7, "tom": "x"})",
                                       nullptr, OnPushConfig, &events_);
  ASSERT_TRUE(events_.WaitFor("push_config", 2, &config));
  EXPECT_EQ(config.code, 200);
  // The answer to a set names only the switch; the hours have to be read with a separate get.
  EXPECT_EQ(config.json, ParseJson(R"({"switch_open": 1})"));
  yub_client_get_multiport_push_config(nullptr, OnPushConfig, &events_);
  ASSERT_TRUE(events_.WaitFor("push_config", 3, &config));
  // show_detail was not part of the set above, yet it reads back as 1.
  EXPECT_EQ(config.json,
            ParseJson(R"({"switch_open": 1, "show_detail": 1, "fromh": 22, "fromm": 30, "toh": 7})"));

  yub_client_set_multiport_push_config(R"({"switch_open": 0})", nullptr, OnPushConfig, &events_);
  ASSERT_TRUE(events_.WaitFor("push_config", 4, &config));
  // The host's 0 for off is answered as 2, which differs from the 0 read before any setting was
  // made.
  EXPECT_EQ(config.json, ParseJson(R"({"switch_open": 2})"));
  yub_client_set_multiport_push_config("not json", nullptr, OnPushConfig, &events_);
  // Text that is not JSON must send nothing: the server still counts just the two updates from the
  // valid calls.
  EXPECT_EQ(server_.requests(DevUserService::kSid, DevUserService::kUpdateDonnop).size(), 2u);

  // Another device switches it on.
  std::string body = testing_support::WriteBag({{1, "1"}});
  // The push body is a property bag followed by a 64-bit number.
  testing_support::PutU64(&body, 9);
  server_.PushToAccount("alice", DevPushFrame(DevUserService::kSid, DevUserService::kDonnopPush, body));
  HostEvent synced;
  ASSERT_TRUE(events_.WaitFor("push_config_synced", 1, &synced));
  EXPECT_EQ(synced.code, 200);
  EXPECT_TRUE(synced.ext_null);
  EXPECT_EQ(synced.json, ParseJson(R"({"switch_open": 1})"));
}

TEST_F(CUserFriend, RobotsArrivePushedAndFetched) {
  ASSERT_TRUE(StartAndLogin());
  // With no robots known yet, the result is an empty string, neither null nor an empty JSON array.
  EXPECT_EQ(Take(yub_robot_query_all_robots_block(nullptr)), "");
  yub_robot_reg_changed_callback(nullptr, OnRobotsChanged, &events_);
  testing_support::DevUserService robots_body;  // the fixture's robots, as the server sends them
  // The separate DevUserService object only builds the body; the push itself goes out through the
  // fixture's server_.
  const std::string pushed = robots_body.RobotsPushBody(server_);
  server_.PushToAccount("alice", DevPushFrame(DevUserService::kSid, DevUserService::kRobotsPush, pushed));
  HostEvent changed;
  ASSERT_TRUE(events_.WaitFor("robots_changed", 1, &changed));
  EXPECT_EQ(changed.code, 200);
  EXPECT_EQ(changed.type, 0);
  EXPECT_TRUE(changed.ext_null);
  ASSERT_EQ(changed.json.size(), 2u);

  const Json::Value all = ParseJson(Take(yub_robot_query_all_robots_block(nullptr)));
  ASSERT_EQ(all.size(), 2u);
  // Each element is a robot's compact JSON text.
  ASSERT_TRUE(all[0].isString());
  const Json::Value first = ParseJson(all[0].asString());
  EXPECT_EQ(first["accid"].asString(), "bot1");
  EXPECT_EQ(first["rid"].asString(), "r1");
  EXPECT_EQ(first["intro"].asString(), "answers");

  // A query for one robot returns the object itself, so a single parse is enough, unlike the
  // string elements of the full list.
  const Json::Value second = ParseJson(Take(yub_robot_query_robot_by_accid_block("bot2", nullptr)));
  EXPECT_EQ(second["icon"].asString(), "http://icons.invalid/r.png");
  // An unknown account yields a complete object with empty strings and zero times, so a host can
  // read the fields without checking for null.
  const Json::Value unknown = ParseJson(Take(yub_robot_query_robot_by_accid_block("nobody", nullptr)));
  EXPECT_EQ(unknown, ParseJson(R"({"accid": "", "name": "", "icon": "", "intro": "", "rid": "",
                                   "create_timetag": 0, "update_timetag": 0})"));

  // 1 << 40 does not fit in 32 bits, so finding it unchanged in the request body shows that the
  // value is carried at its full 64-bit width.
  yub_robot_get_robots_async(int64_t{1} << 40, nullptr, OnRobots, &events_);
  HostEvent fetched;
  ASSERT_TRUE(events_.WaitFor("robots", 1, &fetched));
  EXPECT_EQ(fetched.code, 200);
  EXPECT_EQ(fetched.json.size(), 2u);
  const auto requests = server_.requests(DevUserService::kSid, DevUserService::kSyncRobots);
  // Exactly one request by now means that login, the push and the block queries did not ask the
  // server for robots themselves.
  ASSERT_EQ(requests.size(), 1u);
  WireReader reader(requests[0].body);
  EXPECT_EQ(reader.U64(), uint64_t{1} << 40);
}

TEST_F(CUserFriend, PushTokenIsKeptBeforeLoginSentAfterAndNeverLogged) {
  const std::string token = "tok-5f3a9c71e0";
  // Init and login are done separately here, instead of through StartAndLogin, to leave a moment
  // in which a token can be set before any login.
  ASSERT_TRUE(InitWithServer());
  yub_user_update_push_token("cert-a", token.c_str(), 1);
  EXPECT_EQ(base::core::SystemInfo::GetInstance()->device_token(), token);
  EXPECT_EQ(base::core::SystemInfo::GetInstance()->device_token_name(), "cert-a");
  login_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(login_->LoginAndWait("alice"));
  yub_user_update_push_token("cert-a", token.c_str(), 1);
  ASSERT_TRUE(server_.WaitFor(
      [this] { return !server_.requests(DevUserService::kSid, DevUserService::kPushToken).empty(); }));
  const auto requests = server_.requests(DevUserService::kSid, DevUserService::kPushToken);
  // The body is read in wire order: the certificate name, the token, then the call's last argument
  // as a 32-bit number.
  WireReader reader(requests[0].body);
  EXPECT_EQ(reader.VarStr(), "cert-a");
  EXPECT_EQ(reader.VarStr(), token);
  EXPECT_EQ(reader.U32(), 1u);
  // Answers come back in order on the link: once a later request is answered
  // the token's reply has been handled and its line written.
  yub_user_set_mute("bob", false, nullptr, OnOpt, &events_);
  ASSERT_TRUE(events_.WaitFor("opt", 1));
  const std::string log = ReadMainLog();
  // The line has to be there once; otherwise a missing token in the next check could simply mean
  // that nothing was logged.
  EXPECT_EQ(CountOccurrences(log, "update pushtoken:"), 1);
  EXPECT_EQ(CountOccurrences(log, token), 0);
}

// The fixed 7 is what the second background request must carry.
int Badge(const char*, const void*) { return 7; }

TEST_F(CUserFriend, BackgroundSendsTheHostsBadgeElseTheUnreadTotal) {
  ASSERT_TRUE(StartAndLogin());
  // Waits until at least count background requests have arrived, then copies the bodies of all of
  // them; the checks below take back() as the newest.
  auto background_bodies = [this](size_t count) {
    EXPECT_TRUE(server_.WaitFor([&] {
      return server_.requests(DevUserService::kSid, DevUserService::kBackground).size() >= count;
    }));
    std::vector<std::string> bodies;
    for (const auto& request : server_.requests(DevUserService::kSid, DevUserService::kBackground))
      bodies.push_back(request.body);
    return bodies;
  };
  yub::YubUserProvider::GetInstance();  // the observer of the app's activation notices
  // No badge function: the total unread count (nothing unread here).
  base::extension::NotificaionCenter::GetInstance()->notifyEnterBackground();
  // The body is one byte, 1 for entering the background, then the badge as a 32-bit little-endian
  // number, here 0. The explicit length 5 is needed because the literal contains zero bytes, at
  // which a plain C string would end.
  EXPECT_EQ(background_bodies(1).back(), std::string("\x01\x00\x00\x00\x00", 5));
  EXPECT_EQ(base::core::SystemInfo::GetInstance()->app_state_.load(), 2);
  yub_session_reg_badge_count_cb(nullptr, Badge, nullptr);
  base::extension::NotificaionCenter::GetInstance()->notifyEnterForeground();
  // Byte 0 marks the return to the foreground, and 07 00 00 00 is the 7 that Badge returned.
  EXPECT_EQ(background_bodies(2).back(), std::string("\x00\x07\x00\x00\x00", 5));
  EXPECT_EQ(base::core::SystemInfo::GetInstance()->app_state_.load(), 0);
  // Takes the registration back so that Badge does not stay registered once the test is over.
  yub_session_reg_badge_count_cb(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace yub_user_test
