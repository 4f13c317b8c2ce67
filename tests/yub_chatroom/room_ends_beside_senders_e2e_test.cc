// A room's ends (its exit, the library's clean-up) while host threads send
// room messages without a pause and the host's ack callback takes 200 µs
// under one host mutex, against the development server's chatroom link: each
// end comes within a few seconds whatever the threads do, the process does
// not grow while it comes, and every send is answered exactly once.
#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <map>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extension/json/json_reader.h"
#include "room_host.h"
#include "room_pair_fixture.h"
#include "support/poll_until.h"
#include "support/round_limit.h"
#include "support/send_flood.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace chatroom_ends_beside_senders_e2e {
namespace {

using testing_support::FloodAnswers;
using testing_support::FloodSenders;
using testing_support::FloodWatch;
using Clock = std::chrono::steady_clock;

constexpr int64_t kFirstRoom = 9700;
// The code of a request the room no longer answers: its end cut it short.
constexpr int kSdkNotReady = 20000;
constexpr int kMostSenders = 8;
// Sends one sender may make in a round: far more than a round makes.
constexpr size_t kMostPerSender = size_t{1} << 21;
// Sends made before the end is asked for, so that many are under way.
constexpr long kSentBefore = 20000;
// From the end's call to its end (the clean-up's return, the exit callback),
// on a loaded sanitizer build: the server answers the exit at once.
constexpr auto kEndLimit = std::chrono::seconds(15);
// What the process may grow by while the end comes: the allocator's keeping
// of freed blocks (the sanitizer's quarantine is 256 MiB), not what the
// sends made meanwhile hold.
constexpr long long kMostGrowthBytes = 384LL << 20;
// How long the host's ack callback takes, under the host's one mutex.
constexpr auto kCallbackTakes = std::chrono::microseconds(200);
// Only keeps a broken library from hanging the suite.
constexpr auto kRoundLimit = std::chrono::seconds(240);

// The host's one mutex, which all its callbacks take.
std::mutex& HostLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

// The host's ack callback: 200 µs of work under the host's mutex; inside each
// 20000 it asks for a clean-up too, which is refused (a library callback).
void OnAck(int64_t, int code, const char* msg, const char*, const void* user_data) {
  std::lock_guard<std::mutex> hold(HostLock());
  const Clock::time_point until = Clock::now() + kCallbackTakes;
  Json::Value value;
  (void)base::extension::ParseJson(msg ? msg : "", value);
  static_cast<FloodAnswers*>(const_cast<void*>(user_data))
      ->Heard(value.isObject() ? value["client_msg_id"].asString() : std::string(), code);
  if (code == 20000)
    yub_chatroom_cleanup();
  while (Clock::now() < until) {
  }
}

class ChatroomEndsBesideSendersE2E : public testing_support::RoomPairFixture {
 protected:
  ChatroomEndsBesideSendersE2E() : RoomPairFixture(kFirstRoom) {}

  void TearDown() override {
    yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
    RoomPairFixture::TearDown();
    // Only once the library is down: a round that failed may leave answers
    // on their way.
    kept_.clear();
  }

  enum class End { kExit, kCleanup };
  // One round per count of sending threads (1, 3, 8), each in a room of its
  // own, ended by `end`.
  void Rounds(End end, int64_t first_room) {
    int64_t room = first_room;
    for (const int senders_count : {1, 3, 8}) {
      ASSERT_NO_FATAL_FAILURE(Round(end, senders_count, room++));
    }
  }
  void Round(End end, int senders_count, int64_t room) {
    const std::string name = std::string(end == End::kExit ? "exit" : "clean-up") + " beside " +
                             std::to_string(senders_count) + " senders";
    const struct {
      const char* name;
      End end;
      int senders;
    } round = {name.c_str(), end, senders_count};
    SCOPED_TRACE(round.name);
    testing_support::RoundLimit limit(round.name, kRoundLimit);
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(room, Anonymity().c_str(), R"({"nick":"Host","random_id":1})"));
    ASSERT_TRUE(room_host_->WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200));
    kept_.push_back(std::make_unique<FloodAnswers>(kMostSenders, kMostPerSender));
    FloodAnswers& answers = *kept_.back();
    yub_chatroom_reg_send_msg_ack_cb(nullptr, OnAck, &answers);

    // Host threads sending to the room one message after the other, until
    // stopped.
    FloodSenders senders(round.senders, kMostPerSender, [room](int sender, size_t index) {
      yub_chatroom_send_msg(room, testing_support::FloodRoomMessage(sender, index).c_str());
    });
    // The room is busy: sends are acknowledged while many more are under
    // way. How long that takes follows the machine's load.
    ASSERT_TRUE(testing_support::PollWhileProgressing(
        [&] { return answers.taken() > 0 && senders.made() >= kSentBefore; },
        [&] { return static_cast<long long>(senders.made()) + answers.heard(); }));

