/*
 * Opens listening TCP sockets on the loopback addresses and writes whole buffers to connected
 * ones. The IPv4 and IPv6 openers prepare an address and share one helper that binds, listens and
 * reads back the port really bound. The caller owns the returned descriptor, and *port is written
 * only on success.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

int ListenLoopback(int backlog, uint16_t* port) { return ListenLoopbackAt(backlog, 0, port); }

namespace {

// Binds `fd` to `address` (its port filled in when it was 0) and listens:
// the socket, or -1 with it closed.
template <typename Address>
int BindAndListen(int fd, Address* address, int backlog) {
  // Taking a failed socket() result here lets callers pass it on unchecked.
  if (fd < 0)
    return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(address), sizeof(*address)) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  socklen_t length = sizeof(*address);
  // For port 0 the system picks the number at bind, so the address is read back to learn it.
  getsockname(fd, reinterpret_cast<sockaddr*>(address), &length);
  return fd;
}

}  // namespace

int ListenLoopbackAt(int backlog, uint16_t wanted, uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a chosen port be bound again while old connections on it linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(wanted);
  const int listening = BindAndListen(fd, &address, backlog);
  if (listening >= 0)
    *port = ntohs(address.sin_port);
  return listening;
}

int ListenLoopbackIpv6(int backlog, uint16_t* port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const int listening = BindAndListen(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0), &address, backlog);
  if (listening >= 0)
    *port = ntohs(address.sin6_port);
  return listening;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    // An interrupted send moved no data, so the same range is tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // send may take only part of the data: if 600 of 1000 bytes go, the next round sends the
    // remaining 400.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(int fd, const std::string& data) { return SendAll(fd, data.data(), data.size()); }

}  // namespace testing_support
