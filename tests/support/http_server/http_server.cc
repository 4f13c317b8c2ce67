/*
 * Answers HTTP/1.1 requests on a loopback port, plain or over TLS, with whatever faults the reply
 * asks for. Start hands the listening socket to the acceptor, which has Serve run for each
 * connection; Serve alternates ReadRequest and Answer until one of them ends the connection.
 * Answer takes its reply from Lookup, waits if it is held, then sends head and body through
 * SendAll. Test threads and connection threads share the counters, routes and stop flag under
 * mutex_, and changed_ wakes those waiting for requests, held replies, releases or a stop.
 * EnableTls must come before Start, as Serve reads tls_ without the lock.
 */
#include "support/http_server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Strips spaces and tabs in front, and those and a carriage return behind; text of nothing but
// spaces and tabs gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "bytes=N-" or "bytes=N-M": the start offset N, or -1 when not of that form.
int64_t ParseRangeStart(const std::string& value) {
  const std::string prefix = "bytes=";
  if (value.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* p = value.c_str() + prefix.size();
  char* end = nullptr;
  errno = 0;
  long long start = std::strtoll(p, &end, 10);
  // "bytes=100-199" gives 100, and the end offset is left unread, so the answer runs to the end of
  // the body. "bytes=-500" is read as the number -500 with no '-' behind it and gives -1, as does
  // a number too large for strtoll.
  if (end == p || *end != '-' || errno != 0 || start < 0) return -1;
  return start;
}

// Whether a range may be answered: a request's If-Range must name the
// reply's own strong ETag, or its Last-Modified; otherwise the whole body
// goes out, as the object it names is no longer there.
bool IfRangeHolds(const HttpRequestInfo& request, const HttpReply& reply) {
  if (!request.HasHeader("If-Range")) return true;
  const std::string wanted = request.Header("If-Range");
  // A value that opens with a quote is compared with ETag; anything else, a weak W/"x" tag
  // included, is compared with Last-Modified, as exact text and not as a date.
  const bool tag = !wanted.empty() && wanted[0] == '"';
  for (const auto& h : reply.headers) {
    if (EqualsNoCase(h.first, tag ? "ETag" : "Last-Modified")) return h.second == wanted;
  }
  return false;
}

// A chunk's size line: hexadecimal digits, maybe an extension after ';'.
// False for anything else, and for a size over `limit`.
bool ParseChunkSize(const std::string& line, size_t limit, size_t* size) {
  const std::string digits = Trim(line.substr(0, line.find(';')));
  if (digits.empty()) return false;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so the value stays within the limit before the next multiplication
    // and a long run of digits cannot wrap round. "1A;x" gives 1 * 16 + 10 = 26.
    if (value > limit) return false;
  }
  *size = static_cast<size_t>(value);
  return true;
}

// A Content-Length: decimal digits only, at most `limit`.
bool ParseContentLength(const std::string& text, size_t limit, size_t* length) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Stopping at the first digit that passes the limit keeps the multiplication by ten from
    // overflowing, however long the text is.
    if (value > limit) return false;
  }
  *length = static_cast<size_t>(value);
  return true;
}

}  // namespace

// What one Serve call keeps for its connection. The buffer outlives a single request: a client may
// send the next one early, and its first bytes then wait here for the next ReadRequest.
struct HttpServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  int id = 0;
  std::string buffer;  // bytes read but not yet used
};

std::string HttpRequestInfo::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (EqualsNoCase(h.first, name)) return h.second;
  }
  return std::string();
}

bool HttpRequestInfo::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (EqualsNoCase(h.first, name)) return true;
  }
  return false;
}

// "/a?x=1" gives "/a"; without a '?' find returns npos and substr keeps the whole target.
std::string HttpRequestInfo::Path() const { return target.substr(0, target.find('?')); }

HttpReply HttpReply::Text(int status, std::string text) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::make_shared<const std::string>(std::move(text));
  return reply;
}

