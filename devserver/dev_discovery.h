#ifndef DEVSERVER_DEV_DISCOVERY_H_
#define DEVSERVER_DEV_DISCOVERY_H_

// The address-discovery endpoint of the development server: an HTTP GET of
// kPath answers with the link addresses to connect to (the server's own link
// address) and the discovery URL to use next time. Tests may change or hold
// the reply and read the requests it saw (once they ask for them to be kept:
// a server left running keeps none).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server/http_server.h"

namespace testing_support {

class DevDiscovery {
 public:
  static constexpr const char* kPath = "/lbs/conf.jsp";

  DevDiscovery();
  [[nodiscard]] bool Start(uint16_t wanted_port);
  void Stop() { http_.Stop(); }

  // The link address ("127.0.0.1:port") the reply names.
  void SetLinkAddress(const std::string& address);
  // Adjusts every later reply (status, body, delay, hold); empty: as built.
  void SetReplyAdjuster(std::function<void(HttpReply&)> adjust);

  std::string url() const { return http_.Url(kPath); }
  std::string base_url() const { return http_.BaseUrl(); }
  std::string ReplyBody() const;
  std::vector<HttpRequestInfo> requests() const;
  HttpServer& http() { return http_; }

 private:
  HttpReply Answer(const HttpRequestInfo& request);

  HttpServer http_;
  mutable std::mutex lock_;
  std::string link_address_;
  std::function<void(HttpReply&)> adjust_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_DISCOVERY_H_
