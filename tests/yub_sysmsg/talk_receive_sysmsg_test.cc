// The talk manager's host texts for system messages and broadcasts, as units:
// the JSON a host gets for one system message with its count and feature,
// and the styled broadcast texts. The thread road is covered end to end.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "support/numbered_thread.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/talk/talk_msg_feature.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

using base::core::Property;

// Builds messages as Property maps from numeric tags to strings, has TalkManager turn them into
// JSON text, and parses that text again so that members are compared by value and not by layout.
// System messages go straight through the static SysMsgJson. Broadcasts take a longer way:
// callbacks are set on the shared manager, the Invoke calls run on a thread numbered as the core
// thread, and the texts collected by the callbacks are checked afterwards.
Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return Property(nbase::PropertyBag::PropertyMap(tags));
}

// Text that does not parse fails the test and is printed, but the value is still returned, so the
// member checks after it run as well and may add failures of their own.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonString(text, value)) << text;
  return value;
}

TEST(SysMsgJson, EveryMemberFromItsTag) {
  // Tag 6 is 2^64 - 1, whose bits read as a signed 64-bit number give the -1 expected for msg_id
  // below. Tag 5 is itself JSON, yet attach has to stay a string and not turn into a nested
  // object.
  service::ReceiveMsgParam param(Bag({{0, "1700000000123"}, {1, "5"}, {2, "me"}, {3, "bob"}, {4, "hello"},
                                      {5, "{\"a\":1}"}, {6, "18446744073709551615"}, {7, "1"}, {8, "apns"},
                                      {9, "payload"}, {107, "1"}, {109, "0"}, {110, "1"}, {1000, "0"}}));
  const std::string text = TalkManager::SysMsgJson(param, 3);
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
  const Json::Value json = Parse(text);
  EXPECT_EQ(json["rescode"].asInt(), 200);
  EXPECT_EQ(json["unread_count"].asUInt(), 3u);
  EXPECT_EQ(json["feature"].asInt(), 0);
  const Json::Value& content = json["content"];
  EXPECT_EQ(content["msg_time"].asUInt64(), 1700000000123ull);
  EXPECT_EQ(content["msg_type"].asUInt(), 5u);
  EXPECT_EQ(content["to_account"].asString(), "me");
  EXPECT_EQ(content["from_account"].asString(), "bob");
  EXPECT_EQ(content["msg"].asString(), "hello");
  EXPECT_EQ(content["attach"].asString(), "{\"a\":1}");
  EXPECT_EQ(content["msg_id"].asInt64(), -1);  // the id is a signed number for the host
  EXPECT_EQ(content["custom_save_flag"].asUInt(), 1u);
  EXPECT_EQ(content["custom_apns_text"].asString(), "apns");
  EXPECT_EQ(content["push_payload"].asString(), "payload");
  EXPECT_EQ(content["push_enable"].asInt(), 1);
  EXPECT_EQ(content["push_need_badge"].asInt(), 0);
  EXPECT_EQ(content["push_prefix"].asInt(), 1);
  EXPECT_EQ(content["log_status"].asUInt(), 0u);

  // Absent tags read as empty texts and zeros; every member is there.
  const Json::Value bare = Parse(TalkManager::SysMsgJson(service::ReceiveMsgParam(Property()), 0))["content"];
  // The count matches the fourteen content members checked one by one above, so a new member
  // changes this number too.
  EXPECT_EQ(bare.size(), 14u);
  EXPECT_EQ(bare["attach"].asString(), "");
  EXPECT_EQ(bare["msg_id"].asInt64(), 0);
}

TEST(SysMsgJson, FeatureFromFlagsAndBatchTags) {
  struct Case {
    const char* tag1002;  // nullptr: absent
    bool with_custom;
    int feature;
  } cases[] = {
      {nullptr, true, 0}, {"1", true, 1}, {"2", true, 2}, {"3", true, 3},
      {"4", true, 4},     {"4", false, 0}, {"7", true, 0},
  };
  for (const Case& c : cases) {
    Property msg;
    if (c.tag1002)
      msg.put_string(1002, c.tag1002);
    // Tag 1002 is first turned into flags on the param, then SysMsgJson turns the flags back into
    // a number. A "4" counts only when with_custom is true, otherwise the feature is 0, as it is
    // for the unlisted "7".
    const service::ReceiveMsgParam param = ReceiveParamFromFeature(msg, c.with_custom);
    EXPECT_EQ(Parse(TalkManager::SysMsgJson(param, 0))["feature"].asInt(), c.feature)
        << (c.tag1002 ? c.tag1002 : "-") << c.with_custom;
  }
  // Leave wins over the other flags.
  service::ReceiveMsgParam all;
  all.is_leave = all.is_roam = all.is_sync = all.is_custom = true;
  EXPECT_EQ(FeatureOfReceiveParam(all), kMsgFeatureLeaveMsg);
}

TEST(BroadcastTexts, StyledSingleAndBatchInListOrder) {
  std::vector<std::string> seen;
  TalkManager* talk = TalkManager::GetInstance();
  talk->receive_broadcast_cb.Set([&seen](const std::string& text) { seen.push_back(text); });
  talk->receive_broadcast_msgs_cb.Set([&seen](const std::string& text) { seen.push_back(text); });

  service::ReceiveBroadcastMsgParam one;
  one.msg = Bag({{1, "77"}, {2, "admin"}, {4, "5"}, {5, "hi"}});
  service::ReceiveBroadcastMsgsParam batch;
  // Ids (2, 1) and times (9, 8) both run downwards, so any sorting by the manager would show up as
  // "a" before "b".
  batch.msgs = {Bag({{1, "2"}, {4, "9"}, {5, "b"}}), Bag({{1, "1"}, {4, "8"}, {5, "a"}})};
  testing_support::NumberedThread core(service::kThreadCore, "core");
  // The checks below read seen without a lock, so they rely on these calls being finished when Run
  // returns.
  core.Run([&] {
    talk->InvokeReceiveBroadcastMsgCb(&one);
    talk->InvokeReceiveBroadcastMsgsCb(&batch);
    talk->InvokeReceiveBroadcastMsgCb(nullptr);  // nothing to deliver
  });

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find('\n'), std::string::npos);  // styled
  const Json::Value single = Parse(seen[0]);
  EXPECT_EQ(single["id"].asUInt64(), 77u);
  EXPECT_EQ(single["from_accid"].asString(), "admin");
  EXPECT_EQ(single["time"].asUInt64(), 5u);
  EXPECT_EQ(single["body"].asString(), "hi");
  const Json::Value list = Parse(seen[1]);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["body"].asString(), "b");  // the service sorted; the manager keeps the order
  EXPECT_EQ(list[1]["id"].asUInt64(), 1u);

  // Both lambdas refer to the local seen, while the manager lives on after the test, so they are
  // taken out before seen is destroyed.
  talk->receive_broadcast_cb.Set(nullptr);
  talk->receive_broadcast_msgs_cb.Set(nullptr);
}

}  // namespace
}  // namespace yub
