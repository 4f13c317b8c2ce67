// The end of an account (a logout, or cleanup2 and a new start of the
// library) while a peer process floods it with texts and the disk is slow:
// from the call on the log's staging file takes a second to sync, and the
// history syncs nothing until a second after the logout's wait for its held
// mark-reads could have given up. Thousands of the peer's texts are queued on
// the link when the end is asked for (the host held its core thread
// meanwhile). Its answer comes within the logout's
// time-out and a few seconds of the call all the same; after the next login
// no text handed on before the end is handed on again, and none is lost;
// texts the host sends while the end is under way are each answered once,
// with the code of what ended them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "devserver/dev_auth_service.h"
#include "devserver/dev_notify_service.h"
#include "extension/json/json_reader.h"
#include "login_peer.h"
#include "support/cpu_wait.h"
#include "support/poll_until.h"
#include "support/round_limit.h"
#include "support/slow_disk.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/yub_service_core_manager.h"

namespace login_test {
namespace {

using testing_support::DevAuthService;
using testing_support::CpuTimes;
using testing_support::CpuTimesOf;
using testing_support::DevNotifyService;
using testing_support::LoginHost;
using testing_support::PollWhileProgressing;
using testing_support::SlowDisk;
using testing_support::SyncedFile;
using Clock = std::chrono::steady_clock;

// The peer's texts of one round.
constexpr long kFlood = 20000;
// Texts the host is handed before its link is left to fill.
constexpr size_t kHandedFirst = 1000;
// Texts that must be queued on the link when the end is asked for.
constexpr long kMostQueuedAtLeast = 10000;
// The logout's time-out (whole seconds, as the library takes it).
constexpr int kLogoutTimeoutS = 2;
// How long each of the end's own steps may take: its task after the call,
// however many frames the link queued ahead of it, and its answer after its
// request left, the time-out and the work of a sanitizer build. The wait
// between the two, for the history's commits that hold mark-reads, lasts as
// long as those commits run (the history's syncs here go on one second after
// the time-out has passed in the logout's task) and is not bounded. On a
// loaded machine the steps stretch by as long as the core thread, working
// through the queued frames, waits for a CPU; a thread that waits for the
// disk is not waiting for a CPU, so that wait still counts against the bound.
constexpr auto kEndLimit = std::chrono::seconds(kLogoutTimeoutS + 8);
// The host's own texts during the end.
constexpr long kOwnTexts = 300;
constexpr auto kOwnTextGap = std::chrono::milliseconds(5);
// Waits that only keep a broken library from hanging the round.
constexpr std::chrono::milliseconds kEndWaitLimit{300000};
// One sync of the log's staging file.
constexpr auto kLogSync = std::chrono::milliseconds(1000);
// Only keeps a broken library from hanging the suite.
constexpr auto kRoundLimit = std::chrono::seconds(600);

long long Ms(Clock::duration duration) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// What the host was handed, by client id. The next text it is handed after
// HoldNext keeps the core thread, as a slow host would, until Let.
class Receiver {
 public:
  void Heard(const std::string& id) {
    std::unique_lock<std::mutex> hold(lock_);
    ++heard_[id];
    ++handed_;
    if (hold_next_) {
      hold_next_ = false;
      holding_ = true;
      handing_thread_ = testing_support::ThisThreadId();
      changed_.notify_all();
      changed_.wait(hold, [&] { return !holding_; });
    }
  }
  void HoldNext() {
    std::lock_guard<std::mutex> hold(lock_);
    hold_next_ = true;
  }
  bool WaitHolding() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, testing_support::kPollLimit, [&] { return holding_; });
  }
  void Let() {
    std::lock_guard<std::mutex> hold(lock_);
    hold_next_ = false;
    holding_ = false;
    changed_.notify_all();
  }
  long handed() {
    std::lock_guard<std::mutex> hold(lock_);
    return handed_;
  }
  // The thread that handed on the text held last: the core thread.
  pid_t handing_thread() {
    std::lock_guard<std::mutex> hold(lock_);
    return handing_thread_;
  }
  size_t distinct() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_.size();
  }
  // Ids handed on more than once, and how often.
  std::map<std::string, int> repeated() {
    std::lock_guard<std::mutex> hold(lock_);
    std::map<std::string, int> repeats;
    for (const auto& [id, count] : heard_)
      if (count > 1)
        repeats[id] = count;
    return repeats;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, int> heard_;
  long handed_ = 0;
  bool hold_next_ = false;
  bool holding_ = false;
  pid_t handing_thread_ = 0;
};

