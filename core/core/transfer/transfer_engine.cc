// The transfer engine's lifetime, its common request settings and its download side;
// the upload side is in http_manager_upload.cc.
#include "core/core/transfer/transfer_engine.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/regular_file.h"
#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/transfer/resume_state.h"
#include "extension/encrypt/md5.h"
#include "extension/file_util/file_util.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "net/http/curl_http_request.h"
#include "net/http/curl_network_session.h"
#include "net/http/url_session_manager.h"
#include "net/proxy/proxy_conf.h"

namespace base {
namespace core {

namespace {

constexpr char kTmpSuffix[] = ".tmp";
constexpr char kCfgSuffix[] = ".cfg";

// Whether the job of the step running on this thread has had its answer.
thread_local bool job_answered = false;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool FileExists(const std::string& path) { return base::PathExists(base::FilePath(path)); }

void RemoveFile(const std::string& path) { (void)base::DeleteFile(base::FilePath(path), false); }

// The bytes a side file beside the host's path holds; -1 when the name is
// not a regular file (a link planted there is not followed).
int64_t SizeOf(const std::string& path) {
  int64_t size = -1;
  return base::GetRegularFileSize(base::FilePath(path), &size) ? size : -1;
}

// The empty data file the range sink fills from its start: its length is
// what it holds, so a stored count it cannot back is seen.
FILE* CreateDataFile(const std::string& path) { return base::CreateNewRegularFile(base::FilePath(path), false); }

// Whether a kept state of `stored` bytes may go on: the data file holds at
// least that many and no more than the download's size.
bool StateFits(int64_t stored, int64_t held, int64_t expected) {
  return stored >= 0 && held >= stored && held <= expected;
}

// The HTTP client's own numbers for a body it could not store, as the
// library's codes: a write that failed (a full disk) and a body past its
// bound; and its number for an answer to a range that started elsewhere.
constexpr int kClientWriteError = 23;
constexpr int kClientRangeError = 33;
constexpr int kClientTooLarge = 63;
constexpr int kRangeNotSatisfiable = 416;

int32_t DownloadCodeOf(bool ok, int code) {
  if (ok)
    return code;
  if (code == kClientWriteError)
    return TransferEngine::kFileErrorCode;
  if (code == kClientTooLarge)
    return TransferEngine::kTooLargeCode;
  return code;
}

// What a finished plain download came to: only a 200 carries the whole
// resource. Another success status (a 206 to a request that named no range,
// a 204) brought no whole file, also when its body could not be stored (the
// HTTP client then reports that status, not its own number); an error
// status is the server's answer.
int32_t PlainDownloadCodeOf(bool ok, int code) {
  if (code >= 200 && code < 300 && code != 200)
    return TransferEngine::kIncompleteCode;
  return DownloadCodeOf(ok, code);
}

// The declared MD5 as lower-case hex; empty unless it is 32 hex digits.
std::string DeclaredDigest(const DownloadData& job) {
  std::string digest = job.declared_md5;
  if (digest.size() != 32)
    return std::string();
  for (char& c : digest) {
    if (!isxdigit(static_cast<unsigned char>(c)))
      return std::string();
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return digest;
}

// Whether the data file at `path`, while it is still the file `id` names,
// holds bytes of MD5 `digest`; false too when it cannot be read.
bool DataFileHasDigest(const std::string& path, const base::RegularFileId& id, const std::string& digest) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(base::OpenRegularFile(base::FilePath(path), false), &fclose);
  if (!file)
    return false;
  const base::RegularFileId opened = base::RegularFileIdOf(file.get());
  if (!opened.valid || !id.valid || opened.device != id.device || opened.inode != id.inode)
    return false;
  base::extension::md5context_s context;
  base::extension::md5init(&context);
  std::string piece(256 * 1024, '\0');
  size_t n = 0;
  while ((n = fread(&piece[0], 1, piece.size(), file.get())) > 0)
    base::extension::md5update(&context, reinterpret_cast<const unsigned char*>(piece.data()),
                               static_cast<unsigned long>(n));
  if (ferror(file.get()))
    return false;
  unsigned char raw[16];
  base::extension::md5final(raw, &context);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : raw) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text == digest;
}

bool ParseObject(const std::string& text, Json::Value& out) {
  return !text.empty() && base::extension::ParseJson(text, out) && out.isObject();
}

// The speed and the end-of-request figures of a download, for the job's
// callbacks (none when the job has none).
net::CurlHttpRequest::SpeedCallback DownloadSpeedOf(const DownloadData& job) {
  if (!job.speed_cb)
    return nullptr;
  return [job](double, double download_speed) {
    DownloadSpeedCallbackParam param(static_cast<int64_t>(download_speed), job.res_id);
    TransferEngine::CallJob(job.speed_cb, &param, false);
  };
}

net::CurlHttpRequest::TransferInfoCallback DownloadInfoOf(const DownloadData& job) {
  if (!job.transfer_info_cb)
    return nullptr;
  return [job](double, double, double size, double average) {
    DownloadTransferInfoCallbackParam param(static_cast<int64_t>(size), static_cast<int64_t>(average), job.res_id);
    TransferEngine::CallJob(job.transfer_info_cb, &param, false);
  };
}

}  // namespace

TransferEngine::TransferEngine() { Init(); }

TransferEngine::~TransferEngine() { Cleanup(); }

void TransferEngine::OnUploadLogStatus(const UploadData&, UploadLogStatus) {}

void TransferEngine::OnUploadContext(const UploadData&) {}

void TransferEngine::Init() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    upload_infos_.clear();
    upload_stop_requests_.clear();
    running_uploads_.clear();
    progress_times_.clear();
    download_request_ids_.clear();
    download_stop_flags_.clear();
  }
  Cleanup();
  auto thread = std::make_shared<nbase::FrameworkThread>("yub_http_helper_thread");
  if (!thread->Start() || !thread->WaitUntilThreadStarted())
    return;
  std::lock_guard<std::mutex> hold(thread_lock_);
  helper_thread_ = std::move(thread);
}

