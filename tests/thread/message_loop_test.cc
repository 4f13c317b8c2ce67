/*
 * Exercises message loops and their task runners, both on a base::Thread and on the calling
 * thread: task order, delays, refusal of posts, quitting and replies. Tasks often write plain
 * local variables from another thread, so a test first waits through Flush, RunDueTasks, Stop or a
 * reply before it reads them. Delays of an hour mark tasks that must not run within a test.
 */
#include "base/message_loop/message_loop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/message_loop/message_pump_default.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "support/scoped_tick_clock.h"
#include "thread_test_util.h"

namespace {

using base::TimeDelta;
using base::WaitableEvent;

using thread_test::Flush;
using thread_test::RunDueTasks;

TEST(MessageLoop, DelayedTasksRunInDueOrderAndFifoOnTies) {
  // Declared ahead of the thread, so it is destroyed after it and the thread never outlives the
  // clock it reads.
  testing_support::ScopedTickClock clock;
  base::Thread thread("delayed");
  ASSERT_TRUE(thread.Start());
  auto runner = thread.task_runner();

  std::vector<int> order;  // touched only on the thread
  // Ids 2, 4 and 7 share a 10 ms delay, and 1 and 5 share 30 ms, so posting order has to settle
  // those ties.
  const struct {
    int id;
    int delay_ms;
  } posts[] = {{1, 30}, {2, 10}, {3, 20}, {4, 10}, {5, 30}, {6, 0}, {7, 10}};
  for (const auto& p : posts) {
    const int id = p.id;
    ASSERT_TRUE(runner->PostDelayedTask(FROM_HERE, [&order, id] { order.push_back(id); },
                                        TimeDelta::FromMilliseconds(p.delay_ms)));
  }
  Flush(runner);
  EXPECT_EQ(order, std::vector<int>({6}));  // nothing delayed is due while the clock stands still

  // At 15 ms only the 10 ms tasks are due. The second advance brings the clock to 115 ms, which
  // releases 3 (due at 20) before 1 and 5 (due at 30).
  clock.Advance(TimeDelta::FromMilliseconds(15));
  RunDueTasks(runner, &clock);
  EXPECT_EQ(order, std::vector<int>({6, 2, 4, 7}));

  clock.Advance(TimeDelta::FromMilliseconds(100));
  RunDueTasks(runner, &clock);
  EXPECT_EQ(order, std::vector<int>({6, 2, 4, 7, 3, 1, 5}));
  thread.Stop();
}

TEST(MessageLoop, TasksFromOneThreadRunInPostingOrder) {
  base::Thread thread("fifo");
  ASSERT_TRUE(thread.Start());
  auto runner = thread.task_runner();
  std::vector<int> order;
  constexpr int kTasks = 40000;  // a burst larger than the loop keeps buffered
  for (int i = 0; i < kTasks; ++i)
    ASSERT_TRUE(runner->PostTask(FROM_HERE, [&order, i] { order.push_back(i); }));
  Flush(runner);
  // Must stop the test on a mismatch, because the loop below indexes order up to kTasks.
  ASSERT_EQ(order.size(), static_cast<size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
}

TEST(MessageLoop, RunnerOutlivesItsLoopAndRefusesPostsAfterwards) {
  scoped_refptr<base::SingleThreadTaskRunner> runner;
  {
    base::Thread thread("short-lived");
    ASSERT_TRUE(thread.Start());
    // This reference keeps the runner alive after the thread object is gone; the thread itself
    // gives out no runner once stopped.
    runner = thread.task_runner();
    Flush(runner);
    thread.Stop();
    EXPECT_FALSE(thread.task_runner());
  }
  // Each closure below holds a copy of the token, so a use count of 1 proves that every one of
  // them was destroyed.
  auto token = std::make_shared<int>(0);
  bool ran = false;
  EXPECT_FALSE(runner->PostTask(FROM_HERE, [token, &ran] { ran = true; }));
  EXPECT_FALSE(runner->PostDelayedTask(FROM_HERE, [token] {}, TimeDelta::FromSeconds(1)));
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);  // the refused tasks were destroyed at once
  EXPECT_FALSE(runner->RunsTasksOnCurrentThread());
}

TEST(MessageLoop, StopRunsPostedTasksAndDestroysDelayedOnesUnrun) {
  base::Thread thread("stopping");
  ASSERT_TRUE(thread.Start());
  auto runner = thread.task_runner();
  auto token = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  // Adds 100 where the others add 1, so a total of exactly 10 shows that all ten plain tasks ran
  // and this one did not; had it run too, the total would be 110.
  ASSERT_TRUE(runner->PostDelayedTask(FROM_HERE, [token, &ran] { ran += 100; }, TimeDelta::FromHours(1)));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(runner->PostTask(FROM_HERE, [&ran] { ++ran; }));
  thread.Stop();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(MessageLoop, LoopOnTheCallingThreadRunsUntilIdle) {
  // Constructing the loop binds it to this thread, which is why both lookups below find it without
  // anything having run.
  base::MessageLoop loop;
  EXPECT_EQ(base::MessageLoop::current(), &loop);
  EXPECT_EQ(base::ThreadTaskRunnerHandle::Get(), loop.task_runner());
  int ran = 0;
  loop.task_runner()->PostTask(FROM_HERE, [&] {
    ++ran;
    loop.task_runner()->PostTask(FROM_HERE, [&] { ++ran; });  // posted while running: runs too
  });
  loop.task_runner()->PostDelayedTask(FROM_HERE, [&] { ran += 100; }, TimeDelta::FromHours(1));
  // Returns once no task is ready, without waiting for the delayed one, so ran is 2 and not 102.
  loop.RunUntilIdle();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(loop.task_runner()->BelongsToCurrentThread());
}

// A pump that counts how often it was woken, to show the thread really runs on it.
class CountingPump : public base::MessagePumpDefault {
 public:
  // The pump only borrows the counter, which must outlive it.
  explicit CountingPump(std::atomic<int>* wakes) : wakes_(wakes) {}
  void ScheduleWork() override {
    ++*wakes_;
    // Forwarding is needed as well as counting; without it a sleeping loop would not be woken for
    // new work.
    MessagePumpDefault::ScheduleWork();
  }

 private:
  std::atomic<int>* wakes_;
};

TEST(MessageLoop, ThreadRunsOnThePumpItsOptionsMake) {
  // Declared before the thread, so the counter is still there while the thread's pump uses it.
  std::atomic<int> wakes{0};
  base::Thread thread("custom-pump");
  base::Thread::Options options;
  options.message_pump_factory = [&wakes] { return std::make_unique<CountingPump>(&wakes); };
  ASSERT_TRUE(thread.StartWithOptions(options));
  // The loop is inspected next, so the thread has to have finished setting it up.
  ASSERT_TRUE(thread.WaitUntilThreadStarted());
  EXPECT_EQ(thread.message_loop()->type(), base::MessageLoop::TYPE_CUSTOM);
  bool on_thread = false;
  auto runner = thread.task_runner();
  runner->PostTask(FROM_HERE, [&] { on_thread = runner->BelongsToCurrentThread(); });
  Flush(runner);
  EXPECT_TRUE(on_thread);
  // Only a lower bound is checked, as the number of wakes depends on how the posts and the thread
  // interleave.
  EXPECT_GT(wakes.load(), 0);
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(MessageLoop, PostTaskAndReplyComesBackToTheCallingLoop) {
  base::Thread worker("worker");
  ASSERT_TRUE(worker.Start());
  // Must exist before the post below: the reply is sent back to the loop of the thread that
  // posted.
  base::MessageLoop loop;
  base::PlatformThreadId task_thread = 0, reply_thread = 0;
  ASSERT_TRUE(worker.task_runner()->PostTaskAndReply(
      FROM_HERE, [&] { task_thread = base::PlatformThread::CurrentId(); },
      [&] {
        reply_thread = base::PlatformThread::CurrentId();
        // Ends the Run below, which would otherwise keep waiting for work after the reply.
        loop.QuitWhenIdle();
      }));
  loop.Run();
  EXPECT_EQ(task_thread, worker.GetThreadId());
  EXPECT_EQ(reply_thread, base::PlatformThread::CurrentId());
}

TEST(MessageLoop, QuitNowRunsNoFurtherTaskOfThatRun) {
  base::MessageLoop loop;
  std::vector<int> order;
  loop.task_runner()->PostTask(FROM_HERE, [&] {
    order.push_back(1);
    loop.QuitNow();
  });
  loop.task_runner()->PostTask(FROM_HERE, [&] { order.push_back(2); });
  // Returns after the first task; the second stays queued, and the later RunUntilIdle picks it up.
  loop.Run();
  EXPECT_EQ(order, std::vector<int>({1}));
  loop.RunUntilIdle();
  EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(MessageLoop, EmptyTaskIsRefused) {
  base::MessageLoop loop;
  // A default-built closure has nothing to call, so it is turned away when posted, not when the
  // loop would run it.
  EXPECT_FALSE(loop.task_runner()->PostTask(FROM_HERE, base::Closure()));
}

}  // namespace