HttpReply HttpReply::Bytes(std::shared_ptr<const std::string> body) {
  HttpReply reply;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Framed(int status, std::shared_ptr<const std::string> body, BodyEnd end,
                            const std::string& content_range) {
  HttpReply reply = Bytes(std::move(body));
  reply.status = status;
  // With ranges off, Answer neither cuts the body nor adds a Content-Range of its own, so the one
  // given here is the only one sent, even if it contradicts the body.
  reply.honour_range = false;
  reply.body_end = end;
  if (!content_range.empty()) reply.headers.emplace_back("Content-Range", content_range);
  return reply;
}

HttpServer::HttpServer(Family family) : family_(family) {}

void HttpServer::SetRecordBodies(bool record) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_bodies_ = record;
}

void HttpServer::SetRecordRequests(bool record) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_requests_ = record;
  // Swapping with an empty vector gives the memory back, which clear() would not. request_total_
  // is left alone, so counts and sequence numbers go on.
  if (!record) std::vector<HttpRequestInfo>().swap(requests_);
}

// Stop comes first because connection threads may still create sessions from tls_; the context is
// released once they are joined.
HttpServer::~HttpServer() {
  Stop();
  SSL_CTX_free(tls_);
}

bool HttpServer::EnableTls(const std::string& cert_pem, const std::string& key_pem) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return false;
  BIO* cert_bio = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  // The context holds its own references to the certificate and key, so these are released on
  // success and failure alike. The free functions accept the null a failed parse leaves.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ok) {
    SSL_CTX_free(ctx);
    return false;
  }
  // Replaced only after the new pair has passed every check: a failed call leaves an earlier
  // certificate in use.
  SSL_CTX_free(tls_);
  tls_ = ctx;
  // OpenSSL writes with write(2), which raises SIGPIPE when a client has hung
  // up (a refused certificate, a cancelled transfer): that must fail the
  // write, not end the test process.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { signal(SIGPIPE, SIG_IGN); });
  return true;
}

bool HttpServer::Start() {
  if (started_) return true;
  const int domain = family_ == Family::kIPv4 ? AF_INET : AF_INET6;
  int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  // Lets a wanted port be bound again while connections of an earlier server on it still linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (domain == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(wanted_port_);
    len = sizeof(*a);
  } else {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(wanted_port_);
    len = sizeof(*a);
  }
  // A long queue: many clients connecting at once wait in it for the accept
  // loop instead of having their connections dropped and tried again a
  // second later (the system caps it at its own limit).
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4096) != 0) {
    ::close(fd);
    return false;
  }
  // getsockname reads len as the room available, so it is set back to the full size. The port is
  // read back because a wanted port of 0 leaves the choice to the system.
  len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = domain == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                            : ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  {
    // Cleared before the acceptor starts any thread: after an earlier Stop the flag is still set,
    // and the first Pause in Answer would end each connection unanswered.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  started_ = acceptor_.Start(fd, [this](int conn_fd, int id) { Serve(conn_fd, id); });
  return started_;
}

void HttpServer::Stop() {
  if (!started_) return;
  {
    // Set under the lock so that a waiter cannot test the flag, miss the notification and then go
    // to sleep. The notification must also precede acceptor_.Stop, which would otherwise join
    // threads still waiting on a held reply.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Held and paused replies let go; the acceptor then ends every connection
  // and joins every thread.
  changed_.notify_all();
  acceptor_.Stop();
  started_ = false;
}

void HttpServer::SetRequestTimeout(std::chrono::milliseconds timeout) { acceptor_.SetRequestTimeout(timeout); }

std::string HttpServer::BaseUrl() const {
  const std::string host = family_ == Family::kIPv4 ? "127.0.0.1" : "[::1]";
  return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

// Replaces an earlier reply for the same path. Lookup hands out copies, so an answer already under
// way keeps the reply it started with.
void HttpServer::SetRoute(const std::string& path, HttpReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(reply);
}

// A handler takes the place of the whole route table; setting an empty one brings the routes back.
void HttpServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpRequestInfo> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t HttpServer::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return request_total_;
}

int HttpServer::active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

int HttpServer::max_active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_active_;
}

int HttpServer::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

