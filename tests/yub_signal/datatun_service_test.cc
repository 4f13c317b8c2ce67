// The data-tunnel service's bodies and its answers and pushes, each checked
// against bytes written by the test server's own writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/dev_call_relay.h"
#include "devserver/link/loopback_wire.h"
#include "plain_service_harness.h"
#include "yub_service/service/datatun/datatun_service.h"

namespace signal_test {
namespace {

using namespace testing_support;  // NOLINT: the wire writers
using yub::service::DataTunService;
namespace svc = yub::service;

// Tests the data-tunnel service with bodies put together field by field. The wire test compares
// marshalled requests with those bytes and needs no service. The fixture tests hand replies to
// Answer and notifications to Push, which run the service on the core thread, and then check the
// parameter its callback received. In the push test the order of steps matters, because a new
// tunnel is remembered once it has been delivered.
std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

TEST(DataTunWire, Requests) {
  svc::DataTunCreateRequest create;
  create.first_list = {"one"};
  create.second_list = {"two", "three"};
  create.text1 = "a";
  std::string expected;
  // second_list goes out ahead of first_list, the reverse of what the names suggest.
  PutTextList(&expected, {"two", "three"});
  PutTextList(&expected, {"one"});
  PutVarStr(&expected, "a");
  // Unset fields keep their place on the wire: the second text as an empty string, the property as
  // an empty bag.
  PutVarStr(&expected, "");
  expected += WriteBag({});
  EXPECT_EQ(Marshalled(create), expected);

  svc::DataTunControlRequest control;
  control.channel_id = 3;
  control.data = "go";
  std::string bytes;
  PutU64(&bytes, 3);
  // The control byte was not set, so its default 0 is expected between the id and the text.
  bytes += Byte(0);
  PutVarStr(&bytes, "go");
  EXPECT_EQ(Marshalled(control), bytes);
}

using DataTunServiceTest = PlainServiceTest<DataTunService>;

TEST_F(DataTunServiceTest, Answers) {
  svc::DataTunCreateRequest create;
  create.first_list = {"L1"};
  create.second_list = {"L2"};
  std::string reply;
  // The reply is three numbers, a counted list with one bag, a text list, an id map and a flag
  // byte. L1 and L2 do not occur in it, so the result can have them from the request alone.
  PutU64(&reply, 1);
  PutU64(&reply, 2);
  PutU64(&reply, 3);
  PutVarint(&reply, 1);
  reply += WriteBag({{4, "p"}});
  PutTextList(&reply, {"t"});
  PutIdMap(&reply, {{8, "e"}});
  reply += Byte(1);
  auto created = Answer<svc::DataTunCreateResParam>(DataTunService::kCreate, create, reply);
  EXPECT_EQ(created.request_second_list, svc::TextList{"L2"});
  EXPECT_EQ(created.request_first_list, svc::TextList{"L1"});
  EXPECT_TRUE(created.flag);
  EXPECT_EQ(created.text, "");
  ASSERT_EQ(created.properties.size(), 1u);
  EXPECT_EQ(created.properties.front().get_string(4), "p");

  svc::DataTunCreateChannelRequest channel;
  channel.channel_name = "room";
  // With 500 and no body, the name is still echoed while the id stays 0.
  auto failed = Answer<svc::DataTunCreateChannelResParam>(DataTunService::kCreateChannel, channel, "", 500);
  EXPECT_EQ(failed.channel_name, "room");
  EXPECT_EQ(failed.channel_id, 0u);

  std::string joined;
  PutU64(&joined, 1);
  PutU64(&joined, 2);
  PutIdMap(&joined, {});
  joined += WriteBag({{1, "x"}});
  // This text comes last, so it is read correctly when the fields before it were consumed at their
  // exact lengths.
  PutVarStr(&joined, "seven");
  svc::DataTunJoinChannelRequest join;
  join.channel_name = "room";
  EXPECT_EQ(Answer<svc::DataTunJoinChannelResParam>(DataTunService::kJoinChannel, join, joined).text, "seven");

  svc::DataTunCalleeAckRequest ack;
  ack.channel_id = 4;
  ack.accept = true;
  auto acked = Answer<svc::DataTunCalleeAckResParam>(DataTunService::kCalleeAck, ack, "", 20001);
  EXPECT_EQ(acked.res_code, 20001);
  EXPECT_EQ(acked.channel_id, 4u);
  EXPECT_TRUE(acked.accept);
}

std::string NewTunnel(uint64_t channel_id, bool whole) {
  std::string body;
  PutU64(&body, 1);
  PutVarStr(&body, "alice");
  PutU64(&body, channel_id);
  PutVarint(&body, 0);
  PutIdMap(&body, {});
  body += Byte(0);
  PutVarStr(&body, "t2");
  PutU64(&body, 8);
  PutVarStr(&body, "t3");
  if (whole)
    body += WriteBag({{1, "p"}});
  return body;
}

TEST_F(DataTunServiceTest, Pushes) {
  std::vector<svc::DataTunNewTunParam> tunnels;
  EXPECT_EQ(Push(3, NewTunnel(1, true)), 0);  // nobody listens: not remembered
  service_->RegisterNewTunNotifyCallback(
      [&](base::core::IAsynCallbackParam* p) { tunnels.push_back(*dynamic_cast<svc::DataTunNewTunParam*>(p)); });
  // Without its final property the push is unreadable and not remembered.
  EXPECT_EQ(Push(3, NewTunnel(1, false)), -1);
  // Both identical pushes return 0, but the callback runs once. Had the unheard or the cut-off
  // push above been remembered, tunnels would be empty here.
  EXPECT_EQ(Push(3, NewTunnel(1, true)), 0);
  EXPECT_EQ(Push(3, NewTunnel(1, true)), 0);
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_EQ(tunnels[0].channel_id, 1u);
  EXPECT_EQ(tunnels[0].number2, 8u);
  EXPECT_EQ(tunnels[0].text3, "t3");

  svc::DataTunCtrlNotifyParam control;
  service_->RegisterControlNotifyCallback(
      [&](base::core::IAsynCallbackParam* p) { control = *dynamic_cast<svc::DataTunCtrlNotifyParam*>(p); });
  // The byte 9 sits between the two texts; a reader that missed it would misread the second text
  // and the number.
  std::string body;
  PutVarStr(&body, "from");
  body += Byte(9);
  PutVarStr(&body, "data");
  PutU64(&body, 42);
  EXPECT_EQ(Push(11, body), 0);
  EXPECT_EQ(control.text1, "from");
  EXPECT_EQ(control.text2, "data");
  EXPECT_EQ(control.number, 42u);

  // An empty body under number 4 returns 2, which is neither the 0 of a delivered push nor the -1
  // of a failed read.
  EXPECT_EQ(Push(4, ""), 2);
  // The frame's code 404 comes back as the result, and the empty body causes no -1.
  EXPECT_EQ(Push(9, "", 404), 404);
}

}  // namespace
}  // namespace signal_test
