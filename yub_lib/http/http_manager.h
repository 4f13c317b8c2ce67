#ifndef YUB_LIB_HTTP_HTTP_MANAGER_H_
#define YUB_LIB_HTTP_HTTP_MANAGER_H_

#include <functional>
#include <map>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"

namespace yub {

// One download into memory. `text` comes back unchanged with the result.
struct DownloadData {
  std::string url;
  std::map<std::string, std::string> headers;
  // Optional JSON: "timeout" (ms) replaces the time-out given with the call.
  std::string custom_config;
  std::string text;
  std::function<void(base::core::IAsynCallbackParam*)> completion;
};

class HttpDownloadParam : public base::core::IAsynCallbackParam {
 public:
  int code = -1;  // 200 when the transfer succeeded, else -1
  std::string body;
  std::string url;
  std::string text;
};

// Plain HTTP downloads of the IM library over the foundation's HTTP engine.
// Any thread may start one; completions run on the HTTP transfer thread.
class HttpManager : public nbase::Singleton<HttpManager, true> {
 public:
  // `timeout_ms` -1 keeps the engine's default. False when the engine took
  // nothing (no completion comes then).
  bool HttpDownload(const DownloadData& record, int64_t timeout_ms);
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_HTTP_MANAGER_H_
