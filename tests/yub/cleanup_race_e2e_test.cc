// Host threads that keep calling the IM library while its main thread cleans
// it up, round after round, through the C interface against the development
// messaging server: three threads send a text every millisecond with an
// online history query and a name-card query in between (at most
// kMostWaiting of them waiting for their answers), while the main
// thread calls cleanup2, or logs out and then cleans up. Every call is
// answered at most once, those made before the clean-up returned exactly
// once, nothing touches what the clean-up takes down (the sanitizers watch),
// no round hangs, and the library starts and logs in again after each.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "extension/json/json_reader.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_user.h"

namespace {

using testing_support::LoginHost;
using testing_support::PollUntil;

constexpr int kCallers = 3;
// The calls of a round that may wait for their answers at once before the
// host threads wait for some of them, as a host's own queue would. Without
// a bound, a loaded machine answers slower than the threads call, and the
// logout's request, its answer and its end each queue on the core thread
// behind thousands of calls made meanwhile (every send of the logout's
// seconds is answered at its end too): it took past the round's limit.
constexpr int kMostWaiting = 150;
constexpr auto kRoundLimit = std::chrono::seconds(40);

// One call a host thread made and what answered it.
struct Call {
  std::string id;
  const char* kind = "";
  std::atomic<int> answers{0};
  std::atomic<int> code{0};
  // It returned before the clean-up began: it was let in, so it is answered.
  bool returned_before_end = false;
};

// Every call of a round, by thread; kept by the fixture past the round, so
// an answer that comes late finds it.
class Ledger {
 public:
  Call& Add(int thread, std::string id, const char* kind) {
    added_.fetch_add(1);
    std::lock_guard<std::mutex> hold(lock_);
    Call& call = calls_[static_cast<size_t>(thread)].emplace_back();
    call.id = std::move(id);
    call.kind = kind;
    by_id_[call.id] = &call;
    return call;
  }
  void Answer(Call* call, int code) {
    call->code.store(code);
    call->answers.fetch_add(1);
    answered_.fetch_add(1);
  }
  // A send's ack names its message.
  void AnswerSend(const std::string& id, int code) {
    Call* call = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto found = by_id_.find(id);
      if (found != by_id_.end())
        call = found->second;
    }
    if (call)
      Answer(call, code);
    else
      strangers_.fetch_add(1);
  }
  int answered() const { return answered_.load(); }
  // Calls made and not answered yet.
  int waiting() const { return added_.load() - answered_.load(); }
  int strangers() const { return strangers_.load(); }
  // Safe once the callers stopped.
  const std::deque<Call>& of(int thread) const { return calls_[static_cast<size_t>(thread)]; }

 private:
  std::mutex lock_;
  std::deque<Call> calls_[kCallers];
  std::map<std::string, Call*> by_id_;
  std::atomic<int> added_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> strangers_{0};
};

void OnAck(const char* text, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  static_cast<Ledger*>(const_cast<void*>(user_data))
      ->AnswerSend(ack.isObject() ? ack["msg_id"].asString() : std::string(), ack.isObject() ? ack["rescode"].asInt() : 0);
}

// What the queries' answers carry back: their call and its ledger.
struct Ticket {
  Ledger* ledger;
  Call* call;
};

void OnHistory(int code, const char*, int, const char*, const char*, const void* user_data) {
  auto* ticket = static_cast<const Ticket*>(user_data);
  ticket->ledger->Answer(ticket->call, code);
}

void OnNameCards(const char*, const char*, const void* user_data) {
  auto* ticket = static_cast<const Ticket*>(user_data);
  ticket->ledger->Answer(ticket->call, 0);
}

std::string TextMessage(const std::string& id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  msg["msg_body"] = "x";
  return msg.toStyledString();
}

// A custom notification; with `type` 5, one the library refuses before it
// goes out, as it refuses a text without a type.
std::string Notification(const std::string& id, int type) {
  Json::Value msg;
  msg["msg_type"] = type;
  msg["to_account"] = "bob";
  msg["attach"] = "{}";
  msg["client_msg_id"] = id;
  return msg.toStyledString();
}

std::string RefusedText(const std::string& id) {
  Json::Value msg = Json::Value(Json::objectValue);
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  return msg.toStyledString();
}

// What the host threads call.
enum class Mix {
  // A text every millisecond and, every fourth time, an online history query
  // and a name-card query.
  kTextsAndQueries,
  // A custom notification, a refused one and a refused text, without a
  // pause: some are on their way to the server, others wait in the core
  // thread's queue, when the clean-up begins.
  kNotifications,
};

