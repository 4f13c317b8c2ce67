/*
 * Walks the getifaddrs() list and formats the link-layer address of the first AF_PACKET entry that
 * is not loopback and has Ethernet as its hardware type. The exported function only forwards to
 * the internal one.
 */
#include "system/mac_address.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>

namespace base {
namespace extension {

bool GetMacAddress(std::string& out) { return internal::GetMacAddress(out); }

namespace internal {

bool GetMacAddress(std::string& out) {
  out.clear();
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER) continue;
    // The length comes from the entry itself, so it is capped at the size of sll_addr before the
    // loop indexes that array.
    const unsigned length = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : sizeof(link->sll_addr);
    for (unsigned i = 0; i < length; ++i) {
      // Room for ":", two digits and the terminating zero.
      char pair[4];
      std::snprintf(pair, sizeof(pair), i == 0 ? "%02X" : ":%02X", link->sll_addr[i]);
      out += pair;
    }
    found = true;
    break;
  }
  freeifaddrs(interfaces);
  return found;
}

}  // namespace internal

}  // namespace extension
}  // namespace base
