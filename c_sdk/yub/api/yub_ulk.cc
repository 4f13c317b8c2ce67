// The object-storage family: rows of the C adaptor around UlkManager and the
// transfer engine. Each transfer callback of the host is bound with its own
// user data; the completion adaptors turn the engine's ends into the family's
// codes (uploads: 200 only for a stored object, 10200 when stopped, the
// failures through UploadAnswerCode; downloads: retries, the move
// into place, 408, 10207 and 508 through UlkManager::SettleDownload).
#include "yub_sdk/yub_ulk.h"

#include <json/json.h>

#include <utility>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/transfer_records.h"
#include "yub_lib/http/ulk_manager.h"

namespace {

using yub::TransferCallback;
using yub::UlkManager;
using yub::capi::Str;

// This scene is used when an upload names none: always in yub_ulk_upload, for an empty tag in
// yub_ulk_upload_ex2, and for a missing "upload_tag" in yub_ulk_upload_ex.
constexpr char kDefaultScene[] = "yub_default_profile_icon";

UlkManager* Manager() {
  return UlkManager::GetInstance();
}

// The upload callbacks have no separate argument for the task, so its id travels in this small
// JSON text: the id 42 becomes {"res_id":"42"}. Building it with Json::Value takes care of quotes
// in the id.
std::string ResIdJson(const std::string& id) {
  Json::Value json(Json::objectValue);
  json["res_id"] = id;
  return yub::GetNoStyledJsonString(json);
}

// A TransferCallback that hands a `Param` to `deliver`; empty when `deliver`
// is (the host gave no callback: the engine then skips that report).
template <typename Param>
TransferCallback Unpack(std::function<void(const Param&)> deliver) {
  if (!deliver)
    return nullptr;
  // The engine reports through one base type, so the cast picks out the kind this adaptor is for.
  // A null param or one of another type makes the cast null, and the report is dropped without
  // reaching the host.
  return [deliver = std::move(deliver)](base::core::IAsynCallbackParam* param) {
    if (auto* typed = dynamic_cast<Param*>(param))
      deliver(*typed);
  };
}

// ---- upload adaptors ----

TransferCallback UploadComplete(yub_ulk_upload_cb_func cb, const void* user_data) {
  // The binding is made once, when the upload is started, and copied into the adaptor. The
  // caller's user_data pointer must therefore stay valid until the completion has been delivered.
  auto host =
      yub::capi::BindResult<int, std::string, std::string>("[api]ulk.invoke upload complete cb({0})", cb, user_data);
  return Unpack<yub::UploadCompletedCallbackParam>([host](const yub::UploadCompletedCallbackParam& done) {
    // The engine's code of a block the store refused is often its status
    // (200 with an error text): only the success flag says the object exists,
    // and only then is its URL worth handing on.
    const int code = yub::UploadAnswerCode(done);
    host(code, code == yub::kResSuccess ? done.upload_data.resource_url : std::string(),
         ResIdJson(done.upload_data.task_id));
  });
}

TransferCallback UploadProgress(yub_ulk_upload_prg_cb_func cb, const void* user_data) {
  // The test has to be made on host itself. Unpack checks only the function it is given, and the
  // lambda below would count as present even if it wrapped an empty host, so the engine would go
  // on making reports for nobody.
  auto host = yub::capi::BindNotice<int64_t, int64_t, std::string>(nullptr, cb, user_data);
  if (!host)
    return nullptr;
  return Unpack<yub::UploadProgressCallbackParam>(
      [host](const yub::UploadProgressCallbackParam& p) { host(p.transferred_size, p.total_size, ResIdJson(p.id)); });
}

TransferCallback UploadSpeed(yub_ulk_upload_speed_cb_func cb, const void* user_data) {
  auto host = yub::capi::BindNotice<int64_t, std::string>(nullptr, cb, user_data);
  if (!host)
    return nullptr;
  return Unpack<yub::UploadSpeedCallbackParam>(
      [host](const yub::UploadSpeedCallbackParam& p) { host(p.speed, ResIdJson(p.id)); });
}

TransferCallback UploadInfo(yub_ulk_upload_info_cb_func cb, const void* user_data) {
  auto host = yub::capi::BindNotice<int64_t, int64_t, std::string>(nullptr, cb, user_data);
  if (!host)
    return nullptr;
  return Unpack<yub::UploadTransferInfoCallbackParam>([host](const yub::UploadTransferInfoCallbackParam& p) {
    // The second number is the average speed and not the total size as in the progress report.
    // Both are int64, so the compiler would not notice if they were exchanged.
    host(p.transferred_size, p.average_speed, ResIdJson(p.id));
  });
}

// ---- download adaptors ----

TransferCallback DownloadComplete(yub_ulk_download_cb_func cb, const void* user_data) {
  // No delivery line is given, because the adaptor writes a fuller one itself once the outcome is
  // known. There is also no early return for a missing callback, as in the progress adaptor: the
  // settling below is needed whether or not the host listens.
  auto host =
      yub::capi::BindResult<int, std::string, std::string, std::string>(nullptr, cb, user_data, yub::capi::kNullText);
  return Unpack<yub::DownloadCompletedCallbackParam>([host](const yub::DownloadCompletedCallbackParam& done) {
    // Settling comes before the log and the answer, since the code and the final path handed to
    // the host are its results. The path in the engine's own report is not used.
    const UlkManager::DownloadOutcome outcome =
        Manager()->SettleDownload(done, UlkManager::FailurePolicy::kTransferNumbersAre408);
    // A retried attempt is not the end of the job, so it is neither logged nor answered; answering
    // here would give the host a failure while the download goes on.
    if (outcome.retried)
      return;
    const yub::DownloadData& job = done.download_data;
    // For a failure the line also shows the URL, cut at the first '?' so that the query part stays
    // out of the log: "a/b.png?x=1" is written as "a/b.png". Without a '?' find returns npos and
    // substr keeps the whole URL. A success logs an empty text there.
    YUB_API_LOG("[api]ulk.invoke initiative download complete cb({0} - {1}), id: {2}({3})", outcome.success,
                outcome.code, job.res_id, outcome.success ? std::string() : job.url.substr(0, job.url.find('?')));
    host(outcome.code, outcome.final_path, job.talk_id, job.res_id);
  });
}

TransferCallback DownloadProgress(yub_ulk_download_prg_cb_func cb, const void* user_data) {
  // Download reports carry no id, unlike those of uploads. A host with several downloads running
  // has to tell them apart by the user data it gave with each progress callback.
  auto host = yub::capi::BindNotice<int64_t, int64_t>(nullptr, cb, user_data, yub::capi::kNullText);
  if (!host)
    return nullptr;
  return Unpack<yub::DownloadProgressCallbackParam>(
      [host](const yub::DownloadProgressCallbackParam& p) { host(p.transferred_size, p.total_size); });
}

TransferCallback DownloadSpeed(yub_ulk_download_speed_cb_func cb, const void* user_data) {
  auto host = yub::capi::BindNotice<int64_t>(nullptr, cb, user_data, yub::capi::kNullText);
  if (!host)
    return nullptr;
  return Unpack<yub::DownloadSpeedCallbackParam>([host](const yub::DownloadSpeedCallbackParam& p) { host(p.speed); });
}

TransferCallback DownloadInfo(yub_ulk_download_info_cb_func cb, const void* user_data) {
  auto host = yub::capi::BindNotice<int64_t, int64_t>(nullptr, cb, user_data, yub::capi::kNullText);
  if (!host)
    return nullptr;
  return Unpack<yub::DownloadTransferInfoCallbackParam>(
      [host](const yub::DownloadTransferInfoCallbackParam& p) { host(p.transferred_size, p.average_speed); });
}

// The options text with "upload_tag" set: to `tag` when `replace`, else to
// the default unless present. Not an object: an object of its own.
std::string WithScene(const std::string& options, const std::string& tag, bool replace) {
  // The host's other options are kept, and only "upload_tag" is touched. With replace set, {"a":1}
  // and the tag "x" give {"a":1,"upload_tag":"x"}, and an empty tag gives the default scene.
  // Without replace, the tag argument is ignored and a tag already present stays, even an empty
  // one.
  Json::Value parsed;
  if (!yub::ParseJsonString(options, parsed) || !parsed.isObject())
    parsed = Json::Value(Json::objectValue);
  if (replace)
    parsed["upload_tag"] = tag.empty() ? std::string(kDefaultScene) : tag;
  else if (!parsed.isMember("upload_tag"))
    parsed["upload_tag"] = kDefaultScene;
  return yub::GetNoStyledJsonString(parsed);
}

void Upload(const std::string& file, const std::string& options, TransferCallback complete, TransferCallback progress,
            TransferCallback speed, TransferCallback info) {
  // The order changes here: this helper takes complete before progress, the manager progress
  // before complete. Both have the type TransferCallback, so a mix-up would compile and send
  // completions to an adaptor whose cast drops them.
  Manager()->InvokeUploadAttachment(file, options, std::move(progress), std::move(complete), std::move(speed),
                                    std::move(info));
}

}  // namespace

