// The misc manager's SDK-log upload (packing, upload, URL commit) and its
// audio-to-text request.
#include <json/value.h>

#include <utility>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/transfer/sdk_log_archive.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

constexpr char kArchivePrefix[] = "yub_zip";
// The server's command push: tag 1 names the command; only "dump" is known.
constexpr uint32_t kCmdTagName = 1;
constexpr char kCmdDump[] = "dump";
constexpr char kDumpMarkFile[] = "zmvo_pcm_dump";

// Audio request keys and their tags.
enum AudioTag : uint32_t { kAudioTagMime = 0, kAudioTagSample = 1, kAudioTagUrl = 2, kAudioTagDuration = 3 };

std::string StringMember(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

void Answer(const MiscManager::FeedbackCallback& callback, int code) {
  if (callback)
    callback(code);
}

}  // namespace

// ---- SDK-log upload ----

void MiscManager::InvokeSDKLogUpload(const std::string& text, FeedbackCallback callback) {
  YLOG_APP("##feedback:{0}") << text;
  const base::TimeDelta delay = text.empty() ? Timing().sdk_log_pack_delay : Timing().sdk_log_pack_delay_with_text;
  // Before start-up or after clean-up there is no thread 102: answered here.
  if (!nbase::ThreadManager::PostDelayedTask(service::kThreadMiscPostLogin,
                                             ToWeakCallback([this, callback] { ZipSDKLog(callback); }), delay)) {
    YLOG_ERR("[feedback]no post-login misc thread, logs not packed");
    Answer(callback, kResSDKNotReady);
  }
}

void MiscManager::ZipSDKLog(const FeedbackCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscPostLogin);
  const std::string folder = base::core::SdkLogArchive::LogFolder();
  const std::string archive = base::core::SdkLogArchive::NewPath(folder, kArchivePrefix);
  if (!base::core::SdkLogArchive::Pack(archive, folder)) {
    Answer(callback, kResUploadError);
    return;
  }
  UploadData job;
  job.file_path = archive;
  job.upload_tag = service::kSYSTEM_TOKEN_TAG;
  job.secure_only = true;
  job.complete_cb = [archive, callback](base::core::IAsynCallbackParam* param) {
    CallbackUploadSDKLog(archive, callback, param);
  };
  UlkManager::GetInstance()->InvokeUploadJob(std::move(job));
}

void CallbackUploadSDKLog(const std::string& archive, const MiscManager::FeedbackCallback& callback,
                          base::core::IAsynCallbackParam* param) {
  // Every end of the upload removes the archive: nothing of the logs stays
  // behind in the data folder.
  (void)nbase::DeleteFile(archive);
  auto* done = dynamic_cast<UploadCompletedCallbackParam*>(param);
  if (!done || !done->success || done->stopped || done->res_code != kResSuccess) {
    // 0: the road found no misc service (no login).
    int code = kResUploadError;
    if (done && done->res_code == 0)
      code = kResNotLogined;
    else if (done && done->res_code != kResSuccess)
      code = done->res_code;
    YLOG_ERR("[feedback]log archive not uploaded ({0})") << code;
    Answer(callback, code);
    return;
  }
  // Only an archive the store holds is named to the server.
  const std::string& url = done->upload_data.resource_url;
  if (url.empty()) {
    YLOG_ERR("[feedback]log archive uploaded without an address");
    Answer(callback, kResUploadError);
    return;
  }
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    Answer(callback, kResNotLogined);
    return;
  }
  misc->Invoke_CommitSDKLogUrl(url, CallbackCommitSDKLogUrl, callback);
}

void CallbackCommitSDKLogUrl(base::core::IAsynCallbackParam* param) {
  auto* answer = dynamic_cast<service::FeedbackParam*>(param);
  if (!answer)
    return;
  if (answer->code != kResSuccess)
    YLOG_ERR("[feedback]log address not taken ({0})") << answer->code;
  Answer(answer->completion, answer->code);
}

void MiscManager::OnServerAsksForLogs() {
  // The logs name accounts and peers: the server may ask, the host decides.
  if (!base::core::GlobalConfig::GetInstance()->upload_sdk_events_after_login_) {
    YLOG_APP("[feedback]server asked for the logs; not sent, the host did not turn uploads on");
    return;
  }
  InvokeSDKLogUpload(std::string(), nullptr);
}

void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam*) {
  DCHECK_ON_THREAD(service::kThreadCore);
  MiscManager::GetInstance()->OnServerAsksForLogs();
}

void MiscManager::NotifyCmd(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* push = dynamic_cast<service::CmdNotifyParam*>(param);
  std::string command;
  if (!push || !push->bag.get_string(kCmdTagName, command) || command != kCmdDump)
    return;
  // An empty marker file, a fresh or truncated one, private to the account.
  const std::string path = base::extension::GetAppDataPath() + kDumpMarkFile;
  if (nbase::WriteFile(path, std::string()) < 0)
    YLOG_ERR("[cmd]dump marker not written");
}

void NotifyCmdCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  MiscManager::GetInstance()->NotifyCmd(param);
}

// ---- audio to text ----

void MiscManager::InvokeTransAudioMsg(const std::string& json, AudioTextCallback callback) {
  auto answer = [callback](int code, std::string text) {
    if (callback)
      callback(code, std::make_unique<std::string>(std::move(text)));
  };
  Json::Value request;
  if (!base::extension::ParseJson(json, request) || !request.isObject()) {
    answer(kResParameterError, std::string());
    return;
  }
  uint64_t duration = 0;
  (void)base::core::ReadJsonInteger(request["dur"], duration);
  base::core::Property audio;
  audio.put_string(kAudioTagMime, StringMember(request, "mime"));
  audio.put_string(kAudioTagSample, StringMember(request, "samp"));
  audio.put_string(kAudioTagUrl, StringMember(request, "url"));
  audio.put_string(kAudioTagDuration, std::to_string(duration));
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    answer(kResNotLogined, std::string());
    return;
  }
  misc->Invoke_TransAudioMsg(audio, [answer](base::core::IAsynCallbackParam* param) {
    auto* result = dynamic_cast<service::TransAudioMsgParam*>(param);
    if (!result) {
      answer(kResServerError, std::string());
      return;
    }
    answer(result->code, result->code == kResSuccess ? result->text : std::string());
  });
}

}  // namespace yub
