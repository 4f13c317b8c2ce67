#ifndef YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
#define YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_

#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/service.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"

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

// Service 6 of core 0. Only its local exception relay is built: the stores'
// storage-full reports reach the one registered callback on the core thread.
// Its server commands are not sent; pushes on service 6 are accepted.
// Invoke_ and Register methods: any thread; everything else: core thread.
class MiscService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  using ServiceCallback = std::function<void(base::core::IAsynCallbackParam*)>;

  MiscService();
  ~MiscService() override;

  void Release() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;

  // Replaces the exception-report callback; an empty one clears it.
  void RegisterExcepionReportCallback(ServiceCallback callback);
  // Posts the report to the core thread; dropped there when no callback is set.
  void Invoke_ReportExcetion(SDKException kind, const std::string& text);

 private:
  CallbackSlot<base::core::IAsynCallbackParam*> exception_report_cb_;
};

// The storage-full reporter of the stores (see SetStoreFullReporter): kind 1
// with an empty text through core 0's misc service; nothing without it.
void ReportDiskFullToMiscService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
