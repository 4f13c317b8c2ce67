// Rooms, messages and members between property bags and JSON.
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <map>
#include <string>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"

namespace {

using base::core::Property;
using yub_chatroom::ChatRoomInfoJsonValueToProperty;
using yub_chatroom::ChatRoomInfoPropertyToJsonValue;
using yub_chatroom::ChatRoomMemberInfoJsonValueToProperty;
using yub_chatroom::ChatRoomMemberInfoPropertyToJsonValue;
using yub_chatroom::ChatRoomMsgJsonStrToProperty;
using yub_chatroom::ChatRoomMsgJsonValueToProperty;
using yub_chatroom::ChatRoomMsgPropertyToJsonValue;

// ASSERT_TRUE cannot be used in a function that returns a value, so text that fails to parse is
// recorded as a failure and the case goes on with whatever the value holds.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::extension::ParseJson(text, value)) << text;
  return value;
}

// JsonCpp keeps an object's members sorted by key, so expected texts list keys alphabetically,
// whatever the order of the tags in the bag.
std::string Compact(const Json::Value& value) { return base::extension::WriteCompactJson(value); }

// A bag maps numeric tags to text, numbers included. A tag has meaning only together with its
// converter: tag 1 is a room's id, a message's client_msg_id or a member's room_id.
Property Bag(std::map<uint32_t, std::string> entries) { return Property(entries); }

TEST(ChatroomJson, BagToJsonWritesOnlyPresentTagsOfTheTable) {
  // The converter picks the JSON kind for each tag: {1, "7"} becomes the number 7, while {3,
  // "hall"} stays a string. Tag 12 has the opposite sense of history_save, so "0" is written as 1
  // and "1" as 0; without the tag, the key is left out rather than given a default.
  struct Case {
    const char* name;
    void (*convert)(const Property&, Json::Value&);
    std::map<uint32_t, std::string> bag;
    const char* json;
  } cases[] = {
      {"room id and name", ChatRoomInfoPropertyToJsonValue, {{1, "7"}, {3, "hall"}}, R"({"id":7,"name":"hall"})"},
      {"room tags outside the table", ChatRoomInfoPropertyToJsonValue, {{2, "x"}, {999, "y"}}, "{}"},
      {"room numbers", ChatRoomInfoPropertyToJsonValue, {{9, "1"}, {16, "-2"}, {101, "30"}, {102, "0"}, {100, "acc"}},
       R"({"creator_id":"acc","mute_all":0,"online_count":30,"queuelevel":-2,"valid_flag":1})"},
      {"received message without history tag", ChatRoomMsgPropertyToJsonValue, {{1, "c1"}, {2, "0"}, {13, "hi"}},
       R"({"body":"hi","client_msg_id":"c1","msg_type":0})"},
      {"history kept", ChatRoomMsgPropertyToJsonValue, {{12, "0"}}, R"({"history_save":1})"},
      {"history not kept", ChatRoomMsgPropertyToJsonValue, {{12, "1"}}, R"({"history_save":0})"},
      {"anti-spam business tags never come back", ChatRoomMsgPropertyToJsonValue, {{14, "biz"}, {16, "1"}}, "{}"},
      {"sender and room", ChatRoomMsgPropertyToJsonValue,
       {{20, "1700000000000"}, {21, "a"}, {22, "18446744073709551615"}, {23, "16"}, {7, "n"}, {8, "av"}, {9, "e"}},
       R"({"from_avator":"av","from_client_type":16,"from_ext":"e","from_id":"a","from_nick":"n","room_id":18446744073709551615,"time":1700000000000})"},
      {"member", ChatRoomMemberInfoPropertyToJsonValue,
       {{1, "9007199254740993"}, {2, "acc"}, {3, "1"}, {4, "2"}, {13, "1"}, {17, "60"}, {11, "skipped"}},
       R"({"account_id":"acc","is_muted":1,"level":2,"room_id":9007199254740993,"temp_mute_rest_duration":60,"type":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an object rather than null lets a bag with nothing to write print as {}.
    Json::Value out(Json::objectValue);
    c.convert(Bag(c.bag), out);
    EXPECT_EQ(Compact(out), c.json);
  }
}

// The accepted keys are fewer than those written in the other direction. A room's creator_id and
// online_count, a message's from_id and time, and a member's type and level are dropped even when
// well formed. Kinds and ranges count too: queuelevel may be -1, but resend_flag may not, and
// high_priority_flag at 4294967296 is one past the largest 32-bit unsigned value.
TEST(ChatroomJson, JsonToBagWritesOnlyKeysTheHostMaySet) {
  struct Case {
    const char* name;
    bool (*convert)(const Json::Value&, Property&);
    const char* json;
    std::map<uint32_t, std::string> bag;
  } cases[] = {
      {"room", ChatRoomInfoJsonValueToProperty,
       R"({"id":9007199254740993,"name":"n","announcement":"a","broadcast_url":"u","ext":"e","queuelevel":-1,
           "valid_flag":1,"creator_id":"c","online_count":5,"mute_all":1})",
       {{1, "9007199254740993"}, {3, "n"}, {4, "a"}, {5, "u"}, {12, "e"}, {16, "-1"}}},
      {"sent message", ChatRoomMsgJsonValueToProperty,
       R"({"client_msg_id":"c","msg_type":0,"msg_attach":"at","ext":"x","resend_flag":1,"anti_spam_enable":1,
           "anti_spam_content":"ac","history_save":0,"body":"b","anti_spam_business_id":"biz",
           "anti_spam_using_quelt":1,"high_priority_flag":1,"from_id":"f","time":5,"room_id":3})",
       {{1, "c"}, {2, "0"}, {3, "at"}, {4, "x"}, {5, "1"}, {10, "1"}, {11, "ac"}, {12, "1"}, {13, "b"}, {14, "biz"},
        {16, "1"}, {25, "1"}}},
      {"history kept", ChatRoomMsgJsonValueToProperty, R"({"history_save":1})", {{12, "0"}}},
      {"member sets only what it may change", ChatRoomMemberInfoJsonValueToProperty,
       R"({"room_id":1,"account_id":"a","type":2,"level":3,"nick":"n","avatar":"v","ext":"e","is_muted":1})",
       {{1, "1"}, {2, "a"}, {5, "n"}, {6, "v"}, {7, "e"}}},
      {"members of the wrong kind are left out", ChatRoomMsgJsonValueToProperty,
       R"({"client_msg_id":5,"msg_type":"text","resend_flag":-1,"body":{"a":1},"history_save":"no",
           "high_priority_flag":4294967296,"ext":null})",
       {}},
      {"not an object", ChatRoomInfoJsonValueToProperty, R"([{"id":1}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Property out;
    (void)c.convert(Parse(c.json), out);
    EXPECT_EQ(out, Bag(c.bag));
  }
}

