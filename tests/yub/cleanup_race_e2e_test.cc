// Host threads that keep calling the IM library while its main thread cleans
// it up, round after round, through the C interface against the development
// messaging server: three threads send a text every millisecond with an
// online history query and a name-card query in between (at most
// kMostWaiting of them waiting for their answers), while the main
// thread calls cleanup2, or logs out and then cleans up. Every call is
// answered at most once, those made before the clean-up returned exactly
// once (also in its last milliseconds, up to the door's shutting, its very
// last step), nothing touches what the clean-up
// takes down (the sanitizers watch), no round hangs, and the library starts
// and logs in again after each. Clean-ups also meet each other: two host
// threads calling cleanup2 at once, cleanup2 beside a host's logout, and a
// clean-up called from inside the library's own callbacks, which is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "c_sdk/common/yub_api_door.h"
#include "extension/json/json_reader.h"
#include "support/poll_until.h"
#include "support/round_limit.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_signaling.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_user.h"

namespace {

using testing_support::LoginHost;
using testing_support::PollUntil;
using testing_support::RoundLimit;

using Clock = std::chrono::steady_clock;

constexpr int kCallers = 3;
// The calls of a round that may wait for their answers at once before the
// host threads wait for some of them, as a host's own queue would. Without
// a bound, a loaded machine answers slower than the threads call, and the
// logout's request, its answer and its end each queue on the core thread
// behind thousands of calls made meanwhile (every send of the logout's
// seconds is answered at its end too): it took past the round's limit.
constexpr int kMostWaiting = 150;
constexpr auto kRoundLimit = std::chrono::seconds(40);
// The door shuts as the clean-up's very last step: a call that comes between
// that step and the clean-up's return to its host is answered inside the
// call, while one made after the return is turned away unanswered, and no
// host can tell the two apart by its clock. That gap is microseconds, but on
// a loaded machine the clean-up's thread may wait milliseconds for a
// processor right after the door shut (9 ms was seen), so a call cannot be
// judged by when it returned against the clean-up's return: the clean-up's
// tail is judged by the door's own count of finished clean-ups, read by each
// caller as its call returned.

// One call a host thread made and what answered it.
struct Call {
  std::string id;
  const char* kind = "";
  std::atomic<int> answers{0};
  std::atomic<int> code{0};
  // When it returned: before the round's end (the clean-up's start), it is
  // answered.
  Clock::time_point returned_at;
  // Whether the clean-up had finished by the time it returned: before, it
  // is answered (the clean-up's tail, its last step included).
  bool after_cleanup = false;
  // Sent again from inside the ack callback of a refused send: not one of
  // the host threads' calls.
  bool resend = false;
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
  // A text sent again from inside an ack callback; its answer, if any, is
  // counted apart from the host threads' calls.
  Call& AddResend(std::string id) {
    std::lock_guard<std::mutex> hold(lock_);
    Call& call = resends_.emplace_back();
    call.id = std::move(id);
    call.kind = "resend";
    call.resend = true;
    by_id_[call.id] = &call;
    return call;
  }
  void Answer(Call* call, int code) {
    call->code.store(code);
    call->answers.fetch_add(1);
    if (!call->resend)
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
  std::deque<Call>& resends() { return resends_; }

 private:
  std::mutex lock_;
  std::deque<Call> calls_[kCallers];
  std::deque<Call> resends_;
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

std::string TextMessage(const std::string& id);

// The ack callback of a host that sends each text refused with 20000 again,
// the resends' refusals included.
void OnAckSendingAgain(const char* text, const void* user_data) {
  OnAck(text, user_data);
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  if (!ack.isObject() || ack["rescode"].asInt() != 20000)
    return;
  Ledger* ledger = static_cast<Ledger*>(const_cast<void*>(user_data));
  Call& again = ledger->AddResend(ack["msg_id"].asString() + "+");
  yub_talk_send_msg(TextMessage(again.id).c_str(), nullptr, nullptr, nullptr);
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

  // From `at` on a call that returns may not have been let in.
  void MarkEnd(Clock::time_point at = Clock::now()) { end_.store(at.time_since_epoch().count()); }
  Clock::time_point end() const { return Clock::time_point(Clock::duration(end_.load())); }
  bool Ended() const { return end() != Clock::time_point::max(); }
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
    while (!stop_.load() && !Ended() && ledger_->waiting() >= kMostWaiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Returned(Call& call) {
    call.returned_at = Clock::now();
    call.after_cleanup = yub::capi::Door::Get().Finished() != cleanups_before_;
    made_.fetch_add(1);
  }

  Ledger* ledger_;
  const Mix mix_;
  // The door's count of finished clean-ups before this round's.
  const unsigned long cleanups_before_ = yub::capi::Door::Get().Finished();
  std::atomic<bool> stop_{false};
  std::atomic<Clock::rep> end_{Clock::time_point::max().time_since_epoch().count()};
  std::atomic<int> made_{0};
  // Tickets live as long as the callers; the callers as long as the round's sink.
  std::vector<std::unique_ptr<Ticket>> tickets_[kCallers];
  std::vector<std::thread> threads_;
};

// The round whose callers cleanup2's callback stops (it has no user data).
Callers* g_stopped_by_cleanup2 = nullptr;

class CleanupRaceE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }

  enum class End {
    // cleanup2, whose callback stops the callers: every call is made before
    // it returns.
    kCleanup2,
    // A logout, then the clean-up; calls made from the clean-up's start on
    // may be turned away unanswered.
    kLogoutThenCleanup,
    // The same two with the callers running on through the clean-up: every
    // call that returned before the clean-up finished is answered, also in
    // its last step, once the door has shut.
    kCleanup2Tail,
    kLogoutThenCleanupTail,
  };

  // One round: log in, call from three threads, end so, check the answers.
  void Round(End end, const std::string& name, Mix mix) {
    RoundLimit limit(name, kRoundLimit);
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));
    Ledger& ledger = NewSink<Ledger>();
    yub_talk_reg_ack_cb(nullptr, send_again_ ? OnAckSendingAgain : OnAck, &ledger);
    yub_sysmsg_reg_custom_notification_ack_cb(nullptr, OnAck, &ledger);
    auto callers = std::make_shared<Callers>(&ledger, name, mix);
    KeepCallers(callers);
    // The library is busy: answers come, others are on their way.
    ASSERT_TRUE(PollUntil([&] { return ledger.answered() >= 5; }));
    ASSERT_NO_FATAL_FAILURE(EndRound(end, host, *callers));
    ExpectAnsweredOnce(ledger, end, callers->end());
    for (const Call& again : ledger.resends())
      EXPECT_LE(again.answers.load(), 1) << again.id;
  }

