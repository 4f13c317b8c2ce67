#include "net/proxy/proxy_conf.h"

#include <utility>

#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "net/yub_net_util.h"

namespace net {

namespace {

constexpr int kResolverSystemOnly = 8;

}  // namespace

std::string ResolveProxyHost(const std::string& host) {
  if (host.empty())
    return host;
  // The plain address text: the link's transport and libcurl both take it as
  // a host, while the resolver's endpoint form ("[::1]:0") names no host
  // either of them can reach.
  AddressList addresses;
  if (YubNetUtil::SystemHostResolverCall(host, ADDRESS_FAMILY_UNSPECIFIED, kResolverSystemOnly, &addresses,
                                         nullptr) != 0 ||
      addresses.empty())
    return host;
  const std::string ip = addresses.front().ToStringWithoutPort();
  if (ip.empty() || ip == host)
    return host;
  YLOG_APP("proxy host resolved to {0}") << ip;
  return ip;
}

void SetProcessProxy(int type, const std::string& host, int port, const std::string& user,
                     const std::string& password) {
  if (type == kProxyNone) {
    ProxyConf::GetInstance()->Clear();
    return;
  }
  ProxyConfig config;
  switch (type) {
    case kProxyHttp:
    case kProxySocks5:
      config.user = nbase::StringTrim(user);
      config.password = nbase::StringTrim(password);
      break;
    case kProxySocks4:
    case kProxySocks4a:
      break;
    default:
      YLOG_APP("Proxy type {0} is not support") << type;
      return;
  }
  // A port the socket cannot take would wrap to another one.
  if (port < 0 || port > 65535) {
    YLOG_APP("Proxy port {0} is out of range") << port;
    return;
  }
  config.type = static_cast<ProxyType>(type);
  config.host = ResolveProxyHost(nbase::StringTrim(host));
  config.port = static_cast<uint16_t>(port);
  ProxyConf::GetInstance()->SetConfig(std::move(config));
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