// Three host threads calling until stopped.
class Callers {
 public:
  Callers(Ledger* ledger, const std::string& round, Mix mix = Mix::kTextsAndQueries) : ledger_(ledger), mix_(mix) {
    for (int t = 0; t < kCallers; ++t)
      threads_.emplace_back([this, t, round] { Run(t, round + "-" + std::to_string(t) + "-"); });
  }
  ~Callers() { Stop(); }

  // From here a call that returns may not have been let in.
  void MarkEnd() { ended_.store(true); }
  int made() const { return made_.load(); }
  void Stop() {
    stop_.store(true);
    for (std::thread& thread : threads_) {
      if (thread.joinable())
        thread.join();
    }
  }

 private:
  void Run(int thread, const std::string& prefix) {
    if (mix_ == Mix::kNotifications) {
      RunSends(thread, prefix);
      return;
    }
    std::vector<std::unique_ptr<Ticket>>& tickets = tickets_[thread];
    for (int i = 0; !stop_.load(); ++i) {
      WaitForAnswers();
      Call& send = ledger_->Add(thread, prefix + std::to_string(i), "send");
      yub_talk_send_msg(TextMessage(send.id).c_str(), nullptr, nullptr, nullptr);
      Returned(send);
      if (i % 4 == 0) {
        Call& history = ledger_->Add(thread, prefix + "h" + std::to_string(i), "history");
        tickets.push_back(std::make_unique<Ticket>(Ticket{ledger_, &history}));
        yub_msglog_query_msg_online_async("bob", 0, 10, 0, 0, 0, false, false, nullptr, OnHistory,
                                          tickets.back().get());
        Returned(history);
        Call& cards = ledger_->Add(thread, prefix + "c" + std::to_string(i), "name cards");
        tickets.push_back(std::make_unique<Ticket>(Ticket{ledger_, &cards}));
        yub_user_get_user_name_card_online(R"(["bob"])", nullptr, OnNameCards, tickets.back().get());
        Returned(cards);
      }
      // The host's pace (a send every millisecond), not a wait for anything:
      // every answer is counted by its id.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void RunSends(int thread, const std::string& prefix) {
    for (int i = 0; !stop_.load(); ++i) {
      WaitForAnswers();
      Call& notification = ledger_->Add(thread, prefix + "n" + std::to_string(i), "notification");
      yub_sysmsg_send_custom_notification(Notification(notification.id, 100).c_str(), nullptr);
      Returned(notification);
      Call& refused = ledger_->Add(thread, prefix + "rn" + std::to_string(i), "refused notification");
      yub_sysmsg_send_custom_notification(Notification(refused.id, 5).c_str(), nullptr);
      Returned(refused);
      Call& text = ledger_->Add(thread, prefix + "rt" + std::to_string(i), "refused text");
      yub_talk_send_msg(RefusedText(text.id).c_str(), nullptr, nullptr, nullptr);
      Returned(text);
    }
  }
  // While kMostWaiting calls wait for their answers, until the end begins
  // (from then on calls return at once and may answer nothing).
  void WaitForAnswers() {
    while (!stop_.load() && !ended_.load() && ledger_->waiting() >= kMostWaiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Returned(Call& call) {
    call.returned_before_end = !ended_.load();
    made_.fetch_add(1);
  }

  Ledger* ledger_;
  const Mix mix_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> made_{0};
  // Tickets live as long as the callers; the callers as long as the round's sink.
  std::vector<std::unique_ptr<Ticket>> tickets_[kCallers];
  std::vector<std::thread> threads_;
};

// A round that does not end in time fails the whole run: a hung clean-up
// cannot be taken back, and waiting on would hang the suite.
class RoundLimit {
 public:
  explicit RoundLimit(std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      if (!done_changed_.wait_for(hold, kRoundLimit, [this] { return done_; })) {
        fprintf(stderr, "%s did not end within %lld s\n", what_.c_str(),
                static_cast<long long>(kRoundLimit.count()));
        std::abort();
      }
    });
  }
  ~RoundLimit() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
  }

