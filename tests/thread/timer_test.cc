#include "extension/timer/timer.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "thread_test_util.h"

namespace {

using base::TimeDelta;
using base::WaitableEvent;
using nbase::ThreadManager;
using thread_test::Flush;
using thread_test::RunDueTasks;
using thread_test::StartNumberedThread;

// Runs fn on the thread and waits for it.
void RunOn(const std::unique_ptr<nbase::FrameworkThread>& thread, const std::function<void()>& fn) {
  WaitableEvent done(false, false);
  ASSERT_TRUE(thread->task_runner()->PostTask(FROM_HERE, [&] {
    fn();
    done.Signal();
  }));
  done.Wait();
}

// Every case has a core thread (id 2) and a clock that only the test moves;
// timer_ lives on the core thread.
class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = StartNumberedThread(2, "core");
    ASSERT_TRUE(core_);
  }
  void TearDown() override {
    RunOn(core_, [this] { timer_.reset(); });
    core_->Stop();
  }
  // Moves the clock and waits until what fell due has run.
  void Pass(TimeDelta delta) {
    clock_.Advance(delta);
    RunDueTasks(core_->task_runner(), &clock_);
  }

  testing_support::ScopedTickClock clock_;
  std::unique_ptr<nbase::FrameworkThread> core_;
  std::unique_ptr<nbase::RepeatingTimer> timer_;  // touched only on the core thread
  std::atomic<int> ticks_{0};
  std::atomic<int64_t> tick_thread_id_{0};
};

