// cleanup2 while host threads send texts without a pause, through the C
// interface against the development messaging server: its logout and its end
// do not queue behind the texts of threads that keep calling, nor behind those
// they queued before, so it returns soon after its logout whatever the threads
// do, memory stays put while it waits, and every text is answered once. And
// nothing starts while its logout runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "c_sdk/common/yub_api_door.h"
#include "devserver/dev_auth_service.h"
#include "extension/json/json_reader.h"
#include "extension/memory/at_exit_manager.h"
#include "support/poll_until.h"
#include "support/round_limit.h"
#include "support/send_flood.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::DevAuthService;
using testing_support::LoginHost;
using testing_support::PollUntil;
using testing_support::RoundLimit;
using Clock = std::chrono::steady_clock;

constexpr int kSenders = 3;
// Texts one sender may send in all: far more than minutes of sending make.
constexpr size_t kMostPerSender = size_t{1} << 22;
// Texts sent before cleanup2 is called, so that many wait on the core thread.
constexpr int kSentBefore = 30000;
// From the server's sight of cleanup2's logout to cleanup2's return: the
// logout's answer, the clean-up and the door's last refusals, on a loaded
// sanitizer build.
constexpr auto kAfterLogoutLimit = std::chrono::seconds(15);
// What the process may grow by while cleanup2 runs: the allocator's own
// keeping of freed blocks (the sanitizer's quarantine is 256 MiB), not what
// the calls made meanwhile hold.
constexpr long long kMostGrowthBytes = 512LL << 20;
// Only keeps a broken library from hanging the suite.
constexpr auto kTestLimit = std::chrono::seconds(300);

std::string TextMessage(int sender, size_t index) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = testing_support::FloodSendId(sender, index);
  msg["msg_body"] = "x";
  return msg.toStyledString();
}

// What each text heard, by sender and index.
class Answers : public testing_support::FloodAnswers {
 public:
  Answers() : FloodAnswers(kSenders, kMostPerSender) {}
};

void OnAck(const char* text, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  if (!ack.isObject())
    return;
  static_cast<Answers*>(const_cast<void*>(user_data))->Heard(ack["msg_id"].asString(), ack["rescode"].asInt());
}

// What cleanup2's logout did while it ran: seen by the server, and when.
// Written by the watch's thread; read once the watch ended.
struct LogoutSight {
  bool seen = false;
  Clock::time_point at;
};

class Cleanup2BesideSendersE2E : public testing_support::YubDevServerFixture {
 protected:
  // Network up: the logout reaches the server.
  void SetUp() override { StartServer(Network::kUp); }
};

// The logout's time-out for as long as it lives, then the one before.
class ScopedLogoutTimeout {
 public:
  explicit ScopedLogoutTimeout(base::TimeDelta timeout) : before_(yub::Timing().logout_timeout) {
    yub::Timing().logout_timeout = timeout;
  }
  ~ScopedLogoutTimeout() { yub::Timing().logout_timeout = before_; }

 private:
  const base::TimeDelta before_;
};

