#ifndef NET_PROXY_PROXY_CONF_H_
#define NET_PROXY_PROXY_CONF_H_

#include <mutex>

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

}  // namespace net

#endif  // NET_PROXY_PROXY_CONF_H_