    // The process's peak while the end comes, watched from a thread of its
    // own; it stops the senders once the end is late or the process grew too
    // much, so that a library that waits for them to stop still ends.
    FloodWatch watch(senders, [begun = Clock::now()](long long growth) {
      return Clock::now() - begun > kEndLimit || growth > kMostGrowthBytes;
    });
    const Clock::time_point called = Clock::now();
    bool ended = true;
    if (round.end == End::kExit) {
      yub_chatroom_exit(room);
      ended = room_host_->WaitForExit(room);
    } else {
      yub_chatroom_cleanup();
    }
    const Clock::time_point end = Clock::now();
    watch.End();
    senders.Stop();
    const long long took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - called).count();
    std::printf("%s: ended after %lld ms; %lld MiB grown meanwhile; %ld sends made, %ld answered by then\n",
                round.name, took_ms, watch.growth() >> 20, senders.made(), answers.heard());
    std::fflush(stdout);
    if (round.end == End::kCleanup) {
      yub_chatroom_init(nullptr);
      room_host_->Register();
    }
    ASSERT_TRUE(ended) << "no exit callback";
    EXPECT_FALSE(watch.gave_up()) << "the senders had to be stopped for the end to come";
    EXPECT_LT(end - called, kEndLimit) << took_ms << " ms to the end";
    EXPECT_LT(watch.growth(), kMostGrowthBytes) << (watch.growth() >> 20) << " MiB grown while the end came";

    // Every send is answered: by the server, by the end that cut it short,
    // by the door, or as one to a room that ended.
    EXPECT_TRUE(testing_support::PollWhileProgressing(
        [&] {
          long sent = 0;
          for (int sender = 0; sender < senders.count(); ++sender)
            sent += static_cast<long>(senders.sent(sender));
          return answers.heard() >= sent;
        },
        [&] { return static_cast<long long>(answers.heard()); }));
    EXPECT_EQ(answers.strangers(), 0);
    for (int sender = 0; sender < senders.count(); ++sender) {
      for (size_t index = 0; index < senders.sent(sender); ++index) {
        const unsigned heard = answers.count(sender, index);
        if (heard != 1) {
          ADD_FAILURE() << "send " << index << " of sender " << sender << " (" << senders.sent(sender)
                        << " made) answered " << heard << " times";
          break;
        }
      }
    }
  }

  // Each round's answers stay until the library is down.
  std::vector<std::unique_ptr<FloodAnswers>> kept_;
};

TEST_F(ChatroomEndsBesideSendersE2E, TheCleanupReturnsSoonWithMemoryFlatAndEverySendAnsweredOnce) {
  Rounds(End::kCleanup, kFirstRoom);
}

TEST_F(ChatroomEndsBesideSendersE2E, TheExitComesSoonWithMemoryFlatAndEverySendAnsweredOnce) {
  Rounds(End::kExit, kFirstRoom + 10);
}

// The host's ack callback of the next test: the first acknowledgement waits
// until the test lets it go, holding the room's thread; every send's code is
// kept by its client id.
struct HeldAcks {
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  std::map<std::string, std::vector<int>> codes;
};

void OnHeldAck(int64_t, int code, const char* msg, const char*, const void* user_data) {
  auto* acks = static_cast<HeldAcks*>(const_cast<void*>(user_data));
  Json::Value value;
  (void)base::extension::ParseJson(msg ? msg : "", value);
  std::unique_lock<std::mutex> hold(acks->lock);
  acks->codes[value.isObject() ? value["client_msg_id"].asString() : std::string()].push_back(code);
  if (!acks->released) {
    acks->holding = true;
    acks->changed.notify_all();
    acks->changed.wait(hold, [acks] { return acks->released; });
  }
  acks->changed.notify_all();
}

// Sends still queued on the room's thread when the host asks for the exit
// are not sent ahead of it: each is answered 20000 and the server never
// sees it, so the exit waits for none of them nor for their answers.
TEST_F(ChatroomEndsBesideSendersE2E, SendsStillQueuedWhenTheExitIsAskedAreAnsweredWithoutBeingSent) {
  constexpr int64_t kRoom = kFirstRoom + 20;
  constexpr int kQueued = 50;
  testing_support::RoundLimit limit("sends queued at an exit", std::chrono::seconds(120));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), R"({"nick":"Host","random_id":1})"));
  ASSERT_TRUE(room_host_->WaitForEnter(kRoom, kYUBChatRoomEnterStepRoomAuthOver, 200));
  HeldAcks acks;
  yub_chatroom_reg_send_msg_ack_cb(nullptr, OnHeldAck, &acks);
  yub_chatroom_send_msg(kRoom, testing_support::FloodRoomMessage(0, 0).c_str());
  {
    std::unique_lock<std::mutex> hold(acks.lock);
    ASSERT_TRUE(acks.changed.wait_for(hold, std::chrono::seconds(60), [&] { return acks.holding; }));
  }
  const size_t accepted_before = server_.chatroom_link().messages().accepted();
  for (size_t index = 1; index <= kQueued; ++index)
    yub_chatroom_send_msg(kRoom, testing_support::FloodRoomMessage(0, index).c_str());
  yub_chatroom_exit(kRoom);
  {
    std::lock_guard<std::mutex> hold(acks.lock);
    acks.released = true;
    acks.changed.notify_all();
  }
  ASSERT_TRUE(room_host_->WaitForExit(kRoom));
  {
    std::unique_lock<std::mutex> hold(acks.lock);
    ASSERT_TRUE(acks.changed.wait_for(hold, std::chrono::seconds(60), [&] {
      return acks.codes.size() == static_cast<size_t>(kQueued) + 1;
    }));
    EXPECT_EQ(acks.codes["s0-0"], std::vector<int>{200});
    for (size_t index = 1; index <= kQueued; ++index)
      EXPECT_EQ(acks.codes["s0-" + std::to_string(index)], std::vector<int>{kSdkNotReady}) << index;
  }
  EXPECT_EQ(server_.chatroom_link().messages().accepted(), accepted_before);
}

}  // namespace
}  // namespace chatroom_ends_beside_senders_e2e
