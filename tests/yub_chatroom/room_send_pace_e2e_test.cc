// Host threads sending room messages without a pause to a room whose server
// reads slowly, through the chatroom C interface, the room's link behind a
// relay that lets about 500 messages a second through (and, in one row,
// reads nothing for a while, longer than the pace's patience): a send's place
// in the room's pace lasts until its ack, and while the room is logged in
// host threads wait for it, so they go at the server's pace. Every send is
// answered 200 exactly once (none 408, though the resend interval is far
// shorter than the run), the server is sent few copies, and the sends under
// way stay bounded by the pace. Then the ends: while the server reads
// nothing and every place is taken, the room's exit, the library's clean-up
// or the link's loss lets the waiting host threads go on within a bound.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_room_messages.h"
#include "extension/json/json_reader.h"
#include "room_host.h"
#include "room_pair_fixture.h"
#include "support/poll_until.h"
#include "support/send_flood.h"
#include "support/throttled_relay.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace chatroom_send_pace_e2e {
namespace {

using testing_support::FloodAnswers;
using testing_support::FloodSenders;
using Clock = std::chrono::steady_clock;

constexpr int64_t kFirstRoom = 9800;
constexpr int kSenders = 4;
constexpr size_t kSendsEach = 1000;
// About 500 room messages a second: a send's frame is some 32 bytes.
constexpr size_t kBytesPerSecond = 500 * 32;
// Far shorter than the run: a copy goes for every send whose ack has not
// come this long after it was sent, and a send without one after its tries
// is answered 408.
constexpr int64_t kResendAfterMs = 2000;
// The room's pace: sends under way beyond which a host's call waits, and
// what the host's threads may add past the check, some times over: a call
// goes on after 2 ms in which the room's thread ran a host callback that did
// not end, which a loaded machine's scheduling can make of any callback. A
// flood makes thousands.
constexpr long kMostUnderWay = 256 + 16 * kSenders;
// Copies a run may cause all the same: the sends under way while the relay
// stops, should a loaded machine stretch that past the resend interval.
constexpr size_t kMostCopies = 300;
constexpr int kResultOk = 200;

void OnAck(int64_t, int code, const char* msg, const char*, const void* user_data) {
  Json::Value value;
  (void)base::extension::ParseJson(msg ? msg : "", value);
  static_cast<FloodAnswers*>(const_cast<void*>(user_data))
      ->Heard(value.isObject() ? value["client_msg_id"].asString() : std::string(), code);
}

// The library in a room whose link goes through a relay, the ack callbacks
// counting into answers of its own.
class RoomSendPaceFixture : public testing_support::RoomPairFixture {
 protected:
  RoomSendPaceFixture() : RoomPairFixture(kFirstRoom) {}

  void SetUp() override {
    yub_chatroom::service::SetRoomResendTiming({kResendAfterMs, 100});
    RoomPairFixture::SetUp();
  }
  void TearDown() override {
    RoomPairFixture::TearDown();
    yub_chatroom::service::SetRoomResendTiming({});
  }

  // Starts the relay letting `bytes_per_second` through, enters `room`
  // through it, the acks counting into answers of `senders` of `each`.
  bool EnterThroughRelay(int64_t room, size_t bytes_per_second, int senders, size_t each) {
    const std::string address = server_.chatroom_link().address();
    relay_ = std::make_unique<testing_support::ThrottledRelay>(
        static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))), bytes_per_second);
    if (!relay_->Start())
      return false;
    answers_ = std::make_unique<FloodAnswers>(senders, each);
    yub_chatroom_reg_send_msg_ack_cb(nullptr, OnAck, answers_.get());
    return yub_chatroom_enter_with_anoymity(room, Anonymity(relay_->address()).c_str(),
                                            R"({"nick":"Host","random_id":1})") &&
           room_host_->WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200);
  }

  // The room's pace while any of its sends is under way.
  static std::shared_ptr<base::core::CorePace> PaceOf(int64_t room) {
    return yub_chatroom::ChatRoomManager::RoomPaceOf(yub_chatroom::service::IYubCore_Get(room));
  }

  // Sends answered more than once and never, of `senders` threads that each
  // made `sent(sender)`.
  std::pair<long, long> TwiceAndNever(int senders, const std::function<size_t(int)>& sent) const {
    long twice = 0, never = 0;
    for (int sender = 0; sender < senders; ++sender)
      for (size_t index = 0; index < sent(sender); ++index) {
        twice += answers_->count(sender, index) > 1 ? 1 : 0;
        never += answers_->count(sender, index) == 0 ? 1 : 0;
      }
    return {twice, never};
  }

  // Kept until after the clean-up, which may still answer.
  std::unique_ptr<testing_support::ThrottledRelay> relay_;
  std::unique_ptr<FloodAnswers> answers_;
};

