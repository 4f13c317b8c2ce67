// Posts made under ScopedDeferredWakes: the task is queued at once, the wake
// of a sleeping loop is owed and paid by the next post to it, by the loop
// taking its tasks, or once the posting thread's current task has ended.
#include "base/message_loop/deferred_wakes.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/message_loop/message_loop_task_runner.h"
#include "base/message_loop/message_pump.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "thread_test_util.h"

namespace {

// Counts the wakes a runner asks of its loop; runs nothing.
class CountingPump : public base::MessagePump {
 public:
  void Run(Delegate*) override {}
  void Quit() override {}
  void ScheduleWork() override { ++wakes; }
  void ScheduleDelayedWork(const base::TimeTicks&) override {}
  std::atomic<int> wakes{0};
};

// A runner bound to a counting pump, as a sleeping loop's runner is. The
// runner only compares its loop's address with the calling thread's loop.
class SleepingLoop {
 public:
  SleepingLoop() : runner_(new base::MessageLoopTaskRunner(reinterpret_cast<base::MessageLoop*>(&not_a_loop_))) {
    runner_->LoopBound(&pump_);
  }
  ~SleepingLoop() {
    std::vector<base::PendingTask> leftovers;
    runner_->LoopDetach(&leftovers);
  }
  bool Post() { return runner_->PostTask(FROM_HERE, [] {}); }
  // The loop woke for other work and took what was queued.
  void TakeTasks() {
    std::vector<base::PendingTask> queue;
    runner_->LoopTakeIncoming(&queue);
  }
  int wakes() const { return pump_.wakes; }
  base::MessageLoopTaskRunner* runner() { return runner_.get(); }

 private:
  char not_a_loop_ = 0;
  CountingPump pump_;
  scoped_refptr<base::MessageLoopTaskRunner> runner_;
};

TEST(DeferredWakes, AnOwedWakeIsPaidOnceByWhateverComesFirst) {
  // On a thread without a loop, the end of the scope pays at once.
  const struct {
    const char* name;
    void (*meanwhile)(SleepingLoop&);
    int wakes_in_scope;
    int wakes_after;
  } cases[] = {
      {"nothing else: paid at the scope's end", [](SleepingLoop&) {}, 0, 1},
      {"an ordinary post from another thread pays it",
       [](SleepingLoop& loop) { std::thread([&loop] { loop.Post(); }).join(); }, 1, 1},
      {"the loop took its tasks: nothing left to pay", [](SleepingLoop& loop) { loop.TakeTasks(); }, 0, 0},
      {"a second deferred post owes nothing more", [](SleepingLoop& loop) { loop.Post(); }, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SleepingLoop loop;
    {
      base::ScopedDeferredWakes defer;
      ASSERT_TRUE(loop.Post());
      EXPECT_EQ(loop.wakes(), 0);
      c.meanwhile(loop);
      EXPECT_EQ(loop.wakes(), c.wakes_in_scope);
    }
    EXPECT_EQ(loop.wakes(), c.wakes_after);
    loop.runner()->PayOwedWake();
    EXPECT_EQ(loop.wakes(), c.wakes_after);
  }
  // Without a scope every first post wakes, and a delayed post is never held.
  SleepingLoop loop;
  ASSERT_TRUE(loop.Post());
  EXPECT_EQ(loop.wakes(), 1);
  loop.TakeTasks();
  {
    base::ScopedDeferredWakes defer;
    ASSERT_TRUE(loop.runner()->PostDelayedTask(FROM_HERE, [] {}, base::TimeDelta::FromMilliseconds(5)));
    EXPECT_EQ(loop.wakes(), 2);
  }
}

TEST(DeferredWakes, ALoopThreadPaysOnceItsTaskHasEnded) {
  base::Thread poster("poster");
  ASSERT_TRUE(poster.Start());
  SleepingLoop loop;
  int wakes_in_task = -1;
  base::WaitableEvent done(false, false);
  poster.task_runner()->PostTask(FROM_HERE, [&] {
    {
      base::ScopedDeferredWakes defer;
      loop.Post();
    }
    wakes_in_task = loop.wakes();
    done.Signal();
  });
  done.Wait();
  thread_test::Flush(poster.task_runner());
  EXPECT_EQ(wakes_in_task, 0);
  EXPECT_EQ(loop.wakes(), 1);
  poster.Stop();
}

TEST(DeferredWakes, TasksRunInPostingOrderAndAPosterThatWaitsIsNotKeptWaiting) {
  // A sleeping thread gets a task under the scope; then, still inside the
  // same task of the posting thread, an ordinary post follows and the poster
  // waits for it, as a host's call from inside a callback may.
  base::Thread sleeper("sleeper");
  base::Thread poster("poster");
  ASSERT_TRUE(sleeper.Start());
  ASSERT_TRUE(poster.Start());
  thread_test::Flush(sleeper.task_runner());
  std::vector<int> order;  // touched on the sleeper only
  base::WaitableEvent done(false, false);
  poster.task_runner()->PostTask(FROM_HERE, [&] {
    {
      base::ScopedDeferredWakes defer;
      sleeper.task_runner()->PostTask(FROM_HERE, [&order] { order.push_back(1); });
    }
    thread_test::Flush(sleeper.task_runner());  // waits on the sleeper
    sleeper.task_runner()->PostTask(FROM_HERE, [&order] { order.push_back(2); });
    done.Signal();
  });
  done.Wait();
  thread_test::Flush(poster.task_runner());
  thread_test::Flush(sleeper.task_runner());
  EXPECT_EQ(order, std::vector<int>({1, 2}));
  poster.Stop();
  sleeper.Stop();
}

}  // namespace