extern "C" {

void yub_ulk_init_config(const char* scenes, yub_ulk_init_config_cb_func cb, const char* json_ext,
                         const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, kYUBUlkInitConfigResultAllFailed);
  YUB_API_LOG("[api]ulk.init config");
  auto host =
      yub::capi::BindResult<YUBUlkInitConfigResultType, std::string>(nullptr, cb, user_data, yub::capi::kEmptyText);
  // The manager's result is first turned into a number and a JSON text, and the host is called
  // only if DescribeInitConfigResult accepts the param. The number is then cast to the public
  // enum, so its values have to agree with that enum.
  Manager()->InvokeInitConfig(Str(scenes), Str(json_ext), [host](base::core::IAsynCallbackParam* param) {
    int type = 0;
    std::string json;
    if (UlkManager::DescribeInitConfigResult(param, type, json))
      host(static_cast<YUBUlkInitConfigResultType>(type), json);
  });
}

void yub_ulk_reg_download_cb(yub_ulk_download_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]ulk.reg download cb");
  // This callback is given to the manager as a plain notice and not wrapped in DownloadComplete,
  // so the settling of a finished job does not take place in it. It has the same four arguments as
  // the callback of a single download.
  Manager()->SetGlobalDownloadCallback(
      yub::capi::BindNotice<int, std::string, std::string, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_ulk_reg_upload_cb(yub_ulk_upload_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]ulk.reg upload cb");
  Manager()->SetGlobalUploadCallback(yub::capi::BindNotice<int, std::string, std::string>(nullptr, cb, user_data));
}

