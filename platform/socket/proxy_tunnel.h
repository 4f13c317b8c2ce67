#ifndef SOCKET_PROXY_TUNNEL_H_
#define SOCKET_PROXY_TUNNEL_H_

// Client side of the proxy hand-shakes (HTTP CONNECT, SOCKS4, SOCKS4A,
// SOCKS5 with user name and password). Pure byte logic, no sockets: the
// transport feeds it what the proxy sends and writes what it yields.

#include <cstdint>
#include <string>

namespace socketkit {

// Proxy kinds as the kit numbers them.
enum ProxyKind : int {
  kProxyKindNone = 0,
  kProxyKindHttp = 1,      // CONNECT with HTTP/1.1
  kProxyKindHttp10 = 2,    // CONNECT with HTTP/1.0
  kProxyKindSocks4 = 4,
  kProxyKindSocks4a = 8,
  kProxyKindSocks5 = 16,
};

struct ProxyInfo {
  int kind = kProxyKindNone;
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
};

class ProxyTunnel {
 public:
  enum class Status { kNeedMore, kDone, kFailed };

  // target_ipv4: the target's IPv4 address in dotted form; needed by SOCKS4
  // only (the caller resolves it), ignored by the others.
  ProxyTunnel(const ProxyInfo& proxy, const std::string& target_host, uint16_t target_port,
              const std::string& target_ipv4);

  // The first bytes to send to the proxy (empty when the kind is unknown or
  // the request cannot be built, see error()).
  std::string Start();
  // Feeds bytes from the proxy. `to_send` receives bytes to write now;
  // on kDone, `leftover` receives bytes that followed the proxy's answer and
  // belong to the tunnelled stream.
  Status OnData(const char* data, size_t size, std::string* to_send, std::string* leftover);

  const std::string& error() const { return error_; }

 private:
  enum class Step { kIdle, kHttpReply, kSocks4Reply, kSocks5Method, kSocks5Auth, kSocks5Reply, kDone };

  Status Fail(const std::string& why);
  std::string Socks5ConnectRequest();

  ProxyInfo proxy_;
  std::string target_host_;
  uint16_t target_port_;
  std::string target_ipv4_;
  Step step_ = Step::kIdle;
  std::string in_;
  std::string error_;
};

}  // namespace socketkit

#endif  // SOCKET_PROXY_TUNNEL_H_
