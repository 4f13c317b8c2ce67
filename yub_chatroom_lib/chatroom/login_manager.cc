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

namespace {

const char* LoginStatusText(base::core::LoginStatus status) {
  switch (status) {
    case base::core::kLoginStatusNone:
      return "UnLogined";
    case base::core::kLoginStatusLogining:
      return "Logining";
    case base::core::kLoginStatusLogined:
      return "Logined";
    case base::core::kLoginStatusKicked:
      return "Kicked";
    default:
      return "UnDefined";
  }
}

constexpr int kExitRetry = 1000;

}  // namespace

void LoginManager::Exit(int64_t room_id, int reason) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (core)
    core->PostTask([room_id, reason] { LoginManager::GetInstance()->DoExit(room_id, reason); });
}

void LoginManager::DoExit(int64_t room_id, int reason) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  if (reason == kExitRetry) {
    YLOG_APP("Yub ChatRoom({0}) core begin to pre relogin...({1})") << room_id << reason;
    core->PreRelogin();
    YLOG_APP("Yub ChatRoom({0}) core pre relogin end!") << room_id;
    return;
  }
  YLOG_APP("Yub ChatRoom({0}) core begin to exit...({1})") << room_id << reason;
  core->Logout(true);
  YLOG_APP("Yub ChatRoom({0}) core exit end!({1})") << room_id << reason;
}

bool LoginManager::ShouldRaiseRelogin(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_APP("should not raise relogin, room core offline : {0}") << room_id;
    return false;
  }
  const base::core::LoginStatus status = core->GetLoginStatus();
  if (status != base::core::kLoginStatusNone) {
    YLOG_APP("Lshould not raise relogin, room login status : {0} - {1}") << room_id << LoginStatusText(status);
    return false;
  }
  if (!core->IsEnableAutoRelogin()) {
    YLOG_APP("should not raise relogin, room auto relogin disabled : {0}") << room_id;
    return false;
  }
  return true;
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
