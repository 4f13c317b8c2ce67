#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

#include "core/core/service_id.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

SDKDBErrorService::SDKDBErrorService() : IService(base::core::SVID_YUB_SDKDB_ERROR) {}

SDKDBErrorService::~SDKDBErrorService() = default;

void SDKDBErrorService::Release() { delete this; }

void SDKDBErrorService::AttachDBError(ErrorCallback callback) { callback_.Set(std::move(callback)); }

void SDKDBErrorService::Invoke_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) {
  if (!callback_.IsSet())
    return;
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return;
  core->PostTask(ToWeakCallback([this, info]() mutable { callback_.Run(std::move(info)); }));
}

}  // namespace service
}  // namespace yub
