/*
 * Provides two loopback peers for network tests: a server that reads each connection on its own
 * thread and can send the data back, and a listener that never accepts.
 */
#include "support/tcp_echo_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "support/loopback_listener.h"

namespace testing_support {

TcpEchoServer::TcpEchoServer() = default;

// The order matters: the flag is set before the shutdown wakes accept, the accept thread ends
// before the clients are dropped so none can be added, and descriptors are closed only after their
// threads have ended.
TcpEchoServer::~TcpEchoServer() {
  stopping_ = true;
  if (listen_fd_ >= 0)
    shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable())
    accept_thread_.join();
  DropAll();
  for (auto& thread : threads_)
    thread.join();
  for (int fd : clients_)
    close(fd);
  if (listen_fd_ >= 0)
    close(listen_fd_);
}

uint16_t TcpEchoServer::Start() {
  listen_fd_ = ListenLoopback(64, &port_);
  accept_thread_ = std::thread(&TcpEchoServer::AcceptLoop, this);
  return port_;
}

void TcpEchoServer::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_)
        return;
      if (errno == EINTR)
        continue;
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ++accepted_;
    // DropAll may walk the list from another thread.
    std::lock_guard<std::mutex> guard(lock_);
    clients_.push_back(fd);
    threads_.emplace_back(&TcpEchoServer::Serve, this, fd);
  }
}

void TcpEchoServer::Serve(int fd) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0)
      return;
    // Data is still read and discarded, so the sender does not stall.
    if (!echo_)
      continue;
    ssize_t sent = 0;
    while (sent < n) {
      const ssize_t m = send(fd, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
      if (m <= 0)
        return;
      sent += m;
    }
  }
}

void TcpEchoServer::DropAll() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int fd : clients_)
    shutdown(fd, SHUT_RDWR);  // closed at destruction, once their threads have ended
}

BlackholeListener::BlackholeListener() {
  listen_fd_ = ListenLoopback(0, &port_);
  // Fill the accept queue so further SYNs are dropped.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  for (int i = 0; i < 8; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Being non-blocking, the connects return at once even when the queue is full.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers_.push_back(fd);
  }
  // Gives the handshakes time to fill the queue before a test connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

BlackholeListener::~BlackholeListener() {
  for (int fd : fillers_)
    close(fd);
  close(listen_fd_);
}

}  // namespace testing_support