void TransferEngine::Cleanup() {
  std::shared_ptr<nbase::FrameworkThread> stopping;
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    stopping.swap(helper_thread_);
  }
  // Joined outside the lock: a step still running there may post again (and
  // finds no thread).
  if (stopping)
    stopping->Stop();
}

bool TransferEngine::PostToHelper(std::function<void()> task) {
  scoped_refptr<base::SingleThreadTaskRunner> runner;
  {
    std::lock_guard<std::mutex> hold(thread_lock_);
    if (helper_thread_)
      runner = helper_thread_->task_runner();
  }
  // Between the library's clean-up and its next start-up there is no helper
  // thread; a transfer started then is dropped, not run on a stopped thread.
  if (runner && runner->PostTask(FROM_HERE, ToWeakCallback(std::move(task))))
    return true;
  YLOG_ERR("[http]helper thread not running, transfer step dropped");
  return false;
}

void TransferEngine::RunStep(const char* step, const std::string& id, const std::function<void()>& run,
                             const std::function<void()>& fail) {
  const bool outer = job_answered;
  job_answered = false;
  try {
    run();
  } catch (const std::exception& e) {
    YLOG_ERR("[http]transfer step {0} of {1} failed: {2}") << std::string(step) << id << std::string(e.what());
    if (!job_answered && fail)
      fail();
  } catch (...) {
    YLOG_ERR("[http]transfer step {0} of {1} failed") << std::string(step) << id;
    if (!job_answered && fail)
      fail();
  }
  job_answered = outer;
}

void TransferEngine::CallJob(const TransferCallback& callback, IAsynCallbackParam* param, bool completion) {
  if (completion)
    job_answered = true;
  if (!callback)
    return;
  try {
    callback(param);
  } catch (const std::exception& e) {
    YLOG_ERR("[http]a transfer callback failed: {0}") << std::string(e.what());
  } catch (...) {
    YLOG_ERR("[http]a transfer callback failed");
  }
}

void TransferEngine::FailDownload(const DownloadData& job) {
  DownloadCompletedCallbackParam param;
  param.res_code = kStepFailedCode;
  param.success = false;
  param.download_data = job;
  CallJob(job.complete_cb, &param, true);
}

