#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/serial_pool.h"

namespace {

using base::core::SerialPool;

// Takes serials as a sender does and holds each for `holder`.
std::vector<uint16_t> HoldNext(SerialPool& pool, size_t count, SerialPool::Holder holder) {
  std::vector<uint16_t> taken;
  for (size_t i = 0; i < count; ++i) {
    const std::optional<uint16_t> serial = pool.Next();
    if (!serial)
      break;
    EXPECT_TRUE(pool.Hold(*serial, holder)) << *serial;
    taken.push_back(*serial);
  }
  return taken;
}

// Every serial the wire can carry is handed out once, none of them 0; with
// all of them held the next is refused, and each one let go is the next.
TEST(SerialPool, TheWholeWireSpaceFillsThenOnlyALetGoSerialComesBack) {
  SerialPool pool;
  ASSERT_EQ(pool.count(), 65535);
  const std::vector<uint16_t> taken = HoldNext(pool, 70000, SerialPool::kWaitable);
  ASSERT_EQ(taken.size(), 65535u);
  const std::set<uint16_t> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), 65535u);
  EXPECT_EQ(distinct.count(0), 0u);
  EXPECT_EQ(pool.held(), 65535u);
  EXPECT_FALSE(pool.Next()) << "a full pool refuses";

  for (const uint16_t freed : {uint16_t{40000}, uint16_t{1}, uint16_t{65535}}) {
    pool.Release(freed, SerialPool::kWaitable);
    EXPECT_EQ(pool.Next(), std::optional<uint16_t>(freed));
    EXPECT_TRUE(pool.Hold(freed, SerialPool::kWaitable));
    EXPECT_FALSE(pool.Next());
  }
}

// A held serial is never held again, and a serial held by a waiting request
// and a resend copy at once is free only when both let it go.
TEST(SerialPool, AHeldSerialIsNeverTakenOverAndIsFreeOnlyWhenEveryHolderLetsGo) {
  SerialPool pool(3);
  const std::vector<uint16_t> taken = HoldNext(pool, 3, SerialPool::kWaitable);
  ASSERT_EQ(taken, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_FALSE(pool.Hold(2, SerialPool::kWaitable)) << "held already: nothing changes";
  EXPECT_TRUE(pool.Hold(2, SerialPool::kResendCopy));
  EXPECT_FALSE(pool.Hold(0, SerialPool::kWaitable)) << "0 is no serial";
  EXPECT_FALSE(pool.Hold(4, SerialPool::kWaitable)) << "beyond the pool";

  pool.Release(2, SerialPool::kWaitable);
  EXPECT_TRUE(pool.IsHeld(2));
  EXPECT_FALSE(pool.Next());
  pool.Release(2, SerialPool::kWaitable);  // twice: no effect
  EXPECT_EQ(pool.held(), 3u);
  pool.Release(2, SerialPool::kResendCopy);
  EXPECT_FALSE(pool.IsHeld(2));
  EXPECT_EQ(pool.Next(), std::optional<uint16_t>(2));
}

// Serials not held run round the space oldest first, past the end back to 1;
// one held meanwhile is skipped until it is let go, and then comes after
// those freed before it.
TEST(SerialPool, FreeSerialsRunRoundOldestFirstSkippingHeldOnes) {
  SerialPool pool(4);
  struct Step {
    const char* what;
    int hold;     // held for a resend copy before the turn, 0: none
    int release;  // let go before the turn, 0: none
    std::vector<uint16_t> next;
  };
  const Step steps[] = {
      {"the first round", 0, 0, {1, 2, 3, 4}},
      {"past the end back to 1", 0, 0, {1, 2}},
      {"a held serial is skipped", 4, 0, {3, 1, 2, 3, 1}},
      {"let go, it comes after those freed before it", 0, 4, {2, 3, 1, 4, 2}},
      {"round again in the same order", 0, 0, {3, 1, 4, 2}},
  };
  for (const Step& step : steps) {
    if (step.hold) {
      ASSERT_TRUE(pool.Hold(static_cast<uint16_t>(step.hold), SerialPool::kResendCopy));
    }
    if (step.release)
      pool.Release(static_cast<uint16_t>(step.release), SerialPool::kResendCopy);
    std::vector<uint16_t> next;
    for (size_t i = 0; i < step.next.size(); ++i)
      next.push_back(pool.Next().value_or(0));
    EXPECT_EQ(next, step.next) << step.what;
  }

  SerialPool fresh(4);
  ASSERT_TRUE(fresh.Hold(2, SerialPool::kResendCopy));
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(1));
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(3)) << "held before it was ever handed out";
  fresh.Release(2, SerialPool::kResendCopy);
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(4));
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(1));
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(3));
  EXPECT_EQ(fresh.Next(), std::optional<uint16_t>(2)) << "queued once let go";
}

// With all but one serial held for long, each request that comes and goes
// finds the free one without going round the space: many more rounds than
// a search of the whole space per request could finish.
TEST(SerialPool, ANearlyFullPoolFindsItsFreeSerialWithoutASearch) {
  SerialPool pool;
  const std::vector<uint16_t> taken = HoldNext(pool, 65535, SerialPool::kWaitable);
  ASSERT_EQ(taken.size(), 65535u);
  pool.Release(30000, SerialPool::kWaitable);
  for (int round = 0; round < 200000; ++round) {
    const std::optional<uint16_t> serial = pool.Next();
    ASSERT_EQ(serial, std::optional<uint16_t>(30000));
    ASSERT_TRUE(pool.Hold(*serial, SerialPool::kWaitable));
    ASSERT_FALSE(pool.Next());
    pool.Release(*serial, SerialPool::kWaitable);
  }
}

}  // namespace
