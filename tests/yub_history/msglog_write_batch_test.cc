// The history's group commit: writes added before the batch runs join it in
// order, a seal starts a new batch, a batch whose post was dropped (the
// history thread not running) never swallows later writes and its writes
// still report that nothing was kept, and a write that
// joins a batch from another thread is never overtaken by its own next task.
#include "yub_lib/msglog/msglog_write_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the history thread: keeps posted tasks until the test runs
// them, or drops them at once while "stopped".
struct FakeThread {
  std::vector<std::function<void()>> queued;
  bool running = true;
  yub::MsglogWriteBatch::Poster Poster() {
    return [this](std::function<void()> task) {
      if (running)
        queued.push_back(std::move(task));
    };
  }
  void RunAll() {
    std::vector<std::function<void()>> now;
    now.swap(queued);
    for (auto& task : now)
      task();
  }
};

yub::MsglogWriteBatch::Write Record(std::vector<std::string>* log, std::string name) {
  return [log, name](yub::service::IMsglogService*) -> yub::MsglogWriteBatch::AfterCommit {
    log->push_back(name);
    return [log, name](bool) { log->push_back(name + " done"); };
  };
}

TEST(MsglogWriteBatch, WritesJoinTheWaitingBatchInOrderAndASealStartsAnother) {
  FakeThread thread;
  yub::MsglogWriteBatch batch(thread.Poster());
  std::vector<std::string> log;
  batch.Add(Record(&log, "a"));
  batch.Add(Record(&log, "b"));
  batch.Seal();
  batch.Add(Record(&log, "c"));
  EXPECT_EQ(thread.queued.size(), 2u);
  thread.RunAll();
  // Each batch's follow-ups run after all of its writes.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a done", "b done", "c", "c done"}));
}

TEST(MsglogWriteBatch, ADroppedPostDoesNotSwallowLaterWrites) {
  FakeThread thread;
  yub::MsglogWriteBatch batch(thread.Poster());
  std::vector<std::string> log;
  thread.running = false;
  batch.Add(Record(&log, "lost"));
  // No thread took it: it runs at once, without a store, and is told
  // nothing was kept, so what it owes its caller is still answered.
  EXPECT_EQ(log, (std::vector<std::string>{"lost", "lost done"}));
  thread.running = true;
  batch.Add(Record(&log, "after restart"));
  ASSERT_EQ(thread.queued.size(), 1u);
  thread.RunAll();
  EXPECT_EQ(log, (std::vector<std::string>{"lost", "lost done", "after restart", "after restart done"}));
}

TEST(MsglogWriteBatch, AWriteNoThreadTookIsToldNothingWasKept) {
  FakeThread thread;
  yub::MsglogWriteBatch batch(thread.Poster());
  thread.running = false;
  std::vector<std::string> seen;
  batch.Add([&seen](yub::service::IMsglogService* store) -> yub::MsglogWriteBatch::AfterCommit {
    seen.push_back(store ? "store" : "no store");
    return [&seen](bool committed) { seen.push_back(committed ? "committed" : "not kept"); };
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"no store", "not kept"}));
}

// Thread A opens a batch; thread B joins it, seals and queues a task of its
// own. B's task must come after the batch that holds B's write.
TEST(MsglogWriteBatch, AWriteThatJoinsFromAnotherThreadIsNotOvertakenByItsNextTask) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> queue;  // what reached the history thread, in order
  std::vector<std::function<void()>> kept;  // queued tasks keep their batch
  bool a_posting = false, release_a = false, b_done = false;
  yub::MsglogWriteBatch batch([&](std::function<void()> task) {
    // The post is held up before it queues, as a preempted poster would be.
    std::unique_lock<std::mutex> hold(lock);
    a_posting = true;
    changed.notify_all();
    changed.wait(hold, [&] { return release_a; });
    queue.push_back("batch");
    kept.push_back(std::move(task));
  });
  std::vector<std::string> log;
  std::thread a([&] { batch.Add(Record(&log, "a")); });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return a_posting; });
  }
  std::thread b([&] {
    batch.Add(Record(&log, "b"));
    batch.Seal();
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back("b's task");
    b_done = true;
    changed.notify_all();
  });
  {
    // Gives B time to overtake if it can; B may just as well be held back
    // until A's post returns, which is the behaviour wanted.
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return b_done; });
    release_a = true;
    changed.notify_all();
  }
  a.join();
  b.join();
  EXPECT_EQ(queue, (std::vector<std::string>{"batch", "b's task"}));
}

}  // namespace
