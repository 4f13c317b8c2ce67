// The upload side of the transfer engine: a file goes to the object store
// block by block, one block in flight, each reply changing the gear.
#include <json/json.h>

#include <memory>
#include <utility>

#include "core/core/json_config_field.h"
#include "core/core/transfer/mime_type.h"
#include "core/core/transfer/transfer_answer_code.h"
#include "core/core/transfer/transfer_engine.h"
#include "extension/file_util/file_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "net/http/curl_http_request.h"
#include "net/http/curl_network_session.h"
#include "net/http/url_session_manager.h"

namespace base {
namespace core {

namespace {

// The store answers a block or an offset query with a small JSON object
// (context, offset, errMsg): anything longer is no such answer, and holding
// it would let a store grow the process without end.
constexpr int64_t kMaxStoreAnswerBytes = 64 * 1024;

bool ParseObject(const std::string& text, Json::Value& out) {
  return !text.empty() && base::extension::ParseJson(text, out) && out.isObject();
}

std::string LowerExtension(const UploadData& job) {
  std::string ext = job.file_ext;
  if (ext.empty()) {
    const size_t dot = job.file_path.find_last_of("./");
    if (dot != std::string::npos && job.file_path[dot] == '.')
      ext = job.file_path.substr(dot);
  }
  for (char& c : ext)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

void TransferEngine::UploadResourceRange(const UploadData& job) {
  UploadData copy = job;
  Json::Value config;
  if (ParseObject(copy.custom_config, config)) {
    YLOG_APP("[http]set custom config, {0}") << copy.custom_config;
    (void)base::core::ReadJsonInteger(config["low_limit"], copy.low_limit);
    (void)base::core::ReadJsonInteger(config["low_time"], copy.low_time);
    (void)base::core::ReadJsonInteger(config["timeout"], copy.timeout);
  }
  // One job per task id at a time: the tables are keyed by it, and a second
  // job would read and end the first one's entry. The running job goes on.
  bool busy = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    busy = !running_uploads_.insert(copy.task_id).second;
    if (!busy)
      upload_stop_requests_.erase(copy.task_id);
  }
  if (busy) {
    YLOG_ERR("[http]upload refused: task {0} is still running") << copy.task_id;
    PostToHelper(
        [this, copy = std::move(copy)] { AnswerUpload(copy, kBusyTaskCode, false, false, std::string(), 0); });
    return;
  }
  const std::string task_id = copy.task_id;
  const bool posted = PostToHelper([this, copy = std::move(copy)] {
    RunStep(
        "upload start", copy.task_id,
        [&] {
          if (copy.file_md5.empty())
            DoCalculateResourceMD5(copy);
          else
            OnCalculateResourceMD5(copy);
        },
        [&] { FailUpload(copy); });
  });
  if (!posted) {
    std::lock_guard<std::mutex> hold(lock_);
    running_uploads_.erase(task_id);
  }
}

void TransferEngine::StopUploadResourceRange(const std::string& task_id) {
  std::lock_guard<std::mutex> hold(lock_);
  upload_stop_requests_.insert(task_id);
  auto it = upload_infos_.find(task_id);
  if (it != upload_infos_.end())
    it->second.is_stopping = true;
}

bool TransferEngine::TakeStopRequest(const std::string& task_id) {
  std::lock_guard<std::mutex> hold(lock_);
  return upload_stop_requests_.count(task_id) > 0;
}

TransferEngine::Md5Outcome TransferEngine::ComputeFileMd5(const UploadData& job, std::string& md5) {
  bool stopped = false;
  // A large file takes a while: a stop asked for meanwhile ends the job here.
  auto stop = [&] { return stopped = TakeStopRequest(job.task_id); };
  if (nbase::CalculateFileMd5(*job.source, md5, stop))
    return Md5Outcome::kDone;
  if (stopped) {
    YLOG_ERR("[http][TransferEngine::DoCalculateResourceMD5] Is Stopping!");
    return Md5Outcome::kStopped;
  }
  YLOG_ERR("[http][TransferEngine::DoCalculateResourceMD5] read error: {0}") << job.file_path;
  return Md5Outcome::kUnreadable;
}

void TransferEngine::DoCalculateResourceMD5(UploadData job) {
  // The read buffer is gone before the first block is read: one block of
  // the upload is in memory at a time.
  if (!job.OpenSource()) {
    FinishUpload(std::move(job), kFileErrorCode, false, false, std::string(), false);
    return;
  }
  switch (ComputeFileMd5(job, job.file_md5)) {
    case Md5Outcome::kDone:
      OnCalculateResourceMD5(std::move(job));
      return;
    case Md5Outcome::kStopped:
      FinishUpload(std::move(job), kStoppedCode, false, true, std::string(), false);
      return;
    case Md5Outcome::kUnreadable:
      FinishUpload(std::move(job), kFileErrorCode, false, false, std::string(), false);
      return;
  }
}

void TransferEngine::OnCalculateResourceMD5(UploadData job) {
  if (job.continue_trans && !job.context.empty())
    DoCheckResourceCacheHit(std::move(job));
  else
    DoCacheUploadResource(std::move(job));
}

void TransferEngine::DoCheckResourceCacheHit(UploadData job) {
  auto respond = ToWeakCallback([this, job](const std::shared_ptr<std::string>& body, bool, int) {
    RunStep("upload offset", job.task_id, [&] { OnCheckResourceCacheHit(job, body ? *body : std::string()); },
            [&] { FailUpload(job); });
  });
  auto request = ApplyNetworkSettings(
      std::make_shared<net::CurlHttpRequest>(job.context_query_url, net::CurlHttpRequest::ResponseCallback(respond)));
  if (job.timeout != -1)
    request->SetTimeout(job.timeout);
  request->SetMaxBodySize(kMaxStoreAnswerBytes);
  request->add_header_field(job.headers);
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID)
    DoCacheUploadResource(std::move(job));
}

void TransferEngine::OnCheckResourceCacheHit(UploadData job, const std::string& body) {
  Json::Value reply;
  if (ParseObject(body, reply)) {
    int64_t offset = 0;
    (void)base::core::ReadJsonInteger(reply[kUploadResKeyOffset], offset);
    if (offset > 0 && AddFileHandle(job)) {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = upload_infos_.find(job.task_id);
      if (it != upload_infos_.end() && it->second.file && offset <= it->second.file_size)
        it->second.offset = offset;
    }
  } else {
    YLOG_ERR("[http][TransferEngine::OnCheckResourceCacheHit] Json parse error! content size:{0}") << body.size();
  }
  DoCacheUploadResource(std::move(job));
}

bool TransferEngine::AddFileHandle(UploadData& job) {
  if (!job.OpenSource())
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  CacheUploadFileInfo& info = upload_infos_[job.task_id];
  info.file_path = job.file_path;
  info.file = job.source;
  info.file_md5 = job.file_md5;
  info.file_size = job.source->size();
  info.is_stopping = info.is_stopping || upload_stop_requests_.count(job.task_id) > 0;
  // A file reopened after a failed block goes on where the store left off.
  if (info.offset > info.file_size)
    info.offset = 0;
  return true;
}

bool TransferEngine::ReadNextBlock(const UploadData& job, std::string& block, int64_t& offset, bool& last) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = upload_infos_.find(job.task_id);
  if (it == upload_infos_.end() || !it->second.file)
    return false;
  CacheUploadFileInfo& info = it->second;
  const int64_t read = info.file->ReadAt(info.offset, &block[0], static_cast<int64_t>(block.size()));
  if (read < 0) {
    YLOG_ERR("[http]upload source unreadable at {0} (cut shorter?): {1}") << info.offset << job.task_id;
    return false;
  }
  const size_t count = static_cast<size_t>(read);
  block.resize(count);
  offset = info.offset;
  if (count == 0)
    YLOG_WAR("[http][TransferEngine::DoCacheUploadResource] read file block empty({0}- {1}), id: {2}")
        << info.offset << job.file_size << job.task_id;
  info.delta_upload_size = static_cast<int64_t>(count);
  last = offset + static_cast<int64_t>(count) >= info.file_size || static_cast<int64_t>(count) < job.block_size;
  if (!last && info.is_last_block)
    YLOG_WAR("[http][TransferEngine::DoCacheUploadResource] the last block upload may be  error,try use small block");
  info.is_last_block = last;
  if (job.progress_cb)
    progress_times_.emplace(job.task_id, 0);
  return true;
}

void TransferEngine::DoCacheUploadResource(UploadData job) {
  bool open = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = upload_infos_.find(job.task_id);
    open = it != upload_infos_.end() && it->second.file;
  }
  if (!open && !AddFileHandle(job)) {
    YLOG_ERR("[http][TransferEngine::DoCheckUploadResource] invalid file handle, file_path:{0}") << job.file_path;
    FinishUpload(std::move(job), kFileErrorCode, false, false, std::string(), false);
    return;
  }
  if (TakeStopRequest(job.task_id)) {
    FinishUpload(std::move(job), kStoppedCode, false, true, std::string(), false);
    return;
  }
  std::string block(static_cast<size_t>(job.block_size), '\0');
  int64_t offset = 0;
  bool last = false;
  if (!ReadNextBlock(job, block, offset, last)) {
    YLOG_ERR("[http][TransferEngine::DoCacheUploadResource] no block read, task: {0}") << job.task_id;
    FinishUpload(std::move(job), kFileErrorCode, false, false, std::string(), false);
    return;
  }
  std::string url = job.upload_url;
  if (offset > 0 && !job.context.empty())
    url += "&context=" + job.context;
  url += "&offset=" + std::to_string(offset);
  url += last ? "&complete=true" : "&complete=false";