  void EndRound(End end, LoginHost& host, Callers& callers) {
    switch (end) {
      case End::kCleanup2:
        // Its callback comes before cleanup2 returns: every call is made before.
        g_stopped_by_cleanup2 = &callers;
        yub_client_cleanup2([](const char*, const void*) { g_stopped_by_cleanup2->Stop(); });
        g_stopped_by_cleanup2 = nullptr;
        return;
      case End::kCleanup2Tail:
        yub_client_cleanup2(nullptr);
        callers.MarkEnd();
        break;
      case End::kLogoutThenCleanup:
      case End::kLogoutThenCleanupTail:
        host.Logout(kYUBLogoutChangeAccount);
        ASSERT_TRUE(host.WaitForCount("logout", 1));
        if (end == End::kLogoutThenCleanup)
          callers.MarkEnd();
        yub_client_cleanup(nullptr);
        if (end == End::kLogoutThenCleanupTail)
          callers.MarkEnd();
        break;
    }
    // Calls after the clean-up return at once and answer nothing.
    const int made = callers.made();
    ASSERT_TRUE(PollUntil([&] { return callers.made() >= made + 3 * kCallers; }));
    callers.Stop();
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

  // Whether `call` is owed its answer: every call of a cleanup2 round whose
  // callback stops the callers; a call that returned before the end was
  // marked (the clean-up's start); in the tail rounds, one that returned
  // before the clean-up finished.
  static bool Owed(End end, const Call& call, Clock::time_point marked_end) {
    switch (end) {
      case End::kCleanup2:
        return true;
      case End::kLogoutThenCleanup:
        return call.returned_at < marked_end;
      case End::kCleanup2Tail:
      case End::kLogoutThenCleanupTail:
        return !call.after_cleanup;
    }
    return true;
  }

  // Every call at most once; those owed exactly once; and, by thread, the
  // answered calls come first (a hole is a call lost on the way).
  static void ExpectAnsweredOnce(const Ledger& ledger, End end, Clock::time_point marked_end) {
    EXPECT_EQ(ledger.strangers(), 0);
    for (int t = 0; t < kCallers; ++t) {
      bool unanswered_seen = false;
      for (const Call& call : ledger.of(t)) {
        const int answers = call.answers.load();
        EXPECT_LE(answers, 1) << call.kind << " " << call.id;
        if (Owed(end, call, marked_end)) {
          EXPECT_EQ(answers, 1) << call.kind << " " << call.id << " returned before the round's end, "
                                << std::chrono::duration_cast<std::chrono::microseconds>(marked_end - call.returned_at)
                                       .count()
                                << " us before the end was marked";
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

  // The host's ack callback sends each text refused with 20000 again.
  bool send_again_ = false;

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
class Cleanup2TailRaceE2E : public CleanupRaceE2E {};
class CleanupTailRaceE2E : public CleanupRaceE2E {};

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

// Host threads sending on through cleanup2 and through a plain clean-up, to
// the moment each returns: a call refused in the clean-up's last
// milliseconds, after cleanup2's callback or while the door's thread ends,
// is answered 20000 like those refused before.
TEST_F(Cleanup2TailRaceE2E, EveryCallReturnedBeforeItReturnsIsAnsweredOnce) {
  Rounds(End::kCleanup2Tail, "cleanup2 with callers to its end", Mix::kTextsAndQueries, 20);
}

TEST_F(CleanupTailRaceE2E, EveryCallReturnedBeforeItReturnsIsAnsweredOnce) {
  Rounds(End::kLogoutThenCleanupTail, "cleanup with callers to its end", Mix::kTextsAndQueries, 20);
}

// The same with a host whose ack callback sends each text refused with 20000
// again, so that each refusal the door answers makes another: a call made
// inside the door's answer answers nothing, so each clean-up still returns;
// the host threads' calls are answered as before, a resend at most once.
class SendAgainOnRefusalRaceE2E : public CleanupRaceE2E {};

TEST_F(SendAgainOnRefusalRaceE2E, EachCleanupReturnsAndEveryHostThreadsCallIsAnsweredOnce) {
  send_again_ = true;
  Rounds(End::kCleanup2Tail, "cleanup2 beside a host sending again", Mix::kTextsAndQueries, 10);
  if (HasFailure())
    return;
  yub_client_cleanup2(nullptr);
  Rounds(End::kLogoutThenCleanupTail, "cleanup beside a host sending again", Mix::kTextsAndQueries, 10);
}

// What cleanup2 answered: its callback has no user data of its own.
std::atomic<int> g_cleanup2_answers{0};
void CountCleanup2(const char*, const void*) { g_cleanup2_answers.fetch_add(1); }

// Lets the threads that arrive go on together, once all have arrived.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void Arrive() {
    std::unique_lock<std::mutex> hold(lock_);
    if (--waiting_ == 0)
      all_here_.notify_all();
    all_here_.wait(hold, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable all_here_;
  int waiting_;
};

// Ends of a library's life that meet other ends, and what the library is
// afterwards.
class CleanupEndsE2E : public CleanupRaceE2E {
 protected:
  // Once the rounds are over, the library starts, logs in and has 20 texts
  // acknowledged, as the first time.
  void ExpectStartsAsNew() {
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));
    Ledger& ledger = NewSink<Ledger>();
    yub_talk_reg_ack_cb(nullptr, OnAck, &ledger);
    constexpr int kTexts = 20;
    for (int i = 0; i < kTexts; ++i) {
      Call& send = ledger.Add(0, "after-" + std::to_string(i), "send");
      yub_talk_send_msg(TextMessage(send.id).c_str(), nullptr, nullptr, nullptr);
    }
    ASSERT_TRUE(PollUntil([&] { return ledger.answered() >= kTexts; }));
    for (const Call& send : ledger.of(0))
      EXPECT_EQ(send.code.load(), 200) << send.id;
  }
};

// A second host thread's end beside cleanup2, both let go at once.
enum class Beside { kCleanup2, kLogout, kCleanup };

class TwoEndsRaceE2E : public CleanupEndsE2E {
 protected:
  // One round: alice logged in, then cleanup2 on this thread and `beside` on
  // another. Neither aborts nor hangs; cleanup2's callback comes once for each
  // cleanup2, each cleanup2 returns only once the library is down, and a
  // host's logout whose call returned before cleanup2 did hears its callback
  // once.
  void Round(Beside beside, const std::string& name, int round) {
    RoundLimit limit(name, kRoundLimit);
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));
    g_cleanup2_answers.store(0);
    StartLine start(2);
    std::atomic<bool> cleanup2_returned{false};
    bool logout_returned_first = false;
    // A logout asked for once a cleanup2 returned: the library is down, so it
    // answers nothing (while a clean-up still ran it would hear 20000).
    LoginHost& after = NewHost();
    std::thread other([&] {
      start.Arrive();
      if (beside == Beside::kCleanup2) {
        yub_client_cleanup2(CountCleanup2);
        after.Logout(kYUBLogoutChangeAccount);
        return;
      }
      if (beside == Beside::kCleanup) {
        // Once cleanup2 has begun the account no longer counts as in (the
        // door refuses the question), and a plain clean-up called then
        // returns once cleanup2 has finished.
        EXPECT_TRUE(PollUntil([] { return yub_client_get_login_state(nullptr) != kYUBLoginStateLogin; }));
        yub_client_cleanup(nullptr);
        return;
      }
      // Both kinds: a logout that keeps the account's link, one that ends it.
      host.Logout(round % 2 == 0 ? kYUBLogoutChangeAccount : kYUBLogoutAppExit);
      logout_returned_first = !cleanup2_returned.load();
    });
    start.Arrive();
    yub_client_cleanup2(CountCleanup2);
    cleanup2_returned.store(true);
    after.Logout(kYUBLogoutChangeAccount);
    other.join();
    EXPECT_EQ(g_cleanup2_answers.load(), beside == Beside::kCleanup2 ? 2 : 1);
    EXPECT_EQ(after.of("logout").size(), 0u) << "a cleanup2 returned before the library was down";
    const size_t logouts = host.of("logout").size();
    EXPECT_LE(logouts, 1u);
    if (logout_returned_first) {
      EXPECT_EQ(logouts, 1u) << "a host's logout made before cleanup2 returned";
    }
  }

  void Rounds(Beside beside, const char* name) {
    for (int round = 0; round < 30; ++round) {
      const std::string round_name = std::string(name) + " round " + std::to_string(round);
      SCOPED_TRACE(round_name);
      ASSERT_NO_FATAL_FAILURE(Round(beside, round_name, round));
      if (HasFailure())
        return;
    }
    ExpectStartsAsNew();
  }
};

TEST_F(TwoEndsRaceE2E, TwoCleanup2AtOnceEachEndOnce) { Rounds(Beside::kCleanup2, "two cleanup2"); }

TEST_F(TwoEndsRaceE2E, Cleanup2BesideAHostLogoutEachAnsweredOnce) {
  Rounds(Beside::kLogout, "cleanup2 beside a logout");
}

TEST_F(TwoEndsRaceE2E, Cleanup2BesideAPlainCleanupEndsOnce) {
  Rounds(Beside::kCleanup, "cleanup2 beside a plain cleanup");
}

// Two plain clean-ups let go at once, each thread starting the library again
// as soon as its own clean-up returned: the one that came second returned
// only once the first had finished, so neither start-up meets a clean-up
// under way and both answer true.
TEST_F(TwoEndsRaceE2E, TwoPlainCleanupsAtOnceEachReturnsOnceTheLibraryIsDown) {
  const std::string settings = server_.HostSettingsJson("{}");
  const std::string folder = data_folder();
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RoundLimit limit("two plain cleanups round " + std::to_string(round), kRoundLimit);
    ASSERT_TRUE(InitWithServer());
    // The library is busy as a host's would be: logged in and out.
    LoginHost& host = NewHost();
    ASSERT_TRUE(host.LoginAndWait("alice"));
    host.Logout(kYUBLogoutChangeAccount);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
    StartLine start(2);
    std::atomic<bool> started[2] = {{false}, {false}};
    auto cleanup_then_start = [&](int which) {
      start.Arrive();
      yub_client_cleanup(nullptr);
      started[which] = yub_client_init(folder.c_str(), nullptr, settings.c_str());
    };
    std::thread other(cleanup_then_start, 1);
    cleanup_then_start(0);
    other.join();
    EXPECT_TRUE(started[0].load());
    EXPECT_TRUE(started[1].load());
    yub_client_cleanup(nullptr);
    if (HasFailure())
      return;
  }
  ExpectStartsAsNew();
}

// A clean-up a host calls from inside one of the library's callbacks.
enum class Hook { kLogin, kAck, kLogout, kSignaling };
enum class Which { kCleanup, kCleanup2 };

struct CleanupInCallbackRow {
  const char* name;
  Hook hook;
  Which which;
};

constexpr CleanupInCallbackRow kCleanupInCallbackRows[] = {
    {"cleanup from the login callback", Hook::kLogin, Which::kCleanup},
    {"cleanup2 from the login callback", Hook::kLogin, Which::kCleanup2},
    {"cleanup from the ack callback", Hook::kAck, Which::kCleanup},
    {"cleanup2 from the ack callback", Hook::kAck, Which::kCleanup2},
    {"cleanup from the logout callback", Hook::kLogout, Which::kCleanup},
    {"cleanup2 from the logout callback", Hook::kLogout, Which::kCleanup2},
    {"cleanup from a signalling answer", Hook::kSignaling, Which::kCleanup},
    {"cleanup2 from a signalling answer", Hook::kSignaling, Which::kCleanup2},
};

// The clean-up a callback calls, once, and whether that call has returned.
struct CleanupFromCallback {
  Which which = Which::kCleanup;
  std::atomic<bool> called{false};
  std::atomic<bool> returned{false};

