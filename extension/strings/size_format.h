#ifndef EXTENSION_STRINGS_SIZE_FORMAT_H_
#define EXTENSION_STRINGS_SIZE_FORMAT_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// "0.50KB", "1.00MB", "2.00GB" (below 1 MiB in KB, below 1 GiB in MB).
ZORVANE_EXPORT std::string FormatBytes(double bytes);
// From bytes per second: "99992bps", "97Kbps", "1.00Mbps", "1.00Gbps".
ZORVANE_EXPORT std::string FormatBps(double bytes_per_second);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_SIZE_FORMAT_H_
