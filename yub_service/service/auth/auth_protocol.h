#ifndef YUB_SERVICE_SERVICE_AUTH_AUTH_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_AUTH_AUTH_PROTOCOL_H_

// Commands, wire records and callback parameters of the auth service (2).

#include <cstdint>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum AuthCommand : uint8_t {
  kAuthCidLogin = 2,
  kAuthCidKickOut = 5,
  kAuthCidLogout = 6,
  kAuthCidMultiSpotLogin = 7,
  kAuthCidKickOther = 8,
};

// Steps of a login report.
enum LoginStep : int32_t {
  kLoginStepConnecting = 0,
  kLoginStepLinkResult = 1,
  kLoginStepRequestSent = 2,
  kLoginStepResult = 3,
};

struct LoginResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property property;  // tag 102: the connection id
  std::list<base::core::Property> other_clients;
};

struct NotifyMultiSpotLoginResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  uint8_t type = 0;
  std::list<base::core::Property> clients;
};

// Request and answer of kicking other clients: a list of device ids.
// The logout request's body is empty; the kind travels to its answer.
struct LogoutRequest : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack&) override {}
  int logout_type = 0;
};

struct KickClientList : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<std::string> device_ids;
};

class LoginResultParam : public base::core::IAsynCallbackParam {
 public:
  int32_t step = 0;
  int32_t code = 0;
  bool relogin = false;
  std::string link_host;
  uint32_t link_port = 0;
  base::core::Property property;
  std::list<base::core::Property> other_clients;
};

class KickoutParam : public base::core::IAsynCallbackParam {
 public:
  uint32_t reason = 0;
  uint32_t client_type = 0;
};

class MultiSpotLoginNotifyParam : public base::core::IAsynCallbackParam {
 public:
  int32_t type = 0;
  std::list<base::core::Property> other_clients;
};

class LogoutParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  int32_t logout_type = 0;
};

class KickOtherClientParam : public base::core::IAsynCallbackParam {
 public:
  std::list<std::string> device_ids;
  int32_t code = 0;
};

class HeartPingTimeoutParam : public base::core::IAsynCallbackParam {
 public:
  std::string host;
  uint32_t port = 0;
  uint32_t max_count = 0;
  uint32_t count = 0;
};

// Drops this device's own record from a list of other clients.
bool FilterMultiClientProperty(const std::list<base::core::Property>& clients,
                               std::list<base::core::Property>& out);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AUTH_AUTH_PROTOCOL_H_
