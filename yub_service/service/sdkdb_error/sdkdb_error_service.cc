/*
 * Carries a store's failure from the reporting thread to the host's callback on the core thread.
 * The static NotifyError finds the registered service, which posts a task, and that task runs the
 * callback given to AttachDBError. Separately, one process-wide formatter turns a record into
 * text, and it is read and replaced through atomic shared pointer operations.
 */
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

#include <atomic>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/request/command.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Swapped whole while records may be formatted on the core thread.
std::shared_ptr<const SDKDBErrorInfo::ToStringFunction>& Formatter() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static std::shared_ptr<const SDKDBErrorInfo::ToStringFunction>& formatter =
      *new std::shared_ptr<const SDKDBErrorInfo::ToStringFunction>;
  return formatter;
}

}  // namespace

std::string SDKDBErrorInfo::ToString() {
  // This local copy keeps the function alive while it runs, even when SetToString swaps in another
  // meanwhile.
  const auto formatter = std::atomic_load(&Formatter());
  if (!formatter || !*formatter)
    return std::string();
  // The record must already be owned by a shared pointer for shared_from_this to work.
  return (*formatter)(shared_from_this());
}

void SDKDBErrorInfo::SetToString(ToStringFunction function) {
  std::shared_ptr<const ToStringFunction> next;
  // An empty function leaves `next` null, which clears the formatter, and ToString then returns an
  // empty string.
  if (function)
    next = std::make_shared<const ToStringFunction>(std::move(function));
  std::atomic_store(&Formatter(), std::move(next));
}

ISDKDBErrorService::ISDKDBErrorService() : IService(base::core::SVID_YUB_SDKDB_ERROR) {}

void ISDKDBErrorService::NotifyError(std::shared_ptr<SDKDBErrorInfo> info) {
  auto* service = base::core::ServiceOf<ISDKDBErrorService>(IYubCore_Get());
  // With no service registered, or a null record, the report ends here without a log line.
  if (service && info)
    service->Invoke_NotifyError(std::move(info));
}

SDKDBErrorService::SDKDBErrorService() = default;

SDKDBErrorService::~SDKDBErrorService() = default;

void SDKDBErrorService::Release() { delete this; }

void SDKDBErrorService::AttachDBError(ErrorCallback callback) { callback_.Set(std::move(callback)); }

void SDKDBErrorService::Invoke_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) {
  // A failure that comes before a callback is attached is dropped, not kept for later.
  if (!callback_.IsSet())
    return;
  // Not a command: a store's failure that reaches the host from the core thread.
  if (!PostCoreTask(FROM_HERE, ToWeakCallback([this, info]() mutable { Remote_NotifyError(std::move(info)); })))
    YLOG_WAR("SDKDB Error Service cannot report a store failure: no core thread");
}

void SDKDBErrorService::Remote_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) {
  DCHECK_ON_THREAD(kThreadCore);
  callback_.Run(std::move(info));
}

}  // namespace service
}  // namespace yub