  auto respond = ToWeakCallback([this, job](const std::shared_ptr<std::string>& body, bool ok, int code) {
    RunStep("upload block", job.task_id,
            [&] { OnCacheUploadBlockCompleted(job, body ? *body : std::string(), ok, code); },
            [&] { FailUpload(job); });
  });
  net::CurlHttpRequest::ProgressCallback progress;
  if (job.progress_cb)
    progress = ToWeakCallback([this, job](double, double uploaded, double, double) { OnUploadProgress(job, uploaded); });
  auto speed = [job](double upload_speed, double) {
    UploadSpeedCallbackParam param(static_cast<int64_t>(upload_speed), job.task_id);
    CallJob(job.speed_cb, &param, false);
  };
  auto transfer_info = [job](double size, double average, double, double) {
    UploadTransferInfoCallbackParam param(static_cast<int64_t>(size), static_cast<int64_t>(average), job.task_id);
    CallJob(job.transfer_info_cb, &param, false);
  };
  auto request = ApplyNetworkSettings(std::make_shared<net::CurlHttpRequest>(
      url, net::CurlHttpRequest::ResponseCallback(respond), progress, speed, transfer_info, net::kMethodPost));
  // The block is held once, by the request, which frees it when the
  // transfer ends: one block of an upload is in memory at a time.
  request->SetPostFields(std::move(block));
  // A redirect would carry no block (a POST followed as a GET): the store's
  // own answer is judged, and its body bounded.
  request->SetFollowRedirects(false);
  request->SetMaxBodySize(kMaxStoreAnswerBytes);
  for (const auto& [name, value] : job.headers)
    request->AddHeaderField(name, value);
  request->AddHeaderField("Content-Type",
                          job.content_type.empty() ? GetMimeType(LowerExtension(job)) : job.content_type);
  // Without it the client waits for a 100-continue answer before each block.
  request->AddHeaderField("Expect", "");
  if (job.timeout != -1)
    request->SetTimeout(job.timeout);
  if (job.low_limit != -1 && job.low_time != -1)
    request->SetLowSpeed(job.low_limit, job.low_time);
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID) {
    YLOG_ERR("[http]upload block not started: {0}") << job.task_id;
    FinishUpload(std::move(job), kFileErrorCode, false, false, std::string(), true);
  }
}

