#ifndef NET_PROXY_PROXY_CONFIG_H_
#define NET_PROXY_PROXY_CONFIG_H_

#include <cstdint>
#include <string>

#include "zorvane_export.h"

namespace net {

enum ProxyType : int32_t {
  kProxyNone = 0,
  kProxyHttp = 1,
  kProxyHttp10 = 2,
  kProxyHttps = 3,
  kProxySocks4 = 4,
  kProxySocks4a = 5,
  kProxySocks5 = 6,
};

// A proxy for HTTP records and for the link sockets.
struct ZORVANE_EXPORT ProxyConfig {
  ProxyType type = kProxyNone;
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
};

}  // namespace net

#endif  // NET_PROXY_PROXY_CONFIG_H_
