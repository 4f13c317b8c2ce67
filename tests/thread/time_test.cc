/*
 * Checks duration units, conversions between Time and calendar fields, time_t or Java
 * milliseconds, and the replaceable tick clock. The UTC and local tests break down the same
 * instant, so their hours differ by the zone offset alone. Two tests change state shared by the
 * whole process, the TZ variable and the tick function, and restore it before they end.
 */
#include "base/time/time.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using base::Time;
using base::TimeDelta;

TEST(Time, DeltaUnitsAreMicroseconds) {
  struct Case {
    TimeDelta delta;
    int64_t micros;
  } cases[] = {
      {TimeDelta::FromSeconds(3), 3000000},
      {TimeDelta::FromMilliseconds(500), 500000},
      {TimeDelta::FromMinutes(2), 120000000},
      {TimeDelta::FromHours(1), 3600000000LL},
      {TimeDelta::FromDays(1), 86400000000LL},
      {TimeDelta::FromSecondsD(1.5), 1500000},
      {TimeDelta::FromMilliseconds(-7), -7000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.delta.InMicroseconds(), c.micros);
  // 1001 microseconds is 1.001 ms: rounding up gives 2, while the plain conversion drops the
  // fraction and gives 1.
  EXPECT_EQ(TimeDelta::FromMicroseconds(1001).InMillisecondsRoundedUp(), 2);
  EXPECT_EQ(TimeDelta::FromMicroseconds(1001).InMilliseconds(), 1);
  EXPECT_EQ((TimeDelta::FromSeconds(2) - TimeDelta::FromMilliseconds(500)).InMillisecondsF(), 1500.0);
}

TEST(Time, UTCExplodeRoundTripsToTheMillisecond) {
  // 2026-03-07 14:05:09.042 UTC, a Saturday.
  const Time t = Time::UnixEpoch() + TimeDelta::FromMilliseconds(1772892309042LL);
  Time::Exploded e;
  t.UTCExplode(&e);
  EXPECT_EQ(e.year, 2026);
  EXPECT_EQ(e.month, 3);
  EXPECT_EQ(e.day_of_month, 7);
  // Days of the week count from Sunday as 0, so Saturday is 6.
  EXPECT_EQ(e.day_of_week, 6);
  EXPECT_EQ(e.hour, 14);
  EXPECT_EQ(e.minute, 5);
  EXPECT_EQ(e.second, 9);
  EXPECT_EQ(e.millisecond, 42);
  EXPECT_EQ(Time::FromUTCExploded(e), t);
}

TEST(Time, LocalExplodeUsesTheLocalZone) {
  // Run in a fixed zone so the expected fields do not depend on the machine.
  const char* old_tz = getenv("TZ");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_tz ? old_tz : "";
  // POSIX zone strings count hours west of UTC, so UTC-8 lies eight hours east: 14:05 UTC becomes
  // 22:05 local time.
  setenv("TZ", "UTC-8", 1);
  tzset();
  const Time t = Time::UnixEpoch() + TimeDelta::FromMilliseconds(1772892309042LL);
  Time::Exploded e;
  t.LocalExplode(&e);
  EXPECT_EQ(e.hour, 22);
  EXPECT_EQ(e.millisecond, 42);
  EXPECT_EQ(Time::FromLocalExploded(e), t);
  // An unset TZ is not the same as an empty one, so the variable is removed if it was absent
  // before.
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(Time, FromExplodedRejectsFieldsThatNameNoTime) {
  // The third field is the day of the week, left at 0; the day of the month comes fourth.
  const Time::Exploded bad[] = {
      {2026, 2, 0, 30, 0, 0, 0, 0},   // 30 February
      {2026, 13, 0, 1, 0, 0, 0, 0},   // month 13
      {2026, 4, 0, 31, 0, 0, 0, 0},   // 31 April
      {2026, 1, 0, 1, 24, 0, 0, 0},   // hour 24
      {2026, 1, 0, 1, 0, 0, 0, 1000}, // millisecond 1000
  };
  for (const auto& e : bad) {
    // Starts as a real time, so the null check shows that the failed conversion cleared it.
    Time out = Time::Now();
    EXPECT_FALSE(Time::FromUTCExploded(e, &out));
    EXPECT_TRUE(out.is_null());
    EXPECT_TRUE(Time::FromLocalExploded(e).is_null());
  }
}

TEST(Time, TimeTAndJavaTimeConversions) {
  EXPECT_EQ(Time::FromTimeT(1700000000).ToTimeT(), 1700000000);
  EXPECT_EQ(Time::FromJavaTime(1700000000123LL).ToJavaTime(), 1700000000123LL);
  EXPECT_EQ(Time::UnixEpoch().ToJavaTime(), 0);
  // The Unix epoch is an ordinary time, distinct from the null Time, even though its Java time is
  // 0.
  EXPECT_FALSE(Time::UnixEpoch().is_null());
  EXPECT_TRUE(Time().is_null());
  const Time before = Time::Now();
  EXPECT_LE(before, Time::Now());
}

TEST(Time, TicksFollowAnInstalledClock) {
  // Static, so the lambda can read it without a capture and still convert to a plain function
  // pointer.
  static int64_t fake = 5000000;
  base::TimeTicks::SetNowFunctionForTesting([] { return base::TimeTicks::FromInternalValue(fake); });
  EXPECT_EQ(base::TimeTicks::Now().ToInternalValue(), 5000000);
  fake += 250;
  EXPECT_EQ((base::TimeTicks::Now() - base::TimeTicks::FromInternalValue(5000000)).InMicroseconds(), 250);
  // Null brings back the real clock; otherwise later tests in this process would read the frozen
  // value.
  base::TimeTicks::SetNowFunctionForTesting(nullptr);
  EXPECT_NE(base::TimeTicks::Now().ToInternalValue(), fake);
}

}  // namespace
