/*
 * Turns the resolver's addrinfo chain into endpoints that hold their own copy of the address
 * bytes, so the list can outlive the chain. FromSockAddr is the one place that fills an endpoint;
 * the port and text getters then pick the struct layout by the stored family. An endpoint never
 * filled reads as unspecified, with port 0 and no host text.
 */
#include "net/address_list.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace net {

bool IPEndPoint::FromSockAddr(const sockaddr* address, socklen_t length) {
  if (!address) return false;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    length_ = sizeof(sockaddr_in);
  } else if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    length_ = sizeof(sockaddr_in6);
  } else {
    // Nothing is changed yet, so a refused address leaves the earlier one in place.
    return false;
  }
  // An IPv4 address put over a longer IPv6 one would otherwise leave old bytes behind it.
  std::memset(&storage_, 0, sizeof(storage_));
  std::memcpy(&storage_, address, length_);
  return true;
}

AddressFamily IPEndPoint::GetFamily() const {
  switch (storage_.ss_family) {
    case AF_INET: return ADDRESS_FAMILY_IPV4;
    case AF_INET6: return ADDRESS_FAMILY_IPV6;
    default: return ADDRESS_FAMILY_UNSPECIFIED;
  }
}

uint16_t IPEndPoint::port() const {
  if (storage_.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (storage_.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

std::string IPEndPoint::ToStringWithoutPort() const {
  char text[INET6_ADDRSTRLEN] = {0};
  if (storage_.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, text, sizeof(text));
  } else if (storage_.ss_family == AF_INET6) {
    // The scope id is not in the text, so link-local addresses on two interfaces can read the
    // same.
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, text, sizeof(text));
  }
  return text;
}

std::string IPEndPoint::ToString() const {
  const std::string host = ToStringWithoutPort();
  const std::string port_text = std::to_string(port());
  return storage_.ss_family == AF_INET6 ? "[" + host + "]:" + port_text : host + ":" + port_text;
}

AddressList AddressList::CreateFromAddrinfo(const addrinfo* head) {
  AddressList list;
  // getaddrinfo sets the canonical name on the first entry only.
  if (head && head->ai_canonname) list.canonical_name_ = head->ai_canonname;
  for (const addrinfo* ai = head; ai; ai = ai->ai_next) {
    IPEndPoint endpoint;
    if (!endpoint.FromSockAddr(ai->ai_addr, ai->ai_addrlen)) continue;
    // Port 0 whatever the resolver filled in.
    if (ai->ai_family == AF_INET) {
      // The port is cleared in a copy, which leaves the caller's chain unchanged.
      sockaddr_in a;
      std::memcpy(&a, ai->ai_addr, sizeof(a));
      a.sin_port = 0;
      (void)endpoint.FromSockAddr(reinterpret_cast<sockaddr*>(&a), sizeof(a));
    } else {
      sockaddr_in6 a;
      std::memcpy(&a, ai->ai_addr, sizeof(a));
      a.sin6_port = 0;
      (void)endpoint.FromSockAddr(reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    list.push_back(endpoint);
  }
  return list;
}

}  // namespace net
