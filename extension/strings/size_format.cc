/*
 * Turns byte counts and rates into short text, trying the units from the smallest up and scaling
 * by powers of 1024.
 */
#include "extension/strings/size_format.h"

#include "extension/strings/string_format.h"

namespace base {
namespace extension {

namespace {
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
}  // namespace

std::string FormatBytes(double bytes) {
  if (bytes < kMiB) return nbase::StringPrintf("%.2fKB", bytes / kKiB);
  if (bytes < kGiB) return nbase::StringPrintf("%.2fMB", bytes / kMiB);
  return nbase::StringPrintf("%.2fGB", bytes / kGiB);
}

std::string FormatBps(double bytes_per_second) {
  const double bits = bytes_per_second * 8;
  // Plain bits run up to 100000, not 1024: 12499 bytes per second prints "99992bps", while 12500
  // gives 100000 / 1024 = 97.66, cut to "97Kbps".
  if (bits < 100000) return nbase::StringPrintf("%dbps", static_cast<int>(bits));
  if (bits < kMiB) return nbase::StringPrintf("%dKbps", static_cast<int>(bits / kKiB));
  if (bits < kGiB) return nbase::StringPrintf("%.2fMbps", bits / kMiB);
  return nbase::StringPrintf("%.2fGbps", bits / kGiB);
}

}  // namespace extension
}  // namespace base
