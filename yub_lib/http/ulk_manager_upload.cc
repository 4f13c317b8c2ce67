// The upload road of the object-storage manager: options, the upload log's
// resume, the attachment's copy into its folder, the scene's token, the quick
// transfer, the addresses, and the hand-over to the transfer engine.
#include <json/json.h>

#include <atomic>
#include <cinttypes>
#include <ctime>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/private_server_setting.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/strings/string_format.h"
#include "extension/strings/string_number.h"
#include "extension/strings/string_util.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "extension/time/time_util.h"
#include "core/core/transfer/upload_address.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/doctrans/doctrans_manager.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/uri_decode.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/http/ulklog_manager.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_config_defaults.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Kept as text because BackupUploadAttachment compares it with std::to_string of the message's
// type; a message of this type keeps its own path and extension.
constexpr char kMessageTypeFile[] = "6";

// The service can be absent, so each caller tests the pointer. It is fetched anew for every step,
// never kept in a job, since it may be gone by the time a posted task runs.
service::IMiscService* Misc() { return service::GetMiscService(); }

// True only for a JSON object. Empty text, text that does not parse, and an array such as [1] all
// give false, so callers may look up members by name in `out` after a true answer.
bool ParseObject(const std::string& text, Json::Value& out) {
  return !text.empty() && ParseJsonString(text, out) && out.isObject();
}

// A missing, null or non-string value becomes the empty string, so callers need just one test for
// "not given".
std::string StringOf(const Json::Value& value) {
  return value.isString() ? value.asString() : std::string();
}

// The message JSON with its attachment's "url" set to `url`.
std::string WithAttachmentUrl(const std::string& message, const std::string& url) {
  // The attachment is JSON text stored as a string inside the message's JSON. It is therefore
  // edited in two steps: the URL goes into the inner text first, then that text replaces the outer
  // member. A message without an attachment comes back unchanged.
  const std::string attach = StringOf(FetchValueFromJsonString(message, "msg_attach"));
  if (attach.empty())
    return message;
  return ReplaceValueInJsonString(message, "msg_attach", ReplaceValueInJsonString(attach, "url", url, true), true);
}

// The options' integers into `job`, each absent or null for its default
// (the transfer engine reads its limits from the options again). False when
// one has another kind: a document of type 1.5 or "1", or a time-out of 0.9
// ms, is none the host asked for.
bool ReadUploadKinds(const Json::Value& options, UploadData& job) {
  // Fields are written as the list is walked, so a refusal midway leaves the earlier ones set. The
  // caller then uses the job just to report the error.
  for (const auto& [key, field] :
       {std::pair{"upload_type", &job.upload_type}, std::pair{"source_type", &job.source_type},
        std::pair{"pic_type", &job.pic_type}, std::pair{"low_limit", &job.low_limit},
        std::pair{"low_time", &job.low_time}, std::pair{"timeout", &job.timeout}}) {
    const Json::Value& value = options[key];
    if (!value.isNull() && !base::core::ReadJsonInteger(value, *field))
      return false;
  }
  return true;
}

