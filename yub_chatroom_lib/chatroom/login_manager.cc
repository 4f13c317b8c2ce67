#include "yub_chatroom_lib/chatroom/login_manager.h"

#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "net/proxy/proxy_conf.h"
#include "net/proxy/proxy_config.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

int LoginManager::GetLoginState(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined ? kStateLogined : kStateUnLogined;
}

void LoginManager::SetProxy(int type, const std::string& host, int port, const std::string& user,
                            const std::string& password) {
  if (type == net::kProxyNone) {
    net::ProxyConf::GetInstance()->Clear();
    return;
  }
  net::ProxyConfig config;
  switch (type) {
    case net::kProxyHttp:
    case net::kProxySocks5:
      config.user = nbase::StringTrim(user);
      config.password = nbase::StringTrim(password);
      break;
    case net::kProxySocks4:
    case net::kProxySocks4a:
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
  config.type = static_cast<net::ProxyType>(type);
  config.host = nbase::StringTrim(host);
  config.port = static_cast<uint16_t>(port);
  net::ProxyConf::GetInstance()->SetConfig(std::move(config));
}

}  // namespace yub_chatroom
