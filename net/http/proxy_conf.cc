#include "net/http/proxy_conf.h"

#include <utility>

namespace net {

ProxyConf* ProxyConf::GetInstance() {
  // Lives as long as the process: link sockets may read it during exit.
  static ProxyConf* instance = new ProxyConf;
  return instance;
}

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
