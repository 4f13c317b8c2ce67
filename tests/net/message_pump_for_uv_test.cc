/*
 * Runs a base::Thread on the libuv pump and checks that posted and delayed tasks run and that file
 * descriptor watchers report readiness and get released. The fixture starts the thread before each
 * test, and RunOnThread carries watcher calls over to it. Results come back through atomics, which
 * the test thread polls, or reads once the pump thread has stopped.
 */
#include "net/http/message_pump_for_uv.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "base/location.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "http_test_util.h"
#include "net/http/message_loop_current_for_uv.h"
#include "support/poll_until.h"

using testing_support::PollUntil;

namespace {

class MessagePumpForUVTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Thread::Options options;
    // The custom type makes the thread build its pump through the factory set below.
    options.message_loop_type = base::MessageLoop::TYPE_CUSTOM;
    options.message_pump_factory = &net::CreateMessagePumpForUV;
    ASSERT_TRUE(thread_.StartWithOptions(options));
    ASSERT_TRUE(thread_.WaitUntilThreadStarted());
  }

  // Blocks until the task has run, which keeps the locals captured by reference alive. If the post
  // is refused, the assertion returns before Wait, which would otherwise never end.
  void RunOnThread(std::function<void()> task) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    ASSERT_TRUE(thread_.task_runner()->PostTask(FROM_HERE, [&] {
      task();
      done.Signal();
    }));
    done.Wait();
  }

  base::Thread thread_{"uv_pump_test"};
};

TEST_F(MessagePumpForUVTest, RunsPostedAndDelayedTasksWithoutOtherWakeUps) {
  // Hands out positions as tasks run: the immediate task takes 0 and the delayed one 1, although
  // the delayed one is posted first.
  std::atomic<int> order{0};
  std::atomic<int> immediate{-1};
  std::atomic<int> delayed{-1};
  thread_.task_runner()->PostDelayedTask(FROM_HERE, [&] { delayed = order++; },
                                         base::TimeDelta::FromMilliseconds(150));
  thread_.task_runner()->PostTask(FROM_HERE, [&] { immediate = order++; });
  ASSERT_TRUE(PollUntil([&] { return delayed.load() >= 0; }));
  EXPECT_EQ(immediate.load(), 0);
  EXPECT_EQ(delayed.load(), 1);
}

// Each task is posted the moment the previous one has run, so posts keep
// landing while the pump is between its task pass and its libuv pass; a
// wake-up swallowed there would leave a task queued with the pump asleep.
TEST_F(MessagePumpForUVTest, PingPongPostsAreNeverStranded) {
  constexpr int kRounds = 2000;
  for (int i = 0; i < kRounds; ++i) {
    base::WaitableEvent ran(base::WaitableEvent::ResetPolicy::MANUAL,
                            base::WaitableEvent::InitialState::NOT_SIGNALED);
    ASSERT_TRUE(thread_.task_runner()->PostTask(FROM_HERE, [&] { ran.Signal(); }));
    // The time limit turns a stranded task into a failure that names its round, instead of a hang.
    ASSERT_TRUE(ran.TimedWait(base::TimeDelta::FromSeconds(10))) << "task of round " << i << " never ran";
  }
}

class CountingWatcher : public net::MessagePumpForUV::Watcher {
 public:
  CountingWatcher(int fd, std::atomic<int>* events, std::atomic<bool>* destroyed)
      : Watcher(fd, true), events_(events), destroyed_(destroyed) {}
  void OnNotification(int fd, net::MessagePumpForUV::Event, bool) override {
    // Takes the waiting byte out of the socket; left there, it would keep the descriptor readable
    // and the notifications coming.
    char buffer[16];
    (void)!::read(fd, buffer, sizeof(buffer));
    ++*events_;
  }
  // The flag belongs to the test, so it can still be read after the watcher is gone.
  void OnBeingDestroyed() override { *destroyed_ = true; }

 private:
  std::atomic<int>* events_;
  std::atomic<bool>* destroyed_;
};

TEST_F(MessagePumpForUVTest, WatcherSeesReadinessAndIsReleasedAfterClosing) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::atomic<int> events{0};
  std::atomic<bool> destroyed{false};
  CountingWatcher* watcher = nullptr;
  RunOnThread([&] {
    watcher = new CountingWatcher(fds[0], &events, &destroyed);
    auto loop = net::MessageLoopCurrentForUV::Get();
    ASSERT_TRUE(loop->WatchFileDescriptor(watcher, net::MessagePumpForUV::EVENT_READ));
    // A second pump is refused: a watcher belongs to one.
    net::MessagePumpForUV other;
    EXPECT_FALSE(watcher->StartPoll(&other, net::MessagePumpForUV::EVENT_READ));
  });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ASSERT_TRUE(PollUntil([&] { return events.load() >= 1; }));
  // Closing runs on the pump's thread, and the release is polled for because it may come after
  // this call returns.
  RunOnThread([&] { watcher->CloseAndAutoRelease(); });
  ASSERT_TRUE(PollUntil([&] { return destroyed.load(); }));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(MessagePumpForUVTest, WatchersLeftOpenAreReleasedWithThePump) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::atomic<int> events{0};
  std::atomic<bool> destroyed{false};
  RunOnThread([&] {
    auto* watcher = new CountingWatcher(fds[0], &events, &destroyed);
    ASSERT_TRUE(net::MessageLoopCurrentForUV::Get()->WatchFileDescriptor(
        watcher, net::MessagePumpForUV::EVENT_READ));
  });
  // Stop joins the thread, so the flag can be checked at once without polling. The watcher was
  // never closed, which leaves its release to the pump's teardown.
  thread_.Stop();
  EXPECT_TRUE(destroyed.load());
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
