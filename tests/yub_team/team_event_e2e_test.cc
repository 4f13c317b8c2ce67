// Team event 2010 through the C interface against the development messaging
// server: a team message pushed alone that carries its unread count reaches
// the host's registered team-event callback, also when the host took no
// message; counts inside an off-line batch, on messages a filter dropped and
// on one-to-one messages raise none.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"

namespace team_test {
namespace {

using testing_support::DevNotifyService;
using testing_support::DevSyncService;
using testing_support::DevTalkService;
using testing_support::LoginHost;
using testing_support::WireBag;

constexpr char kTeam[] = "7001";

void RecordReceive(const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("receive", json);
}

void RecordBatch(const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("receive_msgs", json);
}

// Kept as one JSON object, so the host's records can be waited for.
void RecordTeamEvent(int code, int id, const char* tid, const char* result, const char* json_ext,
                     const void* user_data) {
  Json::Value event;
  event["code"] = code;
  event["id"] = id;
  event["tid"] = tid;
  event["result"] = result;
  event["json_ext"] = json_ext ? json_ext : "(null)";
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("team", yub::GetNoStyledJsonString(event).c_str());
}

bool DropMarked(const char* json, const char*, const void*) {
  return std::string(json).find("drop me") != std::string::npos;
}

// A message of team kTeam from alice as the server pushes it; `count` is the
// unread count it carries (nullptr: none).
WireBag TeamMessage(const std::string& id, const char* count, const std::string& body = "hello team") {
  WireBag msg;
  msg[0] = "1";
  msg[1] = kTeam;
  msg[2] = "alice";
  msg[4] = "64";
  msg[5] = "alice-device";
  msg[7] = "1700000000000";
  msg[8] = "0";
  msg[9] = body;
  msg[11] = id;
  msg[109] = "1";
  if (count)
    msg[112] = count;
  return msg;
}

std::string Event2010(const std::string& client_msg_id, int count) {
  return R"({"data":[{"client_msg_id":")" + client_msg_id + R"(","count":)" + std::to_string(count) +
         R"(}],"id":2010})";
}

class TeamEventE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }
  void TearDown() override {
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
    yub_talk_reg_message_filter_cb(nullptr, nullptr, nullptr);
    YubDevServerFixture::TearDown();
  }

  bool StartAsBob() {
    if (!InitWithServer(R"({"caching_markread_enabled": false})"))
      return false;
    yub_team_reg_team_event_cb(nullptr, RecordTeamEvent, &host_);
    yub_talk_reg_receive_cb(nullptr, RecordReceive, &host_);
    yub_talk_reg_receive_msgs_cb(nullptr, RecordBatch, &host_);
    return host_.LoginAndWait("bob") &&
           server_.WaitFor([&] { return !server_.service<DevSyncService>()->syncs().empty(); });
  }

  // Pushed to bob's online client as the server pushes a message: keyed
  // through the notify service.
  void PushOnline(uint64_t key, WireBag msg) {
    msg[12] = std::to_string(key);
    server_.service<DevNotifyService>()->PushKeyed(
        server_, "bob", key,
        testing_support::DevPushFrame(DevTalkService::kSid, DevTalkService::kReceiveMsgPush,
                                      testing_support::WriteBag(msg)));
  }

  bool WaitForEvent(const std::string& client_msg_id) {
    return host_.WaitFor("team", [client_msg_id](const Json::Value& event) {
      return event["result"].asString().find('"' + client_msg_id + '"') != std::string::npos;
    });
  }

  LoginHost host_;
};

TEST_F(TeamEventE2E, UnreadCountOfATeamMessagePushedAlone) {
  // Held while bob was away: it arrives in the off-line batch at his sync.
  server_.service<DevTalkService>()->HoldOffline("bob", TeamMessage("held", "9"));
  ASSERT_TRUE(StartAsBob());
  ASSERT_TRUE(host_.WaitForCount("receive_msgs", 1));
  const Json::Value batch = host_.of("receive_msgs")[0].json;
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0]["content"]["client_msg_id"].asString(), "held");
  EXPECT_EQ(batch[0]["content"]["talk_id"].asString(), kTeam);

  PushOnline(9001, TeamMessage("m1", "3"));
  ASSERT_TRUE(WaitForEvent("m1"));
  // The batch before it raised nothing.
  ASSERT_EQ(host_.of("team").size(), 1u);
  const Json::Value event = host_.of("team")[0].json;
  EXPECT_EQ(event["code"].asInt(), 200);
  EXPECT_EQ(event["id"].asInt(), 2010);
  EXPECT_EQ(event["tid"].asString(), kTeam);
  EXPECT_EQ(event["result"].asString(), Event2010("m1", 3));
  EXPECT_EQ(event["json_ext"].asString(), "");
  // The message itself went its usual way.
  ASSERT_TRUE(host_.WaitFor("receive", [](const Json::Value& received) {
    return received["content"]["client_msg_id"].asString() == "m1";
  }));
  EXPECT_EQ(host_.of("receive").back().json["content"]["talk_id"].asString(), kTeam);

  // Without the host's receive callback the count still comes. A message the
  // filter dropped, one without a count and a one-to-one message carry none
  // to the host; the pushes are handled in order, so the last one's event
  // comes after any of theirs.
  yub_talk_reg_receive_cb(nullptr, nullptr, nullptr);
  yub_talk_reg_message_filter_cb(nullptr, DropMarked, nullptr);
  PushOnline(9002, TeamMessage("m2", "0"));
  PushOnline(9003, TeamMessage("dropped", "5", "drop me"));
  PushOnline(9004, TeamMessage("uncounted", nullptr));
  WireBag one_to_one = TeamMessage("p2p", "4");
  one_to_one[0] = "0";
  one_to_one[1] = "bob";
  PushOnline(9005, one_to_one);
  PushOnline(9006, TeamMessage("m3", "1"));
  ASSERT_TRUE(WaitForEvent("m3"));
  const auto events = host_.of("team");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].json["result"].asString(), Event2010("m2", 0));
  EXPECT_EQ(events[2].json["result"].asString(), Event2010("m3", 1));
  EXPECT_EQ(host_.of("receive").size(), 1u);
}

}  // namespace
}  // namespace team_test
