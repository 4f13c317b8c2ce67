/*
 * Exercises posting by thread number: a FrameworkThread registers under an id, ThreadManager
 * routes posts for that id to it, and stopping the thread takes the id out again. Further tests
 * cover replies, posts to the calling thread's own loop, timer tasks and the shared global timer
 * thread. RunOn and Flush turn asynchronous posts into waits, so locals captured by reference
 * outlive the tasks that use them and can be read afterwards without locks. Ids are shared across
 * the process, so a test's threads must stop before a later test can reuse a number such as 2.
 */
#include "extension/thread/thread_manager.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/threading/thread_task_runner_handle.h"
#include "extension/thread/post_task.h"
#include "thread_test_util.h"

namespace {

using base::TimeDelta;
using base::WaitableEvent;
using nbase::FrameworkThread;
using nbase::ThreadManager;
using thread_test::Flush;
using thread_test::StartNumberedThread;

// Runs fn on thread id and waits for it; false when the post was refused.
bool RunOn(int64_t id, const std::function<void()>& fn) {
  // The event and fn are captured by reference, which holds because Wait keeps this frame alive
  // until the task has signalled. Calling this from the thread that holds id would block forever:
  // the waiting thread is the one that has to run the task.
  WaitableEvent done(false, false);
  if (!ThreadManager::PostTask(id, [&] {
        fn();
        done.Signal();
      }))
    return false;
  done.Wait();
  return true;
}

TEST(ThreadManager, PostsToIdsNoThreadHoldsAreRefusedAndDropped) {
  // Counts surviving copies of the task. A refused post that kept its closure would hold an extra
  // reference, so the count at the end would be above 2: one for token and one for the copy inside
  // task.
  auto token = std::make_shared<int>(0);
  std::atomic<bool> ran{false};
  auto task = [token, &ran] { ran = true; };
  // Two negative ids and one valid number that no thread has registered take the same refusal
  // path.
  for (int64_t id : {int64_t{-1}, int64_t{-5}, int64_t{4242}}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ThreadManager::PostTask(id, task));
    EXPECT_FALSE(ThreadManager::PostDelayedTask(id, task, TimeDelta::FromMilliseconds(1)));
    EXPECT_FALSE(ThreadManager::PostNonNestableTask(id, task));
    EXPECT_FALSE(ThreadManager::PostNonNestableDelayedTask(id, task, TimeDelta()));
    EXPECT_FALSE(ThreadManager::PostTaskAndReply(id, task, task));
    EXPECT_FALSE(base::extension::PostTask(id, task));
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 2);  // only the local lambda still holds it
}

TEST(ThreadManager, TaskRunsOnTheThreadRegisteredUnderItsId) {
  auto thread = StartNumberedThread(102, "misc_post_login");
  ASSERT_TRUE(thread);
  int64_t seen_id = 0;
  FrameworkThread* seen_thread = nullptr;
  ASSERT_TRUE(RunOn(102, [&] {
    seen_id = FrameworkThread::CurrentManagedThreadId();
    seen_thread = ThreadManager::CurrentThread();
  }));
  EXPECT_EQ(seen_id, 102);
  EXPECT_EQ(seen_thread, thread.get());
  EXPECT_EQ(FrameworkThread::CurrentManagedThreadId(), -1);  // the test's own thread has no id
  EXPECT_EQ(ThreadManager::CurrentThread(), nullptr);
}

// The two tasks add 1 and 10, so the sum tells which of them has run. After 999 ms neither is due;
// about 2 s in, only the 1 s task has run, giving 10; about 4 s in, the 3 s task makes it 11.
// RunDueTasks itself moves the clock by 1 microsecond per call, too little to reach the 1 s
// deadline early.
TEST(ThreadManager, DelayedPostByIdRunsOnceItsDelayHasPassed) {
  testing_support::ScopedTickClock clock;
  auto thread = StartNumberedThread(109, "data_migrate");
  ASSERT_TRUE(thread);
  std::atomic<int> ran{0};
  ASSERT_TRUE(ThreadManager::PostDelayedTask(109, [&] { ++ran; }, TimeDelta::FromSeconds(3)));
  ASSERT_TRUE(base::extension::PostDelayedTask(109, [&] { ran += 10; }, TimeDelta::FromSeconds(1)));
  clock.Advance(TimeDelta::FromMilliseconds(999));
  thread_test::RunDueTasks(thread->task_runner(), &clock);
  EXPECT_EQ(ran.load(), 0);
  clock.Advance(TimeDelta::FromSeconds(1));
  thread_test::RunDueTasks(thread->task_runner(), &clock);
  EXPECT_EQ(ran.load(), 10);
  clock.Advance(TimeDelta::FromSeconds(2));
  thread_test::RunDueTasks(thread->task_runner(), &clock);
  EXPECT_EQ(ran.load(), 11);
}