// Permits are counted, not tied to present waiters: ReleaseHeld(2) with one reply held lets it go
// and leaves one permit for the next reply that asks to be held.
void HttpServer::ReleaseHeld(int count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    release_permits_ += count;
  }
  changed_.notify_all();
}

void HttpServer::ReleaseAllHeld() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing here sets this back, so replies are no longer held even after a Stop and a new
    // Start.
    release_all_ = true;
  }
  changed_.notify_all();
}

// The predicate runs with mutex_ held, which is not recursive: it must not call request_count(),
// held() or another method that takes the lock. It is tested at the start, at each notification
// and when the time is up.
bool HttpServer::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, pred);
}

bool HttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return request_total_ >= count; }, timeout);
}

bool HttpServer::WaitForHeld(int count, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return held_ >= count; }, timeout);
}

void HttpServer::Serve(int fd, int id) {
  Connection conn;
  conn.fd = fd;
  conn.id = id;
  bool open = true;
  // The handshake runs on the connection's own thread, so a slow client does not hold up the
  // others. A failed one skips the loop and goes straight to freeing the session.
  if (tls_) {
    conn.ssl = SSL_new(tls_);
    SSL_set_fd(conn.ssl, conn.fd);
    if (SSL_accept(conn.ssl) != 1) {
      // The client refused the certificate (or the server stops, or the
      // time-out passed).
      ERR_clear_error();
      open = false;
    }
  }
  while (open) {
    HttpRequestInfo request;
    const ReadResult read = ReadRequest(conn, &request);
    if (read == ReadResult::kRefused) {
      // What the server cannot hold or read is refused, and the connection
      // goes: the rest of what was sent cannot be told from a next request.
      static const char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)SendAll(conn, kBadRequest, sizeof(kBadRequest) - 1);
      break;
    }
    if (read != ReadResult::kRequest) break;
    // The whole request is in, so its time-out ends here; a reply held or delayed for long is not
    // cut off by it. AwaitRequest below starts the time for the next request.
    acceptor_.RequestDone(conn.id);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request.connection = conn.id;
      // Takes the count before raising it, so the first request has sequence 0. Numbering and
      // recording share one locked section, which keeps requests() in sequence order across
      // connections.
      request.sequence = request_total_++;
      if (record_requests_) {
        requests_.push_back(request);
        // The body is dropped from the recorded copy only; Answer still gets the full request.
        // shrink_to_fit asks for the memory back, as clear() alone keeps the capacity.
        if (!record_bodies_) {
          requests_.back().body.clear();
          requests_.back().body.shrink_to_fit();
        }
      }
      // Raised in the same locked section as the total, so a test woken by WaitForRequests does
      // not see a request counted but not yet active.
      ++active_;
      max_active_ = std::max(max_active_, active_);
    }
    changed_.notify_all();
    // Called without the lock, as it may block for long and takes mutex_ itself. False means the
    // connection cannot carry another request.
    bool keep = Answer(conn, request);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --active_;
    }
    changed_.notify_all();
    if (!keep) break;
    acceptor_.AwaitRequest(conn.id);
  }
  if (conn.ssl) SSL_free(conn.ssl);
}

