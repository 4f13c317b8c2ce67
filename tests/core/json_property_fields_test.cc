/*
 * Table-driven checks of JsonToProperty and PropertyToJson, which carry values between a JSON
 * object and a Property, a bag of strings kept under numeric tags. Both directions go by the one
 * table kFields, where an entry pairs a JSON key with a tag and two kinds: the first is used for
 * writing JSON, the second for reading it, and kNone closes that direction. Reading turns values
 * into text and reports wrong kinds by its result; writing turns the text back into JSON values.
 * Whole bags and whole JSON texts are compared, so an extra or lost field shows up too.
 */
#include "core/core/json_property_fields.h"

#include <string>

#include <gtest/gtest.h>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"

namespace {

using base::core::JsonFieldReading;
using base::core::JsonPropertyField;
using base::core::Property;
using namespace base::core::json_field;

// One field of each kind, and one each way only.
constexpr JsonPropertyField kFields[] = {
    {"text", 1, kText, kText},
    {"int32", 2, kInt32, kInt32},
    {"uint32", 3, kUInt32, kUInt32},
    {"wrapped", 4, kInt32, kUInt32AsInt32},
    {"uint64", 5, kUInt64, kUInt64},
    {"not_saved", 6, kInvertedFlag, kInvertedFlag},
    {"shown", 7, kInt32, kNone},
    {"taken", 8, kNone, kText},
};

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::extension::ParseJson(text, value)) << text;
  return value;
}

// Two kinds change the value on its way in. kUInt32AsInt32 keeps the 32 bits and reads them as
// signed, so 4294967295 is stored as 4294967295 - 2^32 = -1. kInvertedFlag stores the opposite of
// the number's truth, so 0 becomes 1 and 2 becomes 0.
TEST(JsonPropertyFields, ReadsEachKindAndRefusesWrongKinds) {
  const struct {
    const char* json;
    JsonFieldReading reading;
    // Expected result: one field of a wrong kind makes it false, even when other fields were
    // written.
    bool kinds;
    Property::PropertyMap bag;
  } table[] = {
      // Missing fields write nothing; unknown keys are ignored.
      {R"({})", JsonFieldReading::kStrict, true, {}},
      {R"({"other": 1, "shown": 5})", JsonFieldReading::kStrict, true, {}},
      {R"({"text": "a", "int32": -7, "uint32": 4294967295, "wrapped": 4294967295, "uint64": 18446744073709551615,
           "taken": "t"})",
       JsonFieldReading::kStrict,
       true,
       {{1, "a"}, {2, "-7"}, {3, "4294967295"}, {4, "-1"}, {5, "18446744073709551615"}, {8, "t"}}},
      {R"({"int32": 3.0, "uint64": 7})", JsonFieldReading::kStrict, true, {{2, "3"}, {5, "7"}}},
      {R"({"not_saved": 0})", JsonFieldReading::kStrict, true, {{6, "1"}}},
      {R"({"not_saved": 2})", JsonFieldReading::kStrict, true, {{6, "0"}}},
      // Null is absent when strict, 0 or the empty text when lenient.
      {R"({"text": null, "int32": null, "not_saved": null})", JsonFieldReading::kStrict, true, {}},
      {R"({"text": null, "int32": null, "not_saved": null})",
       JsonFieldReading::kLenient,
       true,
       {{1, ""}, {2, "0"}, {6, "1"}}},
      // A wrong kind writes nothing for its field; the others are written.
      {R"({"text": 5, "int32": 1})", JsonFieldReading::kStrict, false, {{2, "1"}}},
      {R"({"text": 5, "int32": 1})", JsonFieldReading::kLenient, true, {{1, "5"}, {2, "1"}}},
      {R"({"text": true})", JsonFieldReading::kLenient, true, {{1, "true"}}},
      {R"({"text": {}})", JsonFieldReading::kLenient, false, {}},
      {R"({"text": ["a"]})", JsonFieldReading::kStrict, false, {}},
      {R"({"int32": 0.5})", JsonFieldReading::kStrict, false, {}},
      {R"({"int32": true})", JsonFieldReading::kLenient, false, {}},
      {R"({"int32": "1"})", JsonFieldReading::kLenient, false, {}},
      {R"({"int32": 2147483648})", JsonFieldReading::kStrict, false, {}},
      {R"({"uint32": -1})", JsonFieldReading::kStrict, false, {}},
      {R"({"uint32": 4294967296})", JsonFieldReading::kStrict, false, {}},
      {R"({"wrapped": -1})", JsonFieldReading::kStrict, false, {}},
      {R"({"uint64": -1})", JsonFieldReading::kStrict, false, {}},
      {R"({"uint64": 1e30})", JsonFieldReading::kStrict, false, {}},
      {R"({"not_saved": false})", JsonFieldReading::kStrict, false, {}},
      {R"({"taken": 1, "uint64": 9})", JsonFieldReading::kStrict, false, {{5, "9"}}},
      // Anything but an object is refused and writes nothing.
      {R"([1])", JsonFieldReading::kStrict, false, {}},
      {R"("text")", JsonFieldReading::kLenient, false, {}},
      {R"(null)", JsonFieldReading::kLenient, false, {}},
  };
  for (const auto& row : table) {
    Property bag;
    EXPECT_EQ(base::core::JsonToProperty(kFields, Parse(row.json), bag, row.reading), row.kinds) << row.json;
    // The bag is checked on refused rows as well: taken 1 fails as text, yet uint64 9 must still
    // arrive under tag 5.
    EXPECT_EQ(bag.props, row.bag) << row.json;
  }
}