void TransferEngine::SetGlobalUploadCallback(GlobalUploadCallback callback) {
  std::shared_ptr<const GlobalUploadCallback> next;
  if (callback)
    next = std::make_shared<const GlobalUploadCallback>(std::move(callback));
  std::atomic_store(&global_upload_cb_, std::move(next));
}

std::shared_ptr<net::CurlHttpRequest> TransferEngine::ApplyNetworkSettings(std::shared_ptr<net::CurlHttpRequest> request) {
  if (!request)
    return request;
  const net::ProxyConfig proxy = net::ProxyConf::GetInstance()->GetConfig();
  if (proxy.type != net::kProxyNone && !proxy.host.empty())
    request->SetProxy(proxy);
  switch (base::core::GlobalConfig::GetInstance()->ip_protocol_version_) {
    case 0:
      request->SetIPResolve(1);
      break;
    case 1:
      request->SetIPResolve(2);
      break;
    default:
      request->SetIPResolve(0);
      break;
  }
  return request;
}

bool TransferEngine::ProgressDue(const std::string& id) {
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> hold(lock_);
  auto it = progress_times_.find(id);
  if (it != progress_times_.end() && now - it->second < kProgressIntervalMs)
    return false;
  progress_times_[id] = now;
  return true;
}

void TransferEngine::ApplyDownloadConfig(net::CurlHttpRequest& request, const DownloadData& job, int64_t timeout_ms) {
  Json::Value config;
  if (ParseObject(job.custom_config, config)) {
    YLOG_APP("[http]set custom config, {0}") << job.custom_config;
    // Only a limit the text names replaces the request's own: options that
    // name none must not turn a one-second stall into a failed download.
    int64_t low_limit = 0;
    int64_t low_time = 0;
    if (base::core::ReadJsonInteger(config["low_limit"], low_limit) &&
        base::core::ReadJsonInteger(config["low_time"], low_time) && low_limit > 0 && low_time > 0)
      request.SetLowSpeed(static_cast<long>(low_limit), static_cast<long>(low_time));
    (void)base::core::ReadJsonInteger(config["timeout"], timeout_ms);
  }
  if (timeout_ms != -1)
    request.SetTimeout(static_cast<long>(timeout_ms));
  // A ranged download's file is as long as the job declares: a longer body
  // has nowhere to go.
  int64_t bound = job.max_size;
  if (job.expected_size > 0 && (bound <= 0 || job.expected_size < bound))
    bound = job.expected_size;
  request.SetMaxBodySize(bound);
}

// ---- plain GET into memory ----

bool TransferEngine::HttpDownload(const DownloadData& job, int64_t timeout_ms) {
  auto respond = [job](const std::shared_ptr<std::string>& body, bool ok, int status) {
    HttpDownloadParam param;
    param.talk_id = job.talk_id;
    param.res_id = job.res_id;
    param.url = job.url;
    param.msg_json = job.msg_json;
    RunStep(
        "reply", job.res_id,
        [&] {
          // An error page is no reply: only a 2xx answer counts as one.
          param.res_code = ok && status >= 200 && status < 300 ? 200 : -1;
          param.response = body ? *body : std::string();
          CallJob(job.complete_cb, &param, true);
        },
        [&] {
          param.res_code = kStepFailedCode;
          param.response.clear();
          CallJob(job.complete_cb, &param, true);
        });
  };
  auto request = ApplyNetworkSettings(
      std::make_shared<net::CurlHttpRequest>(job.url, net::CurlHttpRequest::ResponseCallback(respond)));
  request->add_header_field(job.headers);
  ApplyDownloadConfig(*request, job, timeout_ms);
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID) {
    YLOG_ERR("[http]http download not started");
    return false;
  }
  return true;
}

// ---- downloads into a file ----

void TransferEngine::DownloadResourceRange(const DownloadData& job, int64_t timeout_ms) {
  if (job.expected_size < 1) {
    DownloadResource(job, timeout_ms);
    return;
  }
  if (job.max_size > 0 && job.expected_size > job.max_size) {
    // Refused before its file of the declared length is made.
    YLOG_ERR("[http]download {0} declares {1} bytes, above its bound") << job.res_id << job.expected_size;
    DownloadCompletedCallbackParam param;
    param.res_code = kTooLargeCode;
    param.download_data = job;
    CallJob(job.complete_cb, &param, true);
    return;
  }
  PostToHelper([this, job, timeout_ms] {
    RunStep("download start", job.res_id, [&] { DownloadResourceRangeInit(job, timeout_ms); },
            [&] { FailDownload(job); });
  });
}