void yub_ulk_download_media(const char* msg, yub_ulk_download_cb_func cb, const void* user_data,
                            yub_ulk_download_prg_cb_func prg_cb, const void* prg_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call download media");
  // This is yub_ulk_download_media_ex with an empty extension and without speed and info reports.
  // The two nullptrs stand for the same thing as an absent host callback there.
  Manager()->InvokeDownloadAttachment(Str(msg), std::string(), DownloadProgress(prg_cb, prg_user_data),
                                      DownloadComplete(cb, user_data), nullptr, nullptr);
}

void yub_ulk_download_media_ex(const char* msg, const char* json_ext, yub_ulk_download_cb_func cb,
                               const void* user_data, yub_ulk_download_prg_cb_func prg_cb, const void* prg_user_data,
                               yub_ulk_download_speed_cb_func speed_cb, const void* speed_user_data,
                               yub_ulk_download_info_cb_func info_cb, const void* info_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call download media ex");
  Manager()->InvokeDownloadAttachment(Str(msg), Str(json_ext), DownloadProgress(prg_cb, prg_user_data),
                                      DownloadComplete(cb, user_data), DownloadSpeed(speed_cb, speed_user_data),
                                      DownloadInfo(info_cb, info_user_data));
}

void yub_ulk_stop_download_media(const char* msg) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]ulk.call stop download media");
  Manager()->InvokeStopDownloadAttachment(Str(msg));
}

