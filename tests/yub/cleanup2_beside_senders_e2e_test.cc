// cleanup2 while host threads send texts without a pause, through the C
// interface against the development messaging server: its logout and its end
// do not queue behind the texts of threads that keep calling, nor behind those
// they queued before, so it returns soon after its logout whatever the threads
// do, memory stays put while it waits, and every text is answered once. And
// nothing starts while its logout runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

long long ResidentBytes() {
  long long pages_total = 0;
  long long pages_resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  if (std::fscanf(statm, "%lld %lld", &pages_total, &pages_resident) != 2)
    pages_resident = 0;
  std::fclose(statm);
  return pages_resident * sysconf(_SC_PAGESIZE);
}

std::string TextMessage(int sender, size_t index) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "s" + std::to_string(sender) + "-" + std::to_string(index);
  msg["msg_body"] = "x";
  return msg.toStyledString();
}

// What each text heard, by sender and index: made before the test measures
// the process, so counting adds nothing while it does.
class Answers {
 public:
  Answers() {
    for (auto& of : counts_)
      of.reset(new std::atomic<unsigned char>[kMostPerSender]());
  }
  void Heard(const std::string& id, int code) {
    int sender = -1;
    unsigned long index = 0;
    if (std::sscanf(id.c_str(), "s%d-%lu", &sender, &index) != 2 || sender < 0 || sender >= kSenders ||
        index >= kMostPerSender) {
      strangers_.fetch_add(1);
      return;
    }
    counts_[sender][index].fetch_add(1);
    if (code == 200)
      taken_.fetch_add(1);
  }
  unsigned count(int sender, size_t index) const { return counts_[sender][index].load(); }
  long taken() const { return taken_.load(); }
  long strangers() const { return strangers_.load(); }

 private:
  std::unique_ptr<std::atomic<unsigned char>[]> counts_[kSenders];
  std::atomic<long> taken_{0};
  std::atomic<long> strangers_{0};
};

void OnAck(const char* text, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  if (!ack.isObject())
    return;
  static_cast<Answers*>(const_cast<void*>(user_data))->Heard(ack["msg_id"].asString(), ack["rescode"].asInt());
}

// Three host threads sending texts one after the other, until stopped.
class Senders {
 public:
  explicit Senders(unsigned long cleanups_before) : cleanups_before_(cleanups_before) {
    for (int t = 0; t < kSenders; ++t)
      threads_.emplace_back([this, t] { Run(t); });
  }
  ~Senders() { Stop(); }

  // From any thread: the senders stop after their call under way.
  void Halt() { stop_.store(true); }
  // The thread that made them: stops and joins them.
  void Stop() {
    stop_.store(true);
    for (std::thread& thread : threads_)
      if (thread.joinable())
        thread.join();
  }
  long made() const { return made_.load(); }
  // Texts of `sender` that returned before the clean-up finished (its last
  // step, once the door shut, included): each is owed its answer. Once the
  // threads stopped.
  size_t owed(int sender) const { return owed_[sender]; }
  size_t sent(int sender) const { return sent_[sender]; }

 private:
  void Run(int sender) {
    size_t index = 0;
    size_t owed = 0;
    for (; !stop_.load() && index < kMostPerSender; ++index) {
      yub_talk_send_msg(TextMessage(sender, index).c_str(), nullptr, nullptr, nullptr);
      if (yub::capi::Door::Get().Finished() == cleanups_before_)
        owed = index + 1;
      made_.fetch_add(1);
    }
    owed_[sender] = owed;
    sent_[sender] = index;
  }

  const unsigned long cleanups_before_;
  std::atomic<bool> stop_{false};
  std::atomic<long> made_{0};
  size_t owed_[kSenders] = {};
  size_t sent_[kSenders] = {};
  std::vector<std::thread> threads_;
};