void TransferEngine::DownloadResourceRangeInit(DownloadData job, int64_t timeout_ms) {
  const std::string tmp = job.save_path + kTmpSuffix;
  const std::string cfg = job.save_path + kCfgSuffix;
  // The kept files are opened once, each only as a regular file of one link
  // (a hard link planted at a name would share an outside file), and the
  // download goes on through these very descriptors: an entry put at a name
  // afterwards is never written.
  OpenFile data(base::OpenRegularFile(base::FilePath(tmp), true), &fclose);
  OpenFile state(base::OpenRegularFile(base::FilePath(cfg), true), &fclose);
  // Only this download's own state goes on: one another URL or size left at
  // the same path would put its bytes into this file.
  // A count the data file does not hold (a forged or damaged state) would
  // leave a hole of zeros in the file: such a state starts over.
  // Stored bytes go on only with the object they are of: a state that does
  // not tell which (the earlier form, or one whose first answer never came)
  // starts over, and so does one whose store named no object, unless the
  // job declares the MD5 the whole file is checked against.
  // A state that stored the whole declared size is no file either: the
  // transfer that stored it never ended (the process did), and the object
  // may go on past that size. It starts over.
  ResumeState kept;
  if (data && state && ReadResumeState(state.get(), job.url, job.expected_size, kept) && kept.validator_known &&
      (!kept.validator.empty() || !DeclaredDigest(job).empty()) &&
      StateFits(kept.stored, base::RegularFileSizeOf(data.get()), job.expected_size)) {
    const int64_t start = kept.stored;
    if (start > 0 && start < job.expected_size) {
      YLOG_APP("[http]Download init resume: id:{0}, start:{1}, file_size:{2}") << job.res_id << start
                                                                               << job.expected_size;
      job.start_offset = start;
      DoDownloadResourceRange(std::move(job), tmp, cfg, std::move(data), std::move(state), kept.validator,
                              timeout_ms);
      return;
    }
  }
  if (FileExists(cfg))
    YLOG_APP("[http]Download init find cfg data error, restart download: id:{0}") << job.res_id;
  data.reset();
  state.reset();
  RemoveFile(cfg);
  RemoveFile(tmp);
  job.start_offset = 0;
  data.reset(CreateDataFile(tmp));
  state.reset(CreateResumeStateFile(cfg, job.url, job.expected_size));
  DoDownloadResourceRange(std::move(job), tmp, cfg, std::move(data), std::move(state), std::string(), timeout_ms);
}

bool TransferEngine::NeedsDigestCheck(const DownloadData& job, const std::string& validator) {
  return job.start_offset > 0 && validator.empty() && !DeclaredDigest(job).empty();
}

