// The transfer benchmarks' fast server on 127.0.0.1 (port 0): HTTP/1.1 with
// keep-alive, one thread per connection, and nothing behind it. A POST's body
// is read and dropped; the answer is the object store's block answer,
// {"context":"bench","offset":<the query's offset + the body's length>}. A
// GET of any path serves the bytes it was given, whole (200) or from a
// "Range: bytes=A-[B]" (206). Both the engine and plain libcurl are measured
// against it, so neither pays for a store's disk or bookkeeping.
#ifndef BENCH_YUB_TRANSFER_BYTES_HTTP_SERVER_H_
#define BENCH_YUB_TRANSFER_BYTES_HTTP_SERVER_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench_transfer {

class BytesHttpServer {
 public:
  explicit BytesHttpServer(std::string served);
  ~BytesHttpServer();
  BytesHttpServer(const BytesHttpServer&) = delete;
  BytesHttpServer& operator=(const BytesHttpServer&) = delete;

  // Binds and starts accepting; false when it could not.
  bool Start();
  // "http://127.0.0.1:<port>".
  std::string base_url() const;
  // Body bytes of every POST so far.
  int64_t bytes_received() const { return bytes_received_; }

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Answers one request whose head (up to the blank line) is `head`; false
  // when the connection must end.
  bool Answer(int fd, const std::string& head, std::string& pending);

  const std::string served_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> bytes_received_{0};
  std::mutex lock_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace bench_transfer

#endif  // BENCH_YUB_TRANSFER_BYTES_HTTP_SERVER_H_