// A double holds whole numbers exactly only up to 2^53, so an id that passed through one would
// change: 18446744073709551615 would round up to 2^64. The id therefore has to stay a 64-bit
// integer or text all the way. The JSON value here starts as null, which the converter turns into
// an object.
TEST(ChatroomJson, RoomIdAbove2To53SurvivesBothWays) {
  Property bag;
  EXPECT_TRUE(ChatRoomInfoJsonValueToProperty(Parse(R"({"id":18446744073709551615})"), bag));
  EXPECT_EQ(bag.get_string(1), "18446744073709551615");
  Json::Value back;
  ChatRoomInfoPropertyToJsonValue(bag, back);
  EXPECT_EQ(back["id"].asUInt64(), 18446744073709551615ULL);
}

TEST(ChatroomJson, ConvertersAddToTheGivenObjectWithoutClearingIt) {
  Json::Value out(Json::objectValue);
  out["kept"] = true;
  ChatRoomInfoPropertyToJsonValue(Bag({{3, "n"}}), out);
  EXPECT_EQ(Compact(out), R"({"kept":true,"name":"n"})");
  // JsonCpp does not allow access by name on an array, so the converter has to check the kind of
  // its target before it writes.
  Json::Value array(Json::arrayValue);
  ChatRoomInfoPropertyToJsonValue(Bag({{3, "n"}}), array);
  EXPECT_EQ(Compact(array), "[]");
}

// The bag starts with an entry so that a refusal that cleared or partly filled it would show. This
// is stricter than the conversion from a parsed value, which leaves out a member of the wrong kind
// and keeps the others.
TEST(ChatroomJson, MessageTextThatIsNoObjectLeavesTheBagUntouched) {
  for (const char* text : {"", "[]", "null", "\"x\"", "{", "7"}) {
    SCOPED_TRACE(text);
    Property bag = Bag({{1, "keep"}});
    EXPECT_FALSE(ChatRoomMsgJsonStrToProperty(text, bag));
    EXPECT_EQ(bag, Bag({{1, "keep"}}));
  }
  // A member of the wrong kind refuses the whole text.
  for (const char* text : {R"({"msg_type":1.5})", R"({"msg_type":0.9})", R"({"msg_type":true})",
                           R"({"msg_type":"1"})", R"({"msg_type":1e300})", R"({"msg_type":-1})",
                           R"({"body":5})", R"({"history_save":"no"})"}) {
    // Several of these would pass if the number were simply converted: 0.9 would be cut to 0 and
    // true would become 1, both plausible message types. The kind has to be checked before the
    // value is taken.
    SCOPED_TRACE(text);
    Property bag = Bag({{1, "keep"}});
    EXPECT_FALSE(ChatRoomMsgJsonStrToProperty(text, bag));
    EXPECT_EQ(bag, Bag({{1, "keep"}}));
  }
  Property deep;
  // Nesting 100000 arrays deep must end in an ordinary false, without using up the stack or
  // letting an exception out.
  EXPECT_FALSE(ChatRoomMsgJsonStrToProperty(std::string(100000, '[') + std::string(100000, ']'), deep));
  Property bag;
  // The parser accepts comments inside the text, so this one still counts as an object and its
  // body arrives under tag 13.
  EXPECT_TRUE(ChatRoomMsgJsonStrToProperty("{/* note */ \"body\":\"b\"}", bag));
  EXPECT_EQ(bag, Bag({{13, "b"}}));
}

// A missing key or value counts as empty text, and so does one that is not a string:
// {"key":1,"value":[2]} gives an empty key with an empty value. Elements that are not objects add
// no entry of their own here, and a root that is not an array leaves the map empty.
TEST(ChatroomJson, StrArrayToMapKeepsTheFirstValueOfAKey) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> map;
  } cases[] = {
      {R"([{"key":"a","value":"1"},{"key":"a","value":"2"}])", {{"a", "1"}}},
      {R"([{"key":"b"},{"value":"v"},{"key":"c","value":"3"}])", {{"b", ""}, {"", "v"}, {"c", "3"}}},
      {R"([{"key":1,"value":[2]},7,"x"])", {{"", ""}}},
      {R"({"key":"a","value":"1"})", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<std::string, std::string> out;
    yub_chatroom::StrArrayToMap(c.text, out);
    EXPECT_EQ(out, c.map);
  }
}

}  // namespace