TEST(ThreadManager, StoppedThreadLeavesTheTableAndReturnsWhenRestarted) {
  auto thread = StartNumberedThread(103, "universal_io");
  ASSERT_TRUE(thread);
  EXPECT_TRUE(RunOn(103, [] {}));
  thread->Stop();
  EXPECT_FALSE(ThreadManager::PostTask(103, [] {}));
  // The same object is started again, and its id must be registered anew by that start, without
  // help from the test.
  ASSERT_TRUE(thread->Start());
  thread->WaitUntilThreadStarted();
  int64_t seen_id = 0;
  EXPECT_TRUE(RunOn(103, [&] { seen_id = FrameworkThread::CurrentManagedThreadId(); }));
  EXPECT_EQ(seen_id, 103);
}

// The first holder of an id keeps it. The later thread still starts and runs tasks posted straight
// to its runner, but has no number of its own, so it reports -1.
TEST(ThreadManager, SecondThreadWithATakenIdRunsButNeverReceivesItsPosts) {
  auto first = StartNumberedThread(104, "first");
  auto second = StartNumberedThread(104, "second");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(second->IsRunning());
  FrameworkThread* receiver = nullptr;
  ASSERT_TRUE(RunOn(104, [&] { receiver = ThreadManager::CurrentThread(); }));
  EXPECT_EQ(receiver, first.get());
  int64_t second_id = 0;
  thread_test::Flush(second->task_runner());
  second->task_runner()->PostTask(FROM_HERE, [&] { second_id = FrameworkThread::CurrentManagedThreadId(); });
  Flush(second->task_runner());
  EXPECT_EQ(second_id, -1);

  // Stopping the holder frees the id; it does not pass to the second thread, which is still
  // running at this point.
  first->Stop();
  EXPECT_FALSE(ThreadManager::PostTask(104, [] {}));
}

TEST(ThreadManager, IdsAreKeyedByTheirLow32Bits) {
  auto thread = StartNumberedThread(105, "session_io");
  ASSERT_TRUE(thread);
  FrameworkThread* receiver = nullptr;
  // 7 * 2^32 + 105 is 30064771177, whose low 32 bits are 105, so the post lands on the thread
  // registered as 105.
  EXPECT_TRUE(RunOn((int64_t{7} << 32) + 105, [&] { receiver = ThreadManager::CurrentThread(); }));
  EXPECT_EQ(receiver, thread.get());
}

TEST(ThreadManager, QueryThreadIdAnswersOnlyRegisteredCallers) {
  auto target = StartNumberedThread(106, "uinfo_io");
  auto asker = StartNumberedThread(107, "friend_io");
  ASSERT_TRUE(target && asker);
  EXPECT_EQ(ThreadManager::QueryThreadId(target.get()), -1);  // asked from an unregistered thread
  // Starting from 0 keeps a query that never ran apart from both expected answers, 106 and -1.
  int64_t answer = 0, unknown = 0;
  ASSERT_TRUE(RunOn(107, [&] {
    answer = ThreadManager::QueryThreadId(target.get());
    unknown = ThreadManager::QueryThreadId(nullptr);
  }));
  EXPECT_EQ(answer, 106);
  EXPECT_EQ(unknown, -1);
}

