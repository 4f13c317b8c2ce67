#ifndef SUPPORT_PROXY_SERVER_H_
#define SUPPORT_PROXY_SERVER_H_

// A proxy on 127.0.0.1 or ::1 (port 0) for tests: SOCKS4, SOCKS4A, SOCKS5 (no
// authentication, or user name and password) and HTTP CONNECT (optionally
// with Basic authentication). Relays bytes both ways once the tunnel stands
// and records what clients asked for.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ProxyServer {
 public:
  enum class Kind { kSocks, kHttpConnect };

  // With a non-empty user, SOCKS5 insists on user/password authentication and
  // HTTP CONNECT on a matching Proxy-Authorization header.
  ProxyServer(Kind kind, const std::string& user = std::string(),
              const std::string& password = std::string());
  ~ProxyServer();

  enum class Loopback { kIpv4, kIpv6 };

  // Listens on 127.0.0.1 or ::1; the port, or 0 when it cannot listen.
  uint16_t Start(Loopback address = Loopback::kIpv4);
  uint16_t port() const { return port_; }

  // "host:port" of every tunnel the proxy opened.
  std::vector<std::string> tunnels() const;
  // Number of hand-shakes refused (wrong credentials, bad request).
  int refused() const { return refused_; }

  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Both answer the upstream socket, or -1 when the hand-shake was refused.
  int HandshakeSocks(int fd, std::string* host, uint16_t* port);
  int HandshakeHttp(int fd, std::string* host, uint16_t* port);
  void Relay(int client, int upstream);

  const Kind kind_;
  const std::string user_;
  const std::string password_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> refused_{0};
  mutable std::mutex lock_;
  std::vector<std::string> tunnels_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace testing_support

#endif  // SUPPORT_PROXY_SERVER_H_
