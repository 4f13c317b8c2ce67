// The download road of the object-storage manager: jobs from messages or
// URLs, safe URLs exchanged for their origin, and the end of a download
// (expiry, retries, the move into place).
#include <json/json.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/regular_file.h"
#include "core/core/global_config.h"
#include "core/core/system_info.h"
#include "core/core/transfer/transfer_answer_code.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/attachment_dir.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

constexpr int32_t kResourceType = 1000;
constexpr int32_t kFileMessageType = 6;
constexpr int kTimeoutCode = 28;
constexpr int kPartialFileCode = 18;
constexpr int kAbortedCode = 2;
constexpr int kMaxRetries = 1;  // retries made while the count is at most this

std::string StringOf(const Json::Value& value) {
  return value.isString() ? value.asString() : std::string();
}

// The query's pieces split at "&" and "=": (first, last) of each piece with
// a "=", a piece without one maps its text to itself. `first_wins` keeps
// the first value of a repeated name.
std::map<std::string, std::string> QueryPairs(const std::string& url, bool whole_without_mark, bool first_wins) {
  std::map<std::string, std::string> pairs;
  const size_t mark = url.find('?');
  if (mark == std::string::npos && !whole_without_mark)
    return pairs;
  const std::string query = mark == std::string::npos ? url : url.substr(mark + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos)
      end = query.size();
    const std::string piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty())
      continue;
    const size_t first = piece.find('=');
    const size_t last = piece.rfind('=');
    std::string name = first == std::string::npos ? piece : piece.substr(0, first);
    std::string value = last == std::string::npos ? piece : piece.substr(last + 1);
    if (name.empty())
      continue;
    if (first_wins)
      pairs.emplace(std::move(name), std::move(value));
    else
      pairs[std::move(name)] = std::move(value);
  }
  return pairs;
}

// The room a declared attachment size gets: 1/64 of it and 4 KiB.
int64_t DeclaredSizeMargin(int64_t declared) { return declared / 64 + 4096; }

bool Exists(const std::string& path) {
  return !path.empty() && base::PathExists(base::FilePath(path));
}

// Ends a job that never started a transfer: its completion hears `code` as
// the end of the download.
void Refuse(const DownloadData& job, int code) {
  if (!job.complete_cb)
    return;
  DownloadCompletedCallbackParam param;
  param.res_code = code;
  param.download_data = job;
  job.complete_cb(&param);
}

}  // namespace

std::string UlkManager::JobPathFor(const std::string& final_path, int64_t expected_size) {
  return expected_size > 0 ? final_path : GetAttachmentTmpFilePath(final_path);
}

std::string UlkManager::FinalPathOf(const DownloadData& job) {
  return job.expected_size > 0 ? job.save_path : GetAttachmentFilePath(job.save_path);
}

void UlkManager::InvokeDownloadAttachment(const std::string& message, const std::string& json_extension,
                                          TransferCallback progress, TransferCallback complete, TransferCallback speed,
                                          TransferCallback transfer_info) {
  Json::Value parsed;
  if (!ParseJsonString(message, parsed) || !parsed.isObject()) {
    YLOG_WAR("[http]InvokeDownloadAttachment json parse error {0} ") << message.size();
    // A text that names no attachment is refused as a message without a
    // URL is: the host waits for this one answer.
    DownloadData unread;
    unread.complete_cb = std::move(complete);
    Refuse(unread, kResMsgNotConvertible);
    return;
  }
  InvokeDownloadAttachmentV2(parsed, json_extension, std::move(progress), std::move(complete), std::move(speed),
                             std::move(transfer_info));
}

void UlkManager::InvokeDownloadAttachmentV2(const Json::Value& message, const std::string& json_extension,
                                            TransferCallback progress, TransferCallback complete,
                                            TransferCallback speed, TransferCallback transfer_info) {
  const std::string attach = StringOf(message["msg_attach"]);
  const int32_t type = message["msg_type"].isIntegral() ? message["msg_type"].asInt() : -1;
  std::string local_path = StringOf(message["local_res_path"]);
  if (local_path.empty())
    (void)GetAttachmentFilePath(attach, type, local_path);
  DownloadData job;
  job.talk_id = StringOf(message["talk_id"]);
  if (job.talk_id.empty())
    job.talk_id = GetTalkId(message);
  job.res_id = StringOf(message["res_id"]);
  if (job.res_id.empty())
    job.res_id = StringOf(message["client_msg_id"]);
  job.url = StringOf(FetchValueFromJsonString(attach, "url"));
  job.custom_config = json_extension;
  job.msg_json = message.toStyledString();
  // A peer's attachment is bounded by the size its message declares (with a
  // little room for a store that counts differently) and always by the
  // host's limit: a message cannot make the library fill the disk.
  const Json::Value size = FetchValueFromJsonString(attach, "size");
  const int64_t declared = size.isIntegral() && size.asInt64() > 0 ? size.asInt64() : 0;
  const int64_t limit = base::core::GlobalConfig::GetInstance()->attachment_download_max_size_;
  const int64_t margin = DeclaredSizeMargin(declared);
  job.max_size = declared > 0 && declared <= limit - margin ? declared + margin : limit;
  if (type == kFileMessageType)
    job.expected_size = declared;
  // What a resume the store names no object for is checked against.
  job.declared_md5 = StringOf(FetchValueFromJsonString(attach, "md5"));
  job.save_path = local_path.empty() ? std::string() : JobPathFor(local_path, job.expected_size);
  job.progress_cb = std::move(progress);
  job.complete_cb = std::move(complete);
  job.speed_cb = std::move(speed);
  job.transfer_info_cb = std::move(transfer_info);
  InvokeDownloadAttachment(std::move(job), 0);
}

