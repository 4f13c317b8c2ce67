/*
 * Checks the compact and styled JSON writers, mainly by holding their output against what jsoncpp
 * itself produces for the same value. A few literal expectations fix the format first; then
 * awkward strings, extreme numbers and seeded random trees are written both ways and compared byte
 * for byte. The random trees draw on the same string table as the hand-made cases. The last tests
 * cover appending a string to existing text, the styled layout and concurrent use.
 */
#include "extension/json/json_writer.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::extension::WriteCompactJson;
using base::extension::WriteStyledJson;

TEST(JsonWriter, CompactIsOneLineWithoutTrailingLineFeed) {
  Json::Value root;
  root["b"] = 1;
  root["a"] = "text";
  root["10"] = true;
  root["2"] = Json::Value(Json::nullValue);
  root["list"].append(1);
  root["list"].append(-2.5);
  root["list"].append(Json::Value(Json::objectValue));
  root["list"].append(Json::Value(Json::arrayValue));
  // The largest unsigned 64-bit value, which would come out negative if written as signed and lose
  // digits as a double.
  root["big"] = Json::Value(static_cast<Json::UInt64>(18446744073709551615ull));
  // Members come out in string order, not in the order they were added: "10" sorts before "2", and
  // "b" before "big".
  EXPECT_EQ(R"({"10":true,"2":null,"a":"text","b":1,"big":18446744073709551615,"list":[1,-2.5,{},[]]})",
            WriteCompactJson(root));
}

TEST(JsonWriter, CompactScalarsAndEscapes) {
  EXPECT_EQ("null", WriteCompactJson(Json::Value()));
  EXPECT_EQ("{}", WriteCompactJson(Json::Value(Json::objectValue)));
  EXPECT_EQ("[]", WriteCompactJson(Json::Value(Json::arrayValue)));
  EXPECT_EQ("\"a\\\"b\\\\c\\n\\t\\u0001\"", WriteCompactJson(Json::Value("a\"b\\c\n\t\x01")));
  // Text outside ASCII is escaped: the three bytes e4 b8 ad decode to U+4E2D.
  EXPECT_EQ("\"\\u4e2d\"", WriteCompactJson(Json::Value("\xe4\xb8\xad")));
  EXPECT_EQ("0.5", WriteCompactJson(Json::Value(0.5)));
}

// jsoncpp's own compact stream writer: the text WriteCompactJson must give.
std::string StreamWriterText(const Json::Value& value) {
  // Empty indentation makes the stream writer put everything on one line.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["commentStyle"] = "None";
  return Json::writeString(builder, value);
}

// Texts that take every quoting rule: quotes, controls, two- to four-byte
// UTF-8, broken and overlong sequences, a zero byte.
const std::string kAwkwardTexts[] = {
    "",        "plain",         "a\"b",           "back\\slash", "\b\f\n\r\t\x01\x1f", "\x7f",
    "\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\x80",        "\xc0\x80",      "\xe4\xb8",
    "\xf0\x9f", "\xff\xfe",      std::string("nul\0inside", 11), "/slash/", "mixed \xe4\xb8\xad \"q\" \n"};

