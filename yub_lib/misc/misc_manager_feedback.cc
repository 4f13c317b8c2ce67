// The misc manager's SDK-log upload (packing, upload, URL commit) and its
// audio-to-text request.
#include <json/value.h>

#include <utility>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/transfer/sdk_log_upload.h"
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

// A missing key or a value of another type gives an empty string; a number is not converted, so
// "samp": 16000 yields "" and not "16000". The caller must pass a JSON object, since the key
// lookup is not meant for other values.
std::string StringMember(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}


}  // namespace

// ---- SDK-log upload ----

namespace {

// The IM library's side of the log upload: thread 102, the system scene's
// tokens through the object-storage manager, core 0's misc service.
std::shared_ptr<const base::core::SdkLogUpload::Road> SdkLogRoad() {
  // Built anew for each request and handed on as a shared pointer to const, so the steps can share
  // it but not alter it.
  auto road = std::make_shared<base::core::SdkLogUpload::Road>();
  road->archive_prefix = kArchivePrefix;
  road->thread_id = service::kThreadMiscPostLogin;
  road->upload = [](const std::string& file, TransferCallback done) {
    UploadData job;
    job.file_path = file;
    job.upload_tag = service::kSYSTEM_TOKEN_TAG;
    job.secure_only = true;
    // The uploader reports straight to the completion it was given, so the manager keeps no state
    // of its own for a running upload.
    job.complete_cb = std::move(done);
    UlkManager::GetInstance()->InvokeUploadJob(std::move(job));
  };
  // Returns false when there is no misc service, in which case nothing was sent and the completion
  // was handed to nobody. After true, the result comes through CallbackCommitSDKLogUrl.
  road->commit = [](const std::string& url, base::core::SdkLogUpload::Completion answer) {
    service::IMiscService* misc = service::GetMiscService();
    if (!misc)
      return false;
    misc->Invoke_CommitSDKLogUrl(url, CallbackCommitSDKLogUrl, std::move(answer));
    return true;
  };
  return road;
}

}  // namespace

void MiscManager::InvokeSDKLogUpload(const std::string& text, FeedbackCallback callback) {
  // The delay depends only on whether there is feedback text; an empty text uses the same one as a
  // request from the server.
  const base::TimeDelta delay = text.empty() ? Timing().sdk_log_pack_delay : Timing().sdk_log_pack_delay_with_text;
  base::core::SdkLogUpload::Request(SdkLogRoad(), text, delay, std::move(callback));
}

void CallbackCommitSDKLogUrl(base::core::IAsynCallbackParam* param) {
  auto* answer = dynamic_cast<service::FeedbackParam*>(param);
  // The completion travels inside the answer: it is the one the commit step passed along with the
  // URL. This function only unwraps it and passes on the code.
  if (answer && answer->completion)
    answer->completion(answer->code);
}

void MiscManager::OnServerAsksForLogs() {
  // The host's setting is passed along rather than tested here. There is no callback argument, as
  // nobody waits for the result.
  base::core::SdkLogUpload::OnServerAsk(SdkLogRoad(),
                                        base::core::GlobalConfig::GetInstance()->upload_sdk_events_after_login_,
                                        "server", Timing().sdk_log_pack_delay);
}

void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam*) {
  DCHECK_ON_THREAD(service::kThreadCore);
  MiscManager::GetInstance()->OnServerAsksForLogs();
}

void MiscManager::NotifyCmd(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* push = dynamic_cast<service::CmdNotifyParam*>(param);
  std::string command;
  // A push of another type, one without the command tag and one with another command all end here.
  // The match is exact, so "Dump" is ignored.
  if (!push || !push->bag.get_string(kCmdTagName, command) || command != kCmdDump)
    return;
  // An empty marker file, a fresh or truncated one, private to the account.
  const std::string path = base::extension::GetAppDataPath() + kDumpMarkFile;
  // Writing an empty string successfully can report 0 bytes, so only a negative result counts as
  // failure.
  if (nbase::WriteFile(path, std::string()) < 0)
    YLOG_ERR("[cmd]dump marker not written");
}

void NotifyCmdCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  MiscManager::GetInstance()->NotifyCmd(param);
}

// ---- audio to text ----

void MiscManager::InvokeTransAudioMsg(const std::string& json, AudioTextCallback callback) {
  // Copies the callback and tolerates an empty one, so each path below can answer without
  // checking. Being copyable, it can also be captured by the service's callback.
  auto answer = [callback](int code, std::string text) {
    if (callback)
      callback(code, std::make_unique<std::string>(std::move(text)));
  };
  Json::Value request;
  // The request is checked before the service is looked up, so a malformed one gets the parameter
  // error even without a login.
  if (!base::extension::ParseJson(json, request) || !request.isObject()) {
    answer(kResParameterError, std::string());
    return;
  }
  // A length of 1.5 or "1" seconds is none the host gave.
  uint64_t duration = 0;
  // A missing "dur" reads as null too, and both leave the length at 0. A value that is present but
  // no integer refuses the whole request.
  if (!request["dur"].isNull() && !base::core::ReadJsonInteger(request["dur"], duration)) {
    answer(kResParameterError, std::string());
    return;
  }
  // All four values travel as strings, the length included: "dur": 12 is sent as "12", and no
  // "dur" as "0".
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
  // Captures only the answer helper and not the manager, so no weak callback is needed.
  misc->Invoke_TransAudioMsg(audio, [answer](base::core::IAsynCallbackParam* param) {
    auto* result = dynamic_cast<service::TransAudioMsgParam*>(param);
    if (!result) {
      answer(kResServerError, std::string());
      return;
    }
    // Text is passed on only with the success code; with any other code the host gets an empty
    // string.
    answer(result->code, result->code == kResSuccess ? result->text : std::string());
  });
}

}  // namespace yub
