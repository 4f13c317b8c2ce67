#ifndef CORE_CORE_TRANSFER_TRANSFER_RECORDS_H_
#define CORE_CORE_TRANSFER_TRANSFER_RECORDS_H_

// The jobs of the transfer engine and what it hands to their callbacks. Jobs
// travel by value between threads; nothing of a job is shared but an
// upload's open source, which is only read by offset. Callback
// parameters live on the calling thread's stack for the call only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/files/regular_file.h"
#include "base/files/source_file.h"
#include "core/core/core_callback_param.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class TransferEngine;

using TransferCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// Block sizes in KiB by gear (0 to 9).
inline constexpr int64_t HTTP_UPLOAD_BLOCK_SIZE[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
inline constexpr int32_t kTopGear = 9;
inline int64_t BlockSizeOfGear(int32_t gear) { return HTTP_UPLOAD_BLOCK_SIZE[gear] * 1024; }

// Reply keys of the object store.
inline constexpr char kUploadResKeyError[] = "errMsg";
inline constexpr char kUploadResKeyContext[] = "context";
inline constexpr char kUploadResKeyOffset[] = "offset";

// An upload job of one engine (whose gear it starts at and moves).
class ZORVANE_EXPORT UploadData {
 public:
  // Without an engine: gear 1, and no engine's gear to follow.
  UploadData() = default;
  explicit UploadData(TransferEngine* engine);

  // Gear 0 when `small`, else by file size, capped at the engine's gear.
  void ResetBlockSize(bool small);
  // One gear up (at most 9) or down (at least 0); the engine that sends the
  // job takes its new gear.
  void AddGear();
  void ReduceGear();
  void ResetMaxRetryTimes() { max_retry_times = 2; }
  // Opens file_path into `source` unless it is open already; false (logged)
  // when it cannot be read as a regular file (see base::SourceFile).
  [[nodiscard]] bool OpenSource();

  int32_t upload_type = 0;
  bool continue_trans = false;
  std::string bucket;
  std::string object;
  std::string context;
  std::string upload_token;
  std::string call_id;
  std::string file_path;
  std::string task_id;
  std::string upload_url;         // ends in "?version=1.0"
  std::string context_query_url;  // holds "?uploadContext&context="
  std::string custom_config;      // "low_limit", "low_time", "timeout"
  std::string resource_url;
  std::string upload_tag;
  std::string upload_host;  // the host the upload went to
  // Only over https (with the engine's certificate checks), whatever
  // "use_https" says, unless the host configured its own storage addresses:
  // for what the library sends of its own accord (its logs).
  bool secure_only = false;
  std::map<std::string, std::string> headers;
  std::string file_md5;
  // The file, once opened: its digest and every block are read through
  // this one descriptor, so whoever opens it first (for a quick-transfer
  // digest, say) hands it on instead of opening the path again.
  std::shared_ptr<const base::SourceFile> source;
  std::string content_type;
  std::string file_ext;
  std::string msg_attach;
  int64_t file_size = 0;
  std::string name;
  int32_t source_type = 0;
  int32_t pic_type = 0;
  int64_t doc_size = 0;
  std::string doc_trans_ext;
  int32_t timeout = 30000;  // ms per request; -1 none
  int32_t low_limit = -1;
  int32_t low_time = -1;
  int32_t retry_times = 0;
  int32_t max_retry_times = 2;
  int64_t uploaded_size = 0;
  bool auto_gear = true;
  int32_t gear = 1;
  int64_t block_size = 32768;
  TransferCallback progress_cb;
  TransferCallback complete_cb;
  TransferCallback speed_cb;
  TransferCallback transfer_info_cb;

 private:
  TransferEngine* engine_ = nullptr;  // process-wide; outlives its jobs
};

// A download job.
struct ZORVANE_EXPORT DownloadData {
  std::string talk_id;
  std::string url;
  std::string save_path;
  std::string res_id;
  std::string custom_config;  // "low_limit", "low_time", "timeout"
  std::string msg_json;
  std::map<std::string, std::string> headers;
  int64_t expected_size = 0;  // 1 or more: a resumable ranged download
  // The most bytes the body may have (0: no bound beyond expected_size,
  // which bounds a ranged download by itself); passing it ends the download
  // with TransferEngine::kTooLargeCode.
  int64_t max_size = 0;
  int64_t start_offset = 0;
  int32_t retry_count = 0;
  // The MD5 text declared for the file (a message's attachment names it);
  // empty when none. A resumable download that went on from stored bytes
  // without a validator of the store's is checked against it when whole.
  std::string declared_md5;
  // A plain download: what the first 200 of this download announced of its
  // body, its length (-1: none, or no such answer yet) and the store's
  // validator (empty: none); a later try of it is whole only with a body of
  // that length and validator.
  int64_t announced_size = -1;
  std::string announced_validator;
  TransferCallback progress_cb;
  TransferCallback complete_cb;
  TransferCallback speed_cb;
  TransferCallback transfer_info_cb;
};

// Progress of one transfer: bytes done of the total.
class ZORVANE_EXPORT TransferProgressParam : public base::core::IAsynCallbackParam {
 public:
  TransferProgressParam(int64_t total, int64_t transferred, std::string id_in)
      : transferred_size(transferred), total_size(total), id(std::move(id_in)) {}
  int64_t transferred_size;
  int64_t total_size;
  std::string id;
};
class ZORVANE_EXPORT UploadProgressCallbackParam : public TransferProgressParam {
 public:
  using TransferProgressParam::TransferProgressParam;
};
class ZORVANE_EXPORT DownloadProgressCallbackParam : public TransferProgressParam {
 public:
  using TransferProgressParam::TransferProgressParam;
};

class ZORVANE_EXPORT TransferSpeedParam : public base::core::IAsynCallbackParam {
 public:
  TransferSpeedParam(int64_t speed_in, std::string id_in) : speed(speed_in), id(std::move(id_in)) {}
  int64_t speed;  // bytes per second
  std::string id;
};
class ZORVANE_EXPORT UploadSpeedCallbackParam : public TransferSpeedParam {
 public:
  using TransferSpeedParam::TransferSpeedParam;
};
class ZORVANE_EXPORT DownloadSpeedCallbackParam : public TransferSpeedParam {
 public:
  using TransferSpeedParam::TransferSpeedParam;
};

// One request's figures (per block for uploads).
class ZORVANE_EXPORT TransferInfoParam : public base::core::IAsynCallbackParam {
 public:
  TransferInfoParam(int64_t transferred, int64_t speed, std::string id_in)
      : transferred_size(transferred), average_speed(speed), id(std::move(id_in)) {}
  int64_t transferred_size;
  int64_t average_speed;
  std::string id;
};
class ZORVANE_EXPORT UploadTransferInfoCallbackParam : public TransferInfoParam {
 public:
  using TransferInfoParam::TransferInfoParam;
};
class ZORVANE_EXPORT DownloadTransferInfoCallbackParam : public TransferInfoParam {
 public:
  using TransferInfoParam::TransferInfoParam;
};

class ZORVANE_EXPORT UploadCompletedCallbackParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  bool success = false;
  bool stopped = false;
  std::string response;
  UploadData upload_data;  // the job after the last reply, `uploaded_size` filled
};

class ZORVANE_EXPORT DownloadCompletedCallbackParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  bool success = false;
  bool stopped = false;
  // A resumable download wrote every byte, yet another file stands at its
  // data file's name (put there meanwhile): res_code is the file error, and a
  // new try, which starts over, may mend it.
  bool name_taken = false;
  // A resumed download came whole, yet not as the MD5 declared for it: its
  // bytes are of more than one object. res_code is kIncompleteCode, nothing
  // is kept, and a new try of the same declaration would fare no better.
  bool digest_mismatch = false;
  // The file a whole download left at save_path: a later move of it checks
  // that it is still this one. Not valid otherwise.
  base::RegularFileId file_id;
  DownloadData download_data;
};

// The result of a plain GET into memory.
class ZORVANE_EXPORT HttpDownloadParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = -1;  // 200 when the transfer succeeded, else -1
  std::string response;
  std::string talk_id;
  std::string res_id;
  std::string url;
  std::string msg_json;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_TRANSFER_RECORDS_H_
