#ifndef SUPPORT_TCP_ECHO_SERVER_H_
#define SUPPORT_TCP_ECHO_SERVER_H_

// A TCP echo server on 127.0.0.1 (port 0), one thread per connection.
// Can be told to accept and stay silent, or to accept nothing at all.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TcpEchoServer {
 public:
  TcpEchoServer();
  ~TcpEchoServer();

  // Binds and starts the accept thread; answers the port.
  uint16_t Start();
  uint16_t port() const { return port_; }
  void set_echo(bool echo) { echo_ = echo; }
  // Closes every accepted connection.
  void DropAll();
  int accepted() const { return accepted_; }

  TcpEchoServer(const TcpEchoServer&) = delete;
  TcpEchoServer& operator=(const TcpEchoServer&) = delete;

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> echo_{true};
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex lock_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

// A TCP listener whose backlog is full, so a connect to it neither succeeds
// nor fails for a long time (SYNs are dropped). Used for connect time-outs.
class BlackholeListener {
 public:
  BlackholeListener();
  ~BlackholeListener();
  uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
};

}  // namespace testing_support

#endif  // SUPPORT_TCP_ECHO_SERVER_H_
