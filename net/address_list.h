#ifndef NET_ADDRESS_LIST_H_
#define NET_ADDRESS_LIST_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/address_family.h"
#include "zorvane_export.h"

struct addrinfo;

namespace net {

// One IPv4 or IPv6 address with a port.
class ZORVANE_EXPORT IPEndPoint {
 public:
  IPEndPoint() = default;
  // False for anything but an IPv4 or IPv6 socket address.
  [[nodiscard]] bool FromSockAddr(const sockaddr* address, socklen_t length);

  AddressFamily GetFamily() const;
  uint16_t port() const;
  // "1.2.3.4" or "::1".
  std::string ToStringWithoutPort() const;
  // "1.2.3.4:80" or "[::1]:80".
  std::string ToString() const;
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t length() const { return length_; }

 private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

// Resolved addresses in resolver order.
class ZORVANE_EXPORT AddressList : public std::vector<IPEndPoint> {
 public:
  // Keeps the IPv4 and IPv6 entries, with port 0, and the canonical name.
  static AddressList CreateFromAddrinfo(const addrinfo* head);
  const std::string& canonical_name() const { return canonical_name_; }

 private:
  std::string canonical_name_;
};

}  // namespace net

#endif  // NET_ADDRESS_LIST_H_