void yub_ulk_upload(const char* local_file, yub_ulk_upload_cb_func cb, const void* user_data,
                    yub_ulk_upload_prg_cb_func prg_cb, const void* prg_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call upload");
  // Starting from an empty object and replacing the tag gives options that hold the default scene
  // and nothing else.
  Upload(Str(local_file), WithScene("{}", kDefaultScene, true), UploadComplete(cb, user_data),
         UploadProgress(prg_cb, prg_user_data), nullptr, nullptr);
}

void yub_ulk_upload2(const char* local_file, const char* tag, yub_ulk_upload_cb_func cb, const void* user_data,
                     yub_ulk_upload_prg_cb_func prg_cb, const void* prg_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call upload2");
  Json::Value options(Json::objectValue);
  // The tag is stored as given and does not pass through WithScene. An empty tag therefore stays
  // empty here, while yub_ulk_upload_ex2 puts the default scene in its place.
  options["upload_tag"] = Str(tag);
  Upload(Str(local_file), yub::GetNoStyledJsonString(options), UploadComplete(cb, user_data),
         UploadProgress(prg_cb, prg_user_data), nullptr, nullptr);
}

void yub_ulk_upload_ex(const char* local_file, const char* options, yub_ulk_upload_cb_func cb, const void* user_data,
                       yub_ulk_upload_prg_cb_func prg_cb, const void* prg_user_data,
                       yub_ulk_upload_speed_cb_func speed_cb, const void* speed_user_data,
                       yub_ulk_upload_info_cb_func info_cb, const void* info_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call upload ex");
  // With replace false a scene named in the host's options wins, and the default is only filled in
  // when the member is missing. The empty tag argument has no effect in this mode.
  Upload(Str(local_file), WithScene(Str(options), std::string(), false), UploadComplete(cb, user_data),
         UploadProgress(prg_cb, prg_user_data), UploadSpeed(speed_cb, speed_user_data),
         UploadInfo(info_cb, info_user_data));
}

void yub_ulk_upload_ex2(const char* local_file, const char* tag, const char* options, yub_ulk_upload_cb_func cb,
                        const void* user_data, yub_ulk_upload_prg_cb_func prg_cb, const void* prg_user_data,
                        yub_ulk_upload_speed_cb_func speed_cb, const void* speed_user_data,
                        yub_ulk_upload_info_cb_func info_cb, const void* info_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call upload ex2");
  // The tag argument wins over an "upload_tag" inside options. The call below runs WithScene once
  // more without replace, which finds the member present and leaves it alone. It also passes the
  // door a second time and writes its own log line, so one ex2 upload shows as two calls.
  const std::string rewritten = WithScene(Str(options), Str(tag), true);
  yub_ulk_upload_ex(local_file, rewritten.c_str(), cb, user_data, prg_cb, prg_user_data, speed_cb, speed_user_data,
                    info_cb, info_user_data);
}

void yub_ulk_stop_upload_ex(const char* task_id) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]ulk.call stop upload ex,{0}", Str(task_id));
  // Stopping goes straight to the HTTP engine by task id and does not involve UlkManager. There is
  // no callback here; the upload's own completion reports a stop.
  yub::HttpManager::GetInstance()->StopUploadResourceRange(Str(task_id));
}

void yub_ulk_download(const char* url, yub_ulk_download_cb_func cb, const void* user_data,
                      yub_ulk_download_prg_cb_func prg_cb, const void* prg_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call download");
  yub::DownloadData job;
  job.url = Str(url);
  job.complete_cb = DownloadComplete(cb, user_data);
  job.progress_cb = DownloadProgress(prg_cb, prg_user_data);
  // Only the URL and two callbacks are set, so the remaining fields of the job keep their
  // defaults. The job is moved into the manager and must not be used after this line.
  Manager()->InvokeDownloadAttachment(std::move(job), 0);
}

