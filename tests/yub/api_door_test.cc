// The door of the C entry: a clean-up waits for the calls inside, refuses
// those that come while it runs (each answered once, on the door's thread,
// before the clean-up ends), and a closed door lets only the start-up and the
// registrations in. Also the refusal a callback's type gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "c_sdk/common/yub_api_answer_later.h"
#include "c_sdk/common/yub_api_door.h"
#include "support/poll_until.h"

namespace {

using yub::capi::Door;
using yub::capi::Pass;

// Each case leaves the door open, as the library is before its first start.
class ApiDoor : public ::testing::Test {
 protected:
  Door& door_ = Door::Get();
};

TEST_F(ApiDoor, CloseWaitsUntilTheCallsInsideHaveLeft) {
  std::promise<void> entered;
  std::promise<void> may_leave;
  std::atomic<bool> left{false};
  std::thread inside([&] {
    Pass pass(Door::Kind::kCall);
    EXPECT_TRUE(pass.entered());
    entered.set_value();
    may_leave.get_future().wait();
    left = true;
  });
  entered.get_future().wait();
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    EXPECT_TRUE(door_.Close());
    // Nothing is taken down while a call is inside.
    EXPECT_TRUE(left.load());
    closed = true;
  });
  // The door refuses new calls while it waits.
  EXPECT_TRUE(testing_support::PollUntil([&] { return !Pass(Door::Kind::kCall).entered(); }));
  EXPECT_FALSE(closed.load());
  may_leave.set_value();
  inside.join();
  closer.join();
  door_.Finish(Door::After::kOpen);
  EXPECT_TRUE(Pass(Door::Kind::kCall).entered());
}

TEST_F(ApiDoor, ACallRefusedDuringTheCleanupIsAnsweredOnceOnTheDoorsThreadBeforeItEnds) {
  ASSERT_TRUE(door_.Close());
  std::atomic<int> answers{0};
  std::thread::id answered_on;
  std::thread::id called_on;
  std::thread caller([&] {
    called_on = std::this_thread::get_id();
    Pass pass(Door::Kind::kCall, [&] {
      return std::function<void()>([&] {
        answered_on = std::this_thread::get_id();
        ++answers;
      });
    });
    EXPECT_FALSE(pass.entered());
  });
  caller.join();
  door_.Finish(Door::After::kOpen);
  EXPECT_EQ(answers.load(), 1);
  EXPECT_NE(answered_on, called_on);
  EXPECT_NE(answered_on, std::this_thread::get_id());
}

// What the clean-up itself owes (an entry it cut short) goes the refusals'
// way: on the door's thread, once, before the clean-up ends; outside a
// clean-up nothing runs it.
TEST_F(ApiDoor, AnAnswerTheCleanupOwesRunsOnTheDoorsThreadBeforeItEnds) {
  std::atomic<int> answers{0};
  std::thread::id answered_on;
  door_.AnswerLater([&] { ++answers; });
  ASSERT_TRUE(door_.Close());
  door_.AnswerLater([&] {
    answered_on = std::this_thread::get_id();
    ++answers;
  });
  door_.Finish(Door::After::kOpen);
  EXPECT_EQ(answers.load(), 1);
  EXPECT_NE(answered_on, std::thread::id());
  EXPECT_NE(answered_on, std::this_thread::get_id());
  door_.AnswerLater([&] { ++answers; });
  EXPECT_EQ(answers.load(), 1);
}

TEST_F(ApiDoor, AClosedDoorLetsOnlyTheStartInUntilItOpens) {
  ASSERT_TRUE(door_.Close());
  door_.Finish(Door::After::kClosed);
  bool refusal_made = false;
  {
    Pass call(Door::Kind::kCall, [&] {
      refusal_made = true;
      return std::function<void()>();
    });
    EXPECT_FALSE(call.entered());
  }
  // Nothing is owed after the clean-up: no answer is even made.
  EXPECT_FALSE(refusal_made);
  EXPECT_TRUE(Pass(Door::Kind::kStart).entered());
  // A second clean-up has nothing to do.
  EXPECT_FALSE(door_.Close());
  door_.Open();
  EXPECT_TRUE(Pass(Door::Kind::kCall).entered());
}