void TransferEngine::DoDownloadResourceRange(DownloadData job, const std::string& tmp, const std::string& cfg,
                                             OpenFile data, OpenFile state, const std::string& validator,
                                             int64_t timeout_ms) {
  if (job.retry_count > 0 && !job.res_id.empty()) {
    bool may_continue = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      may_continue = auto_continue_ids_.count(job.res_id) > 0;
    }
    if (!may_continue) {
      YLOG_APP("[http]Http download cancels and auto_continue cancels either, {0}") << job.res_id;
      DownloadCompletedCallbackParam param;
      param.res_code = kStoppedCode;
      param.success = true;
      param.stopped = true;
      param.download_data = job;
      CallJob(job.complete_cb, &param, true);
      return;
    }
  }
  if (!data || !state) {
    // Nothing to write the body into: the range sink's own error, without
    // asking the server.
    YLOG_ERR("[http]range download has no side files to write: {0}") << job.res_id;
    OnDownloadRangeFinished(job, tmp, cfg, base::RegularFileId(), false, kClientWriteError, false);
    return;
  }
  const base::RegularFileId data_id = base::RegularFileIdOf(data.get());
  const bool check_digest = NeedsDigestCheck(job, validator);
  auto completion = ToWeakCallback([this, job, tmp, cfg, data_id, check_digest](bool ok, int code) {
    auto finish = [this, job, tmp, cfg, data_id, check_digest, ok, code] {
      RunStep("download end", job.res_id,
              [&] { OnDownloadRangeFinished(job, tmp, cfg, data_id, ok, code, check_digest); },
              [&] { FailDownload(job); });
    };
    // Reading a whole file for its digest would hold every other transfer
    // of the HTTP thread: it is read on the helper thread (or here, when
    // there is none).
    if (!check_digest || !PostToHelper(finish))
      finish();
  });
  net::CurlHttpRequest::ProgressCallback progress;
  if (job.progress_cb)
    progress = ToWeakCallback([this, job](double, double, double total, double now) {
      OnDownloadProgress(job, total, now);
    });
  auto request = ApplyNetworkSettings(std::make_shared<net::CurlHttpRequest>(
      job.url, job.save_path, static_cast<long long>(job.start_offset), completion, progress, DownloadSpeedOf(job),
      DownloadInfoOf(job), net::kMethodGet));
  request->add_header_field(job.headers);
  request->AdoptRangeFiles(data.release(), state.release());
  request->SetDeclaredSize(job.expected_size);
  if (job.start_offset > 0) {
    request->SetResumeValidator(validator);
  } else {
    request->SetValidatorRecorder([id = job.res_id](FILE* state_file, const std::string& answer_validator) {
      // Unrecorded, the state is not resumed: the download still completes.
      if (!RecordResumeValidator(state_file, answer_validator))
        YLOG_WAR("[http]download {0}: the store's validator not recorded, a resume starts over") << id;
    });
  }
  ApplyDownloadConfig(*request, job, timeout_ms);
  if (job.progress_cb) {
    std::lock_guard<std::mutex> hold(lock_);
    progress_times_.emplace(job.res_id, NowMs());
  }
  const uint32_t id = net::GlobalPostRequest(request);
  if (id == net::CurlNetworkSession::kINVALID_SESSIONID) {
    YLOG_ERR("[http]range download not started: {0}") << job.res_id;
    request.reset();  // closes the side files before they are looked at
    OnDownloadRangeFinished(job, tmp, cfg, data_id, false, -1, false);
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  download_request_ids_.emplace(job.res_id, id);
  download_stop_flags_.emplace(job.res_id, false);
}

