/*
 * Runs a small proxy that speaks SOCKS4, SOCKS4A and SOCKS5, or HTTP CONNECT, depending on its
 * kind. One thread accepts connections and starts another for each; that thread does the
 * handshake, connects to the requested target and then copies bytes both ways until either side
 * ends. Serving threads only shut sockets down, while the destructor closes them after joining
 * every thread. The lists of sockets and tunnels are shared between threads under one mutex.
 */
#include "support/proxy_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/loopback_listener.h"

namespace testing_support {
namespace {

bool ReadExact(int fd, void* out, size_t size) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    // recv may return fewer bytes than asked for, so it is repeated until the count is met; an end
    // of stream before that is a failure.
    const ssize_t n = recv(fd, p, size, 0);
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadUntilZero(int fd, std::string* out) {
  char c;
  while (ReadExact(fd, &c, 1)) {
    if (c == 0)
      return true;
    out->push_back(c);
    // Bounds a string whose end the client decides: the 513th byte without a zero fails the read.
    if (out->size() > 512)
      return false;
  }
  return false;
}

int ConnectTo(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return -1;
  int fd = -1;
  // Tries the resolved addresses in order and keeps the first that connects. A name may resolve to
  // both IPv6 and IPv4, so a refusal on one still leaves the other.
  for (addrinfo* it = found; it; it = it->ai_next) {
    fd = socket(it->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, it->ai_addr, it->ai_addrlen) == 0)
      break;
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

std::string DecodeBase64(const std::string& in) {
  std::string out;
  // bits is how far value must shift to bring out the next byte, negative while too few bits are
  // in. For "YTpi", Y (24) and T (19) give 1555 with bits at 4, and 1555 >> 4 is 97, 'a'; the
  // other two characters add ':' and 'b'.
  int value = 0;
  int bits = -8;
  for (char c : in) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = strchr(table, c);
    // strchr also matches the table's terminating zero, hence the test for c. Padding '=' is not
    // in the table and ends the decoding.
    if (!at || c == 0)
      break;
    value = ((value << 6) + static_cast<int>(at - table)) & 0xffffff;
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((value >> bits) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace

ProxyServer::ProxyServer(Kind kind, const std::string& user, const std::string& password)
    : kind_(kind), user_(user), password_(password) {}

ProxyServer::~ProxyServer() {
  stopping_ = true;
  // Wakes the accept thread out of accept4. It is joined before the lists are walked, so no
  // connection or thread can be added after that.
  if (listen_fd_ >= 0)
    shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable())
    accept_thread_.join();
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Shutting down makes blocked reads and polls return, so the serving threads can finish.
    for (int fd : sockets_)
      shutdown(fd, SHUT_RDWR);
  }
  // Joined without the lock, because a serving thread may still need it to record its tunnel.
  for (auto& thread : threads_)
    thread.join();
  // Closing waits for the joins: a descriptor closed earlier could be reused by the system while a
  // thread still works with the number.
  for (int fd : sockets_)
    close(fd);
  if (listen_fd_ >= 0)
    close(listen_fd_);
}

uint16_t ProxyServer::Start(Loopback address) {
  listen_fd_ = address == Loopback::kIpv6 ? ListenLoopbackIpv6(16, &port_) : ListenLoopback(16, &port_);
  if (listen_fd_ < 0)
    return 0;
  accept_thread_ = std::thread(&ProxyServer::AcceptLoop, this);
  return port_;
}

std::vector<std::string> ProxyServer::tunnels() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tunnels_;
}

void ProxyServer::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (!stopping_ && errno == EINTR)
        continue;
      return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    sockets_.push_back(fd);
    threads_.emplace_back(&ProxyServer::Serve, this, fd);
  }
}

void ProxyServer::Serve(int fd) {
  std::string host;
  uint16_t port = 0;
  const int upstream = kind_ == Kind::kSocks ? HandshakeSocks(fd, &host, &port) : HandshakeHttp(fd, &host, &port);
  if (upstream < 0) {
    ++refused_;
    // The descriptor stays in sockets_, so it is only shut down here and closed by the destructor.
    shutdown(fd, SHUT_RDWR);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    tunnels_.push_back(host + ":" + std::to_string(port));
    sockets_.push_back(upstream);
  }
  Relay(fd, upstream);
}

