#include "yub_chatroom_lib/misc/misc_manager.h"

#include <json/value.h>

#include <utility>

#include "base/time/time.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "core/core/transfer/sdk_log_archive.h"
#include "core/core/transfer/transfer_records.h"
#include "core/core/transfer/upload_address.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_chatroom_lib/misc/http_manager.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

constexpr char kArchivePrefix[] = "yub_chatroom_zip";

service::MiscService* MiscOf(int64_t room_id) {
  return dynamic_cast<service::MiscService*>(service::GetServiceFromCore(room_id, base::core::SVID_YUB_MISC));
}

void Answer(const MiscManager::FeedbackCallback& callback, int code) {
  if (callback)
    callback(code);
}

}  // namespace

void MiscManager::ApplyInitJson(const std::string& json) {
  Json::Value settings;
  if (!base::extension::ParseJson(json, settings) || !settings.isObject())
    return;
  const Json::Value& allowed = settings["upload_sdk_events_after_login"];
  if (allowed.isBool())
    set_upload_allowed(allowed.asBool());
}

void MiscManager::SetPackDelays(base::TimeDelta without_text, base::TimeDelta with_text) {
  pack_delay_ms_.store(without_text.InMilliseconds());
  pack_delay_with_text_ms_.store(with_text.InMilliseconds());
}

void MiscManager::InvokeSDKLogUpload(int64_t room_id, const std::string& text, FeedbackCallback callback) {
  YLOG_APP("##feedback:{0}") << text;
  // The logs name accounts and peers: the server may ask, the host decides.
  if (!upload_allowed()) {
    YLOG_APP("[feedback]room {0} asked for the logs; not sent, the host did not turn uploads on") << room_id;
    Answer(callback, kNotAllowed);
    return;
  }
  const base::TimeDelta delay = base::TimeDelta::FromMilliseconds(text.empty() ? pack_delay_ms_.load()
                                                                               : pack_delay_with_text_ms_.load());
  if (!nbase::ThreadManager::PostDelayedTask(
          service::kThreadChatRoomGlobal, ToWeakCallback([this, room_id, callback] { ZipSDKLog(room_id, callback); }),
          delay))
    Answer(callback, kNoRoom);
}

void MiscManager::ZipSDKLog(int64_t room_id, const FeedbackCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadChatRoomGlobal);
  service::MiscService* misc = MiscOf(room_id);
  if (!misc) {
    Answer(callback, kNoRoom);
    return;
  }
  // A token first: without one nothing is packed, so no archive is left.
  base::core::Property token;
  if (misc->FetchUlkToken(token, service::UlkTokenCache::kDefaultTag) != 0) {
    YLOG_ERR("[feedback]room {0} has no upload token for its logs") << room_id;
    Answer(callback, kNoToken);
    return;
  }
  const std::string folder = base::core::SdkLogArchive::LogFolder();
  const std::string archive = base::core::SdkLogArchive::NewPath(folder, kArchivePrefix);
  if (!base::core::SdkLogArchive::Pack(archive, folder)) {
    Answer(callback, kFileError);
    return;
  }
  base::core::UploadData job(HttpManager::GetInstance());
  job.file_path = archive;
  nbase::CalculateFileMd5(archive, job.file_md5);
  job.file_size = nbase::GetFileSize(archive);
  job.file_ext = "zip";
  job.task_id = base::core::GetUUID();
  job.bucket = token.get_string(base::core::kUlkTokenTagBucket);
  job.object = token.get_string(base::core::kUlkTokenTagObject);
  job.upload_token = token.get_string(base::core::kUlkTokenTagToken);
  job.resource_url = base::core::ObjectDownloadUrl(token, job.bucket, job.object);
  job.upload_host = base::core::DefaultUploadHost();
  job.secure_only = true;
  base::core::SetUploadAddress(job, job.upload_host);
  YLOG_APP("[http]Http upload start {0}") << job.task_id;
  job.ResetMaxRetryTimes();
  job.ResetBlockSize(false);
  job.complete_cb = [room_id, archive, callback](base::core::IAsynCallbackParam* param) {
    CallbackUploadSDKLog(room_id, archive, callback, param);
  };
  YLOG_APP("[http]Send file {0}, size:{1}, max_retry_times:{2}, auto_gear:{3}, begin_gear:{4}")
      << job.task_id << job.file_size << job.max_retry_times << job.auto_gear << job.gear;
  HttpManager::GetInstance()->UploadResourceRange(job);
}

void CallbackUploadSDKLog(int64_t room_id, const std::string& archive, const MiscManager::FeedbackCallback& callback,
                          base::core::IAsynCallbackParam* param) {
  // Every end of the upload removes the archive.
  (void)nbase::DeleteFile(archive);
  auto* done = dynamic_cast<base::core::UploadCompletedCallbackParam*>(param);
  if (!done || !done->success || done->stopped || done->res_code != 200) {
    const int code = done && done->res_code != 200 ? done->res_code : MiscManager::kFileError;
    YLOG_ERR("[feedback]room {0} log archive not uploaded ({1})") << room_id << code;
    Answer(callback, code);
    return;
  }
  // Only an archive the store holds is named to the server.
  const std::string& url = done->upload_data.resource_url;
  service::MiscService* misc = MiscOf(room_id);
  if (url.empty() || !misc) {
    Answer(callback, url.empty() ? MiscManager::kFileError : MiscManager::kNoRoom);
    return;
  }
  misc->Invoke_CommitSDKLogUrl(url, CallbackCommitSDKLogUrl, callback);
}

void CallbackCommitSDKLogUrl(base::core::IAsynCallbackParam* param) {
  auto* answer = dynamic_cast<service::FeedbackParam*>(param);
  if (!answer)
    return;
  if (answer->code != 200)
    YLOG_ERR("[feedback]log address not taken ({0})") << answer->code;
  Answer(answer->completion, answer->code);
}

void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam* param) {
  auto* request = dynamic_cast<service::UploaerSDKLogParam*>(param);
  if (!request)
    return;
  MiscManager::GetInstance()->InvokeSDKLogUpload(request->room_id, std::string(), nullptr);
}

}  // namespace yub_chatroom