// The time of an upload id the library makes, in ms: never one it gave
// before, so two uploads of one file in the same millisecond get two ids
// (the engine runs one job per id).
int64_t UniqueIdTime() {
  static std::atomic<int64_t> last{0};
  // With `last` at 1000 and the clock at 1000, the result is 1001; with the clock set back to 990,
  // the next is 1002. When another thread stores first, the failed exchange loads its value into
  // `previous`, and the loop computes a new `next` above it.
  const int64_t now = base::extension::GetCurrentTimestampMS();
  int64_t previous = last.load();
  int64_t next = 0;
  do {
    next = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

}  // namespace

// Sorts a request three ways: refused for an option of the wrong kind, looked up in the upload log
// when it asks to resume, or started as a new upload. The callbacks are moved into the job first,
// so whichever way is taken can answer the host.
void UlkManager::InvokeUploadAttachment(const std::string& file_path, const std::string& options,
                                        TransferCallback progress, TransferCallback complete, TransferCallback speed,
                                        TransferCallback transfer_info) {
  UploadData job;
  job.file_path = file_path;
  job.custom_config = options;
  job.progress_cb = std::move(progress);
  job.complete_cb = std::move(complete);
  job.speed_cb = std::move(speed);
  job.transfer_info_cb = std::move(transfer_info);
  Json::Value parsed;
  // Options that are empty or no JSON object are not an error: the upload starts with the job's
  // defaults, and the raw text still travels in custom_config.
  if (!ParseObject(options, parsed)) {
    DoUploadAttachment(std::move(job));
    return;
  }
  if (!ReadUploadKinds(parsed, job)) {
    YLOG_ERR("[http]upload refused: an integer option of another kind");
    // Answered after the call returns, as every upload is.
    if (!nbase::ThreadManager::PostTask(
            service::kThreadCore,
            ToWeakCallback([this, job] { ErrorTask(job, kResMsgNotConvertible); }), FROM_HERE))
      YLOG_ERR("[http]refused upload dropped: no core thread");
    return;
  }
  // Only a JSON true asks for a resume; the string "true" or the number 1 starts a new upload.
  const bool resume = parsed["continue_trans"].isBool() && parsed["continue_trans"].asBool();
  const std::string task_id = StringOf(parsed["task_id"]);
  // The host's id is kept because the upload log is searched by it. Left empty, DoUploadAttachment
  // makes one.
  if (!task_id.empty())
    job.task_id = task_id;
  YLOG_APP("[http][api]ulk.call upload ex, continue:{0}, task_id:{1} ") << resume << task_id;
  // An absent tag keeps the job's default scene, while a tag that is present but not a string sets
  // an empty one.
  if (parsed.isMember("upload_tag"))
    job.upload_tag = StringOf(parsed["upload_tag"]);
  if (!resume) {
    DoUploadAttachment(std::move(job));
    return;
  }
  job.continue_trans = true;
  // The job is copied into the closure, as the answer comes later on another thread. The record
  // stays owned by the answer and is lent as a raw pointer, so OnQueryUploadUlklogCb must copy
  // what it needs before it returns.
  UlklogManager::GetInstance()->QueryLogByUUIDAsync(
      task_id, ToWeakCallback([this, job](int code, const std::unique_ptr<std::string>& uuid,
                                          const std::unique_ptr<service::UlkLog>& record) {
        OnQueryUploadUlklogCb(job, code, uuid ? *uuid : std::string(), record.get());
      }));
}

// Continues an upload from its log record, or starts it over when the record is missing, has
// another status or lacks part of its position. Starting over keeps the task id and leaves
// continue_trans set, so DoHttpUpload writes a log record on that road too.
void UlkManager::OnQueryUploadUlklogCb(UploadData job, int code, const std::string& uuid,
                                       const service::UlkLog* record) {
  DCHECK_ON_THREAD(service::kThreadUniversalIO);
  if (code != 200 || uuid.empty() || !record) {
    DoUploadAttachment(std::move(job));
    return;
  }
  const int32_t status = record->status;
  Json::Value info;
  if ((status == service::kUlkLogStatusUploading || status == service::kUlkLogStatusFailed ||
       status == service::kUlkLogStatusStopped)) {
    YLOG_APP("[http]Query upload ulk log, uuid:{0}, status:{1}") << uuid << status;
    if (ParseObject(record->ulk_info, info)) {
      const std::string bucket = StringOf(info["ulk_bucket"]);
      const std::string object = StringOf(info["ulk_object"]);
      const std::string token = StringOf(info["ulk_header_token"]);
      // Bucket, object and token are needed together to address the object. The context read below
      // may be empty without ending the resume.
      if (!bucket.empty() && !object.empty() && !token.empty()) {
        job.bucket = bucket;
        job.object = object;
        job.upload_token = token;
        job.context = StringOf(info["ulk_context"]);
        // The saved values are put into the same kind of property a fetched token comes in, so
        // DoHttpUpload needs no special case. A resume thus skips both the token fetch and the
        // quick transfer.
        base::core::Property property;
        property.put_string(service::kUlkTokenTagObject, object);
        property.put_string(service::kUlkTokenTagToken, token);
        property.put_string(service::kUlkTokenTagBucket, bucket);
        // This callback runs on the universal IO thread; the hand-over is posted to the core
        // thread.
        nbase::ThreadManager::PostTask(service::kThreadCore,
                                       ToWeakCallback([this, job, property]() mutable { DoHttpUpload(job, property); }),
                                       FROM_HERE);
        return;
      }
    }
  }
  DoUploadAttachment(std::move(job));
}

// Starts an upload from the beginning. Type 1 goes to the transcoding manager, which calls back
// with a token; every other type goes through UploadAttachment, which fetches one from the misc
// service.
void UlkManager::DoUploadAttachment(UploadData job) {
  // The options' integers were read as the upload was asked for.
  Json::Value options;
  if (job.upload_type == 1 && ParseObject(job.custom_config, options)) {
    job.name = StringOf(options["name"]);
    job.doc_trans_ext = StringOf(options["doc_trans_ext"]);
  }
  if (job.upload_type == 1) {
    // A document gets its token (and its id) from the transcoding manager.
    DocTransManager::GetInstance()->DocTransFile(
        std::move(job), ToWeakCallback([this](UploadData started, const base::core::Property& token) {
          DoHttpUpload(std::move(started), token);
        }));
    return;
  }
  // The id is the unique time, an underscore and the MD5 of the path text, not of the file's
  // content. Two uploads of one path differ by the time part alone.
  if (job.task_id.empty())
    job.task_id = nbase::StringPrintf("%lld_%s", static_cast<long long>(UniqueIdTime()),
                                      base::core::GetMD5(job.file_path).c_str());
  nbase::ThreadManager::PostTask(
      service::kThreadCore, ToWeakCallback([this, job]() mutable { UploadAttachment(std::move(job), 0); }), FROM_HERE);
}

// The road for a job that carries a message. The delay is in whole seconds, and zero or less posts
// at once. The work goes to the misc thread because it may copy a file.
void UlkManager::InvokeUploadAttachment(const UploadData& job, int delay_seconds) {
  auto task = ToWeakCallback([this, job]() mutable { BackupUploadAttachment(std::move(job)); });
  if (delay_seconds >= 1)
    nbase::ThreadManager::PostDelayedTask(service::kThreadMiscGlobal, std::move(task),
                                          base::TimeDelta::FromSeconds(delay_seconds), FROM_HERE);
  else
    nbase::ThreadManager::PostTask(service::kThreadMiscGlobal, std::move(task), FROM_HERE);
}

// Prepares a message's file before the upload: finds its extension, places a copy in the
// attachment folder and takes its size. Here job.msg_attach holds the whole message, whose own
// "msg_attach" member is the attachment text.
void UlkManager::BackupUploadAttachment(UploadData job) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  const std::string message = job.msg_attach;
  const std::string attach = StringOf(FetchValueFromJsonString(message, "msg_attach"));
  const std::string local_path = StringOf(FetchValueFromJsonString(message, "local_res_path"));
  const Json::Value type_value = FetchValueFromJsonString(message, "msg_type");
  // A missing or non-integral type becomes -1, which differs from the file type and so takes the
  // branch below.
  const int32_t type = type_value.isIntegral() ? type_value.asInt() : -1;
  if (std::to_string(type) != kMessageTypeFile) {
    // The extension is looked for in the message, then in the attachment, then in the local path.
    // If none has one, job.file_ext keeps its earlier value.
    std::string ext = StringOf(FetchValueFromJsonString(message, "ext"));
    if (ext.empty())
      ext = StringOf(FetchValueFromJsonString(attach, "ext"));
    if (ext.empty())
      (void)nbase::FilePathExtension(local_path, ext);
    if (!ext.empty())
      job.file_ext = ext;
    std::string canonical;
    const bool exists = GetAttachmentFilePath(attach, type, canonical);
    // Nothing is copied when the message already names the canonical path, which would be copying
    // a file onto itself.
    if (!canonical.empty() && canonical != local_path) {
      // From the file the send opened, when it did: one descriptor. Without
      // a copy the message keeps naming the host's own file.
      if (exists || (job.source ? base::CopyFile(*job.source, base::FilePath(canonical))
                                : nbase::CopyFile(local_path, canonical))) {
        // The message and the job's path change together, so what the host is told matches the
        // file the job names. An already open job.source is left as it is.
        job.msg_attach = ReplaceValueInJsonString(message, "local_res_path", canonical, true);
        job.file_path = canonical;
      } else {
        YLOG_ERR("[ulk]attachment not copied into its folder: {0}") << job.task_id;
      }
    }
  }
  // An open source gives its own size, which belongs to the bytes to be sent even if the path has
  // since come to name another file.
  job.file_size = job.source ? job.source->size() : nbase::GetFileSize(local_path);
  UploadAttachment(std::move(job), 0);
}