void OnReceive(const char* json, const char*, const void* user_data) {
  Json::Value received;
  (void)base::extension::ParseJson(json ? json : "", received);
  static_cast<Receiver*>(const_cast<void*>(user_data))->Heard(received["content"]["client_msg_id"].asString());
}

void OnReceiveBatch(const char* json, const char*, const void* user_data) {
  Json::Value batch;
  (void)base::extension::ParseJson(json ? json : "", batch);
  for (const Json::Value& received : batch)
    static_cast<Receiver*>(const_cast<void*>(user_data))->Heard(received["content"]["client_msg_id"].asString());
}

// The answers of the host's own texts, by client id.
class Answers {
 public:
  void Heard(const std::string& id, int code) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[id].push_back(code);
    ++count_;
  }
  long count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  std::map<std::string, std::vector<int>> all() {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_;
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::vector<int>> answers_;
  long count_ = 0;
};

void OnAck(const char* text, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  static_cast<Answers*>(const_cast<void*>(user_data))->Heard(ack["msg_id"].asString(), ack["rescode"].asInt());
}

std::string TextTo(const std::string& account, const std::string& id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = account;
  msg["client_msg_id"] = id;
  msg["msg_body"] = "during the end";
  return msg.toStyledString();
}

// A host thread that sends texts to bob from Start until stopped, at most
// kOwnTexts, one every kOwnTextGap: a host that goes on writing, not one that
// keeps the core thread busy with sends of its own.
class Sender {
 public:
  explicit Sender(std::string prefix) : prefix_(std::move(prefix)) {}
  void Start() {
    thread_ = std::thread([this] {
      while (!stop_.load() && sent_.load() < kOwnTexts) {
        yub_talk_send_msg(TextTo("bob", prefix_ + std::to_string(sent_.load())).c_str(), nullptr, nullptr, nullptr);
        sent_.fetch_add(1);
        std::this_thread::sleep_for(kOwnTextGap);
      }
    });
  }
  ~Sender() { Stop(); }
  long Stop() {
    stop_.store(true);
    if (thread_.joinable())
      thread_.join();
    return sent_.load();
  }

 private:
  const std::string prefix_;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

// cleanup2's callback stops this sender.
Sender* stop_on_cleanup = nullptr;

void StopSenderOnCleanup(const char*, const void*) {
  if (stop_on_cleanup)
    stop_on_cleanup->Stop();
}

// The account's end has begun: the core is logging out.
bool LoggingOut() {
  std::shared_ptr<base::core::IYubCore> core = yub::service::IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogouting;
}

// The logout's task runs on the core thread (it marks the core first, then
// waits for the held mark-reads): the frames queued ahead of it are done.
bool LogoutTaskRuns() {
  std::shared_ptr<base::core::IYubCore> core = yub::service::IYubCore_Get();
  return core && core->ManuallyLogouting();
}

class LogoutUnderLoadE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().logout_timeout = base::TimeDelta::FromSeconds(kLogoutTimeoutS);
  }
  void TearDown() override {
    SlowDisk::Reset();
    // A round that stopped early may have left the core thread held.
    if (receiver_)
      receiver_->Let();
    YubDevServerFixture::TearDown();
  }

  // One row of the ends: how the account ends, and the code the texts the
  // host sends meanwhile are answered with.
  struct EndRow {
    const char* name;
    AccountEnd end;
    int code_during_end;
  };

  DevNotifyService& notify() { return *server_.service<DevNotifyService>(); }
  // The peer's texts the server has sent the host so far.
  long Relayed() { return static_cast<long>(notify().mark_count() + notify().pending("alice")); }

  void Register(Receiver& receiver, Answers& answers) {
    yub_talk_reg_receive_cb(nullptr, OnReceive, &receiver);
    yub_talk_reg_receive_msgs_cb(nullptr, OnReceiveBatch, &receiver);
    yub_talk_reg_ack_cb(nullptr, OnAck, &answers);
  }

  Receiver* receiver_ = nullptr;
};