void TransferEngine::OnDownloadRangeFinished(const DownloadData& job, const std::string& tmp, const std::string& cfg,
                                             const base::RegularFileId& data_id, bool ok, int code,
                                             bool check_digest) {
  code = DownloadCodeOf(ok, code);
  const int64_t expected = job.expected_size;
  int64_t offset = 0;
  const bool read = ReadResumeState(cfg, job.url, expected, offset);
  const int64_t tmp_size = SizeOf(tmp);
  const bool complete = read && offset == expected;
  // The count reaches the declared size also when the body went on past it
  // (the piece that passed it was refused) or was cut right there: only an
  // answer that ended where it said makes those bytes the file.
  const bool ended_there = complete && ok;
  bool stopped = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    progress_times_.erase(job.res_id);
    download_request_ids_.erase(job.res_id);
    auto flag = download_stop_flags_.find(job.res_id);
    if (flag != download_stop_flags_.end()) {
      stopped = flag->second;
      download_stop_flags_.erase(flag);
    }
  }
  // Only the regular file the sink wrote takes the host's path, checked by
  // its id before and after the move. Bytes resumed where the store named
  // no object take it only as the MD5 declared for them: else they may be
  // of two objects.
  const bool all_there = ended_there && tmp_size == expected;
  const bool mismatch = all_there && check_digest && !DataFileHasDigest(tmp, data_id, DeclaredDigest(job));
  const bool whole = all_there && !mismatch;
  const bool moved = whole && base::MoveRegularFile(base::FilePath(tmp), base::FilePath(job.save_path), data_id);
  if (whole && !moved) {
    YLOG_ERR("[http]Download finished but not moved into place: {0}") << job.res_id;
    code = kFileErrorCode;
    ok = false;
  }
  if (moved) {
    RemoveFile(cfg);
    if (job.progress_cb) {
      DownloadProgressCallbackParam param(expected, expected, job.res_id);
      CallJob(job.progress_cb, &param, false);
    }
  } else {
    YLOG_APP("[http]Download finished check: readConfig:{0}, tempFileSize:{1}, hasDlSize:{2}, dataSize:{3}")
        << read << tmp_size << offset << expected;
  }
  // A finished transfer is whole or it is not; a stop is the caller's, and an
  // HTTP refusal (404, 403, 410) is the server's last word, never "may go on".
  int32_t res_code = code;
  bool success = ok;
  bool final_answer = true;
  // Every byte was written (the state says so), yet the file at the data
  // file's name is not as long: another one was put in its place. That is
  // no part that may go on, and only a new try, from the start, may mend it.
  const bool name_taken = ended_there && !all_there;
  if (complete && !ok) {
    // The declared size stored, yet the answer did not end there: nothing
    // after it can be asked for, and the bytes may be the start of a longer
    // object. None of them is kept, whatever the end's code.
    YLOG_ERR("[http]Download stored its declared size but its answer did not end there: {0}, code {1}")
        << job.res_id << code;
    RemoveFile(tmp);
    RemoveFile(cfg);
  }
  if (stopped && !ended_there) {
    res_code = kStoppedCode;
    success = true;
  } else if (mismatch) {
    YLOG_ERR("[http]Download resumed without the store's validator is not the declared file: {0}") << job.res_id;
    RemoveFile(tmp);
    RemoveFile(cfg);
    res_code = kIncompleteCode;
    success = false;
  } else if (moved) {
    res_code = 200;
    success = true;
  } else if (name_taken) {
    YLOG_ERR("[http]Download finished but its data file's name holds another file: {0}") << job.res_id;
    res_code = kFileErrorCode;
    success = false;
    final_answer = false;
  } else if (ok || (code >= 200 && code < 300)) {
    // A success status that brought no whole file (a part, no content) is
    // no failure of the server's: the kept bytes may go on later.
    res_code = kIncompleteCode;
    success = false;
    final_answer = false;
  } else if (code == kClientRangeError || (job.start_offset > 0 && code == kRangeNotSatisfiable)) {
    // The server does not go on where the kept bytes end (it ignores ranges,
    // answers another one, or the object is shorter now), or its answer is
    // no part of an object of the declared size (another total, a body past
    // its range): the kept bytes are of no use, and the caller's next
    // attempt starts over.
    YLOG_APP("[http]Download resume refused, starting over: id:{0}, start:{1}, code:{2}") << job.res_id
                                                                                           << job.start_offset << code;
    RemoveFile(tmp);
    RemoveFile(cfg);
    res_code = kIncompleteCode;
    final_answer = false;
  } else {
    // Going on would meet the same full disk or the same oversized body; the
    // kept bytes would only lie beside the file (taking room on that disk).
    final_answer = (code >= 300 && code < 600) || code == kFileErrorCode;
    if (final_answer) {
      RemoveFile(tmp);
      RemoveFile(cfg);
    }
  }
  if (!job.res_id.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    if (success || stopped || final_answer)
      auto_continue_ids_.erase(job.res_id);
    else
      auto_continue_ids_[job.res_id] = 0;
  }
  DownloadCompletedCallbackParam param;
  param.res_code = res_code;
  param.success = success;
  param.stopped = stopped && !ended_there;
  param.name_taken = name_taken;
  param.digest_mismatch = mismatch;
  if (moved)
    param.file_id = data_id;
  param.download_data = job;
  CallJob(job.complete_cb, &param, true);
}

