/*
 * Checks how the host's JSON text for a system message is read into a yub::SysMessage and then
 * written out as a tagged Property, and what each step fills in or refuses. The later tests cover
 * two shorter roads: the setting text made from a Property and read back, and a Property made
 * straight from JSON with no record between. ScopedCoreZero supplies the account that stands as
 * sender when the JSON names none.
 */
#include <gtest/gtest.h>

#include "extension/time/time_util.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/sysmsg_helper.h"

namespace {

TEST(SysMsgRecord, HostJsonToRecordToProperty) {
  testing_support::ScopedCoreZero core("me");
  struct Case {
    const char* json;
    std::map<uint32_t, std::string> tags;
    std::vector<uint32_t> absent;
  };
  // push_enable 2 comes out as "1" in tag 107, while push_need_badge 0 stays "0" in tag 109. The
  // empty push_payload leaves tag 9 absent.
  const Case cases[] = {
      {R"({"msg_type":100,"to_account":"t","msg_time":5,"attach":"a"})",
       {{0, "5"}, {1, "100"}, {2, "t"}, {3, "me"}, {5, "a"}, {6, "0"}, {13, ""}}, {7, 8, 9, 12, 107, 109, 110}},
      {R"({"msg_type":101,"push_enable":2,"push_need_badge":0,"push_prefix":"1","push_payload":""})",
       {{107, "1"}, {109, "0"}}, {110, 9}},
      {R"({"msg_type":103,"from_account":"other","anti_spam_enable":1,"custom_apns_text":"p","custom_save_flag":1})",
       {{3, "other"}, {12, "1"}, {8, "p"}, {7, "1"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    yub::SysMessage record;
    ASSERT_TRUE(yub::ParseAndFulfillSysMessage(c.json, record));
    base::core::Property p;
    ASSERT_TRUE(yub::AssembleSysmsgProperty(record, p));
    for (const auto& tag : c.tags)
      EXPECT_EQ(tag.second, p.get_string(tag.first)) << tag.first;
    // Absence is asked through has_tag, since an empty string is also a value a tag can hold.
    for (uint32_t tag : c.absent)
      EXPECT_FALSE(p.has_tag(tag)) << tag;
  }
}

TEST(SysMsgRecord, TimeDefaultsToNowAndTypesAreChecked) {
  const int64_t before = base::extension::GetCurrentTimestampMS();
  yub::SysMessage record;
  ASSERT_TRUE(yub::ParseAndFulfillSysMessage(R"({"msg_type":102})", record));
  EXPECT_GE(record.msg_time, static_cast<uint64_t>(before));
  // 102 is read without complaint above but has no Property form, and a refused type must leave p
  // empty.
  for (int type : {102, 99, 104, 0}) {
    record.msg_type = type;
    base::core::Property p;
    EXPECT_FALSE(yub::AssembleSysmsgProperty(record, p)) << type;
    EXPECT_TRUE(p.empty());
  }
}

TEST(SysMsgRecord, BadTextsLeaveTheRecordAlone) {
  for (const char* text : {"", "[]", "not json", R"({"msg_type":-3})", R"({"attach":{"x":1}})"}) {
    yub::SysMessage record;
    // Marks the record before the call, so that a partly applied text would show.
    record.attach = "kept";
    EXPECT_FALSE(yub::ParseAndFulfillSysMessage(text, record)) << text;
    EXPECT_EQ("kept", record.attach);
    EXPECT_EQ(-1, record.push_enable);
  }
}

TEST(SysMsgRecord, SettingText) {
  base::core::Property none;
  std::string text;
  yub::AssembleSysmsgLogSetting(none, text);
  EXPECT_EQ("null", text);
  base::core::Property p;
  p.put_string(7, "1");
  p.put_string(13, "");
  p.put_string(9, "pl");
  yub::AssembleSysmsgLogSetting(p, text);
  // The keys come out in alphabetical order, not in the order of the puts, and the "1" under tag 7
  // becomes a number.
  EXPECT_EQ(R"({"anti_spam_content":"","custom_save_flag":1,"push_payload":"pl"})", text);
  Json::Value out;
  // A member of the wrong type or with an unknown name is dropped without failing the rest of the
  // text.
  EXPECT_TRUE(yub::ParseSysmsgLogSetting(R"({"push_enable":"1","push_prefix":1,"x":2})", out));
  EXPECT_FALSE(out.isMember("push_enable"));
  EXPECT_EQ(1, out["push_prefix"].asInt());
  EXPECT_FALSE(out.isMember("x"));
  EXPECT_FALSE(yub::ParseSysmsgLogSetting("[]", out));
}

TEST(SysMsgRecord, PropertyStraightFromJson) {
  base::core::Property p;
  EXPECT_TRUE(yub::AssembleSysmsgProperty(R"({"msg_type":100,"push_enable":2,"msg_time":0})", p));
  EXPECT_EQ("2", p.get_string(107));  // given value unchanged on this road
  EXPECT_EQ("0", p.get_string(0));
  EXPECT_EQ("", p.get_string(3));
  base::core::Property q;
  EXPECT_FALSE(yub::AssembleSysmsgProperty(R"({"msg_type":102})", q));
  EXPECT_FALSE(yub::AssembleSysmsgProperty("[]", q));
}

}  // namespace
