#include <gtest/gtest.h>

#include <ctime>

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

  const int64_t before = static_cast<int64_t>(time(nullptr));
  const int64_t us = base::extension::UTCTimeNowFromMicroseconds();
  const int64_t ms = base::extension::GetCurrentTimestampMS();
  const int64_t after = static_cast<int64_t>(time(nullptr));
  EXPECT_GE(us / 1000000, before);
  EXPECT_LE(us / 1000000, after);
  EXPECT_GE(ms, us / 1000);
  int64_t parsed = 0;
  ASSERT_TRUE(nbase::StringToInt64(base::extension::GenerateTimeStamp(), &parsed));
  EXPECT_GE(parsed, ms);
}

}  // namespace
