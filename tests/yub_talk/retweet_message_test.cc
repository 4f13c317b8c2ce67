// The forwarded copy of a message, and the C function around it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/scoped_temp_dir.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_talk.h"

namespace yub {
namespace {

// Turns a stored message into the copy that is sent on, and checks what is kept, replaced or
// removed. Retweet writes the source as compact JSON, calls CreateRetweetMessage with a fixed new
// id, target and time, and Parse reads the result back. The last two tests cover input that is no
// ordinary message, the C function with its string buffers, and settings merged into the copy.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

std::string Retweet(const Json::Value& source, const std::string& setting = "") {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return TalkManager::CreateRetweetMessage(Json::writeString(writer, source), "new-id", 1, "team9", setting,
                                           1234567);
}

TEST(RetweetMessage, Table) {
  testing_support::ScopedTempDir temp;
  const std::string image = temp.Append("photo.jpg");
  // The temporary stream closes at the end of this statement, so the image is on disk before the
  // first copy is made.
  std::ofstream(image) << "jpeg";

  struct Case {
    const char* name;
    int msg_type;
    int log_status;
    bool with_path;
    // The local path survives only in the row with log_status 5; with 6, 7 and 10 it is removed
    // although the file exists.
    bool keeps_path;
    // Types 1, 4 and 6 lose their body, while text (0) and robot (11) keep "hello".
    bool body_emptied;
    int out_type;
  } cases[] = {
      {"sent image", 1, 6, true, false, true, 1},     {"refused image", 1, 10, true, false, true, 1},
      {"read image", 1, 7, true, false, true, 1},     {"failed image", 1, 5, true, true, true, 1},
      {"text", 0, 6, false, false, false, 0},         {"robot", 11, 6, false, false, false, 0},
      {"location", 4, 6, false, false, true, 4},      {"file", 6, 6, true, false, true, 6},
  };
  for (const Case& c : cases) {
    Json::Value source;
    source["msg_type"] = c.msg_type;
    source["log_status"] = c.log_status;
    source["msg_body"] = "hello";
    source["from_id"] = "alice";
    source["from_client_type"] = 64;
    source["from_device_id"] = "dev";
    source["from_nick"] = "Alice";
    source["to_accid"] = "bob";
    source["client_msg_id"] = "old-id";
    source["msg_attach"] = "{\"md5\":\"\"}";
    if (c.with_path)
      source["local_res_path"] = image;
    const Json::Value out = Parse(Retweet(source));
    SCOPED_TRACE(c.name);
    // Parse reports no error itself, so bad output is caught here before members are read.
    ASSERT_TRUE(out.isObject());
    EXPECT_EQ(out.isMember("local_res_path"), c.keeps_path);
    EXPECT_EQ(out["msg_body"].asString(), c.body_emptied ? "" : "hello");
    EXPECT_EQ(out["msg_type"].asInt(), c.out_type);
    EXPECT_EQ(out["client_msg_id"].asString(), "new-id");
    EXPECT_EQ(out["res_id"].asString(), "new-id");
    EXPECT_EQ(out["talk_id"].asString(), "team9");
    EXPECT_EQ(out["to_accid"].asString(), "team9");
    EXPECT_EQ(out["to_type"].asInt(), 1);
    EXPECT_EQ(out["time"].asInt64(), 1234567);
    // The copy starts at 4 whatever the source had: 5, 6, 7 and 10 all end up here.
    EXPECT_EQ(out["log_status"].asInt(), 4);
    EXPECT_EQ(out["log_sub_status"].asInt(), 0);
    for (const char* sender : {"from_id", "from_client_type", "from_device_id", "from_nick"})
      EXPECT_FALSE(out.isMember(sender)) << sender;
  }
}

TEST(RetweetMessage, NotificationsAndNonObjects) {
  Json::Value notification;
  notification["msg_type"] = 5;
  EXPECT_EQ(Retweet(notification), "");
  // An array comes back unchanged and unparsable text becomes the word null, but the C function
  // below returns an empty string for both.
  EXPECT_EQ(TalkManager::CreateRetweetMessage("[1,2]", "n", 0, "b", "", 0), "[1,2]");
  EXPECT_EQ(TalkManager::CreateRetweetMessage("not json", "n", 0, "b", "", 0), "null");

  for (const char* source : {"not json", "[1]", ""}) {
    char* text = yub_talk_create_retweet_msg(source, "n", 0, "b", "", 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "") << source;
    // The returned buffer belongs to the caller even when it is empty, so it is released with the
    // library's own function.
    yub_global_free_str_buf(text);
  }
  // Null is accepted for every string argument and still gives an empty string, not a null
  // pointer.
  char* null_source = yub_talk_create_retweet_msg(nullptr, nullptr, 0, nullptr, nullptr, 0);
  EXPECT_STREQ(null_source, "");
  yub_global_free_str_buf(null_source);
}

TEST(RetweetMessage, RobotAnswerAndSettings) {
  Json::Value robot;
  robot["msg_type"] = 11;
  // With msgOut true the robot message becomes plain text, type 0; the robot row in the table
  // above, without it, stays 11. The source has no body, yet the copy gets an empty one.
  robot["msg_attach"] = "{\"msgOut\":true}";
  const Json::Value out = Parse(Retweet(robot, "{\"push_enable\":0,\"anti_spam_enable\":1}"));
  EXPECT_EQ(out["msg_type"].asInt(), 0);
  EXPECT_TRUE(out.isMember("msg_body"));
  EXPECT_EQ(out["msg_body"].asString(), "");
  EXPECT_EQ(out["push_enable"].asInt(), 0);
  EXPECT_EQ(out["anti_spam_enable"].asInt(), 1);
}

}  // namespace
}  // namespace yub
