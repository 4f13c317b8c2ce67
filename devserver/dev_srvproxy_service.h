#ifndef DEVSERVER_DEV_SRVPROXY_SERVICE_H_
#define DEVSERVER_DEV_SRVPROXY_SERVICE_H_

// Service 22 of the development server: the pass-through proxy. A request
// (command 1: tag 1 host, 2 path, 3 method number, 4 header lines, 5 body) is
// forwarded to the one configured HTTP endpoint on 127.0.0.1, whatever its
// host names (that goes in the Host header), and the endpoint's headers and
// body come back under tags 4 and 5 (its status under tag 6). Methods: 0 GET,
// 1 POST, 2 PUT, 3 DELETE. A request with no host, an unknown method or a
// path or header that would split the HTTP text is refused with 414; without
// an endpoint or when it cannot be reached, 502. Pushed messages (command 2)
// are scripted by tests through HttpMessage and DevServer::PushToAccount.
// Runs on the connection threads; the endpoint is read under a lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "devserver/dev_service.h"

namespace testing_support {

class DevSrvProxyService : public DevService {
 public:
  static constexpr uint8_t kSid = 22;
  static constexpr uint8_t kSendHttpRequest = 1;
  static constexpr uint8_t kReceivedHttpMsg = 2;

  // The port on 127.0.0.1 requests go to (0: none).
  void SetEndpoint(uint16_t port);
  // A pushed HTTP message (command 2) from `sender`.
  static LoopbackFrame HttpMessage(const std::string& sender, const std::string& body, uint64_t number);

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

 private:
  LoopbackAction Forward(const WireBag& request);

  std::mutex lock_;
  uint16_t port_ = 0;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SRVPROXY_SERVICE_H_
