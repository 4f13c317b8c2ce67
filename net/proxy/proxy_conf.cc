#include "net/proxy/proxy_conf.h"

#include <utility>

namespace net {

void ProxyConf::SetConfig(const ProxyConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = config;
}

void ProxyConf::SetConfig(ProxyConfig&& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = std::move(config);
}

void ProxyConf::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = ProxyConfig();
}

ProxyConfig ProxyConf::GetConfig() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return proxy_;
}

}  // namespace net
