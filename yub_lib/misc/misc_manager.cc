#include "yub_lib/misc/misc_manager.h"

#include <json/value.h>

#include "extension/file_util/path_util.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/system/os_info.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void MiscManager::InvokeReportExcetpion(service::SDKException kind, const std::string& text) {
  YLOG_WAR("****[api]Global.invoke warn exception : {0}, log:{1}") << static_cast<int>(kind) << text;
  std::string json;
  if (kind == service::kSDKExceptionDiskFull) {
    // The stores that filled up lie in the data folder; a volume above it
    // may have room to spare while that folder's own volume has none.
    const std::string folder = base::extension::GetAppDataPath();
    const int64_t free_space = base::extension::GetFolderVolumeFreeSpace(folder);
    YLOG_WAR("***User path has only {0}M free space!, path:{1}") << free_space << folder;
    Json::Value report(Json::objectValue);
    report["message"] = "";
    report["free_space"] = static_cast<Json::Int64>(free_space);
    json = base::extension::WriteStyledJson(report);
  }
  exception_report_.Run(static_cast<int>(kind), json);
}

void ExceptionCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* exception = dynamic_cast<service::ExceptionParam*>(param);
  if (!exception)
    return;
  MiscManager::GetInstance()->InvokeReportExcetpion(static_cast<service::SDKException>(exception->kind),
                                                    exception->text);
}

}  // namespace yub
