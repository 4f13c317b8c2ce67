/*
 * Carries a room server's request for the SDK logs to base::core::SdkLogUpload, lending it a Road
 * of callbacks bound to one room. The push handler passes the room id to MiscManager, which adds
 * the host's permission and the packing delay. The Road's callbacks then upload the archive with a
 * token from the room's misc service and commit the resulting URL through that service. They
 * capture the room id, not the service, and look the service up anew at each step, because the
 * room may leave in between.
 */
#include "yub_chatroom_lib/misc/misc_manager.h"

#include <json/value.h>

#include <memory>
#include <utility>

#include "core/core/held_service.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "core/core/transfer/sdk_log_upload.h"
#include "core/core/transfer/transfer_records.h"
#include "core/core/transfer/upload_address.h"
#include "extension/file_util/file_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_chatroom_lib/misc/http_manager.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

constexpr char kArchivePrefix[] = "yub_chatroom_zip";

// Held: the rooms' global thread uses it while the room may leave.
base::core::HeldService<service::MiscService> MiscOf(int64_t room_id) {
  return base::core::HoldServiceOf<service::MiscService>(service::IYubCore_Get(room_id));
}

// An upload that ends before it starts, with `code` (0: no room).
void EndUpload(const std::string& file, const base::core::TransferCallback& done, int32_t code) {
  // The path goes into the answer even though nothing was sent, so the receiver can tell which
  // archive it concerns.
  base::core::UploadCompletedCallbackParam param;
  param.res_code = code;
  param.upload_data.file_path = file;
  if (done)
    done(&param);
}

// The room's archive through the library's own engine, with a token of the
// room's scene.
void UploadWithRoomToken(int64_t room_id, const std::string& file, base::core::TransferCallback done) {
  auto misc = MiscOf(room_id);
  if (!misc) {
    EndUpload(file, done, 0);
    return;
  }
  base::core::UploadData job(HttpManager::GetInstance());
  job.file_path = file;
  // The digest and the blocks are read through one open file, opened before
  // a token is taken: an archive that cannot be read uses up none.
  if (!job.OpenSource() || !nbase::CalculateFileMd5(*job.source, job.file_md5)) {
    EndUpload(file, done, base::core::kResUploadError);
    return;
  }
  base::core::Property token;
  // A non-zero result ends the upload as refused, a different code from the one an unreadable
  // archive gets above.
  if (misc->FetchUlkToken(token, service::kDefaultUlkTokenTag) != 0) {
    YLOG_ERR("[feedback]room {0} has no upload token for its logs") << room_id;
    EndUpload(file, done, base::core::kResUploadRefused);
    return;
  }
  // Taken from the file already opened for the digest, so digest and size describe the same open
  // file.
  job.file_size = job.source->size();
  job.file_ext = "zip";
  job.task_id = base::core::GetUUID();
  job.secure_only = true;
  (void)base::core::FillUploadJobFromToken(job, token, base::core::DefaultUploadHost());
  YLOG_APP("[http]Http upload start {0}") << job.task_id;
  job.ResetMaxRetryTimes();
  job.ResetBlockSize(false);
  // Moved only here, because the early exits above still have to call it.
  job.complete_cb = std::move(done);
  YLOG_APP("[http]Send file {0}, size:{1}, max_retry_times:{2}, auto_gear:{3}, begin_gear:{4}")
      << job.task_id << job.file_size << job.max_retry_times << job.auto_gear << job.gear;
  HttpManager::GetInstance()->UploadResourceRange(job);
}

// Hands the commit's result code to the completion held in the FeedbackParam. A parameter of
// another type or an empty completion ends here without an answer.
void AnswerCommit(base::core::IAsynCallbackParam* param) {
  auto* answer = dynamic_cast<service::FeedbackParam*>(param);
  if (answer && answer->completion)
    answer->completion(answer->code);
}

// Gathers what sets a room's upload apart. For room 7 the label is "room 7 ", trailing space
// included.
std::shared_ptr<const base::core::SdkLogUpload::Road> RoadOf(int64_t room_id) {
  auto road = std::make_shared<base::core::SdkLogUpload::Road>();
  road->archive_prefix = kArchivePrefix;
  road->label = "room " + std::to_string(room_id) + " ";
  road->thread_id = service::kThreadChatRoomGlobal;
  road->upload = [room_id](const std::string& file, base::core::TransferCallback done) {
    UploadWithRoomToken(room_id, file, std::move(done));
  };
  road->commit = [room_id](const std::string& url, base::core::SdkLogUpload::Completion answer) {
    // False means that nothing was sent and that the answer was not called here. After true, the
    // result arrives through AnswerCommit.
    auto misc = MiscOf(room_id);
    if (!misc)
      return false;
    misc->Invoke_CommitSDKLogUrl(url, AnswerCommit, std::move(answer));
    return true;
  };
  // Without the room's misc service the room is gone: the chatroom's "no room".
  road->no_service_code = base::core::kResSDKNotReady;
  return road;
}

}  // namespace

void MiscManager::ApplyInitJson(const std::string& json) {
  Json::Value settings;
  // The object check has to precede the lookup by name, which JsonCpp does not allow on an array
  // or a plain value.
  if (!base::extension::ParseJson(json, settings) || !settings.isObject())
    return;
  const Json::Value& allowed = settings["upload_sdk_events_after_login"];
  // A missing or non-boolean value leaves the permission as it was, so neither 1 nor "true" turns
  // the upload on.
  if (allowed.isBool())
    set_upload_allowed(allowed.asBool());
}

// Kept as atomic millisecond counts, since the setter and a room's core thread may touch them at
// the same time.
void MiscManager::SetPackDelays(base::TimeDelta without_text, base::TimeDelta with_text) {
  pack_delay_ms_.store(without_text.InMilliseconds());
  pack_delay_with_text_ms_.store(with_text.InMilliseconds());
}

void MiscManager::OnRoomAsksForLogs(int64_t room_id) {
  // Permission and delay are read at the moment of the request, so a later change applies to later
  // requests.
  base::core::SdkLogUpload::OnServerAsk(RoadOf(room_id), upload_allowed(), "room " + std::to_string(room_id),
                                        base::TimeDelta::FromMilliseconds(pack_delay_ms_.load()));
}

void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam* param) {
  auto* request = dynamic_cast<service::UploaerSDKLogParam*>(param);
  if (!request)
    return;
  MiscManager::GetInstance()->OnRoomAsksForLogs(request->room_id);
}

}  // namespace yub_chatroom
