#ifndef TESTS_SUPPORT_HTTP_SERVER_HTTP_SERVER_H_
#define TESTS_SUPPORT_HTTP_SERVER_HTTP_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/connection_acceptor.h"

struct ssl_ctx_st;

namespace testing_support {

// One request as the server received it.
struct HttpRequestInfo {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // which connection carried it (1, 2, ...)
  size_t sequence = 0;  // order of arrival over the server's life (0, 1, ...)

  // The value of the first header with that name (case-insensitive); empty
  // when absent. HasHeader tells an empty value from a missing header.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The target without its query.
  std::string Path() const;
};

// A body read a little at a time as it is sent, so one too large to hold in
// memory (a stored object of hundreds of MiB) starts going out at once.
class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;
  // The body's length, announced in the head before any of it is read.
  virtual uint64_t size() const = 0;
  // Reads up to `size` bytes from `offset` into `buffer`; the count read.
  // 0 or less: the body cannot be read there (an error, or it became
  // shorter), and the answer ends by closing the connection.
  virtual long Read(uint64_t offset, char* buffer, size_t size) = 0;
};

// How the server answers one request, faults included.
struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // Shared so a large body is not copied per request.
  std::shared_ptr<const std::string> body;
  // When set, the body instead of `body` (every fault below applies to it as
  // well, except endless_body, which repeats `body`).
  std::shared_ptr<HttpBodySource> body_source;

  // A "Range: bytes=N-" request is answered with 206 and the bytes from N on.
  // When false the header is ignored and the whole body comes with `status`.
  bool honour_range = true;
  // Fault: a 206 answer claims (and sends from) N + range_shift.
  int64_t range_shift = 0;

  // How the answer tells where its body ends: by its Content-Length, by
  // chunked coding (each chunk_size piece one chunk, the whole body one
  // without it), or by closing the connection after it (no length).
  enum class BodyEnd { kLength, kChunked, kClose };
  BodyEnd body_end = BodyEnd::kLength;

  std::chrono::milliseconds delay_before_headers{0};
  // Wait before the headers until ReleaseHeld() lets this reply go.
  bool hold = false;
  // Fault: close the connection right after the headers.
  bool drop_after_headers = false;
  // Fault: send the headers, then nothing, until the client gives up.
  bool stall_after_headers = false;
  // Fault: close the connection after this many body bytes.
  size_t drop_after_body_bytes = static_cast<size_t>(-1);
  // Slow body: send it in chunks of this size with a pause after each.
  size_t chunk_size = 0;
  std::chrono::milliseconds chunk_delay{0};
  // Fault: these bytes are the whole answer (a head cut short, a garbled
  // status line), then the connection closes; nothing else of the reply is
  // sent.
  std::string raw_answer;
  // Fault: after a head without a length, the body is sent again and again,
  // with chunk_delay after each, until the client closes the connection or
  // the server stops.
  bool endless_body = false;

  static HttpReply Text(int status, std::string text);
  static HttpReply Bytes(std::shared_ptr<const std::string> body);
  // `body` with `status` whatever Range asks, its end told as `end` says,
  // with that Content-Range when one is given.
  static HttpReply Framed(int status, std::shared_ptr<const std::string> body, BodyEnd end,
                          const std::string& content_range = std::string());
};

// An in-process HTTP/1.1 server on 127.0.0.1 or ::1 with a port chosen by the
// system. Each connection gets a thread; keep-alive is honoured. Replies come
// from the route table (path without query) or from a handler; anything else
// is 404.
//
// Its connections are accepted and let go by a ConnectionAcceptor
// (connection_acceptor.h): a server left running for any number of
// connections holds only those still open, a full descriptor table refuses
// new connections without spinning, and a connection that has not sent a
// whole request within the request time-out (from its start, or from the end
// of the answer before) is closed. A request's head is bounded, and so is its
// body: a head that does not end within kMaxHead bytes, a body longer than
// kMaxBody or a length or chunk size that cannot be read is answered 400 and
// the connection closes.
class HttpServer {
 public:
  enum class Family { kIPv4, kIPv6 };
  using Handler = std::function<HttpReply(const HttpRequestInfo&)>;