// How the process and the server fared while cleanup2 ran, watched from a
// thread of its own; it stops the senders once the test has failed, so that
// a library that waits for them to stop still returns.
class Watch {
 public:
  Watch(testing_support::DevServer& server, Senders& senders)
      : server_(server), senders_(senders), logouts_before_(Logouts()), start_bytes_(ResidentBytes()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Watch() { End(); }

  void End() {
    done_.store(true);
    if (thread_.joinable())
      thread_.join();
  }
  bool logout_seen() const { return logout_seen_; }
  Clock::time_point logout_at() const { return logout_at_; }
  long long growth() const { return most_bytes_ - start_bytes_; }
  bool gave_up() const { return gave_up_; }

 private:
  size_t Logouts() const { return server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size(); }

  void Run() {
    const Clock::time_point begun = Clock::now();
    while (!done_.load()) {
      most_bytes_ = std::max(most_bytes_, ResidentBytes());
      if (!logout_seen_ && Logouts() > logouts_before_) {
        logout_seen_ = true;
        logout_at_ = Clock::now();
      }
      const Clock::time_point now = Clock::now();
      const bool too_late = logout_seen_ ? now - logout_at_ > kAfterLogoutLimit : now - begun > kTestLimit / 2;
      if (!gave_up_ && (too_late || growth() > kMostGrowthBytes)) {
        gave_up_ = true;
        senders_.Halt();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  testing_support::DevServer& server_;
  Senders& senders_;
  const size_t logouts_before_;
  const long long start_bytes_;
  long long most_bytes_ = 0;
  bool logout_seen_ = false;
  Clock::time_point logout_at_;
  bool gave_up_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class Cleanup2BesideSendersE2E : public testing_support::YubDevServerFixture {
 protected:
  // Network up: the logout reaches the server.
  void SetUp() override { StartServer(Network::kUp); }
};

TEST_F(Cleanup2BesideSendersE2E, ReturnsSoonAfterItsLogoutWithMemoryBoundedAndEveryTextAnsweredOnce) {
  RoundLimit limit("cleanup2 beside senders", kTestLimit);
  LoginHost& host = NewHost();
  ASSERT_TRUE(StartLoggedIn(host, "alice"));
  Answers& answers = NewSink<Answers>();
  yub_talk_reg_ack_cb(nullptr, OnAck, &answers);
  Senders senders(yub::capi::Door::Get().Finished());
  // The library is busy: texts are acknowledged while many more wait. How
  // long the senders take to make them follows the machine's load, so the
  // wait lasts for as long as they keep making texts.
  ASSERT_TRUE(testing_support::PollWhileProgressing(
      [&] { return answers.taken() > 0 && senders.made() >= kSentBefore; },
      [&] { return static_cast<long long>(senders.made()) + answers.taken(); }));

  Watch watch(server_, senders);
  const Clock::time_point called = Clock::now();
  yub_client_cleanup2(nullptr);
  const Clock::time_point returned = Clock::now();
  watch.End();
  senders.Stop();

  std::printf("cleanup2's logout reached the server after %lld ms; cleanup2 returned %lld ms after that; %lld MiB "
              "grown; %ld texts made\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(watch.logout_at() - called).count()),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(returned - watch.logout_at()).count()),
              watch.growth() >> 20, senders.made());
  ASSERT_TRUE(watch.logout_seen()) << "cleanup2's logout never reached the server";
  EXPECT_FALSE(watch.gave_up()) << "the senders had to be stopped for cleanup2 to return";
  EXPECT_LT(returned - watch.logout_at(), kAfterLogoutLimit)
      << std::chrono::duration_cast<std::chrono::milliseconds>(returned - watch.logout_at()).count()
      << " ms from the logout to cleanup2's return";
  EXPECT_LT(watch.growth(), kMostGrowthBytes) << (watch.growth() >> 20) << " MiB grown while cleanup2 ran";

  EXPECT_EQ(answers.strangers(), 0);
  long owed_total = 0;
  for (int sender = 0; sender < kSenders; ++sender) {
    SCOPED_TRACE("sender " + std::to_string(sender));
    owed_total += static_cast<long>(senders.owed(sender));
    for (size_t index = 0; index < senders.sent(sender); ++index) {
      const unsigned heard = answers.count(sender, index);
      if (index < senders.owed(sender) ? heard != 1 : heard > 1) {
        ADD_FAILURE() << "text " << index << " of " << senders.sent(sender) << " answered " << heard
                      << " times; " << senders.owed(sender) << " returned before the clean-up finished";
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