  static void Run(const void* user_data) {
    auto* self = static_cast<CleanupFromCallback*>(const_cast<void*>(user_data));
    if (self->called.exchange(true))
      return;
    if (self->which == Which::kCleanup)
      yub_client_cleanup(nullptr);
    else
      yub_client_cleanup2(CountCleanup2);
    self->returned.store(true);
  }
  static void OnLogin(const char* text, const void* user_data) {
    Json::Value login;
    (void)base::extension::ParseJson(text ? text : "", login);
    if (login.isObject() && login["login_step"].asInt() == 3 && login["err_code"].asInt() == 200)
      Run(user_data);
  }
  static void OnAnswer(const char*, const void* user_data) { Run(user_data); }
  static void OnSignaling(int, void*, const void* user_data) { Run(user_data); }
};

class CleanupInCallbackE2E : public CleanupEndsE2E {
 protected:
  // Logs alice in and has the library call `row`'s callback, which cleans up.
  void CallFromCallback(const CleanupInCallbackRow& row, CleanupFromCallback& probe) {
    LoginHost& host = NewHost();
    ASSERT_TRUE(InitWithServer());
    if (row.hook == Hook::kLogin) {
      yub_client_login("devappkey", "alice", "alice-token", nullptr, CleanupFromCallback::OnLogin, &probe);
      return;
    }
    ASSERT_TRUE(host.LoginAndWait("alice"));
    if (row.hook == Hook::kAck) {
      yub_talk_reg_ack_cb(nullptr, CleanupFromCallback::OnAnswer, &probe);
      yub_talk_send_msg(TextMessage(std::string("in-ack-") + row.name).c_str(), nullptr, nullptr, nullptr);
    } else if (row.hook == Hook::kSignaling) {
      // The signalling family hands the host its own structures rather than
      // JSON, through callbacks of its own.
      yub_signaling_create(nullptr, CleanupFromCallback::OnSignaling, &probe);
    } else {
      yub_client_logout(kYUBLogoutChangeAccount, nullptr, CleanupFromCallback::OnAnswer, &probe);
    }
  }
};

// Refused at once with a log line: nothing is torn down and cleanup2's
// callback is not called; the process lives, the host's own cleanup2 later
// works, and so does a new start.
TEST_F(CleanupInCallbackE2E, RefusedAtOnceThenTheHostsOwnCleanupWorks) {
  for (const CleanupInCallbackRow& row : kCleanupInCallbackRows) {
    SCOPED_TRACE(row.name);
    RoundLimit limit(row.name, kRoundLimit);
    g_cleanup2_answers.store(0);
    CleanupFromCallback& probe = NewSink<CleanupFromCallback>();
    probe.which = row.which;
    ASSERT_NO_FATAL_FAILURE(CallFromCallback(row, probe));
    ASSERT_TRUE(PollUntil([&] { return probe.returned.load(); }));
    EXPECT_EQ(g_cleanup2_answers.load(), 0);
    EXPECT_EQ(yub_client_get_login_state(nullptr),
              row.hook == Hook::kLogout ? kYUBLoginStateUnLogin : kYUBLoginStateLogin);
    yub_client_cleanup2(CountCleanup2);
    EXPECT_EQ(g_cleanup2_answers.load(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectStartsAsNew());
    yub_client_cleanup2(nullptr);
    if (HasFailure())
      return;
  }
}

}  // namespace
