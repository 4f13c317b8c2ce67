/*
 * Pins down the exact JSON the helpers write and what they do with text they cannot use. Results
 * are mostly compared as compact text, so key order, number types and absent keys all count.
 * Property bags, keyed by integer tags, go in and JSON objects come out; one test runs the other
 * way, from user JSON into a bag. Refused input is checked through the output argument as well as
 * the return value, because callers keep what they passed in. The tests share no state and can run
 * in any order.
 */
#include <list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yub_lib/helper/json_helper.h"

namespace yub {
namespace {

using base::core::Property;

TEST(JsonHelpers, ArrayReadersAppendTextFormsOrNothing) {
  const struct {
    const char* text;
    std::list<std::string> list;
    // Number of distinct texts: the repeated "a" leaves 2 of the first row's 3 entries, while null
    // becomes an empty text that counts, so the second row keeps 3.
    size_t set_size;
  } cases[] = {
      {R"(["a","b","a"])", {"a", "b", "a"}, 2},
      {R"([1, true, null])", {"1", "true", ""}, 3},
      {"[/* comment */ \"c\"]", {"c"}, 1},
      {"{}", {}, 0},
      {"not json", {}, 0},
      {R"(["a", ["nested"]])", {}, 0},
      {R"(["a", {"k": 1}])", {}, 0},
  };
  for (const auto& c : cases) {
    // The element already present shows that the reader appends. In the rows with a nested array
    // or object it also shows that nothing is added, not even the "a" read before the bad element.
    std::list<std::string> list{"kept"};
    StrArrayToList(c.text, list);
    std::list<std::string> expected{"kept"};
    expected.insert(expected.end(), c.list.begin(), c.list.end());
    EXPECT_EQ(list, expected) << c.text;
    std::set<std::string> set;
    StrArrayToSet(c.text, set);
    EXPECT_EQ(set.size(), c.set_size) << c.text;
  }
  EXPECT_EQ(GetNoStyledJsonString(ListToStrArray({"x", "y"})), R"(["x","y"])");
  EXPECT_EQ(GetNoStyledJsonString(ListToStrArray({})), "[]");
}

TEST(JsonHelpers, FetchAndReplaceValues) {
  // An absent key, a text that is not an object and an empty text all give a null value, so a
  // caller cannot tell them apart.
  EXPECT_TRUE(FetchValueFromJsonString(R"({"a":1})", "b").isNull());
  EXPECT_EQ(FetchValueFromJsonString(R"({"a":{"x":2}})", "a")["x"].asInt(), 2);
  EXPECT_TRUE(FetchValueFromJsonString("[1]", "a").isNull());
  EXPECT_TRUE(FetchValueFromJsonString("", "a").isNull());

  // Empty text counts as an empty object and gains the key. An object that is rewritten comes back
  // compact with its keys sorted, so "z" moves behind "k". A text that is not an object is
  // returned as it was, even with overwrite set.
  const struct {
    const char* text;
    bool overwrite;
    const char* out;
  } cases[] = {
      {"", false, R"({"k":"v"})"},
      {R"({"k":"x"})", false, R"({"k":"x"})"},
      {R"({ "z" : 1, "k" : "x" })", true, R"({"k":"v","z":1})"},
      {"[1,2]", true, "[1,2]"},
      {"oops", true, "oops"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceValueInJsonString(c.text, "k", std::string("v"), c.overwrite), c.out) << c.text;
  // The largest 64-bit unsigned value would turn negative as a signed number and lose digits as a
  // double.
  EXPECT_EQ(ReplaceValueInJsonString(R"({"a":"b"})", "n", uint64_t{18446744073709551615ull}, false),
            R"({"a":"b","n":18446744073709551615})");
}

TEST(JsonHelpers, NotificationDataPutsDataFirstAndTheIdAsANumber) {
  Json::Value data(Json::arrayValue);
  Json::Value item;
  item["client_msg_id"] = "m1";
  item["count"] = 3u;
  data.append(item);
  EXPECT_EQ(AssembleNotificationData(5, data), R"({"data":[{"client_msg_id":"m1","count":3}],"id":5})");
}

TEST(JsonHelpers, PropertyShapesWritePresentTagsWithTheirTypes) {
  // Some fields change type on the way out: tag 9 holds text but is written as the number "bits",
  // and "12x" in tag 12 becomes 12, its leading digits.
  Property friend_bag;
  friend_bag.put_string(4, "bob");
  friend_bag.put_int32(5, -1);
  friend_bag.put_uint8(7, 3);
  friend_bag.put_string(9, "18446744073709551615");
  friend_bag.put_string(12, "12x");
  friend_bag.put_string(10010, R"({"server_ex":"srv"})");
  EXPECT_EQ(GetNoStyledJsonString(AssembleFriendData(friend_bag)),
            R"({"accid":"bob","bits":18446744073709551615,"flag":-1,"server_ex":"srv","source":3,"update_timetag":12})");
  // The member "server_ex" is taken from inside the JSON text of tag 10010. It is left out when
  // that text does not parse or when the inner value is not plain text.
  friend_bag.put_string(10010, "not json");
  EXPECT_FALSE(AssembleFriendData(friend_bag).isMember("server_ex"));
  friend_bag.put_string(10010, R"({"server_ex":{"deep":1}})");
  EXPECT_FALSE(AssembleFriendData(friend_bag).isMember("server_ex"));

  // Tag numbers belong to one shape: "accid" is tag 4 in the friend bag, 0 here and 1 in the user
  // bag below.
  Property relation;
  relation.put_string(0, "carol");
  relation.put_uint8(2, 1);
  EXPECT_EQ(GetNoStyledJsonString(AssembleSpecialRelationData(relation)), R"({"accid":"carol","is_black":1})");

  Property user;
  user.put_string(1, "dave");
  user.put_uint32(6, 2);
  user.put_uint64(13, 99);
  EXPECT_EQ(GetNoStyledJsonString(AssembleUserInfoData(user)), R"({"accid":"dave","gender":2,"update_timetag":99})");
}

TEST(JsonHelpers, UserInfoFromJsonConvertsOrLeavesTheBagAlone) {
  Property bag;
  // Tag 3 must be replaced by the JSON's "name"; tag 4 has no key in the JSON and must survive.
  bag.put_string(3, "old name");
  bag.put_string(4, "kept icon");
  ASSERT_TRUE(AssembleUserInfoData(R"({"accid":"e","name":"Eve","gender":1,"create_timetag":7,"other":1})", bag));
  EXPECT_EQ(bag.get_string(1), "e");
  EXPECT_EQ(bag.get_string(3), "Eve");
  EXPECT_EQ(bag.get_string(4), "kept icon");
  EXPECT_EQ(bag.get_string(6), "1");
  EXPECT_EQ(bag.get_string(12), "7");

  // The last row has a good "name" ahead of a bad "update_timetag", so values written before the
  // whole text was checked would show up as a changed bag.
  const char* refused[] = {"[]", "nope", R"({"gender":"x"})", R"({"gender":-1})", R"({"name":{"a":1}})",
                           R"({"name":"n","update_timetag":[1]})"};
  for (const char* text : refused) {
    Property before = bag;
    EXPECT_FALSE(AssembleUserInfoData(text, bag)) << text;
    EXPECT_EQ(bag, before) << text;
  }
}

TEST(JsonHelpers, OtherClientsAlwaysCarryEveryKey) {
  Property client;
  // Two tags are set, yet seven keys are expected: missing texts are written as "" and missing
  // numbers as 0.
  client.put_string(13, "dev1");
  client.put_uint32(3, 64);
  Json::Value out;
  AssembleOtherClientsPresData(out, {client});
  EXPECT_EQ(GetNoStyledJsonString(out),
            R"([{"app_account":"","client_os":"","client_type":64,"custom_tag":"","device_id":"dev1","login_time":0,"mac":""}])");
  // With no clients a null value stays null instead of becoming an empty array, and a value that
  // is already an object is not turned into an array.
  Json::Value untouched;
  AssembleOtherClientsPresData(untouched, {});
  EXPECT_TRUE(untouched.isNull());
  Json::Value object(Json::objectValue);
  AssembleOtherClientsPresData(object, {client});
  EXPECT_TRUE(object.isObject());
}

TEST(JsonHelpers, ParseValueDropsOneTrailingSlash) {
  Json::Value array;
  ASSERT_TRUE(ParseJsonString(R"(["a/","b//","c"])", array));
  std::vector<std::string> out;
  ASSERT_TRUE(ParseValue(array, out));
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b/", "c"}));
  EXPECT_FALSE(ParseValue(Json::Value("a/"), out));
  Json::Value nested;
  ASSERT_TRUE(ParseJsonString(R"(["a",[1]])", nested));
  // The output still holds the three entries of the first call, so a refused array neither clears
  // it nor adds its leading "a".
  EXPECT_FALSE(ParseValue(nested, out));
  EXPECT_EQ(out.size(), 3u);
}

TEST(JsonHelpers, HostileTextsAreRefusedWithoutThrowing) {
  // JsonCpp throws when nesting passes its limit, so 100,000 open brackets check that the helpers
  // turn this into an ordinary refusal.
  const std::string deep(100000, '[');
  Json::Value value;
  EXPECT_FALSE(ParseJsonString(deep, value));
  std::list<std::string> list;
  StrArrayToList(deep, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ReplaceValueInJsonString(deep, "k", std::string("v"), true), deep);
  EXPECT_FALSE(ParseJsonString("{\"a\":", value));
}

}  // namespace
}  // namespace yub
