// Integers a host gives in JSON are read through the one integer reader, and
// a value it refuses (a fraction, a flag, a text, a number out of range) is
// refused as the function's family refuses unreadable input: never cut to a
// neighbour (0.9 to 0) or read as its default.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_tools.h"

namespace hostile_test {
namespace {

using testing_support::LoginHost;

// The values the integer reader refuses.
const char* const kNotIntegers[] = {"1.5", "0.9", "true", "\"1\"", "1e300", "-1e300"};

// Keeps only the result code, stored as an object such as {"code":414}, so the test can read it
// back from the host under the given kind.
void RecordCode(const char* kind, int code, const void* user_data) {
  Json::Value answer;
  answer["code"] = code;
  // The callbacks hand user data back as a const pointer, so the const is cast away here. The
  // pointer must be the LoginHost given to the call, still alive when the answer comes.
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add(kind, base::extension::WriteCompactJson(answer).c_str());
}
void RecordReceipt(int code, const char*, const char*, const void* user_data) {
  RecordCode("receipt", code, user_data);
}
// Has the same signature as RecordOnline but records under its own kind, so the two queries'
// answers are counted apart.
void RecordLocal(int code, const char*, int, const char*, const char*, const void* user_data) {
  RecordCode("local", code, user_data);
}
void RecordOnline(int code, const char*, int, const char*, const char*, const void* user_data) {
  RecordCode("online", code, user_data);
}
void RecordAudio(int code, const char*, const char*, const void* user_data) { RecordCode("audio", code, user_data); }

// `json` with `key` set to the value written as `value`.
std::string With(const char* json, const char* key, const char* value) {
  // The value is parsed as JSON, not stored as text, so it keeps its kind: true becomes a flag and
  // "1" in quotes a text. With("{}", "direction", "1.5") gives {"direction":1.5}.
  Json::Value object, given;
  EXPECT_TRUE(base::extension::ParseJson(json, object));
  EXPECT_TRUE(base::extension::ParseJson(value, given));
  object[key] = given;
  return base::extension::WriteCompactJson(object);
}

// Takes ownership of a string the library returned, copying it before the buffer is freed. Null
// becomes "(null)", so a comparison with the empty string tells the two apart.
std::string Take(char* text) {
  std::string copy = text ? text : "(null)";
  yub_global_free_str_buf(text);
  return copy;
}

class HostIntegersE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(StartLoggedIn(host_, "alice"));
  }
  // Its address is the user data of every asynchronous call in the test.
  LoginHost host_;
};

TEST_F(HostIntegersE2E, EachValueOfAnotherKindIsRefusedOnce) {
  // The three templates are complete apart from the one field replaced per call, so a refusal can
  // be traced to that field.
  constexpr char kReceipt[] = R"({"to_type":0,"from_id":"bob","client_msg_id":"m1","time":1700000000000})";
  constexpr char kAudio[] = R"({"mime":"aac","samp":"16000","url":"http://127.0.0.1/a.aac","dur":3})";
  constexpr char kForwarded[] =
      R"({"msg_type":1,"to_type":0,"to_accid":"bob","client_msg_id":"m2","msg_attach":"{}","log_status":2})";
  // Receipt, audio and online calls are made once per value and share this count. The local query
  // runs for two keys per value and needs its own: six values give 6 and 12.
  size_t asked = 0;
  size_t local_asked = 0;
  for (const char* value : kNotIntegers) {
    SCOPED_TRACE(value);
    ++asked;
    yub_msglog_send_receipt_async(With(kReceipt, "time", value).c_str(), nullptr, RecordReceipt, &host_);
    // Waiting for the running total before the next call of the kind makes back() this call's
    // answer.
    ASSERT_TRUE(host_.WaitForCount("receipt", asked));
    // Receipts report unreadable input as 10414, where the other three asynchronous calls use 414.
    EXPECT_EQ(host_.of("receipt").back().json["code"].asInt(), 10414);
    yub_tool_get_audio_text_async(With(kAudio, "dur", value).c_str(), nullptr, RecordAudio, &host_);
    ASSERT_TRUE(host_.WaitForCount("audio", asked));
    EXPECT_EQ(host_.of("audio").back().json["code"].asInt(), 414);
    for (const char* key : {"direction", "endtime"}) {
      yub_msglog_query_msg_async("bob", 0, 10, 0, With("{}", key, value).c_str(), RecordLocal, &host_);
      ASSERT_TRUE(host_.WaitForCount("local", ++local_asked));
      EXPECT_EQ(host_.of("local").back().json["code"].asInt(), 414) << key;
    }
    // The value is spliced in after a good 0, as in [0,1.5], so one bad element must refuse the
    // whole list.
    const std::string types = std::string(R"({"query_msg_type_list":[0,)") + value + "]}";
    yub_msglog_query_msg_online_async("bob", 0, 10, 0, 0, 0, false, false, types.c_str(), RecordOnline, &host_);
    ASSERT_TRUE(host_.WaitForCount("online", asked));
    EXPECT_EQ(host_.of("online").back().json["code"].asInt(), 414);
    for (const char* key : {"msg_type", "log_status"}) {
      // This call has no callback; refusal shows as an empty string, not null.
      EXPECT_EQ(Take(yub_talk_create_retweet_msg(With(kForwarded, key, value).c_str(), "m3", 0, "carol", "", 1)),
                "")
          << key;
    }
  }
  // Integral values (3.0 as well) are read.
  yub_msglog_send_receipt_async(With(kReceipt, "time", "1700000000000.0").c_str(), nullptr, RecordReceipt, &host_);
  ASSERT_TRUE(host_.WaitForCount("receipt", asked + 1));
  // Only the refusal code is ruled out; whatever else the request may report is left open.
  EXPECT_NE(host_.of("receipt").back().json["code"].asInt(), 10414);
  yub_tool_get_audio_text_async(With(kAudio, "dur", "3.0").c_str(), nullptr, RecordAudio, &host_);
  ASSERT_TRUE(host_.WaitForCount("audio", asked + 1));
  EXPECT_NE(host_.of("audio").back().json["code"].asInt(), 414);
  yub_msglog_query_msg_async("bob", 0, 10, 0, R"({"direction":1.0,"endtime":0})", RecordLocal, &host_);
  ASSERT_TRUE(host_.WaitForCount("local", local_asked + 1));
  EXPECT_EQ(host_.of("local").back().json["code"].asInt(), 200);
  yub_msglog_query_msg_online_async("bob", 0, 10, 0, 0, 0, false, false, R"({"query_msg_type_list":[0,1.0]})",
                                    RecordOnline, &host_);
  ASSERT_TRUE(host_.WaitForCount("online", asked + 1));
  EXPECT_EQ(host_.of("online").back().json["code"].asInt(), 200);
  Json::Value forwarded;
  ASSERT_TRUE(base::extension::ParseJson(
      Take(yub_talk_create_retweet_msg(With(kForwarded, "msg_type", "1.0").c_str(), "m3", 0, "carol", "", 1)),
      forwarded));
  // The receiver comes from the argument and replaces the "bob" of the JSON.
  EXPECT_EQ(forwarded["to_accid"].asString(), "carol");
  // Each call was answered once: the later answers came after the earlier.
  EXPECT_EQ(host_.of("receipt").size(), asked + 1);
  // With six refused values the totals are 7 here and 13 for the local queries.
  EXPECT_EQ(host_.of("audio").size(), asked + 1);
  EXPECT_EQ(host_.of("local").size(), local_asked + 1);
  EXPECT_EQ(host_.of("online").size(), asked + 1);
}

}  // namespace
}  // namespace hostile_test
