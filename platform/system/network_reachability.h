#ifndef SYSTEM_NETWORK_REACHABILITY_H_
#define SYSTEM_NETWORK_REACHABILITY_H_

#include "zorvane_export.h"

namespace base {
namespace extension {

// Whether the machine can reach a network: some interface other than
// loopback is up, running and has an IPv4 or IPv6 address. Callers may
// combine it with the network-change notifier's view.
ZORVANE_EXPORT bool IsNetworkAlive();

}  // namespace extension
}  // namespace base

#endif  // SYSTEM_NETWORK_REACHABILITY_H_
