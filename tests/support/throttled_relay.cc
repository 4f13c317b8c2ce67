#include "support/throttled_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "support/loopback_listener.h"
#include "support/poll_until.h"
#include "support/send_flood.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The relay's receive window from a client: small, so that what the relay
// has not read waits on the client's side.
constexpr int kReceiveWindow = 8 * 1024;
// Bytes the rate may save up while nothing comes: a tenth of a second's.
constexpr size_t kMostSavedParts = 10;
// How long one wait for bytes or budget lasts, so that a stop or the end is
// seen soon.
constexpr int kTickMs = 5;

int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Waits up to a tick for `fd` to have bytes; false on a tick without any.
bool Readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, kTickMs) > 0;
}

}  // namespace

ThrottledRelay::ThrottledRelay(uint16_t server_port, size_t bytes_per_second)
    : server_port_(server_port), bytes_per_second_(bytes_per_second) {}

ThrottledRelay::~ThrottledRelay() {
  stopping_.store(true);
  if (listen_fd_ >= 0)
    shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable())
    accept_thread_.join();
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : sockets_)
      shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& thread : threads_)
    thread.join();
  for (int fd : sockets_)
    close(fd);
  if (listen_fd_ >= 0)
    close(listen_fd_);
}

bool ThrottledRelay::Start() {
  listen_fd_ = ListenLoopback(16, &port_);
  if (listen_fd_ < 0)
    return false;
  // Accepted connections take it from the listener.
  setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveWindow, sizeof kReceiveWindow);
  accept_thread_ = std::thread(&ThrottledRelay::AcceptLoop, this);
  return true;
}

std::string ThrottledRelay::address() const { return "127.0.0.1:" + std::to_string(port_); }

void ThrottledRelay::AcceptLoop() {
  while (!stopping_.load()) {
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      return;
    }
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &kReceiveWindow, sizeof kReceiveWindow);
    const int server = ConnectLoopback(server_port_);
    std::lock_guard<std::mutex> hold(lock_);
    sockets_.push_back(client);
    if (server < 0) {
      shutdown(client, SHUT_RDWR);
      continue;
    }
    sockets_.push_back(server);
    threads_.emplace_back(&ThrottledRelay::Upstream, this, client, server);
    // The server's bytes go back as they come.
    threads_.emplace_back([client, server] {
      char buffer[16 * 1024];
      while (true) {
        const ssize_t n = recv(server, buffer, sizeof buffer, 0);
        if (n <= 0 || !SendAll(client, buffer, static_cast<size_t>(n)))
          break;
      }
      shutdown(client, SHUT_RDWR);
      shutdown(server, SHUT_RDWR);
    });
  }
}

void ThrottledRelay::Upstream(int client, int server) {
  char buffer[4096];
  // The bytes the rate allows now, saved up to a tenth of a second's.
  double budget = 0;
  const double most_budget =
      std::max<double>(static_cast<double>(bytes_per_second_) / kMostSavedParts, static_cast<double>(sizeof buffer));
  Clock::time_point last = Clock::now();
  while (!stopping_.load()) {
    const Clock::time_point now = Clock::now();
    if (!reading_.load()) {
      // A stop saves nothing up for afterwards.
      budget = 0;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
      continue;
    }
    size_t room = sizeof buffer;
    if (bytes_per_second_ != 0) {
      budget = std::min(most_budget,
                        budget + std::chrono::duration<double>(now - last).count() * static_cast<double>(bytes_per_second_));
      last = now;
      if (budget < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      room = std::min(room, static_cast<size_t>(budget));
    }
    if (!Readable(client))
      continue;
    const ssize_t n = recv(client, buffer, room, 0);
    if (n <= 0 || !SendAll(server, buffer, static_cast<size_t>(n)))
      break;
    budget -= static_cast<double>(n);
    forwarded_.fetch_add(static_cast<size_t>(n));
  }
  shutdown(client, SHUT_RDWR);
  shutdown(server, SHUT_RDWR);
}

bool PollFloodThroughRelay(const FloodSenders& senders, const FloodAnswers& answers, long total,
                           ThrottledRelay& relay, std::chrono::milliseconds stop, long* most_under_way,
                           const std::function<void()>& look) {
  bool stopped = stop.count() == 0;
  // The answers read first: a send is made before it is answered.
  const auto sample = [&] {
    const long heard = answers.heard();
    *most_under_way = std::max(*most_under_way, senders.made() - heard);
    look();
    if (!stopped && heard >= total / 5) {
      stopped = true;
      relay.StopReading();
      std::this_thread::sleep_for(stop);
      relay.ReadAgain();
    }
    return heard >= total;
  };
  return PollWhileProgressing(sample, [&] { return answers.heard() + senders.made(); });
}

}  // namespace testing_support