TEST_F(ApiDoor, ACleanupMadeInsideACallDoesNotWaitForItself) {
  Pass pass(Door::Kind::kCall);
  ASSERT_TRUE(pass.entered());
  ASSERT_TRUE(door_.Close());
  door_.Finish(Door::After::kOpen);
}

// A clean-up asked for on the thread whose clean-up is under way (what it
// runs before it finishes may ask) cannot wait for that one to finish: it
// returns at once with nothing changed.
TEST_F(ApiDoor, ACleanupAskedOnTheCleaningThreadDoesNotWaitForItself) {
  ASSERT_TRUE(door_.Close());
  EXPECT_FALSE(door_.Close());
  door_.Finish(Door::After::kOpen);
  // The door is the host's again: a new clean-up starts and ends.
  ASSERT_TRUE(door_.Close());
  door_.Finish(Door::After::kOpen);
}

// A host that calls again from the callback of each refusal (each call
// refused, each refusal answered): a call made inside an answer the door
// runs is refused and answers nothing, so the door has an end. A call from
// another thread is still answered, whenever it comes before the end.
TEST_F(ApiDoor, ACallMadeInsideTheDoorsAnswerAnswersNothingSoTheCleanupEnds) {
  // Bounded, so that a door answering each would still let the case end.
  constexpr int kMostCalls = 1000;
  std::atomic<int> calls{0};
  std::atomic<int> answers{0};
  std::function<void()> call_again;
  call_again = [&] {
    if (calls.fetch_add(1) >= kMostCalls)
      return;
    Pass pass(Door::Kind::kCall, [&] {
      return std::function<void()>([&] {
        ++answers;
        call_again();
      });
    });
    EXPECT_FALSE(pass.entered());
  };
  ASSERT_TRUE(door_.Close());
  std::thread host(call_again);
  host.join();
  // Answered on the door's thread, and also by the clean-up's own thread as
  // it finishes.
  EXPECT_TRUE(testing_support::PollUntil([&] { return answers.load() >= 1; }));
  std::thread other([&] {
    Pass pass(Door::Kind::kCall, [&] { return std::function<void()>([&] { ++answers; }); });
    EXPECT_FALSE(pass.entered());
  });
  other.join();
  door_.Finish(Door::After::kOpen);
  EXPECT_EQ(answers.load(), 2);
  EXPECT_EQ(calls.load(), 2);
  // The next clean-up answers its refusals again.
  ASSERT_TRUE(door_.Close());
  std::thread later([&] {
    Pass pass(Door::Kind::kCall, [&] { return std::function<void()>([&] { ++answers; }); });
    EXPECT_FALSE(pass.entered());
  });
  later.join();
  door_.Finish(Door::After::kOpen);
  EXPECT_EQ(answers.load(), 3);
}

