/*
 * Lets a test thread wait for what an HTTP transfer reports. The callback makers capture a shared
 * Outcome and fill it under its mutex, and Wait sleeps until a completion has set done.
 */
#ifndef TESTS_NET_HTTP_TEST_UTIL_H_
#define TESTS_NET_HTTP_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <string>

#include "net/http/curl_http_request.h"

namespace net_test {

// What a record reported, filled from the transfer thread.
struct Outcome {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool success = false;
  int code = -1;
  std::string body;
  bool info_seen = false;
  double info[4] = {-1, -1, -1, -1};

  // Everything changes under one lock, so a waiter that sees done also sees the result. A null b
  // leaves body as it was, as when CompletionInto reports.
  void Complete(bool ok, int c, const std::string* b = nullptr) {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    success = ok;
    code = c;
    if (b) body = *b;
    cv.notify_all();
  }
  // Returns false if done is still unset at the timeout. The predicate covers spurious wake-ups
  // and a completion that came before the wait.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, timeout, [&] { return done; });
  }
  bool IsDone() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

// The lambda shares ownership, so the Outcome outlives a test that returns before the callback
// runs.
inline net::CurlHttpRequest::ResponseCallback ResponseInto(const std::shared_ptr<Outcome>& o) {
  return [o](const std::shared_ptr<std::string>& body, bool ok, int code) {
    o->Complete(ok, code, body.get());
  };
}

inline net::CurlHttpRequest::CompletionCallback CompletionInto(const std::shared_ptr<Outcome>& o) {
  return [o](bool ok, int code) { o->Complete(ok, code); };
}

inline net::CurlHttpRequest::TransferInfoCallback InfoInto(const std::shared_ptr<Outcome>& o) {
  // Neither sets done nor notifies, so progress reports cannot end a Wait.
  return [o](double us, double up, double ds, double dp) {
    std::lock_guard<std::mutex> lock(o->mutex);
    o->info_seen = true;
    o->info[0] = us;
    o->info[1] = up;
    o->info[2] = ds;
    o->info[3] = dp;
  };
}

inline std::shared_ptr<net::CurlHttpRequest> MemoryRequest(const std::string& url,
                                                          const std::shared_ptr<Outcome>& o) {
  return std::make_shared<net::CurlHttpRequest>(url, ResponseInto(o), nullptr, nullptr,
                                                InfoInto(o));
}

std::string PatternBytes(size_t size);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace net_test

#endif  // TESTS_NET_HTTP_TEST_UTIL_H_
