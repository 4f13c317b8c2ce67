// The history's group commit: writes added before the batch runs join it in
// order, a seal starts a new batch, and a batch whose post was dropped (the
// history thread not running) never swallows later writes.
#include "yub_lib/msglog/msglog_write_batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
  return [log, name](yub::service::IMsglogService*) -> std::function<void()> {
    log->push_back(name);
    return [log, name] { log->push_back(name + " done"); };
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
  thread.running = true;
  batch.Add(Record(&log, "after restart"));
  ASSERT_EQ(thread.queued.size(), 1u);
  thread.RunAll();
  EXPECT_EQ(log, (std::vector<std::string>{"after restart", "after restart done"}));
}

}  // namespace