// Host threads refused without a pause, each answer slower to run than a
// refusal is to make: the refusals waiting for the door's thread stay few,
// and the clean-up ends while the threads go on calling. Every refused call
// is answered once: before the door shut on the door's thread, after it (the
// door opens again here, as the chatroom library's does) on the caller's.
TEST_F(ApiDoor, CallersThatNeverPauseNeitherGrowTheQueueNorKeepTheCleanupFromEnding) {
  constexpr int kCallers = 3;
  // The door's queue may hold about a thousand; far more shows it unbounded.
  constexpr long kMostWaiting = 4096;
  ASSERT_TRUE(door_.Close());
  const unsigned long shut_before = door_.Finished();
  std::atomic<bool> stop{false};
  std::atomic<long> made{0};
  std::atomic<long> answered{0};
  std::atomic<long> most_waiting{0};
  std::atomic<long> owed{0};
  std::atomic<int> twice{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&] {
      while (!stop.load()) {
        auto heard = std::make_shared<std::atomic<int>>(0);
        {
          Pass pass(Door::Kind::kCall, [&] {
            made.fetch_add(1);
            return std::function<void()>([&answered, &twice, heard] {
              // A host's callback takes its time.
              const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
              while (std::chrono::steady_clock::now() < until) {
              }
              if (heard->fetch_add(1) != 0)
                twice.fetch_add(1);
              answered.fetch_add(1);
            });
          });
          // Let in once the door opened again, as it does here.
          (void)pass.entered();
        }
        if (door_.Finished() == shut_before)
          owed.fetch_add(1);
        long waiting = made.load() - answered.load();
        long most = most_waiting.load();
        while (waiting > most && !most_waiting.compare_exchange_weak(most, waiting)) {
        }
      }
    });
  }
  // The door's thread is busy and refusals wait for it.
  ASSERT_TRUE(testing_support::PollUntil([&] { return made.load() > 20000; }));
  std::atomic<bool> finished{false};
  std::thread cleanup([&] {
    door_.Finish(Door::After::kOpen);
    finished.store(true);
  });
  const bool ended_while_calling = testing_support::PollUntil([&] { return finished.load(); });
  stop.store(true);
  for (std::thread& caller : callers)
    caller.join();
  cleanup.join();
  EXPECT_TRUE(ended_while_calling) << "the clean-up ended only once the callers stopped";
  EXPECT_LT(most_waiting.load(), kMostWaiting);
  EXPECT_EQ(twice.load(), 0);
  EXPECT_GE(answered.load(), owed.load());
  EXPECT_EQ(answered.load(), made.load());
}

// Host threads calling without a pause, every answer taking 200 µs under the
// host's one mutex and asking for a clean-up inside it (refused): while the
// clean-up runs the refusals waiting for the door's thread stay bounded, and
// its last step, where each caller answers its own under the same mutex,
// still answers those queued before and ends soon while they call on. Every
// refused call is answered once.
TEST_F(ApiDoor, CallersUnderOneHostMutexNeitherGrowTheQueueNorKeepTheLastStepAnswering) {
  // The door's queue may hold about a thousand; far more shows it unbounded.
  constexpr long kMostWaiting = 4096;
  constexpr auto kLastStepLimit = std::chrono::seconds(10);
  for (const int callers_count : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(callers_count) + " callers");
    std::mutex host_lock;
    ASSERT_TRUE(door_.Close());
    const unsigned long finished_before = door_.Finished();
    std::atomic<bool> stop{false};
    std::atomic<long> made{0};
    std::atomic<long> answered{0};
    std::atomic<long> most_waiting{0};
    std::atomic<long> owed{0};
    std::atomic<int> twice{0};
    std::atomic<int> cleanups_let_in{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < callers_count; ++t) {
      callers.emplace_back([&] {
        while (!stop.load()) {
          auto heard = std::make_shared<std::atomic<int>>(0);
          {
            Pass pass(Door::Kind::kCall, [&] {
              made.fetch_add(1);
              return std::function<void()>([&, heard] {
                std::lock_guard<std::mutex> hold(host_lock);
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                if (!yub::capi::RefuseCleanupInCallback("test.call cleanup"))
                  cleanups_let_in.fetch_add(1);
                while (std::chrono::steady_clock::now() < until) {
                }
                if (heard->fetch_add(1) != 0)
                  twice.fetch_add(1);
                answered.fetch_add(1);
              });
            });
            // Let in once the door opened again, as it does here.
            (void)pass.entered();
          }
          if (door_.Finished() == finished_before)
            owed.fetch_add(1);
          long waiting = made.load() - answered.load();
          long most = most_waiting.load();
          while (waiting > most && !most_waiting.compare_exchange_weak(most, waiting)) {
          }
        }
      });
    }
    // The door's thread is busy and refusals wait for it.
    ASSERT_TRUE(testing_support::PollUntil([&] { return made.load() > 5000; }));
    std::atomic<bool> finished{false};
    const auto called = std::chrono::steady_clock::now();
    std::atomic<long long> took_ms{0};
    std::thread cleanup([&] {
      door_.Finish(Door::After::kOpen);
      took_ms.store(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - called)
                        .count());
      finished.store(true);
    });
    const bool ended_while_calling = testing_support::PollUntil([&] { return finished.load(); });
    stop.store(true);
    for (std::thread& caller : callers)
      caller.join();
    cleanup.join();
    std::printf("%d callers: the last step took %lld ms; %ld refusals waited at most\n", callers_count,
                took_ms.load(), most_waiting.load());
    EXPECT_TRUE(ended_while_calling) << "the clean-up ended only once the callers stopped";
    EXPECT_LT(took_ms.load(), std::chrono::duration_cast<std::chrono::milliseconds>(kLastStepLimit).count());
    EXPECT_LT(most_waiting.load(), kMostWaiting);
    EXPECT_EQ(twice.load(), 0);
    EXPECT_EQ(cleanups_let_in.load(), 0);
    EXPECT_GE(answered.load(), owed.load());
    EXPECT_EQ(answered.load(), made.load());
  }
}

