// Host threads sending texts without a pause to a server that reads slowly,
// through the C interface, the link behind a relay that lets about 500 texts
// a second through (and, in one row, reads nothing for a while): a text's
// place in the core's pace lasts until its ack, so the host's threads go at
// the server's pace. Every text is answered 200 exactly once (none 408,
// though the resend interval is far shorter than the time the run takes),
// the server is sent at most a few hundred copies, and the texts under way
// at once, with what the core's pace holds for them, stay bounded meanwhile
// (the process's memory is shown beside: under a sanitizer it counts freed
// blocks kept, not what the texts hold). Custom notifications keep their
// places until answered too, and every place comes back.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/json/json_reader.h"
#include "support/poll_until.h"
#include "support/send_flood.h"
#include "support/throttled_relay.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_service/core_pace.h"
#include "yub_service/service/talk/talk_tags.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::DevTalkService;
using testing_support::FloodAnswers;
using testing_support::FloodSenders;
using Clock = std::chrono::steady_clock;

constexpr int kSenders = 4;
constexpr size_t kTextsEach = 1500;
// More than the pace lets be under way at once.
constexpr size_t kNotifications = 600;
// About 500 texts a second: a text's frame is some 70 bytes.
constexpr size_t kBytesPerSecond = 500 * 70;
// Far shorter than the run: a copy goes for every text whose ack has not
// come this long after it was sent, and a text without one after its tries
// is answered 408.
constexpr auto kResendAfter = std::chrono::seconds(2);
// The core's pace: texts under way beyond which a host's call waits, and
// what the host's threads may add past the check, some times over: a call
// goes on after 20 ms in which the core thread ran a host callback that did
// not end, which a loaded machine's scheduling can make of any callback. A
// flood makes thousands.
constexpr long kMostUnderWay = 256 + 16 * kSenders;
// Copies a run may cause all the same: the texts under way while the relay
// stops, should a loaded machine stretch that past the resend interval.
constexpr size_t kMostCopies = 300;

struct PaceRow {
  const char* name;
  // The relay reads nothing for this long once a fifth of the texts were
  // answered (0: it reads on).
  std::chrono::milliseconds stop;
};

const PaceRow kRows[] = {{"slow_reader", std::chrono::milliseconds(0)},
                         {"reader_that_stops", std::chrono::milliseconds(1500)}};

// Text `index` of `sender`.
std::string TextJson(int sender, size_t index) {
  char json[256];
  std::snprintf(json, sizeof json,
                R"({"msg_type":0,"to_type":0,"to_accid":"bob","client_msg_id":"%s","msg_body":"x"})",
                testing_support::FloodSendId(sender, index).c_str());
  return json;
}

void OnAck(const char* json, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(json ? json : "", ack);
  static_cast<FloodAnswers*>(const_cast<void*>(user_data))
      ->Heard(ack["msg_id"].isString() ? ack["msg_id"].asString() : std::string(),
              ack["rescode"].isInt() ? ack["rescode"].asInt() : -1);
}

// The library with its link behind a relay that lets `bytes_per_second`
// through, the ack callbacks counting into answers of their own.
class SendPaceFixture : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    yub::Timing().resend_after = base::TimeDelta::FromMilliseconds(
        std::chrono::duration_cast<std::chrono::milliseconds>(kResendAfter).count());
    yub::Timing().resend_scan = base::TimeDelta::FromMilliseconds(100);
  }

  // Starts the relay and the library and logs alice in through it; the
  // texts' acks count into `texts` answers (`senders` of `each`), the custom
  // notifications' into `notifications` (one sender's).
  bool StartThroughRelay(size_t bytes_per_second, int senders, size_t each, size_t notifications) {
    const std::string address = server_.link_address();
    relay_ = std::make_unique<testing_support::ThrottledRelay>(
        static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))), bytes_per_second);
    if (!relay_->Start() || !InitWithLinkAt(relay_->address()))
      return false;
    texts_ = std::make_shared<FloodAnswers>(senders, each);
    yub_talk_reg_ack_cb(nullptr, OnAck, texts_.get());
    notifications_ = std::make_shared<FloodAnswers>(1, notifications);
    yub_sysmsg_reg_custom_notification_ack_cb(nullptr, OnAck, notifications_.get());
    return NewHost().LoginAndWait("alice");
  }

  // Kept until after the clean-up, which may still answer.
  std::unique_ptr<testing_support::ThrottledRelay> relay_;
  std::shared_ptr<FloodAnswers> texts_;
  std::shared_ptr<FloodAnswers> notifications_;
};

