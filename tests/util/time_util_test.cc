#include <gtest/gtest.h>

#include <chrono>

#include "extension/strings/string_number.h"
#include "extension/time/time_util.h"

namespace {

TEST(StringUtil, TimeStamps) {
  base::Time::Exploded exploded = {};
  exploded.year = 2026;
  exploded.month = 3;
  exploded.day_of_month = 7;
  exploded.hour = 14;
  exploded.minute = 5;
  exploded.second = 9;
  EXPECT_EQ(base::extension::FormatTime(exploded), "2026-03-07 14:05:09");

  // Bracketed by the precise wall clock: time() reads a coarse clock that
  // may still show the previous second just after one has begun.
  const auto now_us = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t before = now_us();
  const int64_t us = base::extension::UTCTimeNowFromMicroseconds();
  const int64_t ms = base::extension::GetCurrentTimestampMS();
  const int64_t after = now_us();
  EXPECT_GE(us, before);
  EXPECT_LE(us, after);
  EXPECT_GE(ms, us / 1000);
  int64_t parsed = 0;
  ASSERT_TRUE(nbase::StringToInt64(base::extension::GenerateTimeStamp(), &parsed));
  EXPECT_GE(parsed, ms);
}

}  // namespace
