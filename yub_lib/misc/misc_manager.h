#ifndef YUB_LIB_MISC_MISC_MANAGER_H_
#define YUB_LIB_MISC_MISC_MANAGER_H_

#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/misc/misc_service_interface.h"

namespace yub {

// The library's small services that belong to no larger manager. Built so
// far: the exception report to the host. The report runs on the thread that
// reports it (the core thread); the registration on the host's thread, also
// before initialisation.
class MiscManager : public nbase::Singleton<MiscManager, true> {
 public:
  // (exception kind, JSON text); bound by the C layer around the host's pair.
  using ExceptionReport = std::function<void(int, std::string)>;

  ~MiscManager() override = default;

  void SetExceptionReportCallback(ExceptionReport report) { exception_report_.Set(std::move(report)); }
  // Kind 1 (disk or database full) gives the host {"message", "free_space"}
  // (MiB free on the data folder's own volume); other kinds an empty text.
  void InvokeReportExcetpion(service::SDKException kind, const std::string& text);

 private:
  CallbackSlot<int, std::string> exception_report_;
};

// Registered on the misc service after every login: hands the report on to
// the manager. Core thread.
void ExceptionCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_MISC_MISC_MANAGER_H_
