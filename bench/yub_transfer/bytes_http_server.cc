/*
 * Serves one in-memory byte string over loopback and swallows uploads. Start launches the accept
 * loop, which gives each socket its own thread; that thread cuts request heads out of a buffer and
 * answers them in turn until a read or send ends the connection. Bytes that arrive past a head
 * stay in that buffer, so answering a POST must take its body from there before the next head is
 * sought. One lock guards the socket and thread lists, which the destructor walks only after
 * accepting has stopped.
 */
#include "bench/yub_transfer/bytes_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/loopback_listener.h"

namespace bench_transfer {

namespace {

using testing_support::SendAll;

constexpr size_t kReadSize = 256 * 1024;

// The value of header `name` in `head`, empty when absent.
std::string Header(const std::string& head, const char* name) {
  const size_t length = std::strlen(name);
  // Starting at the first line break skips the request line, and the size test stops at the break
  // that ends the head.
  for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
       at = head.find("\r\n", at + 2)) {
    const char* line = head.c_str() + at + 2;
    // The colon test keeps "Range" from matching a longer name that begins with it.
    if (strncasecmp(line, name, length) == 0 && line[length] == ':') {
      const size_t start = head.find_first_not_of(' ', at + 2 + length + 1);
      const size_t end = head.find("\r\n", at + 2);
      // A blank value puts start on the line's own break, so start equals end and the result is
      // empty.
      return start == std::string::npos || start >= end ? std::string() : head.substr(start, end - start);
    }
  }
  return std::string();
}

// The number after "name=" in the request line's query, 0 when absent.
long long QueryNumber(const std::string& head, const char* name) {
  const size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const std::string key = std::string(name) + "=";
  // The character before the key must be ? or &, so "offset=" is not found inside "xoffset=".
  for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1))
    if (at > 0 && (line[at - 1] == '?' || line[at - 1] == '&'))
      return std::atoll(line.c_str() + at + key.size());
  return 0;
}

}  // namespace

BytesHttpServer::BytesHttpServer(std::string served) : served_(std::move(served)) {}

// Shutting the listening socket down wakes the blocked accept, and joining that thread first means
// no client is added later. Client sockets are only shut down here, since each serving thread
// closes its own. The lock is released before the joins because those threads need it to leave.
BytesHttpServer::~BytesHttpServer() {
  stopping_ = true;
  if (listen_fd_ >= 0)
    shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable())
    accept_thread_.join();
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : clients_)
      shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& thread : threads_)
    thread.join();
  if (listen_fd_ >= 0)
    close(listen_fd_);
}

bool BytesHttpServer::Start() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at zero, so the kernel picks one and getsockname reads it back.
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 64) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread(&BytesHttpServer::AcceptLoop, this);
  return true;
}

std::string BytesHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void BytesHttpServer::AcceptLoop() {
  while (!stopping_) {
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0)
      return;
    const int on = 1;
    // A GET's head and bytes go out in separate sends; without this the second could wait for the
    // first to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard<std::mutex> hold(lock_);
    clients_.push_back(fd);
    threads_.emplace_back(&BytesHttpServer::Serve, this, fd);
  }
}

void BytesHttpServer::Serve(int fd) {
  std::vector<char> buffer(kReadSize);
  std::string pending;
  for (;;) {
    const size_t head_end = pending.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      // The head keeps its last header's line break but not the blank line, and all four
      // characters leave the buffer.
      const std::string head = pending.substr(0, head_end + 2);
      pending.erase(0, head_end + 4);
      if (!Answer(fd, head, pending))
        break;
      // Looks for another buffered request before recv, which could block although one is already
      // here.
      continue;
    }
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0)
      break;
    pending.append(buffer.data(), static_cast<size_t>(n));
  }
  // Removing and closing under one lock keeps the destructor from shutting down a descriptor
  // number that has since been reused.
  std::lock_guard<std::mutex> hold(lock_);
  clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
  close(fd);
}

bool BytesHttpServer::Answer(int fd, const std::string& head, std::string& pending) {
  if (head.compare(0, 5, "POST ") == 0) {
    // The body is read and dropped as it comes.
    long long left = std::atoll(Header(head, "Content-Length").c_str());
    const long long body = left;
    // With a length of 1000 and 300 bytes buffered, 300 are dropped here and 700 read below; with
    // 1500 buffered, 500 stay for the next request.
    const long long buffered = std::min<long long>(left, static_cast<long long>(pending.size()));
    pending.erase(0, static_cast<size_t>(buffered));
    left -= buffered;
    std::vector<char> sink(kReadSize);
    while (left > 0) {
      const ssize_t n = recv(fd, sink.data(), static_cast<size_t>(std::min<long long>(left, kReadSize)), 0);
      if (n <= 0)
        return false;
      left -= n;
    }
    // Counted only once the whole body has arrived, so a broken upload adds nothing.
    bytes_received_ += body;
    const std::string answer = "{\"context\":\"bench\",\"offset\":" +
                               std::to_string(QueryNumber(head, "offset") + body) + "}";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(answer.size()) + "\r\n\r\n" + answer;
    return SendAll(fd, reply.data(), reply.size());
  }
  if (head.compare(0, 4, "GET ") != 0) {
    const std::string reply = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
    return SendAll(fd, reply.data(), reply.size());
  }
  const long long size = static_cast<long long>(served_.size());
  // Both ends are inclusive, hence size - 1 here and the + 1 in the lengths below.
  long long from = 0, to = size - 1;
  const std::string range = Header(head, "Range");
  const bool ranged = range.compare(0, 6, "bytes=") == 0;
  if (ranged) {
    char* end = nullptr;
    from = std::strtoll(range.c_str() + 6, &end, 10);
    // For 1000 bytes, "bytes=100-" keeps the end at 999, and "bytes=100-5000" is cut to 999.
    if (end && *end == '-' && end[1] != '\0')
      to = std::min(to, std::strtoll(end + 1, nullptr, 10));
    if (from >= size || from > to) {
      const std::string reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                std::to_string(size) + "\r\nContent-Length: 0\r\n\r\n";
      return SendAll(fd, reply.data(), reply.size());
    }
  }
  std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                                   "-" + std::to_string(to) + "/" + std::to_string(size) + "\r\n"
                             : std::string("HTTP/1.1 200 OK\r\n");
  reply += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(to - from + 1) + "\r\n\r\n";
  return SendAll(fd, reply.data(), reply.size()) &&
         SendAll(fd, served_.data() + from, static_cast<size_t>(to - from + 1));
}

}  // namespace bench_transfer