// Reports a failure with just the fields that identify the job: call id, task id, path and
// message. The parameter lives on the stack, so a completion must copy what it wants to keep.
// Without a completion the failure goes unreported.
void UlkManager::ErrorTask(const UploadData& job, int code) {
  if (!job.complete_cb)
    return;
  UploadCompletedCallbackParam param;
  param.res_code = code;
  param.upload_data.call_id = job.call_id;
  param.upload_data.task_id = job.task_id;
  param.upload_data.file_path = job.file_path;
  param.upload_data.msg_attach = job.msg_attach;
  job.complete_cb(&param);
}

// Takes a token for the job's scene and passes the job on to the quick-transfer check. While the
// token cache has none ready, it posts itself again with `attempt` raised by one.
void UlkManager::UploadAttachment(UploadData job, int attempt) {
  service::IMiscService* misc = Misc();
  if (!misc) {
    // Without an account no scene has a token.
    ErrorTask(job, kResNotLogined);
    return;
  }
  // The file is opened before a token is taken: one that cannot be read (no
  // regular file, no descriptor left) would spend a token of the scene on
  // each try, and the uploads behind it would find none.
  if (!job.OpenSource()) {
    ErrorTask(job, kResUploadError);
    return;
  }
  base::core::Property token;
  // An answer of 0 means a token was fetched. An answer of 1 is refused at once, except for a
  // built-in scene on its first attempt; other answers lead to a retry.
  const int answer = misc->FetchUlkToken(token, job.upload_tag);
  // The built-in scenes are set up by the first upload that needs them; until
  // their tokens arrive the cache answers as an empty one.
  const bool builtin = job.upload_tag == service::kPROFILE_TOKEN_TAG ||
                       job.upload_tag == service::kIMRESOURCE_TOKEN_TAG || job.upload_tag == service::kSYSTEM_TOKEN_TAG;
  // The first attempt asks for the cache to be set up and then falls through to the retry below.
  // If attempt 1 still gets answer 1, the job is refused, so a job asks for the set-up at most
  // once.
  if (answer == 1 && builtin && attempt == 0) {
    misc->Invoke_InitUlkCache({}, nullptr);
  } else if (answer == 1) {
    ErrorTask(job, kResUploadRefused);
    return;
  }
  if (answer != 0) {
    // The limit is tested before a retry is posted, so a limit of 3 would allow four fetches,
    // attempts 0 to 3, before the refusal.
    if (attempt >= kULKTOKENEMPTYMAXTRYTIMES) {
      ErrorTask(job, kResUploadRefused);
      return;
    }
    nbase::ThreadManager::PostDelayedTask(service::kThreadCore, ToWeakCallback([this, job, attempt]() mutable {
                                            UploadAttachment(std::move(job), attempt + 1);
                                          }),
                                          base::TimeDelta::FromMilliseconds(kTokenRetryMs), FROM_HERE);
    return;
  }
  // Carries the fetched token through the quick-transfer steps. `quick` true means the store
  // already has the content and the host is answered without a transfer; false sends the file with
  // this token.
  auto continuation = ToWeakCallback([this, token](bool quick, UploadData ready, const std::string& url) {
    if (quick)
      Invoke_QuickTransCallback(std::move(ready), url);
    else
      DoHttpUpload(std::move(ready), token);
  });
  IsConfigQuickUpLoad(std::move(job), token, continuation);
}

