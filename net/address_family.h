#ifndef NET_ADDRESS_FAMILY_H_
#define NET_ADDRESS_FAMILY_H_

namespace net {

// As the active family of the link, unspecified means both families work.
enum AddressFamily {
  ADDRESS_FAMILY_UNSPECIFIED = 0,
  ADDRESS_FAMILY_IPV4 = 1,
  ADDRESS_FAMILY_IPV6 = 2,
};

}  // namespace net

#endif  // NET_ADDRESS_FAMILY_H_