  explicit HttpServer(Family family = Family::kIPv4);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts listening; false when the address is unavailable (for
  // example no IPv6 loopback on this machine, or a wanted port in use).
  [[nodiscard]] bool Start();
  // The port Start binds (0, the default: one the system picks).
  void SetWantedPort(uint16_t port) { wanted_port_ = port; }
  // How long a connection may take to send a whole request
  // (ConnectionAcceptor::kDefaultRequestTimeout unless set).
  void SetRequestTimeout(std::chrono::milliseconds timeout);
  // Serves HTTPS with this certificate and key (PEM); call before Start.
  [[nodiscard]] bool EnableTls(const std::string& cert_pem, const std::string& key_pem);
  // Closes every connection, lets held replies go and joins all threads.
  void Stop();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:port" or "http://[::1]:port" ("https" with TLS).
  std::string BaseUrl() const;
  std::string Url(const std::string& path) const { return BaseUrl() + path; }

  void SetRoute(const std::string& path, HttpReply reply);
  // Consulted before the routes for every request.
  void SetHandler(Handler handler);

  // The requests received, in order; empty unless the server records them.
  std::vector<HttpRequestInfo> requests() const;
  // Requests received over the server's life, recorded or not.
  size_t request_count() const;
  // Whether requests() keeps each request (default true: a test reads what
  // its server received). A server that runs for long (the development
  // server's parts) records nothing, so its memory does not grow with the
  // requests it answered; request_count() and WaitForRequests count either
  // way.
  void SetRecordRequests(bool record);
  // Whether requests() keeps request bodies (default true); a server that
  // takes large uploads leaves them out.
  void SetRecordBodies(bool record);
  // Requests being answered right now, and the most there ever were at once.
  int active() const;
  int max_active() const;
  int held() const;
  // Body bytes the endless_body answers handed to the network so far.
  size_t endless_bytes_sent() const;

  // Lets `count` held replies go on (whichever waiters wake first).
  void ReleaseHeld(int count = 1);
  // Lets every held reply go, and all future ones too.
  void ReleaseAllHeld();

  // Waits until `pred` (called under the server's lock) holds or the time
  // is up; answers whether it holds.
  bool WaitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForRequests(size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  struct Connection;
  enum class ReadResult { kRequest, kClosed, kRefused };
  // What one request may make the server hold.
  static constexpr size_t kMaxHead = 64 * 1024;
  static constexpr size_t kMaxChunkLine = 1024;
  static constexpr size_t kMaxBody = 64 * 1024 * 1024;

  // Serves one connection, on its own thread.
  void Serve(int fd, int id);
  ReadResult ReadRequest(Connection& conn, HttpRequestInfo* request);
  bool Answer(Connection& conn, const HttpRequestInfo& request);
  HttpReply Lookup(const HttpRequestInfo& request);
  bool SendAll(Connection& conn, const char* data, size_t size);
  // Sends `size` body bytes from `offset`, read through `buffer` when the
  // body comes from a source; false when they could not all be sent.
  bool SendBody(Connection& conn, const HttpReply& reply, size_t offset, size_t size, std::vector<char>& buffer);
  // The endless_body fault; false when it ends (it always does).
  bool SendEndlessBody(Connection& conn, const HttpReply& reply);
  long Receive(Connection& conn, char* buffer, size_t size);
  // Sleeps up to `delay`; false when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds delay);

  const Family family_;
  bool started_ = false;
  uint16_t port_ = 0;
  uint16_t wanted_port_ = 0;
  bool record_bodies_ = true;
  bool record_requests_ = true;
  ssl_ctx_st* tls_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  Handler handler_;
  std::map<std::string, HttpReply> routes_;
  std::vector<HttpRequestInfo> requests_;
  size_t request_total_ = 0;
  int active_ = 0;
  int max_active_ = 0;
  int held_ = 0;
  size_t endless_bytes_sent_ = 0;
  int release_permits_ = 0;
  bool release_all_ = false;
  // Last: its threads reach everything above until Stop has joined them.
  ConnectionAcceptor acceptor_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HTTP_SERVER_HTTP_SERVER_H_
