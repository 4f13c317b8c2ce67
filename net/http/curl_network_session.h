#ifndef NET_HTTP_CURL_NETWORK_SESSION_H_
#define NET_HTTP_CURL_NETWORK_SESSION_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "zorvane_export.h"

// libcurl's easy handle type, declared the way libcurl declares it so that
// this header does not pull libcurl in.
typedef void CURL;

namespace net {

// Anything the transfer engine can run: the easy handle, the request id, the
// low-speed limits and the libcurl result code. Built on any thread; once
// submitted, used only on the HTTP transfer thread.
class ZORVANE_EXPORT CurlNetworkSession : public std::enable_shared_from_this<CurlNetworkSession> {
 public:
  static constexpr uint32_t kINVALID_SESSIONID = 0xFFFFFFFF;

  CurlNetworkSession();
  virtual ~CurlNetworkSession();
  CurlNetworkSession(const CurlNetworkSession&) = delete;
  CurlNetworkSession& operator=(const CurlNetworkSession&) = delete;

  // The next request id: counts down from 0xFFFFFFFE to 0 and wraps, never
  // giving kINVALID_SESSIONID.
  static uint32_t CalcSessionID();

  uint32_t id() const { return id_; }
  int result_code() const { return result_code_; }
  void set_result_code(int code) { result_code_ = code; }
  CURL* easy_handle() const { return easy_handle_; }

  // Each value below 1 becomes 1: the transfer is aborted when it stays below
  // `bytes_per_second` for `seconds`.
  void SetLowSpeed(long bytes_per_second, long seconds);
  int64_t low_speed_limit() const { return low_speed_limit_; }
  int64_t low_speed_time() const { return low_speed_time_; }

  // Transfer thread only. Makes the easy handle and sets every option.
  [[nodiscard]] bool CreateCurlEasyHandle();
  // Transfer thread only. Destroys the easy handle, which completes the record.
  void DestroyCurlEasyHandle();

  virtual bool OnEasyHandleCreated() { return true; }
  virtual void OnTransferDone() {}
  virtual void OnError() {}
  virtual void OnEasyHandleDestroyed() {}
  virtual void OnRegistered() {}
  virtual void OnDeregisterd() {}

 protected:
  // Destroys the easy handle without the completion hook; for destructors,
  // which must release it before the members it points to go.
  void DropEasyHandle();

 private:
  static std::atomic<uint32_t> serial_num_;

  int result_code_ = 2;
  CURL* easy_handle_ = nullptr;
  int64_t low_speed_limit_ = 10;
  int64_t low_speed_time_ = 60;
  uint32_t id_;
};

}  // namespace net

#endif  // NET_HTTP_CURL_NETWORK_SESSION_H_
