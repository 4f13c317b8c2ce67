// Every body of the two carried-through services (video call, data tunnel)
// against bytes written by the test server's own writer: each request as it
// is marshalled, each push as its callback receives it, and what each answer
// echoes of its request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/dev_call_relay.h"
#include "devserver/link/loopback_wire.h"
#include "plain_service_harness.h"
#include "yub_service/service/datatun/datatun_service.h"
#include "yub_service/service/videochat/videochat_service.h"

namespace signal_test {
namespace {

using namespace testing_support;  // NOLINT: the wire writers
using yub::service::DataTunService;
using yub::service::VideoChatService;
namespace svc = yub::service;

// Pins the byte layout of video-call and data-tunnel bodies. Requests are marshalled and compared
// with strings that the Bytes class assembles from chained writer calls. Pushes go the other way:
// a test registers a Keep callback, feeds built bytes through the fixture's Push and checks the
// parameter that was kept. For answers, the fixture's Answer takes a request and a reply body and
// returns what the callback saw, which separates echoed fields from those read off the wire. A
// callback has to be registered before its push, and a counter shared within each push test
// confirms the deliveries.
std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// Bytes built from writer calls, in order.
class Bytes {
 public:
  Bytes& U8(uint8_t value) { return Raw(Byte(value)); }
  Bytes& U64(uint64_t value) { return Do([&](std::string* out) { PutU64(out, value); }); }
  Bytes& Text(const std::string& text) { return Do([&](std::string* out) { PutVarStr(out, text); }); }
  Bytes& Texts(const std::vector<std::string>& texts) { return Do([&](std::string* out) { PutTextList(out, texts); }); }
  Bytes& Numbers(const std::vector<uint64_t>& numbers) {
    // The count goes first, then each number at full width, so {4, 5} becomes the count 2 followed
    // by two 64-bit numbers.
    PutVarint(&bytes_, static_cast<uint32_t>(numbers.size()));
    for (uint64_t number : numbers)
      PutU64(&bytes_, number);
    return *this;
  }
  Bytes& Ids(const std::map<uint64_t, std::string>& ids) { return Do([&](std::string* out) { PutIdMap(out, ids); }); }
  Bytes& Bag(const WireBag& bag) { return Raw(WriteBag(bag)); }
  Bytes& Bags(const std::vector<WireBag>& bags) {
    PutVarint(&bytes_, static_cast<uint32_t>(bags.size()));
    for (const WireBag& bag : bags)
      bytes_ += WriteBag(bag);
    return *this;
  }
  Bytes& Raw(const std::string& raw) {
    bytes_ += raw;
    return *this;
  }
  // Implicit, so that a finished chain can stand where a std::string is expected, such as
  // Row::expected or the body given to Push. It returns a copy, which outlives the temporary
  // object the chain started from.
  operator std::string() const { return bytes_; }  // NOLINT: a built body is its bytes

