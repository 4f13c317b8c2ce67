// The core thread's pace: a host thread waits while many tickets are out and
// the core thread keeps returning them, goes on soon once it returns none
// while a host callback runs and none ends (the host may hold it), later
// once it is merely slow, for as long as the server it waits for is there,
// and a library thread never waits.
#include "core/core/core_pace.h"

#include "extension/thread/cleanup_answers.h"
#include "extension/thread/host_callbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "support/numbered_thread.h"
#include "support/poll_until.h"

namespace {

using base::core::CorePace;
using Clock = std::chrono::steady_clock;

constexpr size_t kMost = 4;
// Longer than any test waits: a wait that ends must have ended on a return.
constexpr std::chrono::milliseconds kForever{120000};

std::vector<CorePace::Ticket> TakeAll(CorePace& pace, size_t count) {
  std::vector<CorePace::Ticket> tickets;
  for (size_t i = 0; i < count; ++i)
    tickets.push_back(pace.Take());
  return tickets;
}

TEST(CorePaceTest, AHostThreadWaitsWhileManyAreOutAndGoesOnOnceOneComesBack) {
  CorePace pace(kMost, kForever, kForever);
  std::vector<CorePace::Ticket> out = TakeAll(pace, kMost);
  EXPECT_EQ(pace.queued(), kMost);
  std::atomic<bool> taken{false};
  CorePace::Ticket late;
  std::thread host([&] {
    late = pace.Take();
    taken.store(true);
  });
  ASSERT_TRUE(testing_support::PollUntil([&] { return pace.waiting() == 1; }));
  EXPECT_FALSE(taken.load());
  out.pop_back();  // the core thread ran one
  host.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(pace.queued(), kMost);
  EXPECT_EQ(pace.waiting(), 0);
  out.clear();
  late.reset();
  EXPECT_EQ(pace.queued(), 0u);
}

TEST(CorePaceTest, ManyHostThreadsTakeTurnsAsTicketsComeBackAndNoneIsLost) {
  CorePace pace(kMost, kForever, kForever);
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::atomic<size_t> most_seen{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        CorePace::Ticket ticket = pace.Take();
        size_t now = pace.queued();
        size_t seen = most_seen.load();
        while (now > seen && !most_seen.compare_exchange_weak(seen, now)) {
        }
      }
    });
  }
  for (std::thread& host : hosts)
    host.join();
  EXPECT_EQ(pace.queued(), 0u);
  EXPECT_EQ(pace.waiting(), 0);
  // Each thread may add its own past the check: never more than one each.
  EXPECT_LE(most_seen.load(), kMost + kThreads);
}

// A callback held in the host (it waits for what the caller holds) ends
// none: the caller goes on after the short pause, not the long one.
TEST(CorePaceTest, AHostThreadGoesOnSoonWhenNoTicketComesBackWhileAHostCallbackIsHeld) {
  constexpr std::chrono::milliseconds kStill{50};
  CorePace pace(kMost, kStill, kForever);
  std::vector<CorePace::Ticket> out = TakeAll(pace, kMost);
  std::atomic<bool> release{false};
  std::atomic<bool> inside{false};
  std::thread held([&] {
    nbase::HostCallbackMark callback;
    inside.store(true);
    while (!release.load())
      std::this_thread::yield();
  });
  ASSERT_TRUE(testing_support::PollUntil([&] { return inside.load(); }));
  const Clock::time_point before = Clock::now();
  CorePace::Ticket late = pace.Take();
  EXPECT_GE(Clock::now() - before, kStill);
  EXPECT_EQ(pace.queued(), kMost + 1);
  EXPECT_EQ(pace.waiting(), 0);
  release.store(true);
  held.join();
}

// A core thread that returns no ticket and runs no host callback (it waits
// for its server) is slow, not held: the caller waits for the patience. Once
// one caller has waited it out, the next go on at once until a ticket comes
// back, and then the pace holds again.
TEST(CorePaceTest, AHostThreadWaitsForASlowCoreThreadUpToThePatienceOnce) {
  constexpr std::chrono::milliseconds kStill{5};
  constexpr std::chrono::milliseconds kPatience{2000};
  CorePace pace(kMost, kStill, kPatience);
  std::vector<CorePace::Ticket> out = TakeAll(pace, kMost);
  const Clock::time_point before = Clock::now();
  CorePace::Ticket late = pace.Take();
  EXPECT_GE(Clock::now() - before, kPatience);
  EXPECT_EQ(pace.queued(), kMost + 1);
  EXPECT_EQ(pace.waiting(), 0);

  // Nothing came back since: twenty calls together take less than one
  // patience.
  const Clock::time_point next = Clock::now();
  std::vector<CorePace::Ticket> more = TakeAll(pace, 20);
  EXPECT_LT(Clock::now() - next, kPatience);
  EXPECT_EQ(pace.queued(), kMost + 21);

  // One comes back: a call waits again, until the core thread makes room.
  out.pop_back();
  std::atomic<bool> taken{false};
  std::thread host([&] {
    CorePace::Ticket again = pace.Take();
    taken.store(true);
  });
  ASSERT_TRUE(testing_support::PollUntil([&] { return pace.waiting() == 1; }));
  EXPECT_FALSE(taken.load());
  more.clear();
  host.join();
  EXPECT_TRUE(taken.load());
}

TEST(CorePaceTest, ALibraryThreadNeverWaits) {
  CorePace pace(kMost, kForever, kForever);
  std::vector<CorePace::Ticket> out = TakeAll(pace, kMost);
  testing_support::NumberedThread library(2, "core thread");
  CorePace::Ticket taken;
  library.Run([&] { taken = pace.Take(); });
  EXPECT_TRUE(taken);
  EXPECT_EQ(pace.queued(), kMost + 1);
}

}  // namespace

// While the server the tickets wait for is there, a call waits for it past
// the patience (a send's ticket comes back with its ack, at the pace at
// which the server reads); once the server is gone, or a library's clean-up
// waits at its door for the calls inside, the patience holds again and the
// call goes on.
TEST(CorePaceTest, AHostThreadWaitsForAServerThatIsThereUntilItGoesOrACleanupBegins) {
  enum class End { kServerGone, kCleanup };
  struct Row {
    const char* name;
    End end;
  };
  constexpr Row kRows[] = {{"the server goes", End::kServerGone}, {"a clean-up begins", End::kCleanup}};
  constexpr std::chrono::milliseconds kStill{5};
  constexpr std::chrono::milliseconds kPatience{100};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::atomic<bool> there{true};
    CorePace pace(kMost, kStill, kPatience, [&] { return there.load(); }, kForever);
    std::vector<CorePace::Ticket> out = TakeAll(pace, kMost);
    std::atomic<bool> taken{false};
    const Clock::time_point before = Clock::now();
    std::thread host([&] {
      CorePace::Ticket late = pace.Take();
      taken.store(true);
    });
    ASSERT_TRUE(testing_support::PollUntil([&] { return pace.waiting() == 1; }));
    // Held well past the patience while the server is there.
    ASSERT_TRUE(testing_support::PollUntil([&] { return taken.load() || Clock::now() - before >= 3 * kPatience; }));
    EXPECT_FALSE(taken.load());
    std::optional<nbase::CleanupUnderWayMark> cleanup;
    if (row.end == End::kServerGone)
      there.store(false);
    else
      cleanup.emplace();
    host.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(pace.queued(), kMost);
  }
}