void yub_ulk_download_ex(const char* url, const char* options, yub_ulk_download_cb_func cb, const void* user_data,
                         yub_ulk_download_prg_cb_func prg_cb, const void* prg_user_data,
                         yub_ulk_download_speed_cb_func speed_cb, const void* speed_user_data,
                         yub_ulk_download_info_cb_func info_cb, const void* info_user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  yub::DownloadData job;
  job.url = Str(url);
  // The whole options text travels with the job, even when it is not a JSON object. The block
  // below only lifts out the members that have a field of their own in DownloadData.
  job.custom_config = Str(options);
  Json::Value parsed;
  // The order inside matters: the size is read before the path, because JobPathFor takes
  // expected_size. A "download_filesize" of 2048 is taken over, while 0, -5 or the text "2048"
  // leaves the field at its default. Looking up a missing member gives a null value, which fails
  // each type test.
  if (yub::ParseJsonString(job.custom_config, parsed) && parsed.isObject()) {
    // Values of another type than the option's are left out.
    if (parsed["download_filesize"].isIntegral() && parsed["download_filesize"].asInt64() > 0)
      job.expected_size = parsed["download_filesize"].asInt64();
    // The host's task id becomes the job's res_id, which DownloadComplete hands back as the last
    // argument. That lets the host match an answer to its request.
    if (parsed["task_id"].isString())
      job.res_id = parsed["task_id"].asString();
    // Only a full path: a relative one would land wherever the process's
    // working folder happens to be.
    // The transfer writes names beside the host's file, whose data takes its
    // place only when the download is whole: a failure leaves the host's
    // file as it was.
    if (parsed["saveas_filepath"].isString() && parsed["saveas_filepath"].asString().compare(0, 1, "/") == 0)
      job.save_path = UlkManager::JobPathFor(parsed["saveas_filepath"].asString(), job.expected_size);
  }
  // The line is written after the options are read, so it shows what the job will really use. A
  // rejected size or path appears with its default value and not as the host wrote it.
  YUB_API_LOG("[api]ulk.call download ex, task_id:{0}, file_size:{1}, file_path:{2}", job.res_id, job.expected_size,
              job.save_path);
  // All four callbacks have to be in place before the job is moved into the manager at the end.
  // Each carries its own user data, and a missing progress, speed or info callback leaves that
  // field empty, so the report is skipped.
  job.complete_cb = DownloadComplete(cb, user_data);
  job.progress_cb = DownloadProgress(prg_cb, prg_user_data);
  job.speed_cb = DownloadSpeed(speed_cb, speed_user_data);
  job.transfer_info_cb = DownloadInfo(info_cb, info_user_data);
  Manager()->InvokeDownloadAttachment(std::move(job), 0);
}

void yub_ulk_stop_download_ex(const char* task_id) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]ulk.call stop download ex, {0}", Str(task_id));
  // This stops a download by its task id through the HTTP engine, while
  // yub_ulk_stop_download_media finds its download from the message text through UlkManager.
  yub::HttpManager::GetInstance()->StopDownloadResourceRange(Str(task_id));
}

void yub_ulk_set_quick_trans(int quick_trans) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]ulk.call set quick trans, {0}", quick_trans);
  Manager()->SetQuickTrans(quick_trans);
}

void yub_ulk_safeurl_to_originurl(const char* safe_url, const char*, yub_ulk_safeurl_to_originurl_cb_func cb,
                                  const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]ulk.call safeurl to originurl");
  auto host = yub::capi::BindResult<int, std::string>(nullptr, cb, user_data);
  // The manager's bool is dropped, so the host has to judge the result by the code alone.
  Manager()->InvokeSafeURLToOriginURL(Str(safe_url),
                                      [host](bool, int code, const std::string& origin) { host(code, origin); });
}

}  // extern "C"