TEST_F(LogoutUnderLoadE2E, AnswersInTimeHandsNothingOnAgainAndEndsEveryTextOnce) {
  const EndRow kRows[] = {{"logout", AccountEnd::kLogout, 20001}, {"cleanup2", AccountEnd::kCleanup2, 20000}};
  LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));
  ASSERT_TRUE(InitWithServer());
  Receiver& receiver = NewSink<Receiver>();
  receiver_ = &receiver;
  Answers& answers = NewSink<Answers>();
  long relayed_before = 0;
  for (const EndRow& row : kRows) {
    SCOPED_TRACE(row.name);
    testing_support::RoundLimit limit(std::string("logout under load: ") + row.name, kRoundLimit);
    LoginHost& host = NewHost();
    Register(receiver, answers);
    ASSERT_TRUE(host.LoginAndWait("alice"));
    const long handed_before = receiver.handed();
    const size_t distinct_before = receiver.distinct();

    // The history syncs nothing from here until a second after the
    // logout's time-out has passed in its task.
    SlowDisk::Reset();
    SlowDisk::Block(SyncedFile::kHistory);
    bob.Send("flood " + std::to_string(kFlood) + " alice " + row.name + "-");
    ASSERT_TRUE(PollWhileProgressing(
        [&] { return receiver.handed() - handed_before >= static_cast<long>(kHandedFirst); },
        [&] { return receiver.handed(); }))
        << receiver.handed() - handed_before << " handed on, " << Relayed() - relayed_before << " relayed";
    // The host holds its core thread while the rest of the flood comes.
    receiver.HoldNext();
    ASSERT_TRUE(receiver.WaitHolding());
    ASSERT_TRUE(PollWhileProgressing([&] { return Relayed() - relayed_before >= kFlood; }, [&] { return Relayed(); }));
    const long queued = Relayed() - relayed_before - (receiver.handed() - handed_before);
    EXPECT_GE(queued, kMostQueuedAtLeast) << "texts queued on the link when the end was asked for";

    // The end below is a logout only while the account is in: one whose link
    // went down meanwhile has nothing to log out of, and nothing would let
    // the core thread go.
    ASSERT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin) << "the account left before the end";
    SlowDisk::SetDelay(SyncedFile::kLogStaging, kLogSync);
    const size_t logouts_before = server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size();
    const pid_t core_thread = receiver.handing_thread();
    const std::string held_thread = testing_support::ThreadName(core_thread);
    const CpuTimes core_at_call = CpuTimesOf(core_thread);
    const Clock::time_point called = Clock::now();
    // When the logout's task begins (after the frames queued ahead of it)
    // and when its request reaches the server (after the mark-reads it
    // waits for).
    Clock::time_point task_began = called;
    CpuTimes core_at_task;
    Clock::time_point requested = called;
    std::thread watch([&] {
      (void)testing_support::PollUntil(
          [&] { return server_.requests(DevAuthService::kSid, DevAuthService::kLogout).size() > logouts_before; },
          kEndWaitLimit);
      requested = Clock::now();
    });
    // The commit that decides the held mark-reads outlasts the logout's
    // time-out in its task.
    std::thread history([&] {
      (void)testing_support::PollUntil([] { return LogoutTaskRuns(); }, kEndWaitLimit);
      task_began = Clock::now();
      core_at_task = CpuTimesOf(core_thread);
      std::this_thread::sleep_for(std::chrono::seconds(kLogoutTimeoutS + 1));
      SlowDisk::Release(SyncedFile::kHistory);
    });
    const long answers_before = answers.count();
    Sender sender(std::string(row.name) + "-own-");
    // Once the end has begun the host sends texts, and lets its core thread go.
    std::thread let([&] {
      (void)testing_support::PollUntil([] { return LoggingOut(); }, kEndWaitLimit);
      sender.Start();
      receiver.Let();
    });
    if (row.end == AccountEnd::kLogout) {
      host.Logout(kYUBLogoutChangeAccount);
      EXPECT_TRUE(testing_support::PollUntil([&] { return !host.of("logout").empty(); }, kEndWaitLimit));
      // Texts sent after the answer are sent without a login: 20001 too.
      sender.Stop();
    } else {
      // Calls made until cleanup2's callback are answered 20000; the door
      // shuts after it.
      stop_on_cleanup = &sender;
      yub_client_cleanup2(StopSenderOnCleanup);
    }
    const Clock::time_point ended = Clock::now();
    let.join();
    const long sent = sender.Stop();
    stop_on_cleanup = nullptr;
    history.join();
    watch.join();
    // How much the machine's load stretched the core thread's work through
    // the queued frames.
    const double stretch = testing_support::CpuWaitStretch(core_at_call, core_at_task);
    const long long limit_ms = static_cast<long long>(static_cast<double>(Ms(kEndLimit)) * stretch);
    std::printf("%s: %ld texts queued; from the call, the logout's task began after %lld ms, its request left "
                "after %lld ms, the end answered after %lld ms; %ld texts sent during it; syncs: %ld of the log, %ld "
                "of the history; the held thread (%s) ran %lld ms and waited %lld ms for a CPU until the task, "
                "each step's bound %lld ms\n",
                row.name, queued, Ms(task_began - called), Ms(requested - called), Ms(ended - called), sent,
                SlowDisk::Began(SyncedFile::kLogStaging), SlowDisk::Began(SyncedFile::kHistory), held_thread.c_str(),
                Ms(core_at_task.ran - core_at_call.ran), Ms(core_at_task.waited - core_at_call.waited), limit_ms);
    EXPECT_LT(Ms(task_began - called), limit_ms) << "ms from the call to the logout's task";
    EXPECT_LT(Ms(ended - requested), limit_ms) << "ms from the logout's request to the end's answer";
    EXPECT_GT(SlowDisk::Began(SyncedFile::kLogStaging), 0) << "the log's syncs were not slowed";
    EXPECT_GT(SlowDisk::Began(SyncedFile::kHistory), 0) << "the history's syncs were not slowed";
    SlowDisk::Reset();

    // Every text sent during the end is answered once, with the end's code.
    const std::string own = std::string(row.name) + "-own-";
    EXPECT_TRUE(PollWhileProgressing([&] { return answers.count() - answers_before >= sent; },
                                     [&] { return answers.count(); }));
    std::map<std::string, int> codes;
    long own_answered = 0;
    for (const auto& [id, heard] : answers.all()) {
      if (id.rfind(own, 0) != 0)
        continue;
      ++own_answered;
      EXPECT_EQ(heard.size(), 1u) << id << " answered " << heard.size() << " times";
      for (int code : heard)
        ++codes[std::to_string(code)];
    }
    EXPECT_EQ(own_answered, sent);
    for (const auto& [code, count] : codes)
      EXPECT_EQ(code, std::to_string(row.code_during_end)) << count << " texts sent during the end answered " << code;

    // The next login: what the host was handed before the end is not handed
    // on again, and the rest of the flood comes.
    if (row.end == AccountEnd::kCleanup2) {
      ASSERT_TRUE(InitWithServer());
      Register(receiver, answers);
    }
    LoginHost& next = NewHost();
    ASSERT_TRUE(next.LoginAndWait("alice"));
    EXPECT_TRUE(PollWhileProgressing(
        [&] {
          return receiver.distinct() - distinct_before == static_cast<size_t>(kFlood) &&
                 notify().pending("alice") == 0;
        },
        [&] { return receiver.handed() + static_cast<long>(notify().mark_count()); }))
        << receiver.distinct() - distinct_before << " of the flood handed on, " << notify().pending("alice")
        << " still pending at the server, " << notify().mark_count() << " marked read there in all";
    EXPECT_EQ(receiver.distinct() - distinct_before, static_cast<size_t>(kFlood));
    const std::map<std::string, int> repeats = receiver.repeated();
    EXPECT_TRUE(repeats.empty()) << repeats.size() << " texts handed on again, the first "
                                 << (repeats.empty() ? std::string() : repeats.begin()->first);
    relayed_before = Relayed();
    next.Logout(kYUBLogoutChangeAccount);
    ASSERT_TRUE(next.WaitForCount("logout", 1));
  }
  yub_talk_reg_receive_cb(nullptr, nullptr, nullptr);
  yub_talk_reg_receive_msgs_cb(nullptr, nullptr, nullptr);
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
  bob.Send("quit");
  EXPECT_EQ(bob.WaitForExit(), 0);
}

}  // namespace
}  // namespace login_test
