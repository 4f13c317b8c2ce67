// Time spans, monotonic ticks and wall-clock time, all counted in microseconds.
#ifndef BASE_TIME_TIME_H_
#define BASE_TIME_TIME_H_

#include <cstdint>
#include <ctime>
#include <limits>

#include "zorvane_export.h"

namespace base {

// A signed span of time in microseconds (3 seconds is 3,000,000).
class ZORVANE_EXPORT TimeDelta {
 public:
  constexpr TimeDelta() = default;

  static constexpr TimeDelta FromDays(int64_t days) { return TimeDelta(days * kMicrosecondsPerDay); }
  static constexpr TimeDelta FromHours(int64_t hours) { return TimeDelta(hours * kMicrosecondsPerHour); }
  static constexpr TimeDelta FromMinutes(int64_t minutes) { return TimeDelta(minutes * kMicrosecondsPerMinute); }
  static constexpr TimeDelta FromSeconds(int64_t secs) { return TimeDelta(secs * kMicrosecondsPerSecond); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * kMicrosecondsPerMillisecond); }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static constexpr TimeDelta FromSecondsD(double secs) {
    return TimeDelta(static_cast<int64_t>(secs * kMicrosecondsPerSecond));
  }
  static constexpr TimeDelta FromMillisecondsD(double ms) {
    return TimeDelta(static_cast<int64_t>(ms * kMicrosecondsPerMillisecond));
  }
  static constexpr TimeDelta FromInternalValue(int64_t delta) { return TimeDelta(delta); }
  static constexpr TimeDelta Max() { return TimeDelta(std::numeric_limits<int64_t>::max()); }

  constexpr int64_t ToInternalValue() const { return delta_; }
  constexpr bool is_zero() const { return delta_ == 0; }
  constexpr bool is_max() const { return delta_ == std::numeric_limits<int64_t>::max(); }

  constexpr int InDays() const { return static_cast<int>(delta_ / kMicrosecondsPerDay); }
  constexpr int InHours() const { return static_cast<int>(delta_ / kMicrosecondsPerHour); }
  constexpr int InMinutes() const { return static_cast<int>(delta_ / kMicrosecondsPerMinute); }
  constexpr int64_t InSeconds() const { return delta_ / kMicrosecondsPerSecond; }
  constexpr double InSecondsF() const { return static_cast<double>(delta_) / kMicrosecondsPerSecond; }
  constexpr int64_t InMilliseconds() const { return delta_ / kMicrosecondsPerMillisecond; }
  constexpr double InMillisecondsF() const {
    return static_cast<double>(delta_) / kMicrosecondsPerMillisecond;
  }
  // Rounds a positive remainder up, so a wait of this many milliseconds never ends early.
  int64_t InMillisecondsRoundedUp() const;
  constexpr int64_t InMicroseconds() const { return delta_; }

  constexpr TimeDelta operator+(TimeDelta other) const { return TimeDelta(delta_ + other.delta_); }
  constexpr TimeDelta operator-(TimeDelta other) const { return TimeDelta(delta_ - other.delta_); }
  constexpr TimeDelta operator-() const { return TimeDelta(-delta_); }
  TimeDelta& operator+=(TimeDelta other) { delta_ += other.delta_; return *this; }
  TimeDelta& operator-=(TimeDelta other) { delta_ -= other.delta_; return *this; }
  constexpr TimeDelta operator*(int64_t a) const { return TimeDelta(delta_ * a); }
  constexpr TimeDelta operator/(int64_t a) const { return TimeDelta(delta_ / a); }
  constexpr int64_t operator/(TimeDelta a) const { return delta_ / a.delta_; }

  constexpr bool operator==(TimeDelta other) const { return delta_ == other.delta_; }
  constexpr bool operator!=(TimeDelta other) const { return delta_ != other.delta_; }
  constexpr bool operator<(TimeDelta other) const { return delta_ < other.delta_; }
  constexpr bool operator<=(TimeDelta other) const { return delta_ <= other.delta_; }
  constexpr bool operator>(TimeDelta other) const { return delta_ > other.delta_; }
  constexpr bool operator>=(TimeDelta other) const { return delta_ >= other.delta_; }

  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000 * kMicrosecondsPerMillisecond;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;

 private:
  constexpr explicit TimeDelta(int64_t delta_us) : delta_(delta_us) {}
  int64_t delta_ = 0;
};

constexpr TimeDelta operator*(int64_t a, TimeDelta td) { return td * a; }

// A point on the monotonic clock; only differences between two ticks mean anything.
class ZORVANE_EXPORT TimeTicks {
 public:
  using NowFunction = TimeTicks (*)();

  constexpr TimeTicks() = default;