// Returns the bytes read, or 0 or less when the connection ended or failed. OpenSSL keeps its
// errors in a queue per thread, which is emptied here so that old entries do not confuse a later
// call.
long HttpServer::Receive(Connection& conn, char* buffer, size_t size) {
  if (conn.ssl) {
    const int n = SSL_read(conn.ssl, buffer, static_cast<int>(size));
    if (n <= 0) ERR_clear_error();
    return n;
  }
  for (;;) {
    ssize_t n = ::recv(conn.fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Takes exactly one request off the front of conn.buffer, reading more as needed, and leaves what
// follows for the next call. kRefused makes Serve send a 400; kClosed ends the connection without
// an answer.
HttpServer::ReadResult HttpServer::ReadRequest(Connection& conn, HttpRequestInfo* request) {
  auto fill = [&]() -> bool {
    char buf[16384];
    const long n = Receive(conn, buf, sizeof(buf));
    if (n <= 0) return false;
    conn.buffer.append(buf, static_cast<size_t>(n));
    return true;
  };
  // Waits for `what` in the buffer, found at or after `from`; npos when the
  // connection ended, or when `limit` bytes came without it.
  auto await = [&](const char* what, size_t limit) -> size_t {
    const size_t size = std::strlen(what);
    size_t from = 0;
    for (;;) {
      const size_t at = conn.buffer.find(what, from);
      if (at != std::string::npos) return at <= limit ? at : std::string::npos;
      if (conn.buffer.size() > limit) return std::string::npos;
      // Goes back one byte less than the length of `what`, so a terminator split between two reads
      // is still found. With 100 bytes buffered and "\r\n\r\n" wanted, the next search starts at
      // 97.
      from = conn.buffer.size() >= size ? conn.buffer.size() - size + 1 : 0;
      if (!fill()) return std::string::npos;
    }
  };
  const size_t end = await("\r\n\r\n", kMaxHead);
  // await gives npos both for a head that is too long and for a connection that ended; the amount
  // buffered tells them apart.
  if (end == std::string::npos) return conn.buffer.size() > kMaxHead ? ReadResult::kRefused : ReadResult::kClosed;
  std::string head = conn.buffer.substr(0, end);
  conn.buffer.erase(0, end + 4);

  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  size_t sp1 = first.find(' ');
  size_t sp2 = first.find(' ', sp1 + 1);
  // A request line without two spaces ends the connection with no 400.
  if (sp1 == std::string::npos || sp2 == std::string::npos) return ReadResult::kClosed;
  request->method = first.substr(0, sp1);
  request->target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  // A head of only a request line has no "\r\n" left in it, so the header loop is skipped.
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    // A line without a colon is passed over. The value is trimmed, while the name stays as sent.
    if (colon != std::string::npos) {
      request->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    pos = next + 2;
  }

  // Such a client waits for this interim answer before it sends the body, so it must go out before
  // any body byte is awaited.
  if (EqualsNoCase(request->Header("Expect"), "100-continue")) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    if (!SendAll(conn, kContinue, sizeof(kContinue) - 1)) return ReadResult::kClosed;
  }
  if (EqualsNoCase(request->Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      const size_t eol = await("\r\n", kMaxChunkLine);
      if (eol == std::string::npos)
        return conn.buffer.size() > kMaxChunkLine ? ReadResult::kRefused : ReadResult::kClosed;
      size_t size = 0;
      // The limit is what remains of kMaxBody, so many small chunks cannot add up to more than one
      // large body may hold. Since each chunk fits in that rest, the subtraction does not go below
      // zero.
      if (!ParseChunkSize(conn.buffer.substr(0, eol), kMaxBody - request->body.size(), &size))
        return ReadResult::kRefused;
      conn.buffer.erase(0, eol + 2);
      // The two extra bytes are the line end that closes each chunk's data. The last chunk, of
      // size 0, goes the same way: "0\r\n" is followed directly by "\r\n", and trailer fields in
      // between are refused.
      while (conn.buffer.size() < size + 2) {
        if (!fill()) return ReadResult::kClosed;
      }
      if (conn.buffer.compare(size, 2, "\r\n") != 0) return ReadResult::kRefused;
      request->body.append(conn.buffer, 0, size);
      conn.buffer.erase(0, size + 2);
      if (size == 0) break;
    }
  } else {
    size_t length = 0;
    // Without a Content-Length the length stays 0 and the body is empty; whatever follows the head
    // is then read as the next request.
    if (request->HasHeader("Content-Length") &&
        !ParseContentLength(request->Header("Content-Length"), kMaxBody, &length))
      return ReadResult::kRefused;
    while (conn.buffer.size() < length) {
      if (!fill()) return ReadResult::kClosed;
    }
    request->body = conn.buffer.substr(0, length);
    conn.buffer.erase(0, length);
  }
  return ReadResult::kRequest;
}

// The handler is copied under the lock but called outside it, so it may use the server's own
// methods or block without stopping other connections. It can therefore run on several threads at
// once.
HttpReply HttpServer::Lookup(const HttpRequestInfo& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
    if (!handler) {
      auto it = routes_.find(request.Path());
      if (it != routes_.end()) return it->second;
      return HttpReply::Text(404, "not found");
    }
  }
  return handler(request);
}

// Sends one reply and returns whether the connection can take another request. The faults are
// tried in a fixed order: hold, delay, raw answer, endless body, and then those of an ordinary
// answer.
bool HttpServer::Answer(Connection& conn, const HttpRequestInfo& request) {
  HttpReply reply = Lookup(request);

  if (reply.hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || release_all_ || release_permits_ > 0; });
    // Each waiter let go takes one permit while still under the lock, so a single permit does not
    // free two replies. With release_all_ set, a reply may pass without one.
    if (release_permits_ > 0) --release_permits_;
    --held_;
    if (stopping_) return false;
  }
  // Also returns false without any delay once the server is stopping, so no answer is begun then.
  if (!Pause(reply.delay_before_headers)) return false;
  if (!reply.raw_answer.empty()) {
    (void)SendAll(conn, reply.raw_answer.data(), reply.raw_answer.size());
    return false;
  }
  if (reply.endless_body) return SendEndlessBody(conn, reply);

  static const std::string kEmpty;
  const std::string& body = reply.body ? *reply.body : kEmpty;
  const size_t total = reply.body_source ? static_cast<size_t>(reply.body_source->size()) : body.size();
  size_t offset = 0;
  size_t length = total;
  int status = reply.status;
  std::string extra;
  int64_t range_start = ParseRangeStart(request.Header("Range"));
  // An empty body has no byte to start a range at; it is answered whole (a
  // server may ignore Range), so a client asking from 0 still gets it.
  if (total == 0 && range_start == 0 && reply.range_shift == 0) range_start = -1;
  // Ranges apply only to a reply of status 200; a set 404 or 503 goes out unchanged. For a body of
  // 1000 bytes, "bytes=400-" gives offset 400, length 600 and "bytes 400-999/1000"; with a
  // range_shift of 10 both the claim and the bytes start at 410.
  if (range_start >= 0 && reply.honour_range && status == 200 && IfRangeHolds(request, reply)) {
    int64_t claimed = range_start + reply.range_shift;
    // A range from the body's length on holds no byte: unsatisfiable, like
    // one past it (a 206 would claim a byte that is not there).
    if (claimed < 0 || static_cast<uint64_t>(claimed) >= total) {
      status = 416;
      length = 0;
      extra = "Content-Range: bytes */" + std::to_string(total) + "\r\n";
    } else {
      status = 206;
      offset = static_cast<size_t>(claimed);
      length = total - offset;
      extra = "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(total - 1) + "/" +
              std::to_string(total) + "\r\n";
    }
  }

  const bool chunked = reply.body_end == HttpReply::BodyEnd::kChunked;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  // This is the full length even when a fault will cut the body short, so the client can notice
  // the missing bytes.
  if (reply.body_end == HttpReply::BodyEnd::kLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
  if (chunked) head += "Transfer-Encoding: chunked\r\n";
  head += extra;
  for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
  const bool closing = reply.drop_after_headers || reply.stall_after_headers ||
                       reply.drop_after_body_bytes != static_cast<size_t>(-1) ||
                       reply.body_end == HttpReply::BodyEnd::kClose;
  if (closing) head += "Connection: close\r\n";
  head += "\r\n";
  if (!SendAll(conn, head.data(), head.size())) return false;
  if (reply.drop_after_headers) return false;
  if (reply.stall_after_headers) {
    // Hold the connection open until the client closes it or the server stops.
    for (;;) {
      // Waits 50 ms at a time so that stopping_ is looked at regularly; a poll without a limit
      // would keep Stop waiting for the client. Bytes that arrive are read and thrown away,
      // straight from the socket even under TLS.
      pollfd p{conn.fd, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (r > 0) {
        char buf[512];
        if (::recv(conn.fd, buf, sizeof(buf), 0) <= 0) return false;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
    }
  }
  // HEAD gets the head a GET would have had, its length included, but no body.
  if (request.method == "HEAD") return true;

  // The default of drop_after_body_bytes is the largest size_t, so the minimum is then the whole
  // length. Ten bytes with a chunk_size of 4 go out as 4, 4 and 2, with a pause after the first
  // two pieces.
  size_t to_send = std::min(length, reply.drop_after_body_bytes);
  size_t chunk = reply.chunk_size ? reply.chunk_size : to_send;
  size_t sent = 0;
  std::vector<char> buffer;
  while (sent < to_send) {
    size_t n = std::min(chunk, to_send - sent);
    if (chunked) {
      char size_line[32];
      // Chunk sizes are written in hexadecimal: 255 bytes are announced as "ff".
      snprintf(size_line, sizeof(size_line), "%zx\r\n", n);
      if (!SendAll(conn, size_line, strlen(size_line))) return false;
    }
    if (!SendBody(conn, reply, offset + sent, n, buffer)) return false;
    if (chunked && !SendAll(conn, "\r\n", 2)) return false;
    sent += n;
    if (reply.chunk_size && sent < to_send && !Pause(reply.chunk_delay)) return false;
  }
  // A body cut short has no last chunk.
  if (chunked && sent == length && !SendAll(conn, "0\r\n\r\n", 5)) return false;
  return !closing;
}

size_t HttpServer::endless_bytes_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return endless_bytes_sent_;
}

bool HttpServer::SendEndlessBody(Connection& conn, const HttpReply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
  for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!SendAll(conn, head.data(), head.size())) return false;
  // An empty body is replaced by 64 KiB of spaces: sending nothing would succeed every time, and
  // the loop would not notice that the client has gone.
  const std::string body = reply.body && !reply.body->empty() ? *reply.body : std::string(64 * 1024, ' ');
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
    }
    // Ends when the client closes its side (the send fails).
    if (!SendAll(conn, body.data(), body.size())) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Added after SendAll has returned, so a repetition that failed partway is not counted.
      endless_bytes_sent_ += body.size();
    }
    if (!Pause(reply.chunk_delay)) return false;
  }
}

