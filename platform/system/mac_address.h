#ifndef SYSTEM_MAC_ADDRESS_H_
#define SYSTEM_MAC_ADDRESS_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// The hardware address of the first Ethernet-type interface (loopback
// skipped), as upper-case hex byte pairs joined by ":" ("00:1A:2B:3C:4D:5E").
// False and an empty text when there is none.
[[nodiscard]] ZORVANE_EXPORT bool GetMacAddress(std::string& out);

namespace internal {
[[nodiscard]] bool GetMacAddress(std::string& out);
}  // namespace internal

}  // namespace extension
}  // namespace base

#endif  // SYSTEM_MAC_ADDRESS_H_
