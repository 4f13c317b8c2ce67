#ifndef DEVSERVER_DEV_HTTP_CLIENT_H_
#define DEVSERVER_DEV_HTTP_CLIENT_H_

// A minimal blocking HTTP/1.1 client for the development server's
// pass-through proxy: one request per connection to a port on 127.0.0.1
// (never elsewhere), the answer read until the peer closes. Runs on the
// calling (connection) thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using DevHttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct DevHttpExchange {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query, beginning with '/'
  std::string host;    // the Host header
  DevHttpHeaders headers;
  std::string body;
};

struct DevHttpAnswer {
  int status = 0;
  DevHttpHeaders headers;
  std::string body;
};

// False when the port cannot be reached, the exchange times out or the answer
// cannot be read (over 16 MiB, chunked, no status line).
[[nodiscard]] bool DevHttpSend(uint16_t port, const DevHttpExchange& request, DevHttpAnswer* answer,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testing_support

#endif  // DEVSERVER_DEV_HTTP_CLIENT_H_
