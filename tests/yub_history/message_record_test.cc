/*
 * Tests the conversions a chat message goes through between its JSON, the tag-keyed Property and
 * the MsgLog row of the history store. Parse turns literal text into JSON and RowFromProperty
 * fills a row by hand, while the yub functions under test do the other steps, so an expectation on
 * such a row also rests on that helper's field mapping. Where a result depends on the logged-in
 * account, a ScopedCoreZero for "me" has to be alive before the conversion runs.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include "tests/support/scoped_core_zero.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"

namespace {

using base::core::Property;
using yub::service::MsgLog;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  // A parse failure is only recorded, because gtest's ASSERT macros need a function returning
  // void; the caller still gets a value and carries on.
  EXPECT_TRUE(yub::ParseJsonString(text, value)) << text;
  return value;
}

// A message JSON through the three forms: JSON -> Property -> row (as the
// history writer fills it) -> JSON.
MsgLog RowFromProperty(const Property& p) {
  MsgLog row;
  row.uuid = p.get_string(yub::kTalkTagClientMsgId);
  row.to_type = p.get_string(yub::kTalkTagToType);
  // The row is filed under the conversation, not the receiver: for a one-to-one message from
  // "peer" to "me" GetTalkId gives "peer", while the receiver tag holds "me".
  row.to_account = yub::GetTalkId(p);
  row.from_account = p.get_string(yub::kTalkTagFromId);
  row.from_nick = p.get_string(yub::kTalkTagFromNick);
  row.msg_body = p.get_string(yub::kTalkTagBody);
  row.msg_attach = p.get_string(yub::kTalkTagAttach);
  row.msg_content_type = p.get_int32(yub::kTalkTagMsgType);
  row.msg_time = static_cast<int64_t>(p.get_uint64(yub::kTalkTagTime));
  row.local_ext = p.get_string(yub::kTalkTagLocalExt);
  row.remote_ext = p.get_string(yub::kTalkTagServerExt);
  // The server id is kept as text in this column; TalkMsglogToJson turns it back into the number
  // server_msg_id.
  row.backup_ext1 = p.get_string(yub::kTalkTagServerMsgId);
  // Push, anti-spam and similar options have no field of their own in this mapping; they travel
  // together as one JSON text in setting.
  yub::AssembleTalkMsgSetting(p, row.setting);
  return row;
}

// Covers the step from message JSON to Property. An accepted case lists tags that must be present
// with a given text and tags that must be missing; a rejected case only has to return false.
TEST(MessageRecord, JsonToPropertyRowAndBackKeepsEveryMember) {
  testing_support::ScopedCoreZero core("me");
  struct Case {
    const char* json;
    bool ok;
    std::map<uint32_t, std::string> tags;  // must hold
    std::vector<uint32_t> absent;          // must not hold
  };
  const Case cases[] = {
      // Defaults of the required members and tag 28.
      {"{}", true, {{0, "0"}, {1, ""}, {7, "0"}, {8, "0"}, {9, ""}, {10, ""}, {11, ""}, {12, "0"}, {13, "0"}, {28, "1"}},
       {2, 5, 6, 15, 18, 100, 1000, 1003}},
      {"null", true, {{0, "0"}, {28, "1"}}, {}},
      {R"({"is_update_session":false})", true, {{28, "0"}}, {}},
      {R"({"is_update_session":true})", true, {{28, "1"}}, {}},
      // Local and server-owned fields are never taken from a message JSON.
      {R"({"from_id":"x","from_nick":"n","log_status":6,"log_sub_status":3,"local_ext":"L"})", true, {},
       {2, 6, 1000, 1001, 1003}},
      {R"({"server_ext":"","force_push_list":"","cloud_history":"1"})", true, {{18, ""}}, {15, 100}},
      {R"({"to_type":1,"to_accid":"t","time":1700000000123,"msg_type":1,"server_msg_id":99,"from_device_id":"d"})",
       true, {{0, "1"}, {1, "t"}, {7, "1700000000123"}, {8, "1"}, {12, "99"}, {5, "d"}}, {}},
      {R"({"anti_spam_business_id":"b","client_anti_spam_hitting":2,"anti_spam_using_quelt":1})", true,
       {{23, "b"}, {24, "2"}, {25, "1"}}, {}},
      // Members that cannot be converted fail the whole message.
      {R"({"to_type":-1})", false, {}, {}},
      {R"({"msg_body":{"a":1}})", false, {}, {}},
      {R"({"time":"soon"})", false, {}, {}},
      {R"({"cloud_history":-1})", false, {}, {}},
      // A fraction or a boolean is no integer: cutting 0.9 to 0 would send
      // another type than the one asked for. An integral number with a
      // fraction part written out is one.
      {R"({"msg_type":0.9})", false, {}, {}},
      {R"({"msg_type":true})", false, {}, {}},
      {R"({"to_type":false})", false, {}, {}},
      {R"({"time":1700000000123.5})", false, {}, {}},
      {R"({"server_msg_id":true})", false, {}, {}},
      {R"({"resend_flag":0.5})", false, {}, {}},
      {R"({"client_anti_spam_hitting":1.5})", false, {}, {}},
      {R"({"msg_type":3.0,"to_type":1.0})", true, {{8, "3"}, {0, "1"}}, {}},
      {R"([1,2])", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Property p;
    EXPECT_EQ(c.ok, yub::TalkMsgJsonStrToProperty(Parse(c.json), p, true));
    // What a failed conversion leaves in the Property is not part of the contract checked here.
    if (!c.ok)
      continue;
    for (const auto& tag : c.tags) {
      // Presence is checked apart from the text because some expected values are empty, such as
      // tag 1 for "{}". Numbers are compared as text too, so a time of 1700000000123 must read
      // back as exactly those digits.
      EXPECT_TRUE(p.has_tag(tag.first)) << tag.first;
      EXPECT_EQ(tag.second, p.get_string(tag.first)) << tag.first;
    }
    for (uint32_t tag : c.absent)
      EXPECT_FALSE(p.has_tag(tag)) << tag;
  }
}

TEST(MessageRecord, LocalExtOnlyWhenLocalMembersAreKept) {
  Json::Value msg = Parse(R"({"local_ext":"mine"})");
  Property wire, local;
  // The same message is converted twice and only the last argument differs: true drops the local
  // members, false keeps them.
  ASSERT_TRUE(yub::TalkMsgJsonStrToProperty(msg, wire, true));
  ASSERT_TRUE(yub::TalkMsgJsonStrToProperty(msg, local, false));
  EXPECT_FALSE(wire.has_tag(yub::kTalkTagLocalExt));
  EXPECT_EQ("mine", local.get_string(yub::kTalkTagLocalExt));
}

// With "me" logged in, a message from "me" keeps its receiver and carries no nick. Any other
// sender, an empty one included, makes to_accid "me" and adds from_nick, even in a team. The talk
// id is the team for team messages and the other party for one-to-one ones; an empty sender falls
// back to the receiver, "peer".
TEST(MessageRecord, SenderRuleAndTalkIds) {
  testing_support::ScopedCoreZero core("me");
  struct Case {
    const char* from;
    const char* to;
    const char* type;
    const char* from_id;
    const char* to_accid;
    bool has_nick;
    const char* talk_id;
  };
  const Case cases[] = {
      {"me", "peer", "0", "me", "peer", false, "peer"},
      {"peer", "me", "0", "peer", "me", true, "peer"},
      {"member", "team1", "1", "member", "me", true, "team1"},
      {"me", "team1", "5", "me", "team1", false, "team1"},
      {"", "peer", "0", "", "me", true, "peer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "->" + c.to);
    Property p;
    p.put_string(yub::kTalkTagFromId, c.from);
    p.put_string(yub::kTalkTagToAccid, c.to);
    p.put_string(yub::kTalkTagToType, c.type);
    p.put_string(yub::kTalkTagFromNick, "nick");
    Json::Value out;
    yub::TalkMsgPropertyToJson(p, out);
    EXPECT_EQ(c.from_id, out["from_id"].asString());
    EXPECT_EQ(c.to_accid, out["to_accid"].asString());
    EXPECT_EQ(c.has_nick, out.isMember("from_nick"));
    EXPECT_EQ(c.talk_id, out["talk_id"].asString());
    // The JSON and GetTalkId must agree, since rows are filed under the latter and readers see the
    // former.
    EXPECT_EQ(c.talk_id, yub::GetTalkId(p));
  }
}

// Must run without a ScopedCoreZero. With "me" logged in, the last case of the test above gives
// to_accid "me" and talk_id "peer" for an empty sender; here the receiver stays "peer" and talk_id
// is empty.
TEST(MessageRecord, EmptySenderWithoutCoreCountsAsOwnMessage) {
  Property p;
  p.put_string(yub::kTalkTagToAccid, "peer");
  Json::Value out;
  yub::TalkMsgPropertyToJson(p, out);
  EXPECT_EQ("", out["from_id"].asString());
  EXPECT_EQ("peer", out["to_accid"].asString());
  EXPECT_EQ("", out["talk_id"].asString());
}

TEST(MessageRecord, EverySettingKeySurvivesTheRoundTrip) {
  testing_support::ScopedCoreZero core("me");
  // Sets twenty options, matching the twenty tags compared below. Several are 0, so a conversion
  // that dropped zeros as if they were unset would show up.
  const Json::Value msg = Parse(R"({
    "to_type":0,"to_accid":"peer","client_msg_id":"c1","time":5,"msg_type":0,"msg_body":"hi",
    "cloud_history":1,"roam_msg":0,"sync_msg":1,"push_need_badge":1,"push_enable":0,
    "push_payload":"pp","push_content":"pc","push_prefix":1,"routable_msg":1,"offline_msg":0,
    "force_push_list":"a,b","force_push_content":"fc","is_force_push":1,"anti_spam_enable":1,
    "anti_spam_content":"ac","anti_spam_business_id":"bid","anti_spam_using_quelt":1,
    "client_anti_spam_hitting":3,"team_msg_ack":1,"team_msg_unread_count":7})");
  Property p;
  ASSERT_TRUE(yub::TalkMsgJsonStrToProperty(msg, p, true));
  MsgLog row = RowFromProperty(p);

  // Row -> Property restores every option tag, tag 24 included.
  Property back;
  EXPECT_TRUE(yub::MsgLogToProperty(row, back));
  for (uint32_t tag : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 100u, 101u, 102u, 105u,
                       107u, 108u, 109u, 110u, 112u}) {
    EXPECT_EQ(p.get_string(tag), back.get_string(tag)) << tag;
  }

  // Row -> JSON: every stored option under its setting key.
  Json::Value json;
  yub::TalkMsglogToJson(row, json);
  // Three options come back under another key than they went in with: anti_spam_business_id as
  // anti_spam_buz_id, anti_spam_using_quelt as anti_spam_by_quelt, and client_anti_spam_hitting as
  // client_anti_spam.
  const std::map<std::string, Json::Value> expected = {
      {"cloud_history", 1}, {"roam_msg", 0}, {"sync_msg", 1}, {"push_need_badge", 1}, {"push_enable", 0},
      {"push_payload", "pp"}, {"push_content", "pc"}, {"push_prefix", 1}, {"routable_msg", 1},
      {"offline_msg", 0}, {"force_push_list", "a,b"}, {"force_push_content", "fc"}, {"is_force_push", 1},
      {"anti_spam_enable", 1}, {"anti_spam_content", "ac"}, {"anti_spam_buz_id", "bid"},
      {"anti_spam_by_quelt", 1}, {"client_anti_spam", 3}, {"team_msg_ack", 1}, {"team_msg_unread_count", 7}};
  // Json::Value equality compares the type as well as the value, so a missing key, which reads as
  // null, does not pass for 0, nor the text "1" for the number 1.
  for (const auto& member : expected)
    EXPECT_EQ(member.second, json[member.first]) << member.first;
  EXPECT_EQ("c1", json["client_msg_id"].asString());
  EXPECT_EQ("c1", json["res_id"].asString());
  EXPECT_EQ("peer", json["talk_id"].asString());
  EXPECT_EQ("hi", json["msg_body"].asString());

  // The setting text of the message JSON itself reads the same.
  std::string from_json;
  yub::AssembleTalkMsgSetting(msg, from_json);
  // Both texts are parsed before comparing, so key order and spacing do not matter.
  Json::Value a, b;
  ASSERT_TRUE(yub::ParseTalkMsgSetting(from_json, a));
  ASSERT_TRUE(yub::ParseTalkMsgSetting(row.setting, b));
  EXPECT_EQ(a, b);
}

TEST(MessageRecord, SettingTextEdgeCases) {
  Property none;
  std::string text;
  // With no option tag set nothing is added to the JSON value, and an untouched value is written
  // as null, not as {}.
  yub::AssembleTalkMsgSetting(none, text);
  EXPECT_EQ("null", text);

  std::string with_ack;
  // An option that cannot be converted, here push_enable "x", is left out of the text while the
  // others stay. Reading the text back succeeds but stores nothing, as team_msg_ack_sent yields no
  // tag.
  yub::AssembleTalkMsgSetting(Parse(R"({"team_msg_ack_sent":true,"push_enable":"x"})"), with_ack);
  EXPECT_EQ("{\"team_msg_ack_sent\":true}", with_ack);
  MsgLog row;
  row.setting = with_ack;
  Property p;
  EXPECT_TRUE(yub::ParseTalkMsgSetting(row, p));
  EXPECT_TRUE(p.empty());

  row.setting = "not json";
  Property q;
  EXPECT_FALSE(yub::MsgLogToProperty(row, q));
  EXPECT_TRUE(q.has_tag(yub::kTalkTagClientMsgId));  // the row's fields are stored all the same
}

// A backup_ext1 that is no number gives server id 0. The path member depends on msg_param being a
// JSON object: "{}" yields an empty path, while empty text or an array yields no member.
TEST(MessageRecord, RowToJsonServerIdAndLocalResPath) {
  struct Case {
    const char* backup_ext1;
    const char* msg_param;
    int64_t server_id;
    bool has_path;
    const char* path;
  };
  const Case cases[] = {
      {"", "", 0, false, ""},
      {"123", R"({"ulk_file":"/a/b.jpg"})", 123, true, "/a/b.jpg"},
      {"x", "{}", 0, true, ""},
      {"7", "[1]", 7, false, ""},
  };
  for (const Case& c : cases) {
    MsgLog row;
    row.backup_ext1 = c.backup_ext1;
    row.msg_param = c.msg_param;
    Json::Value out;
    yub::TalkMsglogToJson(row, out);
    EXPECT_EQ(c.server_id, out["server_msg_id"].asInt64());
    // Has to come before the next line: operator[] on a non-const Json::Value inserts a missing
    // key as null, after which isMember would be true.
    EXPECT_EQ(c.has_path, out.isMember("local_res_path"));
    EXPECT_EQ(c.path, out["local_res_path"].asString());
  }
}

// Keys are tag numbers as text. Unlike the named form, an unusable value (the object under 12) or
// an array at the top is skipped and the call still returns true.
TEST(MessageRecord, TagKeyedJsonToProperty) {
  Property p;
  EXPECT_TRUE(yub::TalkMsgPropertyJsonToProperty(
      Parse(R"({"7":1700000000000,"8":1,"9":"hi","2":"ignored","1000":6,"12":{"bad":1}})"), p));
  EXPECT_EQ(1700000000000ull, p.get_uint64(7));
  EXPECT_EQ(1u, p.get_uint32(8));
  EXPECT_EQ("hi", p.get_string(9));
  EXPECT_FALSE(p.has_tag(2));
  EXPECT_FALSE(p.has_tag(1000));
  EXPECT_FALSE(p.has_tag(12));
  Property q;
  EXPECT_TRUE(yub::TalkMsgPropertyJsonToProperty(Parse("[1]"), q));
  EXPECT_TRUE(q.empty());
}

TEST(MessageRecord, FeatureNamesAndItemIds) {
  EXPECT_EQ("default", yub::GetMsgFeatureString(yub::kMsgFeatureDefault));
  EXPECT_EQ("roam", yub::GetMsgFeatureString(yub::kMsgFeatureSyncMsg));
  EXPECT_EQ("unknown", yub::GetMsgFeatureString(static_cast<yub::MsgFeature>(7)));
  std::string a = "keep", b = "keep";
  // A run of # counts as one separator, and exactly two pieces are needed. On failure the outputs
  // keep their values, so a still holds "a" from this call at the end.
  EXPECT_TRUE(yub::FetchTalkMsgIdFromItemId("a##b", a, b));
  EXPECT_EQ("a", a);
  EXPECT_EQ("b", b);
  EXPECT_FALSE(yub::FetchTalkMsgIdFromItemId("x#y#z", a, b));
  EXPECT_FALSE(yub::FetchTalkMsgIdFromItemId("x", a, b));
  EXPECT_EQ("a", a);
  EXPECT_EQ("p#q", yub::AssembleTalkMsgId("p", "q"));
}

}  // namespace