// Decides whether to ask for a quick transfer. Being switched off, a small file or a missing
// helper thread just leads to the normal upload; only a source that cannot be opened or read ends
// the job with an error.
void UlkManager::IsConfigQuickUpLoad(UploadData job, base::core::Property token, TokenContinuation continuation) {
  if (!quick_trans_.load()) {
    YLOG_APP("[ulk]IsConfigQuickUpLoad is not support");
    continuation(false, std::move(job), std::string());
    return;
  }
  // A size of 0 stands for "not known yet" and is read from the path. The result serves this test
  // and is not stored in the job.
  const int64_t size = job.file_size != 0 ? job.file_size : nbase::GetFileSize(job.file_path);
  const uint64_t threshold = quick_trans_threshold_.load();
  // Compared as signed numbers, so a negative size counts as small. With a threshold of 1000, a
  // file of 999 bytes uploads normally and one of 1000 goes on to the digest.
  if (size < static_cast<int64_t>(threshold)) {
    YLOG_APP("[ulk]IsConfigQuickUpLoad file size:{0} exceed threshold {1}") << size << threshold;
    continuation(false, std::move(job), std::string());
    return;
  }
  // Loads its own reference atomically, so the thread object stays alive until the task is posted
  // even if the member is replaced meanwhile.
  auto thread = std::atomic_load(&helper_thread_);
  // The step copies the job and the continuation instead of moving them, because the fallback
  // below still needs both when there is no thread to run it.
  auto step = ToWeakCallback([this, job, token, continuation]() mutable {
    // The digest is read through the descriptor the upload then reads its
    // blocks from: the source is opened once.
    if (!job.OpenSource()) {
      ErrorTask(job, kResUploadError);
      return;
    }
    // A digest already in the job is reused; otherwise the whole file is read here, on the helper
    // thread.
    if (job.file_md5.empty() && !nbase::CalculateFileMd5(*job.source, job.file_md5)) {
      YLOG_ERR("[ulk]upload source unreadable: {0}") << job.task_id;
      ErrorTask(job, kResUploadError);
      return;
    }
    InvokeQuickTrans(std::move(job), std::move(token), std::move(continuation));
  });
  if (!thread || !thread->task_runner()) {
    continuation(false, std::move(job), std::string());
    return;
  }
  thread->task_runner()->PostTask(FROM_HERE, std::move(step));
}