TEST_F(Cleanup2BesideSendersE2E, ReturnsSoonAfterItsLogoutWithMemoryBoundedAndEveryTextAnsweredOnce) {
  RoundLimit limit("cleanup2 beside senders", kTestLimit);
  // What this measures starts when the server sees the logout. On a loaded
  // machine the server, in this process, reads the texts already on the
  // link seconds behind the senders, and the logout comes after them: its
  // time-out must not end it locally first.
  ScopedLogoutTimeout logout_timeout(base::TimeDelta::FromSeconds(120));
  LoginHost& host = NewHost();
  ASSERT_TRUE(StartLoggedIn(host, "alice"));
  Answers& answers = NewSink<Answers>();
  yub_talk_reg_ack_cb(nullptr, OnAck, &answers);
  // Per sender, how many of its texts returned before the clean-up finished
  // (its last step, once the door shut, included): each of those is owed its
  // answer. A sender writes only its own; the test reads them once stopped.
  std::vector<size_t> owed(kSenders);
  const unsigned long cleanups_before = yub::capi::Door::Get().Finished();
  testing_support::FloodSenders senders(kSenders, kMostPerSender, [&](int sender, size_t index) {
    yub_talk_send_msg(TextMessage(sender, index).c_str(), nullptr, nullptr, nullptr);
    if (yub::capi::Door::Get().Finished() == cleanups_before)
      owed[sender] = index + 1;
  });
  // The library is busy: texts are acknowledged while many more wait. How
  // long the senders take to make them follows the machine's load, so the
  // wait lasts for as long as they keep making texts.
  ASSERT_TRUE(testing_support::PollWhileProgressing(
      [&] { return answers.taken() > 0 && senders.made() >= kSentBefore; },
      [&] { return static_cast<long long>(senders.made()) + answers.taken(); }));

  // How the process and the server fare while cleanup2 runs, watched from a
  // thread of its own; it stops the senders once the test has failed, so
  // that a library that waits for them to stop still returns.
  const auto logouts = [this] { return server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size(); };
  const size_t logouts_before = logouts();
  LogoutSight logout;
  testing_support::FloodWatch watch(senders, [&, begun = Clock::now()](long long growth) {
    if (!logout.seen && logouts() > logouts_before) {
      logout.seen = true;
      logout.at = Clock::now();
    }
    const Clock::time_point now = Clock::now();
    const bool too_late = logout.seen ? now - logout.at > kAfterLogoutLimit : now - begun > kTestLimit / 2;
    return too_late || growth > kMostGrowthBytes;
  });
  const Clock::time_point called = Clock::now();
  yub_client_cleanup2(nullptr);
  const Clock::time_point returned = Clock::now();
  watch.End();
  senders.Stop();

  std::printf("cleanup2's logout reached the server after %lld ms; cleanup2 returned %lld ms after that; %lld MiB "
              "grown; %ld texts made\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(logout.at - called).count()),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(returned - logout.at).count()),
              watch.growth() >> 20, senders.made());
  ASSERT_TRUE(logout.seen) << "cleanup2's logout never reached the server";
  EXPECT_FALSE(watch.gave_up()) << "the senders had to be stopped for cleanup2 to return";
  EXPECT_LT(returned - logout.at, kAfterLogoutLimit)
      << std::chrono::duration_cast<std::chrono::milliseconds>(returned - logout.at).count()
      << " ms from the logout to cleanup2's return";
  EXPECT_LT(watch.growth(), kMostGrowthBytes) << (watch.growth() >> 20) << " MiB grown while cleanup2 ran";

  EXPECT_EQ(answers.strangers(), 0);
  long owed_total = 0;
  for (int sender = 0; sender < kSenders; ++sender) {
    SCOPED_TRACE("sender " + std::to_string(sender));
    owed_total += static_cast<long>(owed[sender]);
    for (size_t index = 0; index < senders.sent(sender); ++index) {
      const unsigned heard = answers.count(sender, index);
      if (index < owed[sender] ? heard != 1 : heard > 1) {
        ADD_FAILURE() << "text " << index << " of " << senders.sent(sender) << " answered " << heard
                      << " times; " << owed[sender] << " returned before the clean-up finished";
        break;
      }
    }
  }
  EXPECT_GT(owed_total, kSentBefore);
}

// A start-up asked for while cleanup2's logout waits for its answer: the
// clean-up has begun, so it answers false and starts nothing.
TEST_F(Cleanup2BesideSendersE2E, StartUpDuringItsLogoutAnswersFalse) {
  RoundLimit limit("start-up during cleanup2's logout", kTestLimit);
  // The logout's answer is withheld and only a lost link ends it: its
  // time-out must not come first.
  const base::TimeDelta logout_timeout = yub::Timing().logout_timeout;
  yub::Timing().logout_timeout = base::TimeDelta::FromSeconds(600);
  LoginHost& host = NewHost();
  ASSERT_TRUE(StartLoggedIn(host, "alice"));
  const std::string settings = server_.HostSettingsJson();
  const size_t logouts_before = server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size();
  server_.Withhold(DevAuthService::kSid, DevAuthService::kLogout, 1);
  std::atomic<bool> returned{false};
  std::thread cleanup([&returned] {
    yub_client_cleanup2(nullptr);
    returned.store(true);
  });
  const bool logout_seen = PollUntil(
      [&] { return server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size() > logouts_before; });
  const bool started = logout_seen && yub_client_init(data_folder().c_str(), nullptr, settings.c_str());
  const bool still_in_logout = !returned.load();
  // The lost link answers the logout.
  server_.DropAll();
  cleanup.join();
  yub::Timing().logout_timeout = logout_timeout;
  ASSERT_TRUE(logout_seen);
  EXPECT_TRUE(still_in_logout);
  EXPECT_FALSE(started);
  // Once cleanup2 has returned, the library starts again.
  EXPECT_TRUE(yub_client_init(data_folder().c_str(), nullptr, settings.c_str()));
}

// Where another library of the process (the chatroom library) keeps the
// shared singletons, the talk manager outlives cleanup2: a start-up after it
// sends texts as usual, none ended as one still queued at its logout.
TEST_F(Cleanup2BesideSendersE2E, AStartAfterItSendsAsUsualWhileAnotherLibraryKeepsTheSingletons) {
  RoundLimit limit("a start-up after cleanup2", kTestLimit);
  const std::shared_ptr<base::AtExitManager> other_library = base::extension::getAtExitManager();
  LoginHost& first = NewHost();
  ASSERT_TRUE(StartLoggedIn(first, "alice"));
  yub_client_cleanup2(nullptr);
  LoginHost& second = NewHost();
  ASSERT_TRUE(StartLoggedIn(second, "alice"));
  Answers& answers = NewSink<Answers>();
  yub_talk_reg_ack_cb(nullptr, OnAck, &answers);
  yub_talk_send_msg(TextMessage(0, 0).c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(PollUntil([&] { return answers.count(0, 0) > 0; }));
  EXPECT_EQ(answers.taken(), 1) << "the text was not sent";
}

}  // namespace