void UlkManager::InvokeDownloadAttachment(DownloadData job, int delay_seconds) {
  if (!job.complete_cb)
    job.complete_cb =
        ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackDownloadAttachment(param); });
  if (job.save_path.empty()) {
    // Named after the URL's MD5 text: nothing of the URL becomes a path.
    std::string folder;
    if (CreateAttachmentDir(kResourceType, folder))
      job.save_path = JobPathFor(folder + base::core::GetMD5(job.url), job.expected_size);
  }
  auto task = ToWeakCallback([this, job]() mutable { DownloadAttachment(std::move(job)); });
  if (delay_seconds != 0)
    nbase::ThreadManager::PostDelayedTask(service::kThreadCore, std::move(task),
                                          Timing().download_retry_unit * delay_seconds, FROM_HERE);
  else
    nbase::ThreadManager::PostTask(service::kThreadCore, std::move(task), FROM_HERE);
}

void UlkManager::DownloadAttachment(DownloadData job) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YLOG_APP("[http]http-download {0} start") << job.res_id;
  // Only the web's schemes are fetched (a peer's "file:" URL reads no local
  // file), and only into a file of the user folder or the host's choice.
  if (!IsHttpUrl(job.url) || job.save_path.empty()) {
    YLOG_ERR("[http]http-download {0} refused: no web URL or no place to write") << job.res_id;
    Refuse(job, kResMsgNotConvertible);
    return;
  }
  if (!IsSafeURL(job.url)) {
    HttpManager::GetInstance()->DownloadResourceRange(job, -1);
    return;
  }
  const bool sent = MiscManager::GetInstance()->InvokeSafeURLToOriginURL(
      job.url, ToWeakCallback([job](bool ok, int code, const std::string& origin) mutable {
        if (!ok) {
          Refuse(job, code);
          return;
        }
        if (!IsHttpUrl(origin)) {
          Refuse(job, kResMsgNotConvertible);
          return;
        }
        job.url = origin;
        HttpManager::GetInstance()->DownloadResourceRange(job, -1);
      }));
  // Without the misc service (before a login) no answer would ever come: the
  // job ends here instead, with the reason (20001 before a login).
  if (!sent) {
    tools::AbsentServiceAnswer absent;
    Refuse(job, absent.code());
  }
}

