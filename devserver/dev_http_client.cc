/*
 * Sends one HTTP request over a new loopback connection and collects the answer as raw text before
 * taking it apart. Parse serves twice: Complete tries it on a scratch answer after each chunk to
 * see whether reading can stop, and DevHttpSend runs it once more for the caller's result. An
 * answer with a Content-Length ends at that length, one without it when the peer closes.
 */
#include "devserver/dev_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "support/loopback_listener.h"

namespace testing_support {

namespace {

// Counts head and body together: 16 * 1048576 = 16777216 bytes.
constexpr size_t kMaxAnswer = 16u << 20;

// Owns the descriptor, so every early return of DevHttpSend closes it; copying is deleted because
// two owners would close it twice.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int fd() const { return fd_; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

 private:
  int fd_;
};

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// False means malformed or not yet whole; Complete relies on the second meaning.
bool Parse(const std::string& raw, DevHttpAnswer* answer) {
  const size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0)
    return false;
  size_t line_end = raw.find("\r\n");
  const size_t space = raw.find(' ');
  if (space == std::string::npos || space > line_end)
    return false;
  // For "HTTP/1.1 200 OK" the space is at 8, and atoi reads from 9 up to the next space, giving
  // 200.
  answer->status = std::atoi(raw.c_str() + space + 1);
  size_t content_length = std::string::npos;
  // The last header line ends at head_end, which stops the loop; a head without headers never
  // enters it.
  while (line_end < head_end) {
    const size_t start = line_end + 2;
    line_end = raw.find("\r\n", start);
    const std::string line = raw.substr(start, line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    const std::string key = Lower(name);
    // Chunked bodies are not decoded here, so such an answer is refused and not passed on raw.
    if (key == "transfer-encoding" && Lower(value) != "identity")
      return false;
    if (key == "content-length")
      content_length = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
    answer->headers.emplace_back(std::move(name), std::move(value));
  }
  answer->body = raw.substr(head_end + 4);
  if (content_length != std::string::npos) {
    if (answer->body.size() < content_length)
      return false;
    // Drops bytes past the announced length: of 7 received with a length of 5, the first 5 stay.
    answer->body.resize(content_length);
  }
  return true;
}

// Whether `raw` holds a whole answer: its head and as many body bytes as it
// announced. One without a length ends when the peer closes.
bool Complete(const std::string& raw) {
  DevHttpAnswer answer;
  if (!Parse(raw, &answer))
    return false;
  // Without a length Parse accepts a body of any size, so its success alone does not show that the
  // answer is whole.
  for (const auto& header : answer.headers)
    if (Lower(header.first) == "content-length")
      return true;
  return false;
}

// Until the answer is whole, or the peer closes.
bool ReceiveAll(int fd, std::string* out) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR)
      continue;
    // An expired receive timeout ends here too.
    if (n < 0)
      return false;
    // Closing early is no error yet; the final Parse refuses a body that was cut short.
    if (n == 0)
      return true;
    out->append(buffer, static_cast<size_t>(n));
    if (out->size() > kMaxAnswer)
      return false;
    if (Complete(*out))
      return true;
  }
}

std::string RequestText(const DevHttpExchange& request) {
  std::string text = request.method + " " + request.target + " HTTP/1.1\r\nHost: " + request.host + "\r\n";
  for (const auto& header : request.headers)
    text += header.first + ": " + header.second + "\r\n";
  text += "Content-Length: " + std::to_string(request.body.size()) + "\r\nConnection: close\r\n\r\n";
  return text + request.body;
}

}  // namespace

bool DevHttpSend(uint16_t port, const DevHttpExchange& request, DevHttpAnswer* answer,
                 std::chrono::milliseconds timeout) {
  Socket socket;
  if (socket.fd() < 0)
    return false;
  timeval limit{};
  // 2500 ms becomes 2 s and 500000 us. The limit holds for each blocking call, not for the whole
  // exchange.
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return false;
  std::string raw;
  if (!SendAll(socket.fd(), RequestText(request)) || !ReceiveAll(socket.fd(), &raw))
    return false;
  *answer = DevHttpAnswer();
  // On false the answer may be partly filled, so it is to be read only on true.
  return Parse(raw, answer);
}

}  // namespace testing_support
