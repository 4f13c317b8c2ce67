/*
 * Clock readings build on one another, microseconds to milliseconds to text, so the epoch shift
 * happens in one place; the formatter only prints fields handed to it.
 */
#include "extension/time/time_util.h"

#include "extension/strings/string_format.h"
#include "extension/strings/string_number.h"

namespace base {
namespace extension {

std::string FormatTime(const base::Time::Exploded& exploded) {
  // No range check or zone conversion is made; month 3 prints as 03.
  return nbase::StringPrintf("%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(exploded.year),
                             static_cast<unsigned>(exploded.month), static_cast<unsigned>(exploded.day_of_month),
                             static_cast<unsigned>(exploded.hour), static_cast<unsigned>(exploded.minute),
                             static_cast<unsigned>(exploded.second));
}

int64_t UTCTimeNowFromMicroseconds() {
  // Wall-clock time, so a clock adjustment can make later readings smaller.
  return base::Time::Now().ToInternalValue() - base::Time::kTimeTToMicrosecondsOffset;
}

// Division drops the remainder: 1999 microseconds give 1.
int64_t GetCurrentTimestampMS() { return UTCTimeNowFromMicroseconds() / 1000; }

std::string GenerateTimeStamp() { return nbase::Int64ToString(GetCurrentTimestampMS()); }

}  // namespace extension
}  // namespace base