void UlkManager::InvokeQuickTrans(UploadData job, base::core::Property token, TokenContinuation continuation) {
  // The service is tested again because it may have gone while the digest was computed. The upload
  // then goes on with the token the continuation holds.
  service::IMiscService* misc = Misc();
  if (!misc) {
    continuation(false, std::move(job), std::string());
    return;
  }
  // The job travels in the answer's closure (the continuation holds the
  // token): nothing is left behind when no answer comes.
  (void)token;
  base::core::Property request;
  request.put_string(service::kQuickTransTagMd5, job.file_md5);
  YLOG_APP("[UlkManager][InvokeQuickTrans]ulk.quick trans filepath:{0},md5:{1}") << job.file_path << job.file_md5;
  misc->Invoke_GetQuickTransInfo(request, nullptr,
                                 ToWeakCallback([this, job, continuation](base::core::IAsynCallbackParam* reply) {
                                   QuickTransCallback(continuation, job, reply);
                                 }));
}

// Turns the answer into the continuation's two cases. It is a hit only with code 200 and a URL; a
// wrong answer type, another code or an empty URL falls back to the normal upload.
void UlkManager::QuickTransCallback(const TokenContinuation& continuation, UploadData job,
                                    base::core::IAsynCallbackParam* reply) {
  auto* answer = dynamic_cast<service::QuickTransFileParam*>(reply);
  if (!answer) {
    continuation(false, std::move(job), std::string());
    return;
  }
  if (answer->code != 200) {
    YLOG_APP("[ulk][callback]ulk.quick trans ret code {0}") << answer->code;
    continuation(false, std::move(job), std::string());
    return;
  }
  const std::string url = answer->bag.get_string(service::kQuickTransTagUrl);
  uint64_t threshold = 0;
  // The new threshold is stored before the URL is tested, so even a miss updates it for later
  // uploads. Text that is no number leaves the old threshold in force.
  if (nbase::StringToUint64(answer->bag.get_string(service::kQuickTransTagThreshold), &threshold))
    quick_trans_threshold_.store(threshold);
  YLOG_APP("[ulk][callback]ulk.quick trans threshold:{0},url={1}") << threshold << url.substr(0, url.find('?'));
  if (url.empty()) {
    continuation(false, std::move(job), std::string());
    return;
  }
  // The message and the continuation get the same decoded URL, so the host sees one address in
  // both.
  const std::string decoded = UriDecode(url);
  if (!job.msg_attach.empty())
    job.msg_attach = WithAttachmentUrl(job.msg_attach, decoded);
  continuation(true, std::move(job), decoded);
}

