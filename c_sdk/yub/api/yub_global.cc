// The global family: buffers the host frees, the proxy setting and the
// process-wide reports, rows of the C adaptor.
#include "yub_sdk/yub_global.h"

#include <cstdlib>
#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/api/yub_tools_provider.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_lib/misc/sdkdb_error_manager.h"

extern "C" {

// The block is released inside the library, by the C runtime the library uses; a host linked to
// another runtime must not call its own free on it. Null is allowed, as std::free ignores it. No
// door is passed, so the call works whatever state the door is in.
void yub_global_free_str_buf(void *str) { std::free(str); }

void yub_global_free_buf(void *data) { std::free(data); }

void yub_global_set_proxy(int type, const char *host, int port, const char *user, const char *password) {
  YUB_API_DOOR();
  // User and password are left out of the line on purpose of keeping credentials from the log;
  // keep it so when adding fields.
  YUB_API_LOG("[api]global.call set proxy, type:{0}, host:{1}, port:{2}", type, host, port);
  yub::YubToolsProvider::GetInstance()->SetGlobalProxy(type, host, port, user, password);
}

void yub_global_detect_proxy(int type, const char *host, int port, const char *user, const char *password,
                             yub_global_detect_proxy_cb_func cb, const void *user_data) {
  // The two extra values fill the bool and int of the callback: not connected, and the step that
  // marks the end. A host that waits for that last step therefore does not hang when the call is
  // turned away.
  YUB_API_DOOR_ANSWER(cb, user_data, false, kYUBProxyDetectStepAllComplete);
  YUB_API_LOG("[api]global.call detect proxy, type:{0}, host:{1}, port:{2}", type, host, port);
  // The host name is resolved before the request is made, and the text beside it is the log line
  // for the resolved address. The manager's third value is wrapped in NotPassed, so the host gets
  // kNullText in its place.
  yub::MiscManager::GetInstance()->InvokeDetectProxy(
      type, yub::YubToolsProvider::ResolveProxyHost(yub::capi::Str(host), "global detect proxy get host ip:{0}"), port,
      yub::capi::Str(user), yub::capi::Str(password),
      // Type 0, or a test link that cannot start, is answered inside the call.
      yub::capi::BindResultInCall<bool, int, yub::capi::NotPassed<std::unique_ptr<std::string>>>(
          "[api]global.invoke detect proxy cb, connect:{0}", cb, user_data, yub::capi::kNullText));
}

// The host receives the error text alone. The value AttachDBErrorReport returns is dropped, so
// this row gives the host nothing to detach with.
void yub_global_reg_sdk_db_error_cb(yub_sdk_db_error_cb_func cb, const void *user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("api]global.reg db error cb");
  (void)yub::SDKDBErrorManager::GetInstance()->AttachDBErrorReport(
      yub::capi::BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_global_reg_exception_report_cb(const char *json_extension, yub_global_exception_report_cb_func cb,
                                        const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]global.reg detect exception");
  yub::MiscManager::GetInstance()->SetExceptionReportCallback(
      yub::capi::BindNotice<int, std::string>(nullptr, cb, user_data));
}

// The manager also reports a bool, but NotPassed keeps it from the host, which has to work from
// the text alone. That is also why the delivery line has no placeholder.
void yub_global_get_sdk_cache_file_info_async(const char *login_id, const char *file_type, int64_t timestamp,
                                              const char *json_extension,
                                              yub_global_get_sdk_cache_file_info_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]global.call get sdk cache file info, id:{0}, type:{1}, time:{2}", login_id, file_type,
              timestamp);
  yub::MiscManager::GetInstance()->InvokeGetCacheFileInfoAsync(
      yub::OptCacheFileParam{yub::capi::Str(login_id), yub::capi::Str(file_type), timestamp},
      yub::capi::Str(json_extension),
      yub::capi::BindResult<yub::capi::NotPassed<bool>, std::unique_ptr<std::string>>(
          "[api]global.invoke get sdk cache file info cb", cb, user_data));
}

// Selects files by the same three values as the info query, so a host can ask first and delete
// with the same arguments. Here the host does get the manager's int.
void yub_global_del_sdk_cache_file_async(const char *login_id, const char *file_type, int64_t timestamp,
                                         const char *json_extension, yub_global_del_sdk_cache_file_cb_func cb,
                                         const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]global.call del sdk cache file, id:{0}, type:{1}, time:{2}", login_id, file_type, timestamp);
  yub::MiscManager::GetInstance()->InvokeDelCacheFileInfoAsync(
      yub::OptCacheFileParam{yub::capi::Str(login_id), yub::capi::Str(file_type), timestamp},
      yub::capi::Str(json_extension),
      yub::capi::BindResult<int>("[api]global.invoke del sdk cache file info cb", cb, user_data));
}

// The feedback text is handed to the log upload and is also written whole into the log line. The
// extension is not read.
void yub_global_sdk_feedback_async(const char *feedback_str, const char *json_extension,
                                   yub_global_sdk_feedback_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  (void)json_extension;
  YUB_API_LOG("[api]global.invoke feedback {0}", feedback_str);
  yub::MiscManager::GetInstance()->InvokeSDKLogUpload(
      yub::capi::Str(feedback_str), yub::capi::BindResult<int>("[api]global.invoke feedback cb", cb, user_data));
}

}  // extern "C"