// Reading merges into the bag: tag 1 is overwritten, while tag 9, which kFields lacks, must
// survive.
TEST(JsonPropertyFields, ReadingKeepsTheTagsItDoesNotName) {
  Property bag;
  bag.put_string(1, "old");
  bag.put_string(9, "kept");
  ASSERT_TRUE(base::core::JsonToProperty(kFields, Parse(R"({"text": "new"})"), bag));
  EXPECT_EQ(bag.props, (Property::PropertyMap{{1, "new"}, {9, "kept"}}));
}

// Writing does not undo kUInt32AsInt32: wrapped goes out as plain kInt32, so a stored -1 stays -1.
// Empty text under kInvertedFlag counts as 0 and is shown as 1.
TEST(JsonPropertyFields, WritesEachKindOfThePresentTags) {
  const struct {
    Property::PropertyMap bag;
    const char* json;
  } table[] = {
      {{}, "null"},
      {{{9, "not a field"}, {8, "read only"}}, "null"},
      {{{1, "a"}, {2, "-7"}, {3, "4294967295"}, {4, "-1"}, {5, "18446744073709551615"}, {7, "12"}},
       R"({"int32":-7,"shown":12,"text":"a","uint32":4294967295,"uint64":18446744073709551615,"wrapped":-1})"},
      // Numbers are shown by the tag's text read as the field's kind.
      {{{2, "x"}, {5, "y"}}, R"({"int32":0,"uint64":0})"},
      {{{6, "1"}}, R"({"not_saved":0})"},
      {{{6, "0"}}, R"({"not_saved":1})"},
      {{{6, ""}}, R"({"not_saved":1})"},
  };
  for (const auto& row : table) {
    // The value starts as null and turns into an object only when a field is written, hence null
    // and not {} for a bag with nothing to show.
    Json::Value json;
    base::core::PropertyToJson(kFields, Property(row.bag), json);
    EXPECT_EQ(base::extension::WriteCompactJson(json), row.json);
  }
}

TEST(JsonPropertyFields, WritingAddsToAnObjectAndLeavesAnythingElse) {
  const Property bag(Property::PropertyMap{{1, "a"}});
  Json::Value object(Json::objectValue);
  object["kept"] = 1;
  base::core::PropertyToJson(kFields, bag, object);
  EXPECT_EQ(base::extension::WriteCompactJson(object), R"({"kept":1,"text":"a"})");

  Json::Value array(Json::arrayValue);
  array.append(1);
  // An array has no keys to add to, so it must come back unchanged rather than be replaced by an
  // object.
  base::core::PropertyToJson(kFields, bag, array);
  EXPECT_EQ(base::extension::WriteCompactJson(array), "[1]");
}

}  // namespace