  // The monotonic clock, or the clock installed by SetNowFunctionForTesting.
  static TimeTicks Now();
  // The monotonic clock, never overridden.
  static TimeTicks NowFromMonotonicClock();
  // Replaces Now() process-wide so that tests can move time without waiting;
  // nullptr restores the real clock. Message loops and timers read Now().
  static void SetNowFunctionForTesting(NowFunction now);

  static constexpr TimeTicks FromInternalValue(int64_t us) { return TimeTicks(us); }
  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }

  constexpr TimeTicks operator+(TimeDelta d) const { return TimeTicks(us_ + d.InMicroseconds()); }
  constexpr TimeTicks operator-(TimeDelta d) const { return TimeTicks(us_ - d.InMicroseconds()); }
  constexpr TimeDelta operator-(TimeTicks other) const {
    return TimeDelta::FromMicroseconds(us_ - other.us_);
  }
  TimeTicks& operator+=(TimeDelta d) { us_ += d.InMicroseconds(); return *this; }
  TimeTicks& operator-=(TimeDelta d) { us_ -= d.InMicroseconds(); return *this; }

  constexpr bool operator==(TimeTicks other) const { return us_ == other.us_; }
  constexpr bool operator!=(TimeTicks other) const { return us_ != other.us_; }
  constexpr bool operator<(TimeTicks other) const { return us_ < other.us_; }
  constexpr bool operator<=(TimeTicks other) const { return us_ <= other.us_; }
  constexpr bool operator>(TimeTicks other) const { return us_ > other.us_; }
  constexpr bool operator>=(TimeTicks other) const { return us_ >= other.us_; }

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}
  int64_t us_ = 0;
};

// Wall-clock time. The default value is the null time, which no clock reading gives.
class ZORVANE_EXPORT Time {
 public:
  // Calendar fields of a time, in local time or UTC.
  struct Exploded {
    int year;          // four digits, e.g. 2026
    int month;         // 1 = January
    int day_of_week;   // 0 = Sunday
    int day_of_month;  // 1-based
    int hour;          // 0-23
    int minute;        // 0-59
    int second;        // 0-60 (60 only for a leap second)
    int millisecond;   // 0-999

    // Whether every field is inside its range (day_of_week is not checked).
    bool HasValidValues() const;
  };

  constexpr Time() = default;

  static Time Now();
  static Time NowFromSystemTime();
  static Time UnixEpoch();

  static Time FromTimeT(time_t tt);
  time_t ToTimeT() const;
  static Time FromDoubleT(double dt);
  double ToDoubleT() const;
  // Milliseconds since the Unix epoch.
  static Time FromJavaTime(int64_t ms_since_epoch);
  int64_t ToJavaTime() const;

  // The null time when the fields are out of range or name no real time.
  static Time FromLocalExploded(const Exploded& exploded);
  static Time FromUTCExploded(const Exploded& exploded);
  [[nodiscard]] static bool FromLocalExploded(const Exploded& exploded, Time* time);
  [[nodiscard]] static bool FromUTCExploded(const Exploded& exploded, Time* time);
  void LocalExplode(Exploded* exploded) const;
  void UTCExplode(Exploded* exploded) const;

  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }
  constexpr int64_t ToInternalValue() const { return us_; }
  constexpr bool is_null() const { return us_ == 0; }

  constexpr Time operator+(TimeDelta d) const { return Time(us_ + d.InMicroseconds()); }
  constexpr Time operator-(TimeDelta d) const { return Time(us_ - d.InMicroseconds()); }
  constexpr TimeDelta operator-(Time other) const { return TimeDelta::FromMicroseconds(us_ - other.us_); }
  Time& operator+=(TimeDelta d) { us_ += d.InMicroseconds(); return *this; }
  Time& operator-=(TimeDelta d) { us_ -= d.InMicroseconds(); return *this; }

  constexpr bool operator==(Time other) const { return us_ == other.us_; }
  constexpr bool operator!=(Time other) const { return us_ != other.us_; }
  constexpr bool operator<(Time other) const { return us_ < other.us_; }
  constexpr bool operator<=(Time other) const { return us_ <= other.us_; }
  constexpr bool operator>(Time other) const { return us_ > other.us_; }
  constexpr bool operator>=(Time other) const { return us_ >= other.us_; }

  // Microseconds between 1601-01-01 and 1970-01-01 UTC: the internal value counts
  // from 1601 so that the Unix epoch is not the null time.
  static constexpr int64_t kTimeTToMicrosecondsOffset = INT64_C(11644473600000000);

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}
  void Explode(bool is_local, Exploded* exploded) const;
  static bool FromExploded(bool is_local, const Exploded& exploded, Time* time);

  int64_t us_ = 0;
};

}  // namespace base

#endif  // BASE_TIME_TIME_H_
