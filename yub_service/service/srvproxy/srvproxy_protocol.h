// Bodies and parameters of the pass-through proxy service (22): an HTTP
// request the server performs for the host (command 1) and an HTTP message the
// server pushes (command 2), both as tagged Property bags. Shared by the
// service and its manager.
#ifndef YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_PROTOCOL_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum SrvProxyCommand : uint8_t {
  kSrvProxyCidSendHttpRequest = 1,
  kSrvProxyCidReceivedHttpMsg = 2,  // push
};

// Tags of the request and its reply.
enum SrvProxyRequestTag : uint32_t {
  kSrvProxyTagHost = 1,
  kSrvProxyTagPath = 2,
  kSrvProxyTagMethod = 3,
  kSrvProxyTagHeader = 4,
  kSrvProxyTagBody = 5,
};

// Tags of a pushed message.
enum SrvProxyPushTag : uint32_t {
  kSrvProxyPushTagSender = 1,
  kSrvProxyPushTagBody = 2,
  kSrvProxyPushTagNumber = 3,
};

// (result code, header text, body text, extension), texts valid for the call.
using SendHttpCallback =
    std::function<void(int, const std::string&, const std::string&, const std::string&)>;

struct SendHttpRequestParam {
  std::string host;
  std::string path;
  int32_t method = 0;
  std::string header;
  std::string body;
};

// Carries the send callback to the answer; only the Property goes out.
struct PassThroughProxyRequest : public nbase::Marshallable {
  PassThroughProxyRequest() = default;
  PassThroughProxyRequest(const SendHttpRequestParam& param, SendHttpCallback callback);
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }

  base::core::Property property;
  SendHttpCallback send_callback;
};

struct PassThroughProxyResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }

  base::core::Property property;
};

struct SendHttpResponseParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string header;
  std::string body;
  SendHttpCallback send_callback;
};

struct HttpReceivedMsgResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }

  base::core::Property property;
};

struct HttpReceivedMsgResponseParam : public base::core::IAsynCallbackParam {
  std::string sender_account;
  std::string body;
  uint64_t number = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SRVPROXY_SRVPROXY_PROTOCOL_H_