UlkManager::DownloadOutcome UlkManager::SettleDownload(const DownloadCompletedCallbackParam& param,
                                                       FailurePolicy policy) {
  const DownloadData& job = param.download_data;
  DownloadOutcome outcome;
  outcome.final_path = FinalPathOf(job);
  const int code = param.res_code;
  uint64_t create_time = 0;
  uint64_t survival_time = 0;
  if (code == 404 && IsResourceExpired(job.url, create_time, survival_time)) {
    YLOG_APP(
        "[http]inner http-download {0}({1}) return {2}, expired true createtime {3} survival_time {4} nowtime {5}.")
        << job.res_id << job.url.substr(0, job.url.find('?')) << code << create_time << survival_time
        << static_cast<uint64_t>(time(nullptr));
    outcome.code = kResResourceExpired;
    if (Exists(job.save_path) && job.save_path != outcome.final_path)
      (void)base::DeleteFile(base::FilePath(job.save_path), false);
    return outcome;
  }
  // A resumed file that is not the one declared is not tried again: the
  // object is no longer the one its declaration names.
  if (!param.success && !param.digest_mismatch &&
      (code == kPartialFileCode || code == kTimeoutCode || code == HttpManager::kIncompleteCode || param.name_taken) &&
      job.retry_count <= kMaxRetries) {
    DownloadData again = job;
    ++again.retry_count;
    YLOG_APP("[http]inner http-download {0}({1}) return {2}, retry the {3} time.")
        << job.res_id << job.url.substr(0, job.url.find('?')) << code << again.retry_count;
    InvokeDownloadAttachment(std::move(again), again.retry_count);
    outcome.retried = true;
    return outcome;
  }
  // Only a whole file is a download (the engine answers 200 for it alone):
  // an error page or a part saved by a plain GET, a stop or a failure never
  // reach the final path.
  const bool whole = param.success && !param.stopped && code == 200;
  const bool stopped = param.stopped || code == HttpManager::kStoppedCode;
  outcome.success = whole || (stopped && param.success);
  outcome.code = code;
  if (!whole && !stopped) {
    outcome.code =
        policy == FailurePolicy::kAllFailuresAre408 ? int32_t{kResTimeoutError} : base::core::FailedTransferCode(code);
    if (outcome.code != code)
      YLOG_ERR("[http]http-download {0}({1}) error finally {2}")
          << job.res_id << job.url.substr(0, job.url.find('?')) << code;
  }
  if (code == kAbortedCode && param.stopped)
    outcome.code = kResDownloadStopped;
  if (whole && job.save_path != outcome.final_path) {
    // Only the regular file the engine wrote replaces the host's file, known
    // by its id: an entry put at the temporary name meanwhile (a symbolic or
    // hard link) is refused and the host's file kept, or, when it slipped in
    // at the rename itself, removed from the host's path.
    if (!base::MoveRegularFile(base::FilePath(job.save_path), base::FilePath(outcome.final_path), param.file_id)) {
      YLOG_ERR("[http]downloaded file not moved into place: {0}") << job.res_id;
      outcome.success = false;
      outcome.code = HttpManager::kFileErrorCode;
    }
  } else if (!whole && job.save_path != outcome.final_path && Exists(job.save_path)) {
    (void)base::DeleteFile(base::FilePath(job.save_path), false);
  }
  return outcome;
}

void UlkManager::CallbackDownloadAttachment(base::core::IAsynCallbackParam* param) {
  auto* done = dynamic_cast<DownloadCompletedCallbackParam*>(param);
  if (!done)
    return;
  const DownloadOutcome outcome = SettleDownload(*done, FailurePolicy::kAllFailuresAre408);
  if (outcome.retried)
    return;
  const DownloadData& job = done->download_data;
  InvokeDownloadCb(outcome.success, outcome.code, outcome.final_path, job.talk_id, job.res_id);
}

void UlkManager::InvokeStopDownloadAttachment(const std::string& message) {
  Json::Value parsed;
  if (!ParseJsonString(message, parsed) || !parsed.isObject()) {
    YLOG_WAR("[http]InvokeStopDownloadAttachment json parse error{0} ") << message.size();
    return;
  }
  std::string id = StringOf(parsed["res_id"]);
  if (id.empty())
    id = StringOf(parsed["client_msg_id"]);
  HttpManager::GetInstance()->StopDownloadResourceRange(id);
}

void UlkManager::InvokeStopDownloadAttachmentByResID(const std::string& res_id) {
  if (res_id.empty()) {
    YLOG_WAR("[http]InvokeStopDownloadAttachmentByResID id empty");
    return;
  }
  HttpManager::GetInstance()->StopDownloadResourceRange(res_id);
}

void UlkManager::InvokeSafeURLToOriginURL(const std::string& url, OriginUrlCallback callback) {
  // Without the misc service (before a login) nothing is asked: the host
  // hears why instead of waiting for an exchange that never starts.
  if (!MiscManager::GetInstance()->InvokeSafeURLToOriginURL(url, callback) && callback) {
    tools::AbsentServiceAnswer absent;
    callback(false, absent.code(), std::string());
  }
}

bool UlkManager::IsSafeURL(const std::string& url) const {
  std::string lower = url;
  for (char& c : lower)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const auto pairs = QueryPairs(lower, true, true);
  auto it = pairs.find("_im_url");
  return it != pairs.end() && std::atoi(it->second.c_str()) % 2 != 0;
}

bool UlkManager::IsResourceExpired(const std::string& url, uint64_t& create_time, uint64_t& survival_time) {
  const auto pairs = QueryPairs(url, false, false);
  auto create = pairs.find("createTime");
  auto survival = pairs.find("survivalTime");
  if (create == pairs.end() || survival == pairs.end() || create->second == create->first ||
      survival->second == survival->first)
    return false;
  if (!nbase::StringToUint64(create->second, &create_time) || !nbase::StringToUint64(survival->second, &survival_time))
    return false;
  return static_cast<uint64_t>(time(nullptr)) > create_time + survival_time;
}

}  // namespace yub
