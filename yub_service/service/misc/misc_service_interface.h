// What the library's managers and its start-up ask of the misc service
// (service 6). Until one is registered on core 0 (after login),
// GetMiscService() answers null and callers skip their misc steps.
#ifndef YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"

namespace yub {
namespace service {

// Kind of a local exception report; carried as an int, any value passes.
enum SDKException : int {
  kSDKExceptionDiskFull = 1,  // a store's write found the disk or the database full
};

// Parameter of the exception-report callback; lives only for the call.
class ExceptionParam : public base::core::IAsynCallbackParam {
 public:
  ExceptionParam(int kind_in, std::string text_in) : kind(kind_in), text(std::move(text_in)) {}

  int kind = 0;
  std::string text;
};

// Invoke_ methods may be called from any thread and answer through their
// callback on the core thread; the token-cache methods run on the caller's
// thread; pushes and exception reports reach their callbacks on the core
// thread.
class IMiscService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_MISC;
  using ServiceCallback = std::function<void(base::core::IAsynCallbackParam*)>;

  IMiscService() : base::core::IService(base::core::SVID_YUB_MISC) {}

  // ---- upload tokens (the token cache) ----
  virtual void Invoke_InitUlkCache(const std::map<std::string, int32_t>& scenes, const ServiceCallback& callback) = 0;
  virtual int GetCustomUlkTagMaxCount() = 0;
  // 0 token handed out, 1 scene not in the cache, 2 no token cached.
  virtual int FetchUlkToken(base::core::Property& token, const std::string& tag) = 0;

  // ---- commands ----
  virtual void Invoke_CommitSDKLogUrl(const std::string& url, const ServiceCallback& callback,
                                      const std::function<void(int)>& completion) = 0;
  virtual void RegisterNotifySDKLogUploadCallback(ServiceCallback callback) = 0;
  virtual void Invoke_TransAudioMsg(const base::core::Property& audio, const ServiceCallback& callback) = 0;
  virtual void Invoke_GetDocTransUlkToken(const base::core::Property& document, const ServiceCallback& callback) = 0;
  virtual void RegisterNotifyDocTransCallback(ServiceCallback callback) = 0;
  virtual void Invoke_GetDocTransInfo(const std::string& id, const ServiceCallback& callback) = 0;
  virtual void Invoke_GetDocTransInfoList(const base::core::Property& page, const ServiceCallback& callback) = 0;
  virtual void Invoke_DelDocTrans(const std::string& id, const ServiceCallback& callback) = 0;
  virtual void RegisterNotifyNetDetectCallback(ServiceCallback callback) = 0;
  virtual void Invoke_UploadNetDetect(const std::string& data, const ServiceCallback& callback) = 0;
  virtual void RegisterNotifyCmdCallback(ServiceCallback callback) = 0;
  // Posts the report to the core thread; dropped there when no callback is set.
  virtual void Invoke_ReportExcetion(SDKException kind, const std::string& text) = 0;
  virtual void RegisterExcepionReportCallback(ServiceCallback callback) = 0;
  virtual void Invoke_SyncAntispam(const base::core::Property& request, const ServiceCallback& callback) = 0;
  // `user_data` comes back in the QuickTransFileParam whatever the result.
  virtual void Invoke_GetQuickTransInfo(const base::core::Property& request, void* user_data,
                                        const ServiceCallback& callback) = 0;
  virtual void Invoke_LocalLogsBackupUpload(const base::core::Property& record, void* unused,
                                            const ServiceCallback& callback) = 0;
  virtual void Invoke_LocalLogsBackupDownload(const base::core::Property& request, void* unused,
                                              const ServiceCallback& callback) = 0;
  virtual void Invoke_DeleteLocalLogsBackup(uint64_t id, void* unused, const ServiceCallback& callback) = 0;
  virtual void Invoke_SafeURLToOriginURL(const std::string& url, const ServiceCallback& callback) = 0;
  virtual void Invoke_GetCurrentServerTime(const ServiceCallback& callback) = 0;
};

// Core 0's misc service, or null before login and after logout.
IMiscService* GetMiscService();

// The storage-full reporter of the stores (see SetStoreFullReporter): kind 1
// with an empty text through core 0's misc service; nothing without it.
void ReportDiskFullToMiscService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_INTERFACE_H_
