/*
 * Scans the getifaddrs() list for an IPv4 or IPv6 entry whose flags show a usable interface; a
 * failed call counts as no network.
 */
#include "system/network_reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace base {
namespace extension {

bool IsNetworkAlive() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool alive = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !alive; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = entry->ifa_flags;
    // The loop condition tests this, so the first match ends the scan.
    alive = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(interfaces);
  return alive;
}

}  // namespace extension
}  // namespace base