TEST_F(Timer, OneShotStartedWithoutALoopRunsOnceOnTheGlobalTimerThread) {
  auto global = ThreadManager::GlobalTimerThreadRef();
  ASSERT_TRUE(global);
  WaitableEvent fired(false, false);
  std::atomic<int> runs{0};
  std::atomic<base::PlatformThreadId> ran_on{0};
  nbase::OneShotTimer timer;
  timer.Start(TimeDelta::FromMilliseconds(1), [&] {
    ++runs;
    ran_on = base::PlatformThread::CurrentId();
    fired.Signal();
  });
  EXPECT_TRUE(timer.IsRunning());
  clock_.Advance(TimeDelta::FromMilliseconds(1));
  RunDueTasks(global->task_runner(), &clock_);
  clock_.Advance(TimeDelta::FromSeconds(1));
  RunDueTasks(global->task_runner(), &clock_);
  fired.Wait();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(ran_on.load(), ThreadManager::GlobalTimerThreadID());
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(Timer, WithNoRunnerAnywhereTheTimerStaysStopped) {
  nbase::OneShotTimer timer;  // no loop here and no global timer thread alive
  timer.Start(TimeDelta::FromMilliseconds(1), [] { ADD_FAILURE() << "must not run"; });
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(Timer, RepeatingTimerTicksOnTheStartingThreadEveryPeriodUntilStop) {
  RunOn(core_, [this] {
    timer_ = std::make_unique<nbase::RepeatingTimer>();
    timer_->Start(TimeDelta::FromSeconds(5), [this] {
      ++ticks_;
      tick_thread_id_ = nbase::FrameworkThread::CurrentManagedThreadId();
    });
  });
  Pass(TimeDelta::FromSeconds(4));
  EXPECT_EQ(ticks_.load(), 0);  // the first tick comes one period after the start
  for (int expected = 1; expected <= 3; ++expected) {
    Pass(TimeDelta::FromSeconds(5));
    EXPECT_EQ(ticks_.load(), expected);
  }
  EXPECT_EQ(tick_thread_id_.load(), 2);
  bool running = false;
  RunOn(core_, [&] {
    running = timer_->IsRunning();
    timer_->Stop();
  });
  EXPECT_TRUE(running);
  Pass(TimeDelta::FromSeconds(60));
  EXPECT_EQ(ticks_.load(), 3);
}

TEST_F(Timer, RestartReplacesTaskAndPeriodAndResetCountsFromNow) {
  std::atomic<int> other{0};
  RunOn(core_, [&] {
    timer_ = std::make_unique<nbase::RepeatingTimer>();
    timer_->Start(TimeDelta::FromSeconds(5), [this] { ++ticks_; });
  });
  Pass(TimeDelta::FromSeconds(3));
  RunOn(core_, [&] { timer_->Start(TimeDelta::FromSeconds(10), [&] { ++other; }); });
  Pass(TimeDelta::FromSeconds(9));
  EXPECT_EQ(ticks_.load() + other.load(), 0);
  RunOn(core_, [&] { timer_->Reset(); });
  Pass(TimeDelta::FromSeconds(9));
  EXPECT_EQ(other.load(), 0);
  Pass(TimeDelta::FromSeconds(1));
  EXPECT_EQ(other.load(), 1);
  EXPECT_EQ(ticks_.load(), 0);
}

// Forwards to another runner and counts the delayed tasks posted through it
// that have neither run nor been dropped yet.
class CountingRunner : public base::SingleThreadTaskRunner {
 public:
  explicit CountingRunner(scoped_refptr<base::SingleThreadTaskRunner> target) : target_(std::move(target)) {}
  bool PostDelayedTask(const tracked_objects::Location& from_here, base::Closure task,
                       TimeDelta delay) override {
    ++live_;
    auto held = std::shared_ptr<std::atomic<int>>(&live_, [](std::atomic<int>* live) { --*live; });
    return target_->PostDelayedTask(from_here, [held, task = std::move(task)] { task(); }, delay);
  }
  bool RunsTasksOnCurrentThread() const override { return target_->RunsTasksOnCurrentThread(); }
  int live() const { return live_.load(); }

 private:
  scoped_refptr<base::SingleThreadTaskRunner> target_;
  std::atomic<int> live_{0};
};

// A timer restarted for every message must not fill its thread's delayed
// queue with one stale task per restart, and still run once at the last
// restart's time; a restart to an earlier time moves the run earlier.
TEST_F(Timer, ManyRestartsKeepOneTaskPostedAndRunOnceAtTheLastTime) {
  auto runner = base::MakeRefCounted<CountingRunner>(core_->task_runner());
  std::atomic<int> fired{0};
  auto timer = std::make_shared<nbase::OneShotTimer>();
  RunOn(core_, [&] {
    timer->SetTaskRunner(runner);
    for (int i = 0; i < 10000; ++i) {
      clock_.Advance(TimeDelta::FromMilliseconds(1));
      timer->Start(TimeDelta::FromSeconds(10), [&] { ++fired; });
    }
  });
  EXPECT_EQ(runner->live(), 1);
  // The first run comes early, at the first start's time, and waits again.
  Pass(TimeDelta::FromMilliseconds(9999));
  EXPECT_EQ(fired.load(), 0);
  EXPECT_EQ(runner->live(), 1);
  Pass(TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(fired.load(), 1);
  EXPECT_EQ(runner->live(), 0);
  Pass(TimeDelta::FromSeconds(60));
  EXPECT_EQ(fired.load(), 1);

  RunOn(core_, [&] {
    timer->Start(TimeDelta::FromSeconds(10), [&] { ++fired; });
    clock_.Advance(TimeDelta::FromSeconds(1));
    timer->Start(TimeDelta::FromSeconds(2), [&] { ++fired; });
  });
  Pass(TimeDelta::FromMilliseconds(1999));
  EXPECT_EQ(fired.load(), 1);
  Pass(TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(fired.load(), 2);
  Pass(TimeDelta::FromSeconds(60));  // the replaced run's time
  EXPECT_EQ(fired.load(), 2);
  EXPECT_EQ(runner->live(), 0);
  RunOn(core_, [&] {
    EXPECT_FALSE(timer->IsRunning());
    timer.reset();
  });
}

// An owner whose method the timer calls, bound weakly.
class Ticker : public nbase::SupportWeakCallback {
 public:
  explicit Ticker(std::atomic<int>* ticks) : ticks_(ticks) {}
  void OnTick() { ++*ticks_; }

 private:
  std::atomic<int>* ticks_;
};

TEST_F(Timer, OwnerFormIsVoidOnceTheOwnerIsGone) {
  std::unique_ptr<Ticker> method_owner, lambda_owner;
  std::atomic<int> lambda_ticks{0};
  nbase::RepeatingTimer lambda_timer;  // lives and dies on the core thread below
  RunOn(core_, [&] {
    method_owner = std::make_unique<Ticker>(&ticks_);
    lambda_owner = std::make_unique<Ticker>(&lambda_ticks);
    timer_ = std::make_unique<nbase::RepeatingTimer>();
    timer_->Start(TimeDelta::FromSeconds(1), method_owner.get(), &Ticker::OnTick);
    lambda_timer.Start(TimeDelta::FromSeconds(1), lambda_owner.get(), [&] { ++lambda_ticks; });
  });
  Pass(TimeDelta::FromSeconds(1));
  EXPECT_EQ(ticks_.load(), 1);
  EXPECT_EQ(lambda_ticks.load(), 1);
  RunOn(core_, [&] {
    method_owner.reset();
    lambda_owner.reset();
  });
  Pass(TimeDelta::FromSeconds(1));
  Pass(TimeDelta::FromSeconds(1));
  EXPECT_EQ(ticks_.load(), 1);
  EXPECT_EQ(lambda_ticks.load(), 1);
  RunOn(core_, [&] {
    EXPECT_TRUE(timer_->IsRunning());  // still ticking, harmlessly
    lambda_timer.Stop();
  });
}

TEST_F(Timer, DestroyingAOneShotTimerCancelsItsPendingRun) {
  std::atomic<int> fired{0};
  auto one_shot = std::make_shared<nbase::OneShotTimer>();
  RunOn(core_, [&] { one_shot->Start(TimeDelta::FromSeconds(2), [&] { ++fired; }); });
  RunOn(core_, [&] { one_shot.reset(); });
  Pass(TimeDelta::FromSeconds(5));
  EXPECT_EQ(fired.load(), 0);

  // Undisturbed, the same timer runs exactly once.
  auto kept = std::make_shared<nbase::OneShotTimer>();
  RunOn(core_, [&] { kept->Start(TimeDelta::FromSeconds(2), [&] { ++fired; }); });
  Pass(TimeDelta::FromSeconds(5));
  Pass(TimeDelta::FromSeconds(5));
  EXPECT_EQ(fired.load(), 1);
  RunOn(core_, [&] {
    EXPECT_FALSE(kept->IsRunning());
    kept.reset();
  });
}

}  // namespace