void TransferEngine::DownloadResource(const DownloadData& job, int64_t timeout_ms) {
  // The body's file is made before the request starts, so that the file put
  // at save_path at the end is known by its id: whoever moves it on checks
  // that it is still this one.
  auto written = std::make_shared<base::RegularFileId>();
  auto announced = std::make_shared<net::CurlHttpRequest::AnnouncedBody>();
  auto completion = ToWeakCallback([this, job, written, announced](bool ok, int code) {
    RunStep(
        "download end", job.res_id,
        [&] {
          // The HTTP client put whatever body came at the path; only a whole
          // resource stays there. A later try of a download is whole only
          // with the body its first 200 announced: a shorter (or longer)
          // one, or one the store names as another object, is not the
          // resource the download began.
          bool whole = ok && code == 200;
          bool another_body = false;
          if (whole && job.announced_size >= 0) {
            int64_t size = -1;
            another_body = !base::GetRegularFileSize(base::FilePath(job.save_path), &size) ||
                           size != job.announced_size;
          }
          if (whole && !job.announced_validator.empty() && announced->validator != job.announced_validator)
            another_body = true;
          if (another_body) {
            YLOG_ERR("[http]download {0}: a later try brought another body than the first announced") << job.res_id;
            whole = false;
          }
          if (!whole)
            RemoveFile(job.save_path);
          bool stopped = false;
          {
            std::lock_guard<std::mutex> hold(lock_);
            download_request_ids_.erase(job.res_id);
            auto flag = download_stop_flags_.find(job.res_id);
            if (flag != download_stop_flags_.end()) {
              stopped = flag->second;
              download_stop_flags_.erase(flag);
            }
          }
          DownloadCompletedCallbackParam param;
          param.res_code = another_body ? kIncompleteCode : PlainDownloadCodeOf(ok, code);
          param.success = whole;
          if (whole)
            param.file_id = *written;
          // A stop the caller asked for ends as the ranged download's does.
          if (stopped && !ok) {
            param.res_code = kStoppedCode;
            param.success = true;
            param.stopped = true;
          }
          param.download_data = job;
          // A try after this one is held to what the first 200 announced.
          if (announced->answered && job.announced_size < 0 && job.announced_validator.empty()) {
            param.download_data.announced_size = announced->length;
            param.download_data.announced_validator = announced->validator;
          }
          CallJob(job.complete_cb, &param, true);
        },
        [&] { FailDownload(job); });
  });
  auto progress = ToWeakCallback([this, job](double, double, double total, double now) {
    OnDownloadProgress(job, total, now);
  });
  auto request = ApplyNetworkSettings(std::make_shared<net::CurlHttpRequest>(
      job.url, job.save_path, completion, progress, DownloadSpeedOf(job), DownloadInfoOf(job), net::kMethodGet));
  request->add_header_field(job.headers);
  ApplyDownloadConfig(*request, job, timeout_ms);
  request->SetAnnouncedBodySink(announced);
  *written = request->CreateBodyFile();
  const uint32_t id = net::GlobalPostRequest(request);
  if (id != net::CurlNetworkSession::kINVALID_SESSIONID && !job.res_id.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    download_request_ids_.emplace(job.res_id, id);
    download_stop_flags_.emplace(job.res_id, false);
  }
}

void TransferEngine::OnDownloadProgress(const DownloadData& job, double total, double downloaded) {
  if (!job.progress_cb || !ProgressDue(job.res_id))
    return;
  DownloadProgressCallbackParam param(job.expected_size != 0 ? job.expected_size : static_cast<int64_t>(total),
                                      static_cast<int64_t>(downloaded) + job.start_offset, job.res_id);
  CallJob(job.progress_cb, &param, false);
}

void TransferEngine::StopDownloadResourceRange(const std::string& res_id) {
  PostToHelper([this, res_id] { DoStopDownloadResourceRange(res_id); });
}

void TransferEngine::DoStopDownloadResourceRange(const std::string& id) {
  uint32_t request_id = net::CurlNetworkSession::kINVALID_SESSIONID;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto flag = download_stop_flags_.find(id);
    if (flag != download_stop_flags_.end())
      flag->second = true;
    auto_continue_ids_.erase(id);
    auto request = download_request_ids_.find(id);
    if (request != download_request_ids_.end())
      request_id = request->second;
  }
  // The cancelled request completes as failed; its completion sees the stop.
  if (request_id != net::CurlNetworkSession::kINVALID_SESSIONID)
    net::GlobalRemoveRequest(static_cast<int>(request_id));
}

}  // namespace core
}  // namespace base