bool HttpServer::SendBody(Connection& conn, const HttpReply& reply, size_t offset, size_t size,
                          std::vector<char>& buffer) {
  // The caller keeps offset and size within the body. A reply without a body has length 0 and does
  // not get here, so the pointer can be followed.
  if (!reply.body_source) return SendAll(conn, reply.body->data() + offset, size);
  // A bounded buffer: what the source holds is read only as the client takes
  // it, so its first bytes go out at once whatever its size.
  constexpr size_t kReadSize = 64 * 1024;
  buffer.resize(kReadSize);
  while (size > 0) {
    // A source may return fewer bytes than asked for; the loop then goes on from the new offset.
    // By now the head has announced the length, so a failed read can only be shown by closing the
    // connection.
    const long n = reply.body_source->Read(offset, buffer.data(), std::min(size, kReadSize));
    // Bytes that cannot be read end the answer short rather than being sent
    // as something else.
    if (n <= 0 || !SendAll(conn, buffer.data(), static_cast<size_t>(n))) return false;
    offset += static_cast<size_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sends all the bytes or returns false; after a failure some may have gone out, so callers give up
// the connection instead of trying again.
bool HttpServer::SendAll(Connection& conn, const char* data, size_t size) {
  if (conn.ssl) {
    while (size > 0) {
      // SSL_write takes its size as an int, so a large body goes in pieces of at most 1 MiB.
      const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
      const int n = SSL_write(conn.ssl, data, chunk);
      if (n <= 0) {
        ERR_clear_error();
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  const int fd = conn.fd;
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE. send
    // may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool HttpServer::Pause(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait releases the lock and ends early only for a stop; other notifications on changed_
  // wake it, but it sleeps on for the rest of the delay.
  if (delay.count() > 0) changed_.wait_for(lock, delay, [&] { return stopping_; });
  return !stopping_;
}

}  // namespace testing_support