// A call made in the clean-up's last step, once the door has shut while the
// door's thread still answers what was queued before: whether the door then
// stays closed (the IM library) or opens again (the chatroom library), the
// call is answered once, at once, inside the call on its own thread, and that
// answer is a library callback: a clean-up asked for inside it is refused and
// a call made inside it answers nothing. A host whose callbacks share one
// mutex, cleaning up inside that answer while the door's thread waits for the
// mutex, neither hangs nor loses an answer.
TEST_F(ApiDoor, ACallMadeOnceTheDoorShutIsAnsweredInsideItAsALibraryCallback) {
  for (const Door::After after : {Door::After::kClosed, Door::After::kOpen}) {
    SCOPED_TRACE(after == Door::After::kClosed ? "the door stays closed" : "the door opens again");
    std::mutex host_lock;  // every host callback runs under it
    std::promise<void> queued_answer_runs;
    std::promise<void> may_finish_queued;
    std::shared_future<void> finish_queued = may_finish_queued.get_future().share();
    std::atomic<int> queued_answers{0};
    ASSERT_TRUE(door_.Close());
    // A refusal the door's thread runs and holds until the test lets it go:
    // the shut step cannot end meanwhile.
    std::thread first([&] {
      Pass pass(Door::Kind::kCall, [&] {
        return std::function<void()>([&] {
          queued_answer_runs.set_value();
          finish_queued.wait();
          std::lock_guard<std::mutex> hold(host_lock);
          ++queued_answers;
        });
      });
      EXPECT_FALSE(pass.entered());
    });
    first.join();
    queued_answer_runs.get_future().wait();
    std::thread cleanup([&] { door_.Finish(after); });

    // Calls made from a host thread until one is answered inside the call:
    // the door has shut. Those before are queued behind the held one.
    struct InCall {
      bool answered_here = false;
      bool inside_callback = false;
      bool cleanup_refused = false;
      bool inner_refusal_made = false;
    };
    std::atomic<int> made{0};
    std::atomic<int> queued_later{0};
    std::once_flag released;
    const auto release_queued = [&] { std::call_once(released, [&] { may_finish_queued.set_value(); }); };
    InCall seen;
    std::thread host([&] {
      const std::thread::id me = std::this_thread::get_id();
      // Bounded only so that a door that never answers here still lets the
      // case end (and fail).
      const auto limit = std::chrono::steady_clock::now() + testing_support::kPollLimit;
      while (!seen.answered_here && std::chrono::steady_clock::now() < limit) {
        bool inside = true;
        Pass pass(Door::Kind::kCall, [&] {
          ++made;
          return std::function<void()>([&, me] {
            std::lock_guard<std::mutex> hold(host_lock);
            // Read `inside` only on this thread: a queued answer may run
            // once this iteration has ended.
            if (std::this_thread::get_id() != me || !inside) {
              ++queued_later;
              return;
            }
            seen.answered_here = true;
            seen.inside_callback = yub::capi::InsideHostCallback();
            // The door's thread still waits to run the held answer, and
            // another host mutex holder would wait for it: a clean-up that
            // waited here would never end.
            release_queued();
            seen.cleanup_refused = yub::capi::RefuseCleanupInCallback("test.call cleanup");
            Pass inner(Door::Kind::kCall, [&] {
              seen.inner_refusal_made = true;
              return std::function<void()>([] {});
            });
            EXPECT_FALSE(inner.entered());
          });
        });
        inside = false;
        EXPECT_FALSE(pass.entered());
      }
      release_queued();
    });
    host.join();
    cleanup.join();
    EXPECT_TRUE(seen.answered_here) << "no call was answered inside it once the door shut";
    EXPECT_EQ(queued_later.load() + (seen.answered_here ? 1 : 0), made.load()) << "a refused call went unanswered";
    EXPECT_TRUE(seen.inside_callback);
    EXPECT_TRUE(seen.cleanup_refused);
    EXPECT_FALSE(seen.inner_refusal_made);
    EXPECT_EQ(queued_answers.load(), 1);
    if (after == Door::After::kClosed)
      door_.Open();
    EXPECT_TRUE(Pass(Door::Kind::kCall).entered());
  }
}

