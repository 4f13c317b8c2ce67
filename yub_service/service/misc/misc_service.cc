#include "yub_service/service/misc/misc_service.h"

#include <memory>

#include "core/core/link_frame.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Push commands whose frame is broken when it carries a result other than 200.
bool IsHandledPush(uint8_t command) {
  switch (command) {
    case 1:   // upload token cached
    case 3:   // SDK-log upload request
    case 8:   // transcoding result
    case 12:  // network detection
    case 16:  // command
      return true;
    default:
      return false;
  }
}

}  // namespace

MiscService::MiscService() : IService(base::core::SVID_YUB_MISC) {}

MiscService::~MiscService() = default;

void MiscService::Release() { delete this; }

int MiscService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack&) {
  if (frame.res != 200) {
    YLOG_WAR("Misc Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                     << static_cast<int>(frame.res);
    if (IsHandledPush(frame.cid))
      return base::core::kOnPacketLinkFrameError;
  }
  // The pushes' receivers are not built; accepting them keeps the notify
  // service from counting them as unsupported.
  return base::core::kOnPacketHandled;
}

void MiscService::RegisterExcepionReportCallback(ServiceCallback callback) {
  exception_report_cb_.Set(std::move(callback));
}

void MiscService::Invoke_ReportExcetion(SDKException kind, const std::string& text) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return;
  core->PostTask(ToWeakCallback([this, kind, text] {
    ExceptionParam param(kind, text);
    exception_report_cb_.Run(&param);
  }));
}

void ReportDiskFullToMiscService() {
  if (auto* misc = dynamic_cast<MiscService*>(GetServiceFromCore(base::core::SVID_YUB_MISC)))
    misc->Invoke_ReportExcetion(kSDKExceptionDiskFull, std::string());
}

}  // namespace service
}  // namespace yub
