#ifndef NET_PROXY_PROXY_CONF_H_
#define NET_PROXY_PROXY_CONF_H_

#include <mutex>
#include <string>

#include "extension/memory/singleton.h"
#include "net/proxy/proxy_config.h"
#include "zorvane_export.h"

namespace net {

// The process-wide proxy setting, applied to new HTTP records and link
// sockets. Any thread; readers get a whole copy, never a half-written one.
class ZORVANE_EXPORT ProxyConf : public nbase::Singleton<ProxyConf, true> {
 public:
  ~ProxyConf() override = default;

  void SetConfig(const ProxyConfig& config);
  void SetConfig(ProxyConfig&& config);
  void Clear();
  ProxyConfig GetConfig() const;

 private:
  friend class nbase::Singleton<ProxyConf, true>;
  ProxyConf() = default;

  mutable std::mutex mutex_;
  ProxyConfig proxy_;
};

// The first address of a proxy's host by the system resolver as plain
// address text ("127.0.0.1", "::1": no brackets, no port), or the host as
// given when it is one or cannot be found. Blocks the caller's thread.
ZORVANE_EXPORT std::string ResolveProxyHost(const std::string& host);

// A host's proxy setting, as both SDK libraries take it. Type 0 clears the
// proxy; 1 (HTTP) and 6 (SOCKS5) keep the user name and password; 4 and 5
// (SOCKS4, SOCKS4A) drop them; any other type, or a port outside 0-65535,
// changes nothing. Texts are trimmed and the host is resolved here, once,
// so no link or request looks it up again (blocking).
ZORVANE_EXPORT void SetProcessProxy(int type, const std::string& host, int port, const std::string& user,
                                    const std::string& password);

}  // namespace net

#endif  // NET_PROXY_PROXY_CONF_H_
