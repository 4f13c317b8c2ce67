/*
 * Creates and frees the libcurl easy handle behind one transfer and hands out request ids, leaving
 * further options and completion to the virtual hooks.
 */
#include "net/http/curl_network_session.h"

#include <curl/curl.h>

#include <mutex>

#include "net/http/http_log.h"

namespace net {

std::atomic<uint32_t> CurlNetworkSession::serial_num_{0xFFFFFFFF};

namespace {

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlNetworkSession::CurlNetworkSession() : id_(CalcSessionID()) {}

CurlNetworkSession::~CurlNetworkSession() { DropEasyHandle(); }

void CurlNetworkSession::DropEasyHandle() {
  if (easy_handle_) {
    curl_easy_cleanup(easy_handle_);
    easy_handle_ = nullptr;
  }
}

uint32_t CurlNetworkSession::CalcSessionID() {
  for (;;) {
    // fetch_sub returns the value before the decrement: the first call sees 0xFFFFFFFF and gives
    // 0xFFFFFFFE. Seeing 0 means the counter has just wrapped to the invalid id, so the loop draws
    // again.
    uint32_t before = serial_num_.fetch_sub(1);
    if (before != 0) return before - 1;
  }
}

void CurlNetworkSession::SetLowSpeed(long bytes_per_second, long seconds) {
  low_speed_limit_ = bytes_per_second < 1 ? 1 : bytes_per_second;
  low_speed_time_ = seconds < 1 ? 1 : seconds;
}

bool CurlNetworkSession::CreateCurlEasyHandle() {
  EnsureCurlGlobalInit();
  easy_handle_ = curl_easy_init();
  if (!easy_handle_) {
    HttpLog(kHttpLogErr, "[net][http] CurlNetworkSession create easy handle failed.");
    return false;
  }
  curl_easy_setopt(easy_handle_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed_time_));
  curl_easy_setopt(easy_handle_, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(low_speed_limit_));
  // On false the handle is kept, so DestroyCurlEasyHandle can still run the completion hook.
  return OnEasyHandleCreated();
}

void CurlNetworkSession::DestroyCurlEasyHandle() {
  // The hook runs at most once per handle: a repeated call, or one after a failed curl_easy_init,
  // stops here.
  if (!easy_handle_) return;
  curl_easy_cleanup(easy_handle_);
  easy_handle_ = nullptr;
  OnEasyHandleDestroyed();
}

}  // namespace net
