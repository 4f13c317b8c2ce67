/*
 * Checks the conversions of team and team member records, held as numbered tags, to and from JSON
 * with named keys, and the renaming of JSON keys that are tag numbers. Records are built by tag
 * and exported, or JSON is read into a record and the tags looked up afterwards. The same tag
 * number can mean different things in a team and in a member record, so the tests pair each record
 * with its own converter. Nothing is shared between tests.
 */
#include <json/json.h>

#include <string>

#include <gtest/gtest.h>

#include "yub_service/service/team/team_records.h"

namespace {

using base::core::Property;
using yub::service::TeamServiceHelper;
namespace svc = yub::service;

// The parser's verdict is dropped, so a typo in a literal shows up only as a failed expectation in
// the test that uses it.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// The size of 2 also proves that tags absent from the record produce no keys.
TEST(TeamRecordsJson, LevelIsWrittenUnderBothKeys) {
  Property team;
  team.put_int32(6, 200);
  const Json::Value json = TeamServiceHelper::TeamInfoPropertyToJsonValue(team);
  EXPECT_EQ(json.size(), 2u);
  EXPECT_EQ(json["level"].asInt(), 200);
  EXPECT_EQ(json["member_max_count"].asInt(), 200);
}

TEST(TeamRecordsJson, TeamIdIsNumberForTeamsAndTextForMembers) {
  Property record;
  record.put_string(1, "123");
  EXPECT_TRUE(TeamServiceHelper::TeamInfoPropertyToJsonValue(record)["tid"].isUInt64());
  const Json::Value member = TeamServiceHelper::TeamListPropertyToJsonValue(record);
  ASSERT_TRUE(member["tid"].isString());
  EXPECT_EQ(member["tid"].asString(), "123");
}

// Tag 1000 is the record's only content, so an empty object shows that it was skipped.
TEST(TeamRecordsJson, LocalTimetagNeverExportedInvitorIs) {
  Property team;
  team.put_uint64(1000, 5);
  EXPECT_TRUE(TeamServiceHelper::TeamInfoPropertyToJsonValue(team).empty());
  Property member;
  member.put_string(14, "inviter");
  EXPECT_EQ(TeamServiceHelper::TeamListPropertyToJsonValue(member)["invitor_accid"].asString(), "inviter");
}

// Each row is read back as text, whatever type the tag was written with. When both level keys are
// present, member_max_count wins: 50 and 80 store 80. 4294967295 has the same 32 bits as -1, hence
// the "-1" for type.
TEST(TeamRecordsJson, HostJsonToRecord) {
  struct Case {
    const char* json;
    uint32_t tag;
    const char* expected;  // nullptr: tag absent
  } cases[] = {
      {R"({"level":50})", 6, "50"},
      {R"({"level":50,"member_max_count":80})", 6, "80"},
      {R"({"tid":"abc"})", 1, "0"},
      {R"({"tid":77})", 1, "77"},
      {R"({"tid":"78"})", 1, "78"},
      {R"({"name":"n'x"})", 3, "n'x"},
      {R"({"name":5})", 3, nullptr},        // wrong type: nothing written
      {R"({"type":"1"})", 4, nullptr},      // a text is no integer
      {R"({"type":1.5})", 4, nullptr},      // neither is a fraction
      {R"({"type":-1})", 4, nullptr},       // read as unsigned
      {R"({"type":4294967295})", 4, "-1"},  // and stored as signed text
      {R"({"mute_type":-1})", 101, "-1"},   // read as signed
      {R"({"list_timetag":18446744073709551615})", 10, "18446744073709551615"},
      {R"({"invitor_accid":"x"})", 14, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh record for each row, or a tag left by an earlier row would spoil the check for
    // absence.
    Property team;
    TeamServiceHelper::TeamInfoJsonValueToProperty(Parse(c.json), team);
    if (c.expected)
      EXPECT_EQ(team.get_string(c.tag), c.expected) << c.json;
    else
      EXPECT_FALSE(team.has_tag(c.tag)) << c.json;
  }
}

TEST(TeamRecordsJson, TextThatIsNoObjectLeavesRecordAlone) {
  for (const char* text : {"[1,2]", "not json", "", "\"s\""}) {
    Property team;
    team.put_string(3, "keep");
    EXPECT_FALSE(TeamServiceHelper::TeamInfoJsonStrToProperty(text, team)) << text;
    EXPECT_FALSE(TeamServiceHelper::TeamListJsonStrToProperty(text, team)) << text;
    // Both readers were given the same record, so this one check covers writes by either.
    EXPECT_EQ(team.size(), 1u);
  }
  // A key whose value has the wrong type refuses the whole text.
  for (const char* text : {R"({"name":"n","type":1.5})", R"({"type":0.9})", R"({"type":true})", R"({"type":"1"})",
                           R"({"type":1e300})", R"({"level":-5})", R"({"name":5})", R"({"bits":0.5})"}) {
    Property team;
    team.put_string(3, "keep");
    // One refusal is enough, and if the team reader refuses, the member reader does not run. The
    // valid name "n" beside type 1.5 must not get through either: the record still says "keep".
    EXPECT_FALSE(TeamServiceHelper::TeamInfoJsonStrToProperty(text, team) &&
                 TeamServiceHelper::TeamListJsonStrToProperty(text, team))
        << text;
    EXPECT_EQ(team.size(), 1u) << text;
    EXPECT_EQ(team.get_string(3), "keep") << text;
  }
  Property member;
  EXPECT_TRUE(TeamServiceHelper::TeamListJsonStrToProperty(R"({"accid":"a","type":2,"bits":9})", member));
  // Tag 3 is the account here, while in a team record it is the name.
  EXPECT_EQ(member.get_string(3), "a");
  EXPECT_EQ(member.get_string(4), "2");
  EXPECT_EQ(member.get_string(7), "9");
}

TEST(TeamRecordsJson, NumberKeyTranslation) {
  // With no number key to translate, the input comes back unchanged, and so does a value that is
  // no object.
  const Json::Value plain = Parse(R"({"name":"x"})");
  EXPECT_EQ(TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(plain), plain);
  const Json::Value array = Parse("[1]");
  EXPECT_EQ(TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(array), array);

  // Once known numbers are found, unknown ones such as 99 are dropped. Texts become integers, and
  // the single "6" fills both level keys.
  const Json::Value team =
      TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(Parse(R"({"1":"77","4":"1","6":"9","10":"5","99":1})"));
  EXPECT_EQ(team["tid"].asString(), "77");
  EXPECT_EQ(team["type"].asInt(), 1);
  EXPECT_EQ(team["level"].asInt(), 9);
  EXPECT_EQ(team["member_max_count"].asInt(), 9);
  EXPECT_EQ(team["list_timetag"].asInt64(), 5);
  EXPECT_FALSE(team.isMember("99"));

  // Text that is no number turns into 0 and the key is kept.
  const Json::Value bad = TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(Parse(R"({"4":"x"})"));
  EXPECT_EQ(bad["type"].asInt(), 0);

  const Json::Value member =
      TeamServiceHelper::TranslateTeamListJsonValueWithNumberKeys(Parse(R"({"3":"a","4":2,"7":"8"})"));
  EXPECT_EQ(member["accid"].asString(), "a");
  EXPECT_EQ(member["type"].asInt(), 2);
  EXPECT_EQ(member["bits"].asInt64(), 8);
}

TEST(TeamRecordsJson, NameCards) {
  const Json::Value unknown = Parse(R"([{"zz":1}])");
  EXPECT_EQ(TeamServiceHelper::TranslateUinfosJson(unknown), unknown);
  // One recognised entry is enough to drop the others: three go in, one comes out. A list with
  // none recognised is returned whole.
  const Json::Value mixed = TeamServiceHelper::TranslateUinfosJson(Parse(R"([{"1":"a","6":"1"},{"zz":1},5])"));
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0]["accid"].asString(), "a");
  EXPECT_EQ(mixed[0]["gender"].asInt(), 1);
}

TEST(TeamRecordsJson, NotificationNames) {
  EXPECT_STREQ(svc::NotificationEnumText(1000), "kNotificationIdTeamSyncCreate");
  EXPECT_STREQ(svc::NotificationEnumText(2000), "kNotificationIdLocalCreateTeam");
  // An unnamed id must give an empty string, since a null pointer would fail this comparison.
  for (int32_t id : {100, 103, 2009, 2011, 5000})
    EXPECT_STREQ(svc::NotificationEnumText(id), "") << id;
}

}  // namespace
