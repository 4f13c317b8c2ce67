#ifndef CORE_CORE_TRANSFER_TRANSFER_ENGINE_H_
#define CORE_CORE_TRANSFER_TRANSFER_ENGINE_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "extension/callback/weak_callback.h"
#include "core/core/result_code.h"
#include "core/core/transfer/transfer_records.h"
#include "zorvane_export.h"

namespace nbase {
class FrameworkThread;
}
namespace net {
class CurlHttpRequest;
}

namespace base {
namespace core {

// One upload that has opened its file.
struct ZORVANE_EXPORT CacheUploadFileInfo {
  std::string file_path;
  std::string file_md5;
  std::shared_ptr<const base::SourceFile> file;  // read block by block, up to file_size
  int64_t file_size = 0;
  int64_t offset = 0;  // bytes the store accepted: the next block's offset
  int64_t delta_upload_size = 0;
  bool is_last_block = false;
  bool is_stopping = false;
};

// The HTTP transfer engine of an SDK library over the foundation's HTTP
// client: block uploads to the object store (the gear adapts the block size
// to how the blocks go; an upload context resumes an interrupted upload),
// ranged resumable downloads into a file (".tmp" and ".cfg" side files) and
// plain downloads. Every request carries the global proxy and address
// family. Each library owns one engine (its own helper thread, gear and
// tables), a process-wide singleton of its own class derived from this one.
//
// Threads: callers start and stop transfers from any thread; MD5s, offset
// queries, first blocks, side-file checks and stops run on the helper thread
// "yub_http_helper_thread"; replies, later blocks and every callback of a
// job run on the HTTP client's transfer thread, except the end of a resumed
// download checked against its declared MD5, which runs on the helper
// thread. The tables are shared by
// these threads under one lock, never held while a callback runs.
class ZORVANE_EXPORT TransferEngine : public nbase::SupportWeakCallback {
 public:
  static constexpr int32_t kStoppedCode = kResDownloadStopped;
  static constexpr int32_t kIncompleteCode = kResDownloadIncomplete;
  // A file that could not be read or written (a full disk, say).
  static constexpr int32_t kFileErrorCode = kResUploadError;
  // A download whose body passed its bound (the web's own "too large").
  static constexpr int32_t kTooLargeCode = 413;
  // A job whose step threw (a reply that could not be read, say).
  static constexpr int32_t kStepFailedCode = -1;
  // An upload whose task id names one still running.
  static constexpr int32_t kBusyTaskCode = kResUploadRefused;
  // Progress reports of one transfer are at least this far apart.
  static constexpr int64_t kProgressIntervalMs = 200;

  // What became of a resumable upload (a job with `continue_trans`), for
  // the owner's upload log.
  enum class UploadLogStatus { kFailed, kCompleted, kStopped };

  TransferEngine();
  ~TransferEngine() override;

  // Forgets every transfer and starts a fresh helper thread: at construction
  // and whenever the owning library forgets a logged-out user's state.
  void Init();
  // Stops the helper thread; the owning library's clean-up calls it. Transfers
  // started before the next Init are dropped with a log.
  void Cleanup();

  // ---- upload ----
  // Starts or continues an upload; the result comes through the job's
  // callbacks (complete_cb, else the global upload callback). A job whose
  // task id names an upload not yet answered is refused with kBusyTaskCode
  // on the helper thread; the running one goes on untouched. The source (the
  // job's open `source`, else the file at its path, opened then) is read
  // only while it is a regular file, and never past the size it had when
  // opened; anything else, or a file that became shorter, ends the job with
  // kFileErrorCode.
  void UploadResourceRange(const UploadData& job);
  // The stop takes effect at the reply of the block in flight, or at once
  // while the file's MD5 is computed; the job ends with 10206.
  void StopUploadResourceRange(const std::string& task_id);
  int32_t max_gear() const { return max_gear_.load(); }
  void set_max_gear(int32_t gear) { max_gear_.store(gear); }