// A thread that registers itself under several ids must not leave any of them
// behind when it stops, however many unregistrations its cleanup makes.
TEST(ThreadManager, ThreadRegisteredUnderTwoIdsLeavesNoEntryWhenItStops) {
  // With two registrations, 0 leaves both entries for the thread's own shutdown to remove, 1
  // leaves one, and 2 removes both in the cleanup callback.
  for (int unregistrations : {0, 1, 2}) {
    SCOPED_TRACE(unregistrations);
    FrameworkThread thread("two_ids");
    // RegisterThread takes no thread argument and acts on its caller, so it has to be called from
    // the init callback, on the new thread.
    thread.RegisterInitCallback([] {
      EXPECT_TRUE(ThreadManager::RegisterThread(110));
      EXPECT_TRUE(ThreadManager::RegisterThread(111));
    });
    thread.RegisterCleanupCallback([unregistrations] {
      for (int i = 0; i < unregistrations; ++i) EXPECT_TRUE(ThreadManager::UnregisterThread());
    });
    ASSERT_TRUE(thread.Start());
    thread.WaitUntilThreadStarted();
    EXPECT_TRUE(RunOn(110, [] {}));
    EXPECT_TRUE(RunOn(111, [] {}));
    thread.Stop();
    EXPECT_FALSE(ThreadManager::PostTask(110, [] {}));
    EXPECT_FALSE(ThreadManager::PostTask(111, [] {}));
  }
  // The ids are free again for another thread.
  auto next = StartNumberedThread(111, "next");
  // Id 111 could not be taken here if any of the three rounds had left its entry behind.
  ASSERT_TRUE(next);
  EXPECT_TRUE(RunOn(111, [] {}));
}

TEST(ThreadManager, RegistrationRulesOnTheCallingThread) {
  EXPECT_FALSE(ThreadManager::RegisterThread(120));  // not a framework thread
  EXPECT_FALSE(ThreadManager::UnregisterThread());
  FrameworkThread thread("plain");
  ASSERT_TRUE(thread.Start());
  WaitableEvent done(false, false);
  // Each flag starts at the opposite of its expected value, so a step that did not run shows up as
  // a failure.
  bool negative = true, first = false, again = false, undo1 = false, undo2 = false, undo3 = true;
  bool reachable_after_one_undo = false;
  thread.task_runner()->PostTask(FROM_HERE, [&] {
    negative = ThreadManager::RegisterThread(-3);
    first = ThreadManager::RegisterThread(120);
    again = ThreadManager::RegisterThread(120);  // the same thread again: counted twice
    // Registrations are counted: two successful ones take the count to 2, the first undo leaves 1
    // and the thread still registered, the second ends it, and the third finds nothing to undo.
    undo1 = ThreadManager::UnregisterThread();
    reachable_after_one_undo = ThreadManager::CurrentThread() != nullptr;
    undo2 = ThreadManager::UnregisterThread();
    undo3 = ThreadManager::UnregisterThread();
    done.Signal();
  });
  done.Wait();
  EXPECT_FALSE(negative);
  EXPECT_TRUE(first && again && undo1 && undo2);
  EXPECT_TRUE(reachable_after_one_undo);
  EXPECT_FALSE(undo3);
  EXPECT_FALSE(ThreadManager::PostTask(120, [] {}));
}

TEST(ThreadManager, DestroyingARunningThreadUnregistersIt) {
  auto thread = StartNumberedThread(121, "destroyed_running");
  ASSERT_TRUE(thread);
  // There is no Stop call first: destruction alone has to stop the thread and remove its id.
  thread.reset();
  EXPECT_FALSE(ThreadManager::PostTask(121, [] {}));
}

TEST(ThreadManager, PostTaskAndReplyRunsTheReplyOnTheCallingThread) {
  auto core = StartNumberedThread(2, "core");
  auto io = StartNumberedThread(108, "team_io");
  ASSERT_TRUE(core && io);
  WaitableEvent replied(false, false);
  int64_t task_on = 0, reply_on = 0;
  bool posted = false;
  // The call is made from a task on thread 2 because the reply returns to the caller's loop, and
  // the test's own thread has none.
  ASSERT_TRUE(ThreadManager::PostTask(2, [&] {
    posted = ThreadManager::PostTaskAndReply(
        108, [&] { task_on = FrameworkThread::CurrentManagedThreadId(); },
        [&] {
          reply_on = FrameworkThread::CurrentManagedThreadId();
          replied.Signal();
        });
  }));
  // The reply is a later task on the core thread, so the outer task has already stored posted by
  // the time the event is signalled.
  replied.Wait();
  EXPECT_TRUE(posted);
  EXPECT_EQ(task_on, 108);
  EXPECT_EQ(reply_on, 2);
}