struct PaceRow {
  const char* name;
  // The relay reads nothing for this long once a fifth of the sends were
  // answered (0: it reads on): longer than the pace's patience.
  std::chrono::milliseconds stop;
};

const PaceRow kRows[] = {{"slow_reader", std::chrono::milliseconds(0)},
                         {"reader_that_stops", std::chrono::milliseconds(1500)}};

class RoomSendPaceE2E : public RoomSendPaceFixture, public testing::WithParamInterface<PaceRow> {};

TEST_P(RoomSendPaceE2E, EverySendIsAnswered200OnceWithFewCopiesAndBoundedWork) {
  const PaceRow& row = GetParam();
  const int64_t room = kFirstRoom;
  // One more for sender 0: the last send, made once the others were answered.
  ASSERT_TRUE(EnterThroughRelay(room, kBytesPerSecond, kSenders, kSendsEach + 1));
  testing_support::ThrottledRelay& relay = *relay_;
  FloodAnswers& answers = *answers_;

  const long total = static_cast<long>(kSenders * kSendsEach);
  long most_under_way = 0;
  size_t most_paced = 0;
  const Clock::time_point began = Clock::now();
  {
    FloodSenders senders(kSenders, kSendsEach, [room](int sender, size_t index) {
      yub_chatroom_send_msg(room, testing_support::FloodRoomMessage(sender, index).c_str());
    });
    EXPECT_TRUE(testing_support::PollFloodThroughRelay(senders, answers, total, relay, row.stop, &most_under_way, [&] {
      if (std::shared_ptr<base::core::CorePace> pace = PaceOf(room))
        most_paced = std::max(most_paced, pace->queued());
    })) << answers.heard() << " of " << total << " answered";
    senders.Stop();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  // The link keeps its order: once the server has acknowledged a last send,
  // it has read every copy sent before it.
  yub_chatroom_send_msg(room, testing_support::FloodRoomMessage(0, kSendsEach).c_str());
  EXPECT_TRUE(testing_support::PollWhileProgressing([&] { return answers.count(0, kSendsEach) != 0; },
                                                    [&] { return static_cast<long long>(relay.forwarded()); }));
  EXPECT_EQ(answers.heard(), total + 1);
  size_t sent = 0;
  for (const auto& frame : server_.chatroom_link().link().frames())
    sent += frame.sid == testing_support::DevChatRoomLink::kSid && frame.cid == testing_support::DevRoomMessages::kSend
                ? 1
                : 0;
  const size_t accepted = server_.chatroom_link().messages().accepted();
  const size_t copies = sent - std::min(sent, accepted);
  std::printf("%s: %ld sends in %.1f s (%.0f a second), %zu copies, at most %ld under way and %zu in the pace\n",
              row.name, total, seconds, total / seconds, copies, most_under_way, most_paced);

  const auto [twice, never] = TwiceAndNever(kSenders, [](int) { return kSendsEach; });
  EXPECT_EQ(never, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(answers.strangers(), 0);
  // None 408, nor anything else.
  EXPECT_EQ(answers.taken(), total + 1);
  EXPECT_EQ(accepted, static_cast<size_t>(total + 1));
  EXPECT_LE(copies, kMostCopies);
  EXPECT_LE(most_under_way, kMostUnderWay);
  EXPECT_LE(most_paced, static_cast<size_t>(kMostUnderWay));
  // Every send that ended gave its place back.
  EXPECT_TRUE(testing_support::PollUntil([&] {
    std::shared_ptr<base::core::CorePace> pace = PaceOf(room);
    return !pace || pace->queued() == 0;
  }));
}

INSTANTIATE_TEST_SUITE_P(Rows, RoomSendPaceE2E, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PaceRow>& info) { return std::string(info.param.name); });

// How a host's threads, held by a room's server that reads nothing, are let
// go.
enum class Release { kLinkLost, kExit, kCleanup };

struct EndRow {
  const char* name;
  Release release;
};

const EndRow kEndRows[] = {{"link_lost", Release::kLinkLost}, {"exit", Release::kExit}, {"cleanup", Release::kCleanup}};

// From the end to the host's threads going on, on a loaded sanitizer build:
// the old patience and a few seconds, far less than the patience for a
// server that is there.
constexpr auto kGoOnWithin = std::chrono::seconds(10);
// Sends one thread may make in all: far more than a run makes.
constexpr size_t kMostEach = size_t{1} << 16;

class RoomSendPaceEndsE2E : public RoomSendPaceFixture, public testing::WithParamInterface<EndRow> {
 protected:
  void SetUp() override {
    RoomSendPaceFixture::SetUp();
    // The resend queue's own interval: no send's expiry gives its place back
    // while an end is under way.
    yub_chatroom::service::SetRoomResendTiming({});
  }
};

// Host threads sending without a pause are held while the room's server
// reads nothing; the link's loss, the room's exit or the clean-up lets them
// go on within a few seconds, and no send is answered twice.
TEST_P(RoomSendPaceEndsE2E, AServerThatReadsNothingHoldsNoEnd) {
  const EndRow& row = GetParam();
  const int64_t room = kFirstRoom + 1 + static_cast<int64_t>(row.release);
  ASSERT_TRUE(EnterThroughRelay(room, 0, kSenders, kMostEach));
  relay_->StopReading();
  FloodSenders senders(kSenders, kMostEach, [room](int sender, size_t index) {
    yub_chatroom_send_msg(room, testing_support::FloodRoomMessage(sender, index).c_str());
  });
  // Every place is taken and the host's threads wait for the server.
  ASSERT_TRUE(testing_support::PollUntil([&] {
    std::shared_ptr<base::core::CorePace> pace = PaceOf(room);
    return pace && pace->queued() >= 256 && pace->waiting() == kSenders;
  }));
  const long made_then = senders.made();
  const Clock::time_point released = Clock::now();
  std::thread cleanup;
  switch (row.release) {
    case Release::kLinkLost:
      server_.chatroom_link().link().DropAll();
      break;
    case Release::kExit:
      yub_chatroom_exit(room);
      break;
    case Release::kCleanup:
      // It waits for the room's end, which the server does not answer.
      cleanup = std::thread([] { yub_chatroom_cleanup(); });
      break;
  }
  // The host's threads go on: a few hundred more sends made.
  EXPECT_TRUE(testing_support::PollUntil([&] { return senders.made() > made_then + 512; },
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             kGoOnWithin + std::chrono::seconds(30))));
  const auto took = Clock::now() - released;
  senders.Stop();
  std::printf("%s: the host's threads went on after %lld ms\n", row.name,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, kGoOnWithin);
  relay_->ReadAgain();
  if (cleanup.joinable())
    cleanup.join();
  // The library's end answers whatever is still under way.
  yub_chatroom_cleanup();
  yub_chatroom_init(nullptr);
  room_host_->Register();
  const auto [twice, never] = TwiceAndNever(senders.count(), [&](int sender) { return senders.sent(sender); });
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(answers_->strangers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RoomSendPaceEndsE2E, testing::ValuesIn(kEndRows),
                         [](const testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatroom_send_pace_e2e