 private:
  std::string what_;
  std::mutex lock_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

// The round whose callers cleanup2's callback stops (it has no user data).
Callers* g_stopped_by_cleanup2 = nullptr;

class CleanupRaceE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }

  enum class End { kCleanup2, kLogoutThenCleanup };

  // One round: log in, call from three threads, end so, check the answers.
  void Round(End end, const std::string& name, Mix mix) {
    RoundLimit limit(name);
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));
    Ledger& ledger = NewSink<Ledger>();
    yub_talk_reg_ack_cb(nullptr, OnAck, &ledger);
    yub_sysmsg_reg_custom_notification_ack_cb(nullptr, OnAck, &ledger);
    auto callers = std::make_shared<Callers>(&ledger, name, mix);
    KeepCallers(callers);
    // The library is busy: answers come, others are on their way.
    ASSERT_TRUE(PollUntil([&] { return ledger.answered() >= 5; }));
    if (end == End::kCleanup2) {
      // Its callback comes before cleanup2 returns: every call is made before.
      g_stopped_by_cleanup2 = callers.get();
      yub_client_cleanup2([](const char*, const void*) { g_stopped_by_cleanup2->Stop(); });
      g_stopped_by_cleanup2 = nullptr;
    } else {
      host.Logout(kYUBLogoutChangeAccount);
      ASSERT_TRUE(host.WaitForCount("logout", 1));
      callers->MarkEnd();
      yub_client_cleanup(nullptr);
      // Calls after the clean-up return at once and answer nothing.
      const int made = callers->made();
      ASSERT_TRUE(PollUntil([&] { return callers->made() >= made + 3 * kCallers; }));
      callers->Stop();
    }
    ExpectAnsweredOnce(ledger, end == End::kCleanup2);
  }

  // 30 rounds ended so, then a start-up and a login as the first.
  void Rounds(End end, const char* name, Mix mix = Mix::kTextsAndQueries, int rounds = 30) {
    for (int round = 0; round < rounds; ++round) {
      const std::string round_name = std::string(name) + " round " + std::to_string(round);
      SCOPED_TRACE(round_name);
      ASSERT_NO_FATAL_FAILURE(Round(end, round_name, mix));
      if (HasFailure())
        return;
    }
    LoginHost& host = NewHost();
    EXPECT_TRUE(StartLoggedIn(host, "alice"));
  }

  // Every call at most once; those let in exactly once; and, by thread, the
  // answered calls come first (a hole is a call lost on the way).
  static void ExpectAnsweredOnce(const Ledger& ledger, bool all_let_in) {
    EXPECT_EQ(ledger.strangers(), 0);
    for (int t = 0; t < kCallers; ++t) {
      bool unanswered_seen = false;
      for (const Call& call : ledger.of(t)) {
        const int answers = call.answers.load();
        EXPECT_LE(answers, 1) << call.kind << " " << call.id;
        if (all_let_in || call.returned_before_end) {
          EXPECT_EQ(answers, 1) << call.kind << " " << call.id << " made before the clean-up returned";
        }
        if (answers == 0) {
          unanswered_seen = true;
        } else {
          EXPECT_FALSE(unanswered_seen) << call.kind << " " << call.id << " answered after an earlier call was not";
        }
        if (::testing::Test::HasFailure())
          return;
      }
    }
  }

  void KeepCallers(std::shared_ptr<Callers> callers) { callers_.push_back(std::move(callers)); }

  void TearDown() override {
    for (auto& callers : callers_)
      callers->Stop();
    YubDevServerFixture::TearDown();
  }

 private:
  std::vector<std::shared_ptr<Callers>> callers_;
};

// Suites of their own, so that ctest runs them side by side.
class Cleanup2RaceE2E : public CleanupRaceE2E {};
class LogoutThenCleanupRaceE2E : public CleanupRaceE2E {};
class Cleanup2QueuedSendsRaceE2E : public CleanupRaceE2E {};

TEST_F(Cleanup2RaceE2E, EveryCallMadeBeforeItReturnsIsAnsweredOnce) { Rounds(End::kCleanup2, "cleanup2"); }

TEST_F(LogoutThenCleanupRaceE2E, EveryCallLetInIsAnsweredOnceAndNoneAfter) {
  Rounds(End::kLogoutThenCleanup, "logout then cleanup");
}

// Notifications on their way to the server or waiting in the core thread's
// queue, and refused sends, when cleanup2 begins: each answered once (20000
// for those the clean-up ended).
TEST_F(Cleanup2QueuedSendsRaceE2E, EveryNotificationAndRefusedSendIsAnsweredOnce) {
  Rounds(End::kCleanup2, "cleanup2 with notifications", Mix::kNotifications, 10);
}

}  // namespace