TEST(ThreadManager, CallingThreadFormsNeedAMessageLoop) {
  std::atomic<bool> ran{false};
  // This thread has no message loop, so the forms without an id have nowhere to post and refuse.
  EXPECT_FALSE(ThreadManager::PostTask([&] { ran = true; }));
  EXPECT_FALSE(ThreadManager::PostDelayedTask([&] { ran = true; }, TimeDelta()));
  EXPECT_FALSE(ThreadManager::PostNonNestableTask([&] { ran = true; }));
  EXPECT_FALSE(ThreadManager::PostNonNestableDelayedTask([&] { ran = true; }, TimeDelta()));
  EXPECT_FALSE(ran);

  auto core = StartNumberedThread(2, "core");
  ASSERT_TRUE(core);
  // Needs no lock: the tasks on the core thread are its only writers, and the test reads it after
  // the flush.
  std::vector<int> order;
  ASSERT_TRUE(RunOn(2, [&] {
    EXPECT_TRUE(ThreadManager::PostTask([&] { order.push_back(1); }));
    EXPECT_TRUE(ThreadManager::PostNonNestableTask([&] { order.push_back(2); }));
    EXPECT_TRUE(base::extension::PostTask([&] { order.push_back(3); }));
  }));
  // RunOn returns once the outer task has signalled, while the three tasks it queued may still be
  // waiting; the flush lets them finish in posting order.
  Flush(core->task_runner());
  EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
  // Posting a reply needs a loop on the calling thread too.
  EXPECT_FALSE(ThreadManager::PostTaskAndReply(2, [] {}, [] {}));
}

TEST(ThreadManager, EmptyTasksAreRefused) {
  auto core = StartNumberedThread(2, "core");
  ASSERT_TRUE(core);
  EXPECT_FALSE(ThreadManager::PostTask(2, nbase::StdClosure()));
  // This overload takes a runner directly, so an empty task and a null runner are each refused
  // without any id lookup.
  EXPECT_FALSE(base::extension::PostTask(core->task_runner().get(), FROM_HERE, nbase::StdClosure()));
  EXPECT_TRUE(base::extension::PostTask(core->task_runner().get(), FROM_HERE, [] {}));
  EXPECT_FALSE(base::extension::PostTask(nullptr, FROM_HERE, [] {}));
}

TEST(ThreadManager, TimeoutTaskOfAFinishedTimerTaskNeverRuns) {
  testing_support::ScopedTickClock clock;
  auto core = StartNumberedThread(2, "core");
  ASSERT_TRUE(core);
  std::atomic<int> task_runs{0}, timeout_runs{0};
  ASSERT_TRUE(RunOn(2, [&] {
    EXPECT_TRUE(ThreadManager::PostTimerTask([&] { ++task_runs; }, [&] { ++timeout_runs; },
                                             TimeDelta::FromSeconds(5)));
  }));
  // The timer task has to finish before the clock moves. The jump of 10 s then passes the 5 s
  // timeout, whose task must find the work done and stay silent.
  Flush(core->task_runner());
  clock.Advance(TimeDelta::FromSeconds(10));
  thread_test::RunDueTasks(core->task_runner(), &clock);
  EXPECT_EQ(task_runs.load(), 1);
  EXPECT_EQ(timeout_runs.load(), 0);
}

TEST(ThreadManager, TimerTaskFromAThreadWithoutLoopRunsOnTheGlobalTimerThread) {
  EXPECT_FALSE(ThreadManager::PostTimerTask([] {}, [] {}, TimeDelta()));  // no runner at all
  // The reference keeps the global timer thread alive for the whole test; without one, the post
  // above had no runner to fall back on.
  auto timer_thread = ThreadManager::GlobalTimerThreadRef();
  ASSERT_TRUE(timer_thread);
  WaitableEvent done(false, false);
  base::PlatformThreadId ran_on = 0;
  // A null timeout task is accepted, and the main task still runs.
  ASSERT_TRUE(ThreadManager::PostTimerTask(
      [&] {
        ran_on = base::PlatformThread::CurrentId();
        done.Signal();
      },
      nullptr, TimeDelta::FromSeconds(1)));
  done.Wait();
  EXPECT_EQ(ran_on, ThreadManager::GlobalTimerThreadID());
}

