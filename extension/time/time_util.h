#ifndef EXTENSION_TIME_TIME_UTIL_H_
#define EXTENSION_TIME_TIME_UTIL_H_

#include <cstdint>
#include <string>

#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {
namespace extension {

// "YYYY-MM-DD hh:mm:ss" of the exploded time.
ZORVANE_EXPORT std::string FormatTime(const base::Time::Exploded& exploded);
// Now, in microseconds since 1970-01-01 UTC.
ZORVANE_EXPORT int64_t UTCTimeNowFromMicroseconds();
// Now, in whole milliseconds since 1970-01-01 UTC: the time stamp of records
// and requests throughout the SDK.
ZORVANE_EXPORT int64_t GetCurrentTimestampMS();
// GetCurrentTimestampMS() as decimal text.
ZORVANE_EXPORT std::string GenerateTimeStamp();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_TIME_TIME_UTIL_H_
