// The pass-through proxy family: two rows of the C adaptor around
// PassThroughProxyManager.
#include "yub_sdk/yub_pass_through_proxy.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/pass_through_proxy/pass_through_proxy_manager.h"

namespace {

using yub::PassThroughProxyManager;
using yub::capi::Str;

PassThroughProxyManager* Manager() { return PassThroughProxyManager::GetInstance(); }

}  // namespace

extern "C" {

// The unnamed text argument is ignored, so the bound notice carries two texts, a 64-bit number and
// the host's user_data.
void yub_reg_received_http_msg_cb(yub_pass_through_proxy_received_http_msg_cb_func cb, const char*,
                                  const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]reg received http msg cb");
  Manager()->RegReceivedHttpMsgCb(yub::capi::BindNotice<std::string, std::string, uint64_t>(nullptr, cb, user_data));
}

// Gathers the request into one parameter object and hands it to the manager. The unnamed text
// argument is ignored; the answer reaches cb as a code and three texts.
void yub_pass_through_proxy_send_http_request(const char* host, const char* path, int method, const char* header,
                                              const char* body, const char*,
                                              yub_pass_through_proxy_send_http_request_cb_func cb,
                                              const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  yub::service::SendHttpRequestParam param;
  param.host = Str(host);
  param.path = Str(path);
  // The method number is passed on as given, with no range check in this layer.
  param.method = method;
  param.header = Str(header);
  param.body = Str(body);
  // Written once param is filled, so it can print the converted host and path instead of the raw
  // pointers. The header and body are left out of the log.
  YUB_API_LOG("[api]pass through proxy send http request, host = {0}, path = {1}, method = {2}", param.host,
              param.path, method);
  Manager()->InvokeSendHttpRequest(
      param, yub::capi::BindResult<int, std::string, std::string, std::string>(
                 "[api] invoke send http request result code = {0}", cb, user_data));
}

}  // extern "C"