 private:
  // Lends the buffer to a writer that appends through a pointer, then returns the object, so that
  // calls can be chained in wire order.
  template <typename Write>
  Bytes& Do(Write write) {
    write(&bytes_);
    return *this;
  }
  std::string bytes_;
};

// Builds a property with a single entry. The type is written with its full namespace because this
// function takes the short name.
base::core::Property Property(uint32_t tag, const std::string& value) {
  base::core::Property property;
  property.put_string(tag, value);
  return property;
}

TEST(CarriedWire, EveryRequestOfBothKinds) {
  // Both sides are held as finished strings, and name tells which request a mismatch belongs to.
  struct Row {
    const char* name;
    std::string marshalled;
    std::string expected;
  };
  // The fields get different values, so two of them swapped on the wire would change the bytes.
  svc::VChatStartInfo start;
  start.byte = 2;
  start.text_list = {"bob"};
  start.text1 = "a";
  start.text2 = "b";
  start.property = Property(3, "x");
  start.text3 = "c";
  // Each expected chain gives the fields in wire order. Similar values are not always written
  // alike: the video join sends its bool as a bag with "0" under tag 1, while the callee acks and
  // the video channel creation use a single byte. An empty list still takes its count, as the
  // closing zero byte of the last row shows.
  const Row rows[] = {
      {"video start", Marshalled(svc::VideoChatStartRequest({start})),
       Bytes().U8(2).Texts({"bob"}).Text("a").Text("b").Bag({{3, "x"}}).Text("c")},
      {"video keep calling", Marshalled(svc::VideoChatKeepCallingRequest({5, {"bob", "carol"}, 7})),
       Bytes().U8(5).Texts({"bob", "carol"}).U64(7)},
      {"video callee ack", Marshalled(svc::VideoChatCalleeAckRequest({"a", 7, 3, true, "b"})),
       Bytes().Text("a").U64(7).U8(3).U8(1).Text("b")},
      {"video hang-up", Marshalled(svc::VideoChatHangupRequest({7})), Bytes().U64(7)},
      {"video control", Marshalled(svc::VideoChatControlRequest({7, 9})), Bytes().U64(7).U8(9)},
      {"video validate", Marshalled(svc::VideoChatValidateChannelidRequest({7, "t"})), Bytes().U64(7).Text("t")},
      {"video create channel", Marshalled(svc::VideoChatCreateChannelRequest({"n", "a", true, "b"})),
       Bytes().Text("n").Text("a").U8(1).Text("b")},
      {"video join channel", Marshalled(svc::VideoChatJoinChannelRequest({"n", false, "t"})),
       Bytes().Text("n").Bag({{1, "0"}}).Text("t")},
      {"video lost members", Marshalled(svc::VideoChatQueryLoseMemebersRequest({"n", {4, 5}})),
       Bytes().Text("n").Numbers({4, 5})},
      {"tunnel create", Marshalled(svc::DataTunCreateRequest({{"two"}, {"one"}, "a", "b", Property(1, "p")})),
       Bytes().Texts({"two"}).Texts({"one"}).Text("a").Text("b").Bag({{1, "p"}})},
      {"tunnel keep calling", Marshalled(svc::DataTunKeepCallingRequest({{"bob"}, 7})),
       Bytes().Texts({"bob"}).U64(7)},
      {"tunnel callee ack", Marshalled(svc::DataTunCalleeAckRequest({7, false})), Bytes().U64(7).U8(0)},
      {"tunnel close", Marshalled(svc::DataTunCloseRequest({7})), Bytes().U64(7)},
      {"tunnel control", Marshalled(svc::DataTunControlRequest({7, 0, "go"})), Bytes().U64(7).U8(0).Text("go")},
      {"tunnel create channel", Marshalled(svc::DataTunCreateChannelRequest({"n", "t"})), Bytes().Text("n").Text("t")},
      {"tunnel join channel", Marshalled(svc::DataTunJoinChannelRequest({"n"})), Bytes().Text("n")},
      {"tunnel lost members", Marshalled(svc::DataTunQueryLoseMemebersRequest({"n", {}})), Bytes().Text("n").U8(0)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.marshalled, row.expected) << row.name;
}

// A callback that keeps the parameter it receives, which must be a `Param`.
template <typename Param>
svc::ReplyCallback Keep(Param* kept, int* calls) {
  // The two pointers are captured by value and written through on each call, so their targets must
  // live for as long as a push can still arrive.
  return [kept, calls](base::core::IAsynCallbackParam* p) {
    auto* param = dynamic_cast<Param*>(p);
    // A failed ASSERT leaves this lambda, not the test. The counter is then not raised, so the
    // closing check of calls fails as well.
    ASSERT_NE(param, nullptr);
    *kept = *param;
    ++*calls;
  };
}

using VideoChatCarriedTest = PlainServiceTest<VideoChatService>;
using DataTunCarriedTest = PlainServiceTest<DataTunService>;

TEST_F(VideoChatCarriedTest, PushesReachTheirCallbacksAsCarried) {
  int calls = 0;
  svc::VideoChatCalleeAckNotifyParam ack;
  service_->RegisterCalleeAckNotifyCallback(Keep(&ack, &calls));
  // Push gives back OnPacket's result, or -1 when reading threw, so a body that ends too early is
  // noticed here before the fields are compared.
  EXPECT_EQ(Push(5, Bytes().Text("bob").U64(7).U8(3).U8(1)), 0);
  EXPECT_EQ(ack.text, "bob");
  EXPECT_EQ(ack.channel_id, 7u);
  EXPECT_EQ(ack.byte, 3);
  EXPECT_TRUE(ack.accept);

  svc::VideoChatNotifyCallNoticeParam notice;
  service_->RegisterCallNoticeNotifyCallback(Keep(&notice, &calls));
  EXPECT_EQ(Push(11, Bytes().Bag({{1, "7"}, {3, "hangup"}})), 0);
  EXPECT_EQ(notice.property.get_string(3), "hangup");

  svc::VideoChatNotifyOlAckSyncParam sync;
  service_->RegisterOlAckSyncNotifyCallback(Keep(&sync, &calls));
  // The bytes 1, 2 and 3 show which one lands in which field. The middle one is read as a bool, so
  // 2 becomes true.
  EXPECT_EQ(Push(12, Bytes().U64(7).U64(8).U8(1).U8(2).U8(3)), 0);
  EXPECT_EQ(sync.number1, 7u);
  EXPECT_EQ(sync.number2, 8u);
  EXPECT_EQ(sync.byte1, 1);
  EXPECT_TRUE(sync.flag);
  EXPECT_EQ(sync.byte2, 3);

  svc::VideoChatMemberJoinNotifyParam joined;
  service_->RegisterMemberJoinNotifyCallback(Keep(&joined, &calls));
  EXPECT_EQ(Push(15, Bytes().U64(7).Ids({{2, "bob"}})), 0);
  EXPECT_EQ(joined.number, 7u);
  EXPECT_EQ(joined.id_map, (svc::IdMap{{2, "bob"}}));
  // Four pushes with one call each; a push delivered twice, or to a second callback, would raise
  // the sum.
  EXPECT_EQ(calls, 4);
}

TEST_F(DataTunCarriedTest, PushesReachTheirCallbacksAsCarried) {
  int calls = 0;
  svc::DataTunCalleeAckNotifyParam ack;
  service_->RegisterCalleeAckNotifyCallback(Keep(&ack, &calls));
  // The number comes first on the wire, the text first in the parameter.
  EXPECT_EQ(Push(5, Bytes().U64(7).Text("bob").U8(1)), 0);
  EXPECT_EQ(ack.text, "bob");
  EXPECT_EQ(ack.number, 7u);
  EXPECT_TRUE(ack.accept);

  svc::DataTunNotifyOlAckSyncParam sync;
  service_->RegisterOlAckSyncNotifyCallback(Keep(&sync, &calls));
  // The flag directly follows the numbers and a bag closes the body, whereas the video service's
  // sync push has a byte on each side of its flag. The command number differs too, 6 here and 12
  // there.
  EXPECT_EQ(Push(6, Bytes().U64(7).U64(8).U8(0).Bag({{1, "bob"}})), 0);
  EXPECT_EQ(sync.number2, 8u);
  EXPECT_FALSE(sync.flag);
  EXPECT_EQ(sync.property.get_string(1), "bob");

  svc::DataTunCloseNotifyParam closed;
  service_->RegisterCloseNotifyCallback(Keep(&closed, &calls));
  EXPECT_EQ(Push(9, Bytes().U64(7).U64(8).Text("bob")), 0);
  EXPECT_EQ(closed.number1, 7u);
  EXPECT_EQ(closed.text, "bob");

  svc::DataTunFinishNoticeParam finished;
  service_->RegisterTunFinishNotifyCallback(Keep(&finished, &calls));
  // Command numbers have their meaning per service: 12 is the finish notice here but the ack sync
  // in the video service.
  EXPECT_EQ(Push(12, Bytes().Bag({{2, "bob"}})), 0);
  EXPECT_EQ(finished.property.get_string(2), "bob");

  svc::DataTunMemberJoinNotifyParam joined;
  service_->RegisterMemberJoinNotifyCallback(Keep(&joined, &calls));
  EXPECT_EQ(Push(15, Bytes().U64(7).Ids({{2, "bob"}, {3, "carol"}})), 0);
  EXPECT_EQ(joined.id_map.size(), 2u);
  EXPECT_EQ(calls, 5);
}

// Control and keep-calling answers echo the request, and a keep-calling reply
// is read only on 200.
TEST_F(VideoChatCarriedTest, ControlAndKeepCallingAnswers) {
  // The reply is empty, so channel 7 and control 9 can come from nowhere but the request, while
  // res_code carries the frame's 408.
  auto control = Answer<svc::VideoChatCtrlResParam>(VideoChatService::kControl,
                                                    svc::VideoChatControlRequest({7, 9}), "", 408);
  EXPECT_EQ(control.res_code, 408);
  EXPECT_EQ(control.channel_id, 7u);
  EXPECT_EQ(control.control, 9);

  const svc::VideoChatKeepCallingRequest keep({1, {"bob"}, 7});
  // The request names bob and the reply carol, which tells a list read from the reply apart from
  // an echoed one.
  const std::string reply = Bytes().Texts({"carol"});
  auto kept = Answer<svc::VideoChatKeepCallingResParam>(VideoChatService::kKeepCalling, keep, reply);
  EXPECT_EQ(kept.channel_id, 7u);
  EXPECT_EQ(kept.text_list, svc::TextList{"carol"});
  // The same readable reply under 500 leaves the list empty, yet the channel id is still filled
  // in.
  kept = Answer<svc::VideoChatKeepCallingResParam>(VideoChatService::kKeepCalling, keep, reply, 500);
  EXPECT_EQ(kept.channel_id, 7u);
  EXPECT_TRUE(kept.text_list.empty());
}

TEST_F(DataTunCarriedTest, ControlAndKeepCallingAnswers) {
  // An empty body is enough even at 200, because the channel and the text "go" are taken from the
  // request.
  auto control =
      Answer<svc::DataTunCtrlResParam>(DataTunService::kControl, svc::DataTunControlRequest({7, 0, "go"}), "", 200);
  EXPECT_EQ(control.channel_id, 7u);
  EXPECT_EQ(control.data, "go");

  const svc::DataTunKeepCallingRequest keep({{"bob"}, 7});
  // The reply holds nothing but the list, so channel 7 must be the request's.
  auto kept = Answer<svc::DataTunKeepCallingResParam>(DataTunService::kKeepCalling, keep, Bytes().Texts({"carol"}));
  EXPECT_EQ(kept.channel_id, 7u);
  EXPECT_EQ(kept.text_list, svc::TextList{"carol"});
}

}  // namespace
}  // namespace signal_test