void TransferEngine::OnCacheUploadBlockCompleted(UploadData job, const std::string& body, bool ok, int code) {
  CacheUploadFileInfo info;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = upload_infos_.find(job.task_id);
    if (it != upload_infos_.end())
      info = it->second;
    info.is_stopping = info.is_stopping || upload_stop_requests_.count(job.task_id) > 0;
  }
  // Stored only on a 200 (or 201) answer whose body is a JSON object without
  // "errMsg": a 500 with "{}" lost the block however its body reads, and
  // another success status says it was not stored (202 not yet, 204 with
  // nothing to say, 206 a part of something).
  Json::Value reply;
  bool accepted = false;
  if (!ok || (code != 200 && code != 201)) {
    YLOG_ERR("[http][TransferEngine::OnCacheUploadBlockCompleted] error ({0})") << code;
  } else if (!ParseObject(body, reply)) {
    YLOG_ERR("[http][TransferEngine::OnCacheUploadBlockCompleted] Json parse error! content({0}):{1}") << code << body;
  } else if (reply[kUploadResKeyError].isString() && !reply[kUploadResKeyError].asString().empty()) {
    YLOG_ERR("[http][TransferEngine::OnCacheUploadBlockCompleted] error info:({0}){1}") << code << body;
  } else {
    accepted = true;
  }
  UploadData next = job;
  if (accepted && info.is_last_block) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = upload_infos_.find(job.task_id);
    if (it != upload_infos_.end())
      it->second.offset += it->second.delta_upload_size;
  }
  if (accepted && info.is_last_block) {
    if (job.continue_trans)
      OnUploadLogStatus(job, UploadLogStatus::kCompleted);
    FinishUpload(std::move(next), code, true, false, body, false);
    return;
  }
  if (accepted) {
    if (next.context.empty() && reply[kUploadResKeyContext].isString()) {
      next.context = reply[kUploadResKeyContext].asString();
      if (job.continue_trans)
        OnUploadContext(next);
    }
    if (info.is_stopping) {
      if (job.continue_trans)
        OnUploadLogStatus(job, UploadLogStatus::kStopped);
      FinishUpload(std::move(next), kStoppedCode, true, true, body, false);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = upload_infos_.find(job.task_id);
      if (it != upload_infos_.end())
        it->second.offset += it->second.delta_upload_size;
    }
    if (next.auto_gear) {
      next.AddGear();
      set_max_gear(next.gear);
      YLOG_PRO("#############{0}, current_gear:{1}") << next.task_id << next.gear;
    }
    DoCacheUploadResource(std::move(next));
    return;
  }
  if (info.is_stopping) {
    if (job.continue_trans)
      OnUploadLogStatus(job, UploadLogStatus::kStopped);
    FinishUpload(std::move(next), kStoppedCode, false, true, body, false);
    return;
  }
  if (job.continue_trans)
    OnUploadLogStatus(job, UploadLogStatus::kFailed);
  if (next.auto_gear) {
    next.ReduceGear();
    set_max_gear(next.gear);
  }
  FinishUpload(std::move(next), code, false, false, body, true);
}

