// The video-call service's bodies and its answers and pushes, each checked
// against bytes written by the test server's own writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/dev_call_relay.h"
#include "devserver/link/loopback_wire.h"
#include "plain_service_harness.h"
#include "yub_service/service/videochat/videochat_service.h"

namespace signal_test {
namespace {

using namespace testing_support;  // NOLINT: the wire writers
using yub::service::VideoChatService;
namespace svc = yub::service;

// Built by length, so the value 0 gives a string of one zero byte; a string made from a C literal
// would end there and be empty.
std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// Each expected body is put together field by field with the test server's writer, so a request
// that changes the order or width of a field no longer matches. Fields left unset are still
// written, as an empty text or a zero byte.
TEST(VideoChatWire, Requests) {
  svc::VideoChatStartRequest start;
  start.info.byte = 2;
  start.info.text_list = {"bob", "carol"};
  start.info.text1 = "t1";
  start.info.property.put_string(3, "x");
  std::string expected = Byte(2);
  PutTextList(&expected, {"bob", "carol"});
  PutVarStr(&expected, "t1");
  PutVarStr(&expected, "");
  expected += WriteBag({{3, "x"}});
  PutVarStr(&expected, "");
  EXPECT_EQ(Marshalled(start), expected);

  for (int flag : {0, 1, 2}) {
    svc::VideoChatCreateChannelRequest create;
    create.channel_name = "n";
    // Only 1 compares equal, so 0 and 2 both set false and expect the byte 0.
    create.flag = flag == 1;
    std::string bytes;
    PutVarStr(&bytes, "n");
    PutVarStr(&bytes, "");
    bytes += Byte(flag == 1 ? 1 : 0);
    PutVarStr(&bytes, "");
    EXPECT_EQ(Marshalled(create), bytes) << flag;
  }

  for (bool flag : {true, false}) {
    svc::VideoChatJoinChannelRequest join;
    join.channel_name = "n";
    join.flag = flag;
    std::string bytes;
    PutVarStr(&bytes, "n");
    // Joining sends its flag as the text "1" or "0" under number 1 of a property bag, where
    // creating a channel sends a plain byte.
    bytes += WriteBag({{1, flag ? "1" : "0"}});
    PutVarStr(&bytes, "");
    EXPECT_EQ(Marshalled(join), bytes);
  }

  svc::VideoChatQueryLoseMemebersRequest lose;
  lose.channel_name = "n";
  std::string bytes;
  PutVarStr(&bytes, "n");
  EXPECT_EQ(Marshalled(lose), bytes + Byte(0));

  svc::VideoChatCalleeAckRequest ack;
  ack.text1 = "a";
  ack.channel_id = 7;
  ack.byte = 3;
  ack.accept = true;
  bytes.clear();
  PutVarStr(&bytes, "a");
  PutU64(&bytes, 7);
  bytes += Byte(3) + Byte(1);
  PutVarStr(&bytes, "");
  EXPECT_EQ(Marshalled(ack), bytes);
}

using VideoChatServiceTest = PlainServiceTest<VideoChatService>;

// Holds the numbers 1 to 3, the lists "l0" to "l3", a map and one or two texts. Without the last
// text the body simply ends early, which the reader has to accept.
std::string StartReply(bool with_last_text) {
  std::string body;
  PutU64(&body, 1);
  PutU64(&body, 2);
  PutU64(&body, 3);
  for (int i = 0; i < 4; ++i)
    PutTextList(&body, {"l" + std::to_string(i)});
  PutIdMap(&body, {{5, "five"}});
  PutVarStr(&body, "nine");
  if (with_last_text)
    PutVarStr(&body, "ten");
  return body;
}

TEST_F(VideoChatServiceTest, AnswersEchoTheRequestAndReadOnlyA200Body) {
  svc::VideoChatStartRequest start;
  start.info.byte = 4;
  start.info.text_list = {"bob"};
  auto started = Answer<svc::VideoChatStartResParam>(VideoChatService::kStart, start, StartReply(false));
  EXPECT_EQ(started.byte, 4);
  EXPECT_EQ(started.number3, 3u);
  // The reply counts its lists from 0 and the result from 1, so list4 holds "l3".
  EXPECT_EQ(started.list4, svc::TextList{"l3"});
  EXPECT_EQ(started.text1, "nine");
  EXPECT_EQ(started.text2, "");
  EXPECT_EQ(Answer<svc::VideoChatStartResParam>(VideoChatService::kStart, start, StartReply(true)).text2, "ten");
  // The body is complete, but the code is 500: number1 stays 0 although the body says 1, while
  // byte and request_list still come from the request.
  started = Answer<svc::VideoChatStartResParam>(VideoChatService::kStart, start, StartReply(true), 500);
  EXPECT_EQ(started.res_code, 500);
  EXPECT_EQ(started.byte, 4);
  EXPECT_EQ(started.request_list, svc::TextList{"bob"});
  EXPECT_EQ(started.number1, 0u);
  EXPECT_TRUE(started.list1.empty());

  svc::VideoChatCreateChannelRequest create;
  create.channel_name = "room";
  std::string id;
  PutU64(&id, 77);
  auto created = Answer<svc::VideoChatCreateChannelResParam>(VideoChatService::kCreateChannel, create, id);
  EXPECT_EQ(created.channel_id, 77u);
  created = Answer<svc::VideoChatCreateChannelResParam>(VideoChatService::kCreateChannel, create, id, 500);
  EXPECT_EQ(created.channel_name, "room");
  EXPECT_EQ(created.channel_id, 0u);

  svc::VideoChatHangupRequest hangup;
  hangup.channel_id = 9;
  // The body is empty, so the 9 can only have come from the request.
  EXPECT_EQ(Answer<svc::VideoChatHangupResParam>(VideoChatService::kHangup, hangup, "", 408).channel_id, 9u);

  // Two eight-byte numbers come first, so the cut after twelve bytes at the end of this test falls
  // in the middle of the second.
  std::string joined;
  PutU64(&joined, 1);
  PutU64(&joined, 2);
  PutIdMap(&joined, {{3, "x"}});
  PutVarStr(&joined, "a");
  PutVarStr(&joined, "b");
  PutVarStr(&joined, "c");
  svc::VideoChatJoinChannelRequest join;
  join.channel_name = "room";
  auto join_param = Answer<svc::VideoChatJoinChannelResParam>(VideoChatService::kJoinChannel, join, joined);
  EXPECT_EQ(join_param.text3, "c");
  EXPECT_EQ(join_param.id_map, (svc::IdMap{{3, "x"}}));
  // A body cut short is no answer.
  EXPECT_EQ(Answer<svc::VideoChatJoinChannelResParam>(VideoChatService::kJoinChannel, join, joined.substr(0, 12))
                .res_code,
            408);
}

// Builds an incoming call for the given channel. Without last_text the property bag ends the body,
// so dropping the last bytes cuts into that bag.
std::string StartPush(uint64_t channel_id, bool last_text) {
  std::string body;
  PutU64(&body, 1);
  body += Byte(2);
  PutU64(&body, channel_id);
  PutVarStr(&body, "alice");
  PutU64(&body, 0);
  for (int i = 0; i < 3; ++i)
    PutTextList(&body, {});
  // Two entries under one number: the second text stays.
  PutVarint(&body, 2);
  // In each entry of the map the text comes before its number. Both entries use number 1, and the
  // test expects "b" to remain.
  PutVarStr(&body, "a");
  PutU64(&body, 1);
  PutVarStr(&body, "b");
  PutU64(&body, 1);
  PutVarStr(&body, "");
  PutVarStr(&body, "");
  body += WriteBag({{1, "p"}});
  if (last_text)
    PutVarStr(&body, "last");
  return body;
}

TEST_F(VideoChatServiceTest, IncomingCallsAreAnnouncedOncePerChannel) {
  std::vector<svc::VideoChatBeCalledParam> calls;
  // Not registered: not read, not remembered.
  EXPECT_EQ(Push(2, StartPush(5, false)), 0);
  // This broken body returns 0 because nobody listens yet; once a callback is registered, a body
  // that cannot be read returns -1.
  EXPECT_EQ(Push(2, "\xff"), 0);
  service_->RegisterStartNotifyCallback(
      [&](base::core::IAsynCallbackParam* p) { calls.push_back(*dynamic_cast<svc::VideoChatBeCalledParam*>(p)); });
  EXPECT_EQ(Push(2, StartPush(5, false)), 0);
  // Channel 5 was announced by the push before, so this one is accepted with 0 but adds no call.
  // The second entry in calls is channel 6.
  EXPECT_EQ(Push(2, StartPush(5, true)), 0);
  EXPECT_EQ(Push(2, StartPush(6, true)), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].channel_id, 5u);
  EXPECT_EQ(calls[0].text4, "");
  EXPECT_EQ(calls[0].id_map, (svc::IdMap{{1, "b"}}));
  EXPECT_EQ(calls[1].text4, "last");
  // A property cut short fails the read although it is never handed on.
  const std::string whole = StartPush(7, false);
  EXPECT_EQ(Push(2, whole.substr(0, whole.size() - 2)), -1);
  // The failed read must not mark channel 7 as announced, or this whole push would be swallowed
  // and calls would stay at two.
  EXPECT_EQ(Push(2, whole), 0);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(VideoChatServiceTest, OtherPushes) {
  std::vector<int> heard;
  service_->RegisterHangupNotifyCallback([&](base::core::IAsynCallbackParam* p) {
    heard.push_back(static_cast<int>(dynamic_cast<svc::VideoChatHangupNotifyParam*>(p)->number1));
  });
  service_->RegisterControlNotifyCallback([&](base::core::IAsynCallbackParam* p) {
    heard.push_back(dynamic_cast<svc::VideoChatCtrlNotifyParam*>(p)->control);
  });
  std::string hangup;
  PutU64(&hangup, 11);
  PutVarStr(&hangup, "x");
  PutU64(&hangup, 0);
  // A code other than 200 is handed straight back and the callback is not run, so 11 appears just
  // once in heard.
  EXPECT_EQ(Push(7, hangup, 404), 404);
  EXPECT_EQ(Push(7, hangup), 0);
  std::string control;
  PutVarStr(&control, "x");
  // 200 does not fit a signed byte, so finding it unchanged in heard shows that the value is read
  // as unsigned.
  control += Byte(200);
  PutU64(&control, 1);
  EXPECT_EQ(Push(9, control), 0);
  EXPECT_EQ(heard, (std::vector<int>{11, 200}));
  service_->RegisterHangupNotifyCallback(nullptr);
  // With the callback taken back, even a body too short for its first number returns 0, since it
  // is not read.
  EXPECT_EQ(Push(7, "\x01"), 0);
  // The 2 differs from both the 0 of an ignored push and the -1 of a body that fails to read.
  EXPECT_EQ(Push(3, ""), 2);
  EXPECT_EQ(Push(17, ""), 2);
}

}  // namespace
}  // namespace signal_test