// Completes an upload for which no bytes were sent. The uploaded size is set to the file's size
// and the code to 200, so the host sees a finished transfer. A resource URL already in the job is
// kept.
void UlkManager::Invoke_QuickTransCallback(UploadData job, const std::string& url) {
  if (!job.complete_cb)
    return;
  if (job.file_size == 0)
    job.file_size = job.source ? job.source->size() : nbase::GetFileSize(job.file_path);
  job.uploaded_size = job.file_size;
  if (job.resource_url.empty())
    job.resource_url = url;
  UploadCompletedCallbackParam param;
  param.res_code = 200;
  param.success = true;
  param.upload_data = job;
  job.complete_cb(&param);
}

// The last step before the transfer engine, shared by resumed uploads, transcoded documents and
// uploads without a quick-transfer hit. It fills the job from the token, writes the log record if
// the job asked to resume, and settles the limits.
void UlkManager::DoHttpUpload(UploadData job, const base::core::Property& token) {
  // Must be read before the job is filled from the token: only a URL present beforehand is kept
  // below in place of the decoded download URL.
  const bool had_resource_url = !job.resource_url.empty();
  std::string download_url = base::core::FillUploadJobFromToken(job, token, hosts_.GetUploadHost());
  // A message's attachment names its object by the decoded URL.
  if (!job.msg_attach.empty() && !StringOf(FetchValueFromJsonString(job.msg_attach, "msg_attach")).empty()) {
    download_url = UriDecode(download_url);
    job.msg_attach = WithAttachmentUrl(job.msg_attach, download_url);
    if (!had_resource_url)
      job.resource_url = download_url;
  }
  YLOG_APP("[http]Http upload start {0}") << job.task_id;
  if (job.continue_trans) {
    // A resumed upload's record exists already (the write then keeps it).
    service::UlkLog log;
    log.uuid = job.task_id;
    // The record's type is 0 for a document upload (upload_type 1) and 1 for the others.
    log.type = job.upload_type == 1 ? 0 : 1;
    log.status = service::kUlkLogStatusUploading;
    log.time = base::extension::GetCurrentTimestampMS();
    if (auto core = service::IYubCore_Get())
      log.account = core->GetUid();
    // OnQueryUploadUlklogCb reads these four keys back. Renaming one here alone would make a later
    // resume start over or lose its context.
    Json::Value position(Json::objectValue);
    position["ulk_bucket"] = job.bucket;
    position["ulk_object"] = job.object;
    position["ulk_header_token"] = job.upload_token;
    position["ulk_context"] = job.context;
    log.ulk_info = base::extension::WriteCompactJson(position);
    Json::Value where(Json::objectValue);
    where["upload_url"] = job.upload_url;
    where["upload_file_path"] = job.file_path;
    log.json_exten = base::extension::WriteCompactJson(where);
    // No callback is given, so the transfer starts without waiting for the record to be written.
    UlklogManager::GetInstance()->WriteLogAsync(log, nullptr);
  }
  job.ResetMaxRetryTimes();
  job.ResetBlockSize(false);
  // The size can still be unknown here, for instance on the resume road, where no earlier step of
  // this class reads it.
  if (job.file_size == 0)
    job.file_size = nbase::GetFileSize(job.file_path);
  YLOG_APP("[http]Send file {0}, size:{1}, max_retry_times:{2}, auto_gear:{3}, begin_gear:{4}")
      << job.task_id << job.file_size << job.max_retry_times << job.auto_gear << job.gear;
  HttpManager::GetInstance()->UploadResourceRange(job);
}

}  // namespace yub