  // ---- download ----
  // A plain GET into memory: HttpDownloadParam, 200 or -1.
  bool HttpDownload(const DownloadData& job, int64_t timeout_ms);
  // expected_size >= 1: a resumable ranged download; else DownloadResource.
  // Its data and state (save_path + ".tmp", ".cfg") stay after an end that
  // may go on later; a later download of the same URL and size goes on from
  // them, any other starts over. A final answer (an HTTP refusal, a full
  // disk, a body past its bound) drops them; a resume the server does not
  // continue drops them and ends with kIncompleteCode, so that the caller's
  // next attempt starts over. save_path is replaced only by the whole file.
  // The side files are made as new regular files, or opened when kept only
  // while they are regular files of one link (never through a symbolic or
  // hard link put at their names), and written through the descriptors so
  // made or opened; a state counting more bytes than the data file holds
  // starts over. Kept bytes go on only with the object they are of: the
  // state records the first answer's validator (strong ETag, else a
  // Last-Modified at least a second older than the answer's Date), a resume
  // sends it as If-Range and takes only a 206 of that same validator, and a
  // state that records none known (an earlier version's) starts over. Where
  // the store gave no validator, kept bytes go on only for a job that
  // declares its MD5 (else it starts over), and the file is checked, once
  // whole, against it: a mismatch drops the side files and ends with
  // kIncompleteCode and `digest_mismatch`, and that end runs on the helper
  // thread, which reads the file. The download is whole only when its last
  // answer ended where it said it ends (its Content-Length, the chunked end,
  // the range of a 206 whose total is expected_size) with expected_size
  // bytes stored: a body that goes on past expected_size ends with
  // kTooLargeCode, and so does a 206 of a larger total; a 206 of another
  // total, or whose body runs past its range, ends with kIncompleteCode,
  // the side files dropped. A transfer that stored expected_size bytes but
  // did not end there (cut, timed out, stopped) ends with its own code and
  // drops them too, and a state of expected_size bytes kept from an earlier
  // run starts over. The data file takes save_path only while it is that
  // very file (its id checked before and after the move; a failed check ends
  // with kFileErrorCode). A success status that brought no whole file (a
  // part, no content) ends with kIncompleteCode.
  void DownloadResourceRange(const DownloadData& job, int64_t timeout_ms);
  // A plain GET into save_path. Only a 200 succeeds; another 2xx (a part)
  // ends with kIncompleteCode, another status with that status, and save_path
  // is deleted at every failure. The completion's job carries what the
  // first 200 announced (announced_size, announced_validator); a later try
  // of it whose body is not of that length and validator ends with
  // kIncompleteCode. The completion names the file a 200 left at
  // save_path (file_id), for whoever moves it on.
  void DownloadResource(const DownloadData& job, int64_t timeout_ms);
  // The download ends with 10206; its side files stay for a later resume.
  void StopDownloadResourceRange(const std::string& res_id);

  // The global upload callback of a job without complete_cb: (code, URL,
  // call id, task id). Any thread may set it.
  using GlobalUploadCallback = std::function<void(int32_t, const std::string&, const std::string&, const std::string&)>;
  void SetGlobalUploadCallback(GlobalUploadCallback callback);

  // The process proxy and the configured address family, as every request
  // of the library takes them.
  static std::shared_ptr<net::CurlHttpRequest> ApplyNetworkSettings(std::shared_ptr<net::CurlHttpRequest> request);

  // The library's work the engine runs on its threads is guarded as the
  // core's dispatch is. RunStep runs one step of job `id` (a reply read, a
  // helper-thread step): a throw is logged and never leaves, and when the
  // job's completion callback had not been called yet, `fail` answers the job
  // with a failure. CallJob calls one callback of a job (`completion`: its one
  // answer); a throw there is logged and goes no further.
  static void RunStep(const char* step, const std::string& id, const std::function<void()>& run,
                      const std::function<void()>& fail);
  static void CallJob(const TransferCallback& callback, IAsynCallbackParam* param, bool completion);

