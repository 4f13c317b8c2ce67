/*
 * Checks callbacks that are bound to an object but must not outlive it. nbase::Bind ties a member
 * call to an Owner through the weak-callback support it inherits, and the tests then destroy or
 * copy the owner, or cancel a flag, before they call what was bound. A voided callback does not
 * run its target and returns a value-initialised result. Free functions and function objects are
 * bound without that guard.
 */
#include "extension/callback/weak_callback.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "thread_test_util.h"

namespace {

class Owner : public nbase::SupportWeakCallback {
 public:
  int Add(int a, int b) { return a + b + base_; }
  bool Yes() { return true; }
  std::string Name(const std::string& prefix) { return prefix + "owner"; }
  void Count(std::atomic<int>* counter) { ++*counter; }
  int base_ = 0;
};

int FreeAdd(int a, int b) { return a + b; }

TEST(WeakCallback, BoundMemberRunsWhileTheOwnerLivesAndReturnsValueInitialisedAfter) {
  auto owner = std::make_unique<Owner>();
  owner->base_ = 100;
  // The owner goes in as a raw pointer, so the binding does not keep it alive. With base_ at 100,
  // add(2) is 1 + 2 + 100 = 103.
  auto add = nbase::Bind(&Owner::Add, owner.get(), 1, std::placeholders::_1);
  auto yes = nbase::Bind(&Owner::Yes, owner.get());
  auto name = nbase::Bind(&Owner::Name, owner.get(), std::placeholders::_1);
  EXPECT_EQ(add(2), 103);
  EXPECT_TRUE(yes());
  EXPECT_EQ(name("the "), "the owner");
  owner.reset();
  EXPECT_EQ(add(2), 0);
  EXPECT_FALSE(yes());
  EXPECT_EQ(name("the "), "");
  EXPECT_TRUE(add.Expired());
}

TEST(WeakCallback, TaskPostedToAnotherThreadDoesNothingOnceItsOwnerIsDestroyed) {
  auto worker = thread_test::StartNumberedThread(140, "worker");
  ASSERT_TRUE(worker);
  std::atomic<int> counter{0};
  base::WaitableEvent release(false, false);
  // Hold the worker so that the owner dies before the bound task runs.
  worker->task_runner()->PostTask(FROM_HERE, [&release] { release.Wait(); });
  auto owner = std::make_unique<Owner>();
  std::function<void()> task = nbase::Bind(&Owner::Count, owner.get(), &counter);
  ASSERT_TRUE(worker->task_runner()->PostTask(FROM_HERE, task));
  ASSERT_TRUE(worker->task_runner()->PostTask(FROM_HERE, task));
  // The worker is released only after this reset; in the other order a task could run while the
  // owner still lives and be counted.
  owner.reset();
  release.Signal();
  thread_test::Flush(worker->task_runner());
  EXPECT_EQ(counter.load(), 0);
}

TEST(WeakCallback, CancelVoidsEarlierCallbacksOnly) {
  nbase::WeakCallbackFlag flag;
  int runs = 0;
  auto before = flag.ToWeakCallback([&runs] { ++runs; });
  EXPECT_TRUE(flag.HasUsed());
  flag.Cancel();
  EXPECT_FALSE(flag.HasUsed());
  // Bound after Cancel, so it runs. The steps differ to tell the outcomes apart: 10 means only
  // this one ran, 11 would mean both.
  auto after = flag.ToWeakCallback([&runs] { runs += 10; });
  before();
  after();
  EXPECT_EQ(runs, 10);
}

TEST(WeakCallback, PlainBindHasNoGuard) {
  auto free_fn = nbase::Bind(&FreeAdd, 2, std::placeholders::_1);
  EXPECT_EQ(free_fn(3), 5);
  std::function<int(int)> fn;
  {
    auto owner = std::make_shared<Owner>();
    std::function<int(int, int)> f = [owner](int a, int b) { return owner->Add(a, b); };
    // Both f and owner leave scope after this line, yet the later call still gives 4 + 1 + 0 = 5.
    fn = nbase::Bind(f, 4, std::placeholders::_1);
  }
  EXPECT_EQ(fn(1), 5);  // the function object kept what it needs; nothing guards it
}

TEST(WeakCallback, ACopiedOwnerHasItsOwnFlag) {
  auto original = std::make_unique<Owner>();
  // If the copy shared the original's flag, resetting the original would void on_copy too.
  auto copy = std::make_unique<Owner>(*original);
  auto on_original = nbase::Bind(&Owner::Yes, original.get());
  auto on_copy = nbase::Bind(&Owner::Yes, copy.get());
  original.reset();
  EXPECT_FALSE(on_original());
  EXPECT_TRUE(on_copy());
}

// Owners bind from whichever thread calls them; every binder must get the
// same live flag, or callbacks bound meanwhile would be voided.
TEST(WeakCallback, FlagRequestedFromManyThreadsAtOnceIsOneFlag) {
  for (int round = 0; round < 20; ++round) {
    Owner owner;
    constexpr int kThreads = 8;
    std::vector<std::weak_ptr<nbase::WeakFlag>> flags(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // Each thread counts itself in and spins until all eight have arrived, so that the calls
        // to GetWeakFlag overlap as closely as possible.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        flags[i] = owner.GetWeakFlag();
      });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_FALSE(flags[i].expired());
      // Two weak pointers share one control block exactly when neither orders before the other, so
      // this compares ownership without locking them.
      EXPECT_FALSE(flags[i].owner_before(flags[0]) || flags[0].owner_before(flags[i]));
    }
  }
}

}  // namespace