class SendPaceE2E : public SendPaceFixture, public testing::WithParamInterface<PaceRow> {
 protected:
  // Texts the server was sent, and those of them that were copies of a text
  // it had been sent before.
  std::pair<size_t, size_t> SentAndCopies() const {
    std::set<std::string> ids;
    size_t sent = 0;
    for (const auto& frame : server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg)) {
      testing_support::WireReader reader(frame.body);
      ids.insert(testing_support::ReadBag(reader)[yub::kTalkTagClientMsgId]);
      ++sent;
    }
    return {sent, sent - ids.size()};
  }
};

TEST_P(SendPaceE2E, EveryTextIsAnswered200OnceWithFewCopiesAndBoundedWork) {
  const PaceRow& row = GetParam();
  // One more for sender 0: the last text, sent once the others were answered.
  ASSERT_TRUE(StartThroughRelay(kBytesPerSecond, kSenders, kTextsEach + 1, kNotifications));
  testing_support::ThrottledRelay& relay = *relay_;
  FloodAnswers& answers = *texts_;
  FloodAnswers& notified = *notifications_;

  const long total = static_cast<long>(kSenders * kTextsEach);
  const long long start_bytes = testing_support::ResidentBytes();
  long most_under_way = 0;
  size_t most_paced = 0;
  long long most_bytes = start_bytes;
  const Clock::time_point began = Clock::now();
  {
    FloodSenders senders(kSenders, kTextsEach, [](int sender, size_t index) {
      yub_talk_send_msg(TextJson(sender, index).c_str(), nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(testing_support::PollFloodThroughRelay(senders, answers, total, relay, row.stop, &most_under_way, [&] {
      most_paced = std::max(most_paced, yub::service::ImCorePace().queued());
      most_bytes = std::max(most_bytes, testing_support::ResidentBytes());
    })) << answers.heard() << " of " << total << " answered";
    senders.Stop();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  // The link keeps its order: once the server has acknowledged a last text,
  // it has read every copy sent before it.
  yub_talk_send_msg(TextJson(0, kTextsEach).c_str(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(testing_support::PollWhileProgressing([&] { return answers.count(0, kTextsEach) != 0; },
                                                    [&] { return static_cast<long long>(relay.forwarded()); }));
  EXPECT_EQ(answers.heard(), total + 1);
  const auto [sent, copies] = SentAndCopies();
  std::printf(
      "%s: %ld texts in %.1f s (%.0f a second), %zu copies, at most %ld under way and %zu in the pace, memory +%lld "
      "MiB\n",
      row.name, total, seconds, total / seconds, copies, most_under_way, most_paced, (most_bytes - start_bytes) >> 20);

  long twice = 0, never = 0;
  for (int sender = 0; sender < kSenders; ++sender)
    for (size_t index = 0; index < kTextsEach; ++index) {
      twice += answers.count(sender, index) > 1 ? 1 : 0;
      never += answers.count(sender, index) == 0 ? 1 : 0;
    }
  EXPECT_EQ(never, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(answers.strangers(), 0);
  // None 408, nor anything else.
  EXPECT_EQ(answers.taken(), total + 1);
  EXPECT_GE(sent, static_cast<size_t>(total + 1));
  EXPECT_LE(copies, kMostCopies);
  EXPECT_LE(most_under_way, kMostUnderWay);
  EXPECT_LE(most_paced, static_cast<size_t>(kMostUnderWay));

  for (size_t index = 0; index < kNotifications; ++index) {
    const std::string json = R"({"msg_type":100,"to_account":"bob","attach":"x","client_msg_id":")" +
                             testing_support::FloodSendId(0, index) + R"("})";
    yub_sysmsg_send_custom_notification(json.c_str(), nullptr);
  }
  EXPECT_TRUE(testing_support::PollWhileProgressing(
      [&] { return notified.heard() >= static_cast<long>(kNotifications); },
      [&] { return static_cast<long long>(relay.forwarded()); }));
  EXPECT_EQ(notified.taken(), static_cast<long>(kNotifications));
  EXPECT_EQ(notified.strangers(), 0);
  // Every send that ended gave its place back.
  EXPECT_TRUE(testing_support::PollUntil([] { return yub::service::ImCorePace().queued() == 0; }))
      << yub::service::ImCorePace().queued();
}

INSTANTIATE_TEST_SUITE_P(Rows, SendPaceE2E, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PaceRow>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// How a host's threads, held by a server that reads nothing, are let go.
enum class Release { kLinkLost, kLogout, kCleanup2 };

struct EndRow {
  const char* name;
  Release release;
};

const EndRow kEndRows[] = {
    {"link_lost", Release::kLinkLost}, {"logout", Release::kLogout}, {"cleanup2", Release::kCleanup2}};

// The logout's time-out here, and what an end may take beyond it on a loaded
// sanitizer build (the core looks at its requests' time-outs every 5 s): far
// less than the patience for a server that is there.
constexpr auto kLogoutTimeout = std::chrono::seconds(1);
constexpr auto kFewMore = std::chrono::seconds(10);
// Texts one thread may send in all: far more than a run makes.
constexpr size_t kMostEach = size_t{1} << 16;

class SendPaceEndsE2E : public SendPaceFixture, public testing::WithParamInterface<EndRow> {
 protected:
  void SetUp() override {
    SendPaceFixture::SetUp();
    // The resend queue's own interval: no text's expiry gives its place
    // back while an end is under way.
    yub::Timing().resend_after = base::TimeDelta();
  }
};

// Host threads sending without a pause are held while the server reads
// nothing; the link's loss, a logout or cleanup2 lets them go on within the
// logout's time-out and a few seconds, and no text is answered twice.
TEST_P(SendPaceEndsE2E, AServerThatReadsNothingHoldsNoEnd) {
  const EndRow& row = GetParam();
  yub::Timing().logout_timeout = base::TimeDelta::FromSeconds(kLogoutTimeout.count());
  ASSERT_TRUE(StartThroughRelay(0, kSenders, kMostEach, 1));
  relay_->StopReading();
  FloodSenders senders(kSenders, kMostEach, [](int sender, size_t index) {
    yub_talk_send_msg(TextJson(sender, index).c_str(), nullptr, nullptr, nullptr);
  });
  // Every place is taken and the host's threads wait for the server.
  ASSERT_TRUE(testing_support::PollUntil([] {
    return yub::service::ImCorePace().queued() >= 256 && yub::service::ImCorePace().waiting() == kSenders;
  }));
  const long made_then = senders.made();
  const Clock::time_point released = Clock::now();
  auto& logouts = NewSink<std::atomic<int>>();
  switch (row.release) {
    case Release::kLinkLost:
      server_.DropAll();
      break;
    case Release::kLogout:
      yub_client_logout(1, nullptr, [](const char*, const void* user_data) {
        static_cast<std::atomic<int>*>(const_cast<void*>(user_data))->fetch_add(1);
      }, &logouts);
      break;
    case Release::kCleanup2:
      yub_client_cleanup2(nullptr);
      break;
  }
  // The host's threads go on: a few hundred more texts made.
  EXPECT_TRUE(testing_support::PollUntil([&] { return senders.made() > made_then + 512; },
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             kLogoutTimeout + kFewMore + std::chrono::seconds(30))));
  const auto took = Clock::now() - released;
  senders.Stop();
  if (row.release == Release::kLogout) {
    EXPECT_TRUE(testing_support::PollUntil([&] { return logouts.load() == 1; }));
  }
  std::printf("%s: the host's threads went on after %lld ms\n", row.name,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, kLogoutTimeout + kFewMore);
  relay_->ReadAgain();
  SetLogined(false);
  Cleanup();
  long twice = 0, never = 0;
  for (int sender = 0; sender < kSenders; ++sender)
    for (size_t index = 0; index < senders.sent(sender); ++index) {
      twice += texts_->count(sender, index) > 1 ? 1 : 0;
      never += texts_->count(sender, index) == 0 ? 1 : 0;
    }
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(texts_->strangers(), 0);
  // After cleanup2 the library is down: calls made then answer nothing.
  if (row.release != Release::kCleanup2) {
    EXPECT_EQ(never, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SendPaceEndsE2E, testing::ValuesIn(kEndRows),
                         [](const testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

}  // namespace
