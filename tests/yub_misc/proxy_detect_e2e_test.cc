// Proxy detection through the C interface: the test proxies (SOCKS5 and HTTP
// CONNECT, with and without credentials) in front of the development
// server's link, whose addresses come from its discovery endpoint.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/poll_until.h"
#include "support/proxy_server.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

namespace misc_test {
namespace {

using testing_support::HttpReply;
using testing_support::ProxyServer;

struct Detected {
  bool connect = false;
  int step = 0;
  bool params_null = false;
  int answers = 0;
};

class Detection {
 public:
  Detection(int type, const std::string& host, int port, const char* user, const char* password) {
    yub_global_detect_proxy(
        type, host.c_str(), port, user, password,
        [](bool connect, int step, const char* params, const void* ud) {
          auto* self = static_cast<Detection*>(const_cast<void*>(ud));
          std::lock_guard<std::mutex> hold(self->lock_);
          self->result_ = {connect, step, params == nullptr, self->result_.answers + 1};
          self->done_.notify_all();
        },
        this);
  }
  int answers_so_far() {
    std::lock_guard<std::mutex> hold(lock_);
    return result_.answers;
  }
  Detected Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    EXPECT_TRUE(done_.wait_for(hold, std::chrono::seconds(30), [&] { return result_.answers > 0; }));
    return result_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  Detected result_;
};

// A loopback port nobody listens on.
int DeadPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(fd);
  return ntohs(address.sin_port);
}

class ProxyDetectE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(InitWithServer());
    yub::Timing().proxy_detect_lbs_delay = base::TimeDelta::FromMilliseconds(10);
  }

  // Discovery names these link addresses (and no defaults) from now on.
  void NameLinkAddresses(const std::vector<std::string>& links) {
    std::string list;
    for (const std::string& link : links)
      list += (list.empty() ? "\"" : ",\"") + link + "/\"";
    const std::string body = "{\"common\": {\"link\": [" + list + "], \"link.default\": []}}";
    server_.discovery().SetReplyAdjuster([body](HttpReply& reply) { reply = HttpReply::Text(200, body); });
  }

  // Tunnels the proxy opened to the messaging server's link so far.
  long Tunnelled(const ProxyServer& proxy) {
    const std::vector<std::string> tunnels = proxy.tunnels();
    return std::count(tunnels.begin(), tunnels.end(), server_.link_address());
  }
};

TEST_F(ProxyDetectE2E, ThroughTheTestProxies) {
  ProxyServer socks(ProxyServer::Kind::kSocks, "user", "secret");
  ProxyServer http(ProxyServer::Kind::kHttpConnect);
  ProxyServer http_auth(ProxyServer::Kind::kHttpConnect, "user", "secret");
  ASSERT_NE(socks.Start(), 0);
  ASSERT_NE(http.Start(), 0);
  ASSERT_NE(http_auth.Start(), 0);
  struct Case {
    const char* name;
    int type;
    ProxyServer* proxy;
    int port;
    const char* user;
    const char* password;
    bool connect;
  };
  const Case cases[] = {
      {"socks5, its credentials", kYUBProxySocks5, &socks, 0, "user", "secret", true},
      {"http connect", kYUBProxyHttp11, &http, 0, nullptr, nullptr, true},
      {"http connect, its credentials", kYUBProxyHttp11, &http_auth, 0, "user", "secret", true},
      {"socks5, wrong password", kYUBProxySocks5, &socks, 0, "user", "wrong", false},
      {"http connect, wrong password", kYUBProxyHttp11, &http_auth, 0, "user", "wrong", false},
      {"nothing listening", kYUBProxySocks5, nullptr, DeadPort(), "user", "secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = c.proxy ? c.proxy->port() : c.port;
    const long tunnelled = c.proxy ? Tunnelled(*c.proxy) : 0;
    Detection detection(c.type, "127.0.0.1", port, c.user, c.password);
    const Detected result = detection.Wait();
    EXPECT_EQ(result.connect, c.connect);
    EXPECT_EQ(result.step, kYUBProxyDetectStepAllComplete);
    EXPECT_TRUE(result.params_null);
    if (c.proxy) {
      // The proxy notes a tunnel just after it told the client.
      if (c.connect)
        (void)testing_support::PollUntil([&] { return Tunnelled(*c.proxy) != tunnelled; });
      EXPECT_EQ(Tunnelled(*c.proxy) > tunnelled, c.connect);
    }
    EXPECT_EQ(detection.answers_so_far(), 1);
  }
  EXPECT_GE(socks.refused(), 1);
  EXPECT_GE(http_auth.refused(), 1);
}

TEST_F(ProxyDetectE2E, EveryLinkAddressIsProbedOnce) {
  ProxyServer socks(ProxyServer::Kind::kSocks);
  ASSERT_NE(socks.Start(), 0);
  const std::string dead = "127.0.0.1:" + std::to_string(DeadPort());

  // One answering address among dead ones: reached.
  NameLinkAddresses({dead, server_.link_address(), "no-port-here", dead});
  Detection some(kYUBProxySocks5, "127.0.0.1", socks.port(), nullptr, nullptr);
  EXPECT_TRUE(some.Wait().connect);

  // Only dead addresses: the next detection starts afresh and reaches none.
  NameLinkAddresses({dead, dead});
  Detection none(kYUBProxySocks5, "127.0.0.1", socks.port(), nullptr, nullptr);
  EXPECT_FALSE(none.Wait().connect);

  // A port beyond 65535 is no port; cut to 16 bits it would be the server's.
  const std::string link = server_.link_address();
  const int link_port = std::stoi(link.substr(link.rfind(':') + 1));
  const long tunnelled = Tunnelled(socks);
  NameLinkAddresses({"127.0.0.1:" + std::to_string(link_port + 65536)});
  Detection wrapped(kYUBProxySocks5, "127.0.0.1", socks.port(), nullptr, nullptr);
  EXPECT_FALSE(wrapped.Wait().connect);
  EXPECT_EQ(Tunnelled(socks), tunnelled);

  // Nothing to probe at all.
  NameLinkAddresses({});
  Detection empty(kYUBProxySocks5, "127.0.0.1", socks.port(), nullptr, nullptr);
  EXPECT_FALSE(empty.Wait().connect);
  EXPECT_EQ(some.answers_so_far() + none.answers_so_far() + wrapped.answers_so_far() + empty.answers_so_far(), 4);
}

TEST_F(ProxyDetectE2E, RefusedAtOnce) {
  // No proxy, or a kind the library cannot use: one answer before the call returns.
  for (int type : {static_cast<int>(kYUBProxyNone), 2, 3, 99, -1}) {
    SCOPED_TRACE(type);
    Detection detection(type, "127.0.0.1", 1080, nullptr, nullptr);
    EXPECT_EQ(detection.answers_so_far(), 1);
    EXPECT_FALSE(detection.Wait().connect);
  }
  Detection bad_port(kYUBProxySocks5, "127.0.0.1", 70000, nullptr, nullptr);
  EXPECT_EQ(bad_port.answers_so_far(), 1);
}

}  // namespace
}  // namespace misc_test