void TransferEngine::OnUploadProgress(const UploadData& job, double uploaded) {
  if (!job.progress_cb || !ProgressDue(job.task_id))
    return;
  int64_t total = 0;
  int64_t done = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = upload_infos_.find(job.task_id);
    if (it == upload_infos_.end())
      return;
    total = it->second.file_size;
    done = it->second.offset + static_cast<int64_t>(uploaded);
  }
  UploadProgressCallbackParam param(total, done, job.task_id);
  CallJob(job.progress_cb, &param, false);
}

void TransferEngine::FinishUpload(UploadData job, int32_t code, bool success, bool stopped, const std::string& body,
                               bool keep_entry) {
  int64_t file_size = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = upload_infos_.find(job.task_id);
    if (it != upload_infos_.end()) {
      job.uploaded_size = it->second.offset;
      file_size = it->second.file_size;
      // A failed upload keeps its offset (this entry's hold on the file let
      // go) for the job sent in again; every other end leaves the tables.
      if (keep_entry)
        it->second.file.reset();
      else
        upload_infos_.erase(it);
    }
    progress_times_.erase(job.task_id);
    upload_stop_requests_.erase(job.task_id);
    // Ended before its answer: a job of this id sent from the answer (a
    // retry) is a new one.
    running_uploads_.erase(job.task_id);
  }
  AnswerUpload(job, code, success, stopped, body, file_size);
}

void TransferEngine::AnswerUpload(const UploadData& job, int32_t code, bool success, bool stopped,
                                  const std::string& body, int64_t file_size) {
  if (success && !stopped && job.progress_cb) {
    UploadProgressCallbackParam done(file_size, file_size, job.task_id);
    CallJob(job.progress_cb, &done, false);
  }
  UploadCompletedCallbackParam param;
  param.res_code = code;
  param.success = success;
  param.stopped = stopped;
  param.response = body;
  param.upload_data = job;
  if (job.complete_cb) {
    CallJob(job.complete_cb, &param, true);
    return;
  }
  // The global callback is a host's: it hears the host's code, never the
  // engine's raw one (a refused block's 200 included).
  std::shared_ptr<const GlobalUploadCallback> global = std::atomic_load(&global_upload_cb_);
  const int32_t host_code = UploadAnswerCode(param);
  CallJob(
      [&](IAsynCallbackParam*) {
        if (global)
          (*global)(host_code, std::string(), job.call_id, job.task_id);
      },
      nullptr, true);
}

void TransferEngine::FailUpload(UploadData job) {
  if (job.continue_trans)
    OnUploadLogStatus(job, UploadLogStatus::kFailed);
  FinishUpload(std::move(job), kStepFailedCode, false, false, std::string(), true);
}

}  // namespace core
}  // namespace base