// The one check both libraries' clean-ups make first: inside a host callback
// of the library (on its threads, or inside the host's own call) the
// clean-up is refused.
TEST_F(ApiDoor, ACleanupAskedInsideAHostCallbackIsRefused) {
  EXPECT_FALSE(yub::capi::RefuseCleanupInCallback("test.call cleanup"));
  {
    yub::capi::HostCallbackScope host_runs;
    EXPECT_TRUE(yub::capi::RefuseCleanupInCallback("test.call cleanup"));
  }
  EXPECT_FALSE(yub::capi::RefuseCleanupInCallback("test.call cleanup"));
}

// ---- the refusal a callback's type gives ----

struct Heard {
  int64_t first = -1;
  int64_t second = -1;
  std::string text;
  std::string text2;
  const void* user_data = nullptr;
  int calls = 0;
};
Heard g_heard;

void CodeTwoTexts(int code, const char* a, const char* b, const void* ud) {
  g_heard = {code, -1, a, b, ud, g_heard.calls + 1};
}
void RoomCodeTwoTexts(int64_t room, int code, const char* a, const char* b, const void* ud) {
  g_heard = {room, code, a, b, ud, g_heard.calls + 1};
}
void Text(const char* a, const void* ud) { g_heard = {-1, -1, a, "", ud, g_heard.calls + 1}; }
void Progress(int64_t done, int64_t total, const char* a, const void* ud) {
  g_heard = {done, total, a, "", ud, g_heard.calls + 1};
}

TEST(ApiRefusal, TheCallbacksTypeSaysWhatItHears) {
  const int ud = 0;
  const struct {
    const char* name;
    std::function<void()> refusal;
    Heard expected;
  } rows[] = {
      {"a code first", yub::capi::RefusalOf(CodeTwoTexts, &ud), {20000, -1, "", "", &ud, 1}},
      {"a count first, given", yub::capi::RefusalOf(CodeTwoTexts, &ud, 0), {0, -1, "", "", &ud, 1}},
      {"a room before the code", yub::capi::RefusalOf(RoomCodeTwoTexts, &ud, int64_t{7}), {7, 20000, "", "", &ud, 1}},
      {"a text given", yub::capi::RefusalOf(Text, &ud, std::string(R"({"err_code":20000})")),
       {-1, -1, R"({"err_code":20000})", "", &ud, 1}},
      {"no code", yub::capi::RefusalOf(Progress, &ud), {0, 0, "", "", &ud, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_heard = Heard();
    ASSERT_TRUE(row.refusal);
    row.refusal();
    EXPECT_EQ(g_heard.first, row.expected.first);
    EXPECT_EQ(g_heard.second, row.expected.second);
    EXPECT_EQ(g_heard.text, row.expected.text);
    EXPECT_EQ(g_heard.text2, row.expected.text2);
    EXPECT_EQ(g_heard.user_data, row.expected.user_data);
    EXPECT_EQ(g_heard.calls, 1);
  }
  EXPECT_FALSE(yub::capi::RefusalOf(static_cast<void (*)(const char*, const void*)>(nullptr), &ud));
}

}  // namespace
