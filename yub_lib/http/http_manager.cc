/*
 * Passes two events of an upload job on to the upload log, filed under the job's task id: how it
 * ended, and the bucket, object, token and context that describe its position. Both writes are
 * asynchronous and carry no completion callback, so their outcome does not come back here.
 */
#include "yub_lib/http/http_manager.h"

#include <json/value.h>

#include "extension/json/json_writer.h"
#include "yub_lib/http/ulklog_manager.h"
#include "yub_service/service/ulklog/ulklog_service.h"

namespace yub {

HttpManager::HttpManager() = default;

HttpManager::~HttpManager() = default;

void HttpManager::OnUploadLogStatus(const base::core::UploadData& job, UploadLogStatus status) {
  // Failed is the starting value, so a status other than completed or stopped is stored as failed.
  service::UlkLogStatus stored = service::kUlkLogStatusFailed;
  if (status == UploadLogStatus::kCompleted)
    stored = service::kUlkLogStatusCompleted;
  else if (status == UploadLogStatus::kStopped)
    stored = service::kUlkLogStatusStopped;
  UlklogManager::GetInstance()->SetUlklogStatusAsync(job.task_id, stored, nullptr);
}

void HttpManager::OnUploadContext(const base::core::UploadData& job) {
  Json::Value position(Json::objectValue);
  position["ulk_bucket"] = job.bucket;
  position["ulk_object"] = job.object;
  position["ulk_header_token"] = job.upload_token;
  position["ulk_context"] = job.context;
  UlklogManager::GetInstance()->SetUlklogUlkInfoAsync(job.task_id, base::extension::WriteCompactJson(position),
                                                      nullptr);
}

}  // namespace yub
