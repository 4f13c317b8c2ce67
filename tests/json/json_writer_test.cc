#include "extension/json/json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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
  root["big"] = Json::Value(static_cast<Json::UInt64>(18446744073709551615ull));
  EXPECT_EQ(R"({"10":true,"2":null,"a":"text","b":1,"big":18446744073709551615,"list":[1,-2.5,{},[]]})",
            WriteCompactJson(root));
}

TEST(JsonWriter, CompactScalarsAndEscapes) {
  EXPECT_EQ("null", WriteCompactJson(Json::Value()));
  EXPECT_EQ("{}", WriteCompactJson(Json::Value(Json::objectValue)));
  EXPECT_EQ("[]", WriteCompactJson(Json::Value(Json::arrayValue)));
  EXPECT_EQ("\"a\\\"b\\\\c\\n\\t\\u0001\"", WriteCompactJson(Json::Value("a\"b\\c\n\t\x01")));
  EXPECT_EQ("\"\\u4e2d\"", WriteCompactJson(Json::Value("\xe4\xb8\xad")));
  EXPECT_EQ("0.5", WriteCompactJson(Json::Value(0.5)));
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
    threads[i] = std::thread([&, i] {
      for (int n = 0; n < 200; ++n) results[i] = WriteCompactJson(root) + WriteStyledJson(root);
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& result : results) EXPECT_EQ(results[0], result);
}

}  // namespace