int ProxyServer::HandshakeSocks(int fd, std::string* host, uint16_t* port) {
  uint8_t version = 0;
  if (!ReadExact(fd, &version, 1))
    return -1;
  if (version == 4) {
    // After the version byte come the command (1 is connect), two port bytes and four address
    // bytes.
    uint8_t head[7];
    if (!ReadExact(fd, head, sizeof(head)) || head[0] != 1)
      return -1;
    *port = static_cast<uint16_t>((head[1] << 8) | head[2]);
    std::string user;
    if (!ReadUntilZero(fd, &user))
      return -1;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, head + 3, text, sizeof(text));
    *host = text;
    // An address of the form 0.0.0.x with x not zero says that a host name follows the user id,
    // for the proxy to resolve.
    if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) {  // SOCKS4A
      host->clear();
      if (!ReadUntilZero(fd, host))
        return -1;
    }
    // SOCKS4 carries no password, so only the user name is compared.
    const int upstream = (user_.empty() || user == user_) ? ConnectTo(*host, *port) : -1;
    std::string reply{0, static_cast<char>(upstream >= 0 ? 0x5a : 0x5b), 0, 0, 0, 0, 0, 0};
    SendAll(fd, reply);
    return upstream;
  }
  if (version != 5)
    return -1;
  uint8_t count = 0;
  if (!ReadExact(fd, &count, 1))
    return -1;
  std::string methods(count, '\0');
  if (!ReadExact(fd, &methods[0], count))
    return -1;
  // Method 0 is no authentication and 2 is user name and password. The client must offer the one
  // this proxy's settings call for.
  const char wanted = user_.empty() ? 0 : 2;
  if (methods.find(wanted) == std::string::npos) {
    SendAll(fd, std::string{5, static_cast<char>(0xff)});
    return -1;
  }
  SendAll(fd, std::string{5, wanted});
  if (wanted == 2) {
    // Holds the version of the password exchange and the length of the user name.
    uint8_t sub[2];
    if (!ReadExact(fd, sub, 2))
      return -1;
    std::string user(sub[1], '\0');
    uint8_t password_length = 0;
    if (!ReadExact(fd, &user[0], sub[1]) || !ReadExact(fd, &password_length, 1))
      return -1;
    std::string password(password_length, '\0');
    if (!ReadExact(fd, &password[0], password_length))
      return -1;
    const bool ok = user == user_ && password == password_;
    SendAll(fd, std::string{1, static_cast<char>(ok ? 0 : 1)});
    if (!ok)
      return -1;
  }
  // Version, command, a reserved byte and the address type: 1 for IPv4, 4 for IPv6, 3 for a name
  // preceded by its length.
  uint8_t request[4];
  if (!ReadExact(fd, request, 4) || request[0] != 5 || request[1] != 1)
    return -1;
  if (request[3] == 1) {
    uint8_t v4[4];
    if (!ReadExact(fd, v4, 4))
      return -1;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, v4, text, sizeof(text));
    *host = text;
  } else if (request[3] == 4) {
    uint8_t v6[16];
    if (!ReadExact(fd, v6, 16))
      return -1;
    char text[INET6_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET6, v6, text, sizeof(text));
    *host = text;
  } else if (request[3] == 3) {
    uint8_t length = 0;
    if (!ReadExact(fd, &length, 1))
      return -1;
    host->assign(length, '\0');
    if (!ReadExact(fd, &(*host)[0], length))
      return -1;
  } else {
    return -1;
  }
  // The port comes high byte first: 0x01 0xBB gives 256 + 187 = 443.
  uint8_t port_bytes[2];
  if (!ReadExact(fd, port_bytes, 2))
    return -1;
  *port = static_cast<uint16_t>((port_bytes[0] << 8) | port_bytes[1]);
  const int upstream = ConnectTo(*host, *port);
  std::string reply{5, static_cast<char>(upstream >= 0 ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
  SendAll(fd, reply);
  return upstream;
}

int ProxyServer::HandshakeHttp(int fd, std::string* host, uint16_t* port) {
  std::string head;
  char c;
  // Reads byte by byte so that nothing after the blank line is consumed; those bytes belong to the
  // tunnel and are left for Relay.
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
    if (!ReadExact(fd, &c, 1))
      return -1;
    head.push_back(c);
  }
  if (head.compare(0, 8, "CONNECT ") != 0)
    return -1;
  const size_t target_end = head.find(' ', 8);
  const std::string target = head.substr(8, target_end - 8);
  // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:443"
  // gives "[::1]", whose brackets are then removed.
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos)
    return -1;
  *host = target.substr(0, colon);
  if (!host->empty() && (*host)[0] == '[')
    *host = host->substr(1, host->size() - 2);
  *port = static_cast<uint16_t>(atoi(target.c_str() + colon + 1));
  if (!user_.empty()) {
    const std::string marker = "Proxy-Authorization: Basic ";
    // The header is matched exactly as spelled in marker, case included; without it the
    // credentials count as empty.
    const size_t at = head.find(marker);
    const std::string given =
        at == std::string::npos ? std::string() : DecodeBase64(head.substr(at + marker.size(), head.find("\r\n", at) - at - marker.size()));
    if (given != user_ + ":" + password_) {
      SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
      return -1;
    }
  }
  const int upstream = ConnectTo(*host, *port);
  SendAll(fd, upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  return upstream;
}

void ProxyServer::Relay(int client, int upstream) {
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  char buffer[64 * 1024];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      // Hang-ups and errors are let through too, so that recv reports them and the loop ends
      // instead of polling the same event again.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      const ssize_t n = recv(fds[i].fd, buffer, sizeof(buffer), 0);
      // The test of n comes first, so a failed recv never reaches the string constructor as a huge
      // size. An end on one side stops both directions.
      if (n <= 0 || !SendAll(fds[1 - i].fd, std::string(buffer, static_cast<size_t>(n))))
        done = true;
    }
    if (done)
      break;
  }
  // Both peers see the end of the tunnel whichever side caused it.
  shutdown(client, SHUT_RDWR);
  shutdown(upstream, SHUT_RDWR);
}

}  // namespace testing_support
