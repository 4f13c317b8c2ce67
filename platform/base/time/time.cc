/*
 * Reads the system clocks and converts wall-clock time to and from Unix seconds, Java milliseconds
 * and calendar fields. Wall-clock values are held as microseconds from 1601, so conversions add
 * kTimeTToMicrosecondsOffset on the way in and subtract it on the way out. Calendar conversions
 * meet in Explode and FromExploded, and the latter runs Explode on its own result to check it.
 * Tick readings pass through one process-wide atomic override, which is the only mutable state
 * here.
 */
#include "base/time/time.h"

#include <atomic>

namespace base {

namespace {

std::atomic<TimeTicks::NowFunction> g_ticks_now_override{nullptr};

// Rounds towards negative infinity, where C++ division truncates towards zero, so times before
// 1970 fall in the right unit: -1500 / 1000 truncates to -1 with remainder -500, and the differing
// signs lower it to -2.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// 1500 us gives 2 ms and 2000 us stays 2; -1500 us gives -1, as truncation already rounds a
// negative span up.
int64_t TimeDelta::InMillisecondsRoundedUp() const {
  int64_t ms = delta_ / kMicrosecondsPerMillisecond;
  if (delta_ > 0 && delta_ % kMicrosecondsPerMillisecond != 0) ++ms;
  return ms;
}

TimeTicks TimeTicks::Now() {
  NowFunction now = g_ticks_now_override.load(std::memory_order_acquire);
  return now ? now() : NowFromMonotonicClock();
}

TimeTicks TimeTicks::NowFromMonotonicClock() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return TimeTicks(static_cast<int64_t>(ts.tv_sec) * TimeDelta::kMicrosecondsPerSecond +
                   ts.tv_nsec / 1000);
}

void TimeTicks::SetNowFunctionForTesting(NowFunction now) {
  g_ticks_now_override.store(now, std::memory_order_release);
}

bool Time::Exploded::HasValidValues() const {
  return month >= 1 && month <= 12 && day_of_month >= 1 && day_of_month <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60 &&
         millisecond >= 0 && millisecond <= 999;
}

Time Time::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time(static_cast<int64_t>(ts.tv_sec) * TimeDelta::kMicrosecondsPerSecond +
              ts.tv_nsec / 1000 + kTimeTToMicrosecondsOffset);
}

Time Time::NowFromSystemTime() { return Now(); }

Time Time::UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }

// The null time and time_t 0 map to each other, so the epoch itself comes only from UnixEpoch() or
// FromJavaTime(0).
Time Time::FromTimeT(time_t tt) {
  if (tt == 0) return Time();  // time_t 0 conventionally means "no time"
  return Time(static_cast<int64_t>(tt) * TimeDelta::kMicrosecondsPerSecond +
              kTimeTToMicrosecondsOffset);
}

time_t Time::ToTimeT() const {
  if (is_null()) return 0;
  return static_cast<time_t>(
      FloorDiv(us_ - kTimeTToMicrosecondsOffset, TimeDelta::kMicrosecondsPerSecond));
}

// Fractions below a microsecond are cut off towards zero.
Time Time::FromDoubleT(double dt) {
  if (dt == 0) return Time();
  return Time(static_cast<int64_t>(dt * TimeDelta::kMicrosecondsPerSecond) +
              kTimeTToMicrosecondsOffset);
}

double Time::ToDoubleT() const {
  if (is_null()) return 0;
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) / TimeDelta::kMicrosecondsPerSecond;
}

Time Time::FromJavaTime(int64_t ms_since_epoch) {
  return Time(ms_since_epoch * TimeDelta::kMicrosecondsPerMillisecond + kTimeTToMicrosecondsOffset);
}

int64_t Time::ToJavaTime() const {
  return FloorDiv(us_ - kTimeTToMicrosecondsOffset, TimeDelta::kMicrosecondsPerMillisecond);
}

void Time::LocalExplode(Exploded* exploded) const { Explode(true, exploded); }
void Time::UTCExplode(Exploded* exploded) const { Explode(false, exploded); }

void Time::Explode(bool is_local, Exploded* exploded) const {
  const int64_t unix_us = us_ - kTimeTToMicrosecondsOffset;
  const int64_t seconds = FloorDiv(unix_us, TimeDelta::kMicrosecondsPerSecond);
  // Never negative, because seconds was floored: one microsecond before the epoch gives seconds -1
  // and 999999 here, which explodes to 23:59:59.999 UTC rather than a negative millisecond.
  const int64_t sub_second_us = unix_us - seconds * TimeDelta::kMicrosecondsPerSecond;
  const time_t tt = static_cast<time_t>(seconds);
  struct tm tm_value{};
  if (is_local)
    localtime_r(&tt, &tm_value);
  else
    gmtime_r(&tt, &tm_value);
  exploded->year = tm_value.tm_year + 1900;
  exploded->month = tm_value.tm_mon + 1;
  exploded->day_of_week = tm_value.tm_wday;
  exploded->day_of_month = tm_value.tm_mday;
  exploded->hour = tm_value.tm_hour;
  exploded->minute = tm_value.tm_min;
  exploded->second = tm_value.tm_sec;
  exploded->millisecond = static_cast<int>(sub_second_us / TimeDelta::kMicrosecondsPerMillisecond);
}

// The output is reset first, so a caller that ignores a false result finds the null time and not a
// stale one.
bool Time::FromExploded(bool is_local, const Exploded& exploded, Time* time) {
  *time = Time();
  if (!exploded.HasValidValues()) return false;
  struct tm tm_value{};
  tm_value.tm_year = exploded.year - 1900;
  tm_value.tm_mon = exploded.month - 1;
  tm_value.tm_mday = exploded.day_of_month;
  tm_value.tm_hour = exploded.hour;
  tm_value.tm_min = exploded.minute;
  tm_value.tm_sec = exploded.second;
  // Lets mktime work out whether daylight saving applies; 0 would claim standard time and shift
  // summer times by an hour, failing the check below.
  tm_value.tm_isdst = -1;
  const time_t seconds = is_local ? mktime(&tm_value) : timegm(&tm_value);
  const Time result(static_cast<int64_t>(seconds) * TimeDelta::kMicrosecondsPerSecond +
                    exploded.millisecond * TimeDelta::kMicrosecondsPerMillisecond +
                    kTimeTToMicrosecondsOffset);
  // mktime and timegm quietly normalise fields such as 31 April; a time whose
  // fields do not come back unchanged named no real time.
  Exploded check;
  result.Explode(is_local, &check);
  // 31 April comes back as 1 May, so month and day differ; a local hour skipped by a clock change
  // comes back as another hour. The given day_of_week is neither used nor compared.
  if (check.year != exploded.year || check.month != exploded.month ||
      check.day_of_month != exploded.day_of_month || check.hour != exploded.hour ||
      check.minute != exploded.minute) {
    return false;
  }
  *time = result;
  return true;
}

Time Time::FromLocalExploded(const Exploded& exploded) {
  Time time;
  return FromExploded(true, exploded, &time) ? time : Time();
}

Time Time::FromUTCExploded(const Exploded& exploded) {
  Time time;
  return FromExploded(false, exploded, &time) ? time : Time();
}

bool Time::FromLocalExploded(const Exploded& exploded, Time* time) {
  return FromExploded(true, exploded, time);
}

bool Time::FromUTCExploded(const Exploded& exploded, Time* time) {
  return FromExploded(false, exploded, time);
}

}  // namespace base