 protected:
  // A resumable upload ended so (on the thread that ended it), or learned its
  // upload context (the job holds it). Nothing by default.
  virtual void OnUploadLogStatus(const UploadData& job, UploadLogStatus status);
  virtual void OnUploadContext(const UploadData& job);

 private:
  // False when the task was dropped (no helper thread).
  bool PostToHelper(std::function<void()> task);

  static void FailDownload(const DownloadData& job);
  void FailUpload(UploadData job);

  // Upload steps.
  enum class Md5Outcome { kDone, kStopped, kUnreadable };
  // The source's MD5 (lower-case hex) into `md5`, read a chunk at a time.
  Md5Outcome ComputeFileMd5(const UploadData& job, std::string& md5);
  void DoCalculateResourceMD5(UploadData job);
  void OnCalculateResourceMD5(UploadData job);
  void DoCheckResourceCacheHit(UploadData job);
  void OnCheckResourceCacheHit(UploadData job, const std::string& body);
  void DoCacheUploadResource(UploadData job);
  void OnCacheUploadBlockCompleted(UploadData job, const std::string& body, bool ok, int code);
  void OnUploadProgress(const UploadData& job, double uploaded);
  // Ends the job in the tables, then answers it.
  void FinishUpload(UploadData job, int32_t code, bool success, bool stopped, const std::string& body,
                    bool keep_entry);
  // Only the answer: the job's callbacks (its last progress on a success).
  void AnswerUpload(const UploadData& job, int32_t code, bool success, bool stopped, const std::string& body,
                    int64_t file_size);
  // The next block of the job's open file, read under the lock that guards
  // its entry; false when the job has no entry or no open file, or the read
  // failed.
  bool ReadNextBlock(const UploadData& job, std::string& block, int64_t& offset, bool& last);
  // Enters the job's source (opened now unless it is open) as its task's
  // file.
  bool AddFileHandle(UploadData& job);
  bool TakeStopRequest(const std::string& task_id);

  // Download steps. A ranged download's side files travel open from its
  // start to its request, which closes them.
  using OpenFile = std::unique_ptr<FILE, int (*)(FILE*)>;
  void DownloadResourceRangeInit(DownloadData job, int64_t timeout_ms);
  // `validator`: a resume's, as its state recorded it (empty: the store
  // gave none).
  void DoDownloadResourceRange(DownloadData job, const std::string& tmp, const std::string& cfg, OpenFile data,
                               OpenFile state, const std::string& validator, int64_t timeout_ms);
  // Whether a download of these stored bytes is checked against its
  // declared MD5 when whole: it goes on from stored bytes the store named
  // no object for.
  static bool NeedsDigestCheck(const DownloadData& job, const std::string& validator);
  void OnDownloadRangeFinished(const DownloadData& job, const std::string& tmp, const std::string& cfg,
                               const base::RegularFileId& data_id, bool ok, int code, bool check_digest);
  void OnDownloadProgress(const DownloadData& job, double total, double downloaded);
  void DoStopDownloadResourceRange(const std::string& id);
  void ApplyDownloadConfig(net::CurlHttpRequest& request, const DownloadData& job, int64_t timeout_ms);
  // True when the report of `id` is due (and records it).
  bool ProgressDue(const std::string& id);

  std::atomic<int32_t> max_gear_{1};
  std::mutex thread_lock_;  // guards helper_thread_ only; never held while it stops
  std::shared_ptr<nbase::FrameworkThread> helper_thread_;
  std::mutex lock_;
  std::map<std::string, CacheUploadFileInfo> upload_infos_;
  std::set<std::string> upload_stop_requests_;  // stops asked for before or during the MD5 step
  std::set<std::string> running_uploads_;  // task ids from their start until their answer
  std::map<std::string, int64_t> progress_times_;  // ms of the last report
  std::map<std::string, uint32_t> download_request_ids_;
  std::map<std::string, bool> download_stop_flags_;
  std::map<std::string, int32_t> auto_continue_ids_;
  std::shared_ptr<const GlobalUploadCallback> global_upload_cb_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_TRANSFER_ENGINE_H_