Json::Value RandomValue(std::mt19937& random, int depth) {
  // Below depth 3 the two container cases are left out, so the recursion ends: a value at depth 4
  // is a scalar.
  std::uniform_int_distribution<int> pick(0, depth > 3 ? 6 : 8);
  const std::string& text = kAwkwardTexts[random() % (sizeof(kAwkwardTexts) / sizeof(kAwkwardTexts[0]))];
  switch (pick(random)) {
    case 0: return Json::Value();
    // A 32-bit draw less 2^31 gives values from -2147483648 to 2147483647, so both signs occur.
    case 1: return Json::Value(static_cast<Json::Int64>(random()) - (static_cast<Json::Int64>(1) << 31));
    // Two draws fill the high and the low half, which also reaches values above the signed range.
    case 2: return Json::Value(static_cast<Json::UInt64>(random()) << 32 | random());
    // The exponent runs from -40 to 39, giving both small fractions and numbers far beyond 32
    // bits.
    case 3: return Json::Value(std::ldexp(static_cast<double>(random()), static_cast<int>(random() % 80) - 40));
    case 4: return Json::Value(random() % 2 == 0);
    case 5: return Json::Value(text);
    case 6: return Json::Value(text + std::to_string(random() % 100));
    case 7: {
      Json::Value array(Json::arrayValue);
      for (unsigned i = random() % 4; i > 0; --i) array.append(RandomValue(random, depth + 1));
      return array;
    }
    default: {
      Json::Value object(Json::objectValue);
      // Up to four members. Two equal keys overwrite each other, so the object may end up smaller
      // than the count drawn.
      for (unsigned i = random() % 5; i > 0; --i)
        object[kAwkwardTexts[random() % 5] + std::to_string(random() % 10)] = RandomValue(random, depth + 1);
      return object;
    }
  }
}

TEST(JsonWriter, CompactIsTheStreamWritersText) {
  Json::Value cases(Json::arrayValue);
  // Each text is tried both as a plain value and as a member name, since names need quoting too.
  for (const std::string& text : kAwkwardTexts) {
    cases.append(text);
    Json::Value member;
    member[text] = text;
    cases.append(member);
  }
  // JSON has no notation for infinities and NaN; what is required here is only that both writers
  // agree on them.
  for (double number : {0.0, -0.0, 0.1, 1e300, -1e-300, 123456789.125, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    cases.append(number);
  cases.append(std::numeric_limits<Json::Int64>::min());
  cases.append(std::numeric_limits<Json::UInt64>::max());
  Json::Value nested;
  nested["a"][0]["b"] = Json::Value(Json::arrayValue);
  nested["a"][1] = Json::Value(Json::objectValue);
  nested["z"] = Json::Value(Json::nullValue);
  cases.append(nested);
  for (const Json::Value& value : cases) {
    EXPECT_EQ(StreamWriterText(value), WriteCompactJson(value)) << StreamWriterText(value);
  }
  // The whole array once more, which adds the separators between elements.
  EXPECT_EQ(StreamWriterText(cases), WriteCompactJson(cases));

  // The fixed seed repeats the same sequence on each run, so a reported case number can be found
  // again.
  std::mt19937 random(21);
  for (int i = 0; i < 2000; ++i) {
    const Json::Value value = RandomValue(random, 0);
    ASSERT_EQ(StreamWriterText(value), WriteCompactJson(value)) << "case " << i;
  }
}

TEST(JsonWriter, AppendedStringIsTheStreamWritersText) {
  for (const std::string& text : kAwkwardTexts) {
    // The text already present shows that the function appends and does not replace.
    std::string out = "{";
    base::extension::AppendCompactJsonString(text, out);
    EXPECT_EQ("{" + StreamWriterText(Json::Value(text)), out) << StreamWriterText(Json::Value(text));
  }
}

TEST(JsonWriter, StyledMatchesToStyledString) {
  Json::Value root;
  root["name"] = "x";
  root["items"].append(1);
  root["items"].append(2);
  root["nested"]["k"] = "v";
  const std::string styled = WriteStyledJson(root);
  EXPECT_EQ(root.toStyledString(), styled);
  EXPECT_EQ('\n', styled.back());
  EXPECT_NE(std::string::npos, styled.find("\n\t\"name\" : \"x\""));
}

TEST(JsonWriter, WritersAreUsableFromManyThreads) {
  Json::Value root;
  root["k"] = "v";
  std::string results[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i) {
    // Each thread writes only its own slot and takes its index by copy, as the loop variable moves
    // on. The shared root is only read, and the results are compared after the joins.
    threads[i] = std::thread([&, i] {
      for (int n = 0; n < 200; ++n) results[i] = WriteCompactJson(root) + WriteStyledJson(root);
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& result : results) EXPECT_EQ(results[0], result);
}

}  // namespace