TEST(ThreadManager, GlobalTimerThreadLivesWhileReferenced) {
  EXPECT_EQ(ThreadManager::GlobalTimerTaskRunner(), nullptr);
  EXPECT_EQ(ThreadManager::GlobalTimerThreadID(), base::kInvalidThreadId);
  auto first = ThreadManager::GlobalTimerThreadRef();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->thread_name(), "global_timer_thread");
  // The temporary reference taken for this comparison is gone when the statement ends, leaving
  // first as the sole owner again.
  EXPECT_EQ(ThreadManager::GlobalTimerThreadRef(), first);
  EXPECT_NE(ThreadManager::GlobalTimerThreadID(), base::kInvalidThreadId);
  EXPECT_EQ(ThreadManager::QueryThreadId(first.get()), -1);
  auto runner = ThreadManager::GlobalTimerTaskRunner();
  ASSERT_TRUE(runner);
  // Dropping the last reference ends the thread. The runner object is still held here, but it
  // refuses further posts.
  first.reset();
  EXPECT_EQ(ThreadManager::GlobalTimerTaskRunner(), nullptr);
  EXPECT_FALSE(runner->PostTask(FROM_HERE, [] {}));
  auto second = ThreadManager::GlobalTimerThreadRef();
  ASSERT_TRUE(second);
  EXPECT_TRUE(ThreadManager::GlobalTimerTaskRunner()->PostTask(FROM_HERE, [] {}));
  ThreadManager::Cleanup();
}

TEST(ThreadManager, ConcurrentProducersKeepTheirOwnOrder) {
  auto core = StartNumberedThread(2, "core");
  ASSERT_TRUE(core);
  constexpr int kProducers = 4, kTasks = 2000;
  // Each producer gets its own vector, sized before any thread starts, so its order can be checked
  // on its own. How the 4 * 2000 tasks interleave between producers is left open.
  std::vector<std::vector<int>> seen(kProducers);  // touched only on the core thread
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, &seen] {
      for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(ThreadManager::PostTask(2, [p, i, &seen] { seen[p].push_back(i); }));
    });
  }
  // Joining first means every post has been made, so the flush marker queues behind all of them.
  for (auto& t : producers) t.join();
  Flush(core->task_runner());
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[p][i], i);
  }
}

// One thread posts without pause while id 130 appears and disappears twenty times, so posts race
// with registration, shutdown and the gaps between them.
TEST(ThreadManager, PostingWhileThreadsStartAndStopIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0}, ran{0};
  std::thread poster([&] {
    while (!stop) {
      if (ThreadManager::PostTask(130, [&ran] { ++ran; })) ++accepted;
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto thread = StartNumberedThread(130, "churn");
    ASSERT_TRUE(thread);
    Flush(thread->task_runner());
  }
  // The poster counts a post after PostTask returns, so ran can briefly lead accepted. Joining
  // settles both counters. Fewer runs than accepted posts are fine, since a stopping thread may
  // drop queued tasks.
  stop = true;
  poster.join();
  EXPECT_LE(ran.load(), accepted.load());
}

// A process's exit handlers run after its main thread's thread-locals are
// gone; a library cleaned up from such a handler still posts (and is refused).
// The post must not touch the main thread's destroyed runner cache.
TEST(ThreadManagerDeathTest, PostFromAnExitHandlerAfterTheThreadLocalsEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the outcomes apart: 2 means the setup failed, 3 means a post to the
  // stopped thread was accepted, and 0 means it was refused.
  EXPECT_EXIT(
      {
        auto thread = StartNumberedThread(122, "cached_then_stopped");
        if (!thread || !RunOn(122, [] {}))  // the main thread's cache now holds it
          std::_Exit(2);
        thread.reset();
        std::atexit([] {
          // _Exit ends the process at once with its code; calling exit again from inside an exit
          // handler is undefined.
          if (ThreadManager::PostTask(122, [] {}))
            std::_Exit(3);
        });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
