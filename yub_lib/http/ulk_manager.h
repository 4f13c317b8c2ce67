#ifndef YUB_LIB_HTTP_ULK_MANAGER_H_
#define YUB_LIB_HTTP_ULK_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/http/transfer_records.h"
#include "yub_lib/http/upload_hosts.h"
#include "yub_service/service/ulklog/ulklog_service.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/misc/misc_protocol.h"

namespace nbase {
class FrameworkThread;
}

namespace yub {

// The object-storage manager: uploads files (host files, message
// attachments) with a token of their scene to the current upload host, and
// downloads attachments and resources into the user folder, converting safe
// URLs first; declares the host's upload scenes.
//
// Threads: entries may be called from any thread. Host uploads continue on
// the core thread, message attachments on the misc thread (100), upload-log
// answers arrive on thread 103, quick-transfer MD5s run on the manager's own
// "http_thread_helper"; downloads start on the core thread and end on the
// HTTP transfer thread. Jobs are copied at every step; the shared state (the
// upload hosts, the switches, the global callbacks) is locked or atomic.
class UlkManager : public nbase::SupportWeakCallback, public nbase::Singleton<UlkManager, true> {
 public:
  // How many times a token is asked again while the scene's cache is empty.
  static constexpr int kULKTOKENEMPTYMAXTRYTIMES = 3;
  static constexpr int64_t kTokenRetryMs = 300;

  // (code, file path, call id, res id) / (code, URL, {"call_id","res_id"}).
  using GlobalDownloadCallback = std::function<void(int, std::string, std::string, std::string)>;
  using GlobalUploadCallback = std::function<void(int, std::string, std::string)>;
  // (ok, code, origin URL).
  using OriginUrlCallback = std::function<void(bool, int, const std::string&)>;
  // (quick, job, URL).
  using TokenContinuation = std::function<void(bool, UploadData, const std::string&)>;

  // How a settled download is reported.
  enum class FailurePolicy {
    kAllFailuresAre408,      // the library's own completion
    kTransferNumbersAre408,  // the C interface: the transfer's own numbers become 408
  };
  // What a finished download came to: retried (nothing to report), or the
  // code and file to report.
  struct DownloadOutcome {
    bool retried = false;
    bool success = false;
    int code = 0;
    std::string final_path;
  };

  UlkManager();
  ~UlkManager() override;

  // Back to the start state (no hosts, quick transfer on, threshold 0) with a
  // fresh helper thread; the global callbacks stay.
  void Init();

  void SetGlobalDownloadCallback(GlobalDownloadCallback callback) { download_cb_.Set(std::move(callback)); }
  void SetGlobalUploadCallback(GlobalUploadCallback callback) { upload_cb_.Set(std::move(callback)); }
  void SetQuickTrans(int on) { quick_trans_.store(on != 0); }
  bool quick_trans() const { return quick_trans_.load(); }
  uint64_t quick_trans_threshold() const { return quick_trans_threshold_.load(); }

  // ---- scenes ----
  void InvokeInitConfig(const std::string& scenes, const std::string& json_extension,
                        std::function<void(base::core::IAsynCallbackParam*)> callback);
  // The host's form of a scene result: its type (0 over the limit, 1 done,
  // 2 some failed, 3 all failed) and JSON; false for another record.
  [[nodiscard]] static bool DescribeInitConfigResult(base::core::IAsynCallbackParam* param, int& type,
                                                     std::string& json);

  // ---- upload ----
  void InvokeUploadAttachment(const std::string& file_path, const std::string& options, TransferCallback progress,
                              TransferCallback complete, TransferCallback speed, TransferCallback transfer_info);
  // A file the library sends itself: the job names its file, scene tag and
  // completion (which gets every outcome).
  void InvokeUploadJob(UploadData job) { DoUploadAttachment(std::move(job)); }
  // A message attachment: the job's `msg_attach` holds the message JSON.
  void InvokeUploadAttachment(const UploadData& job, int delay_seconds);
  void InvokeUploadCb(int code, const std::string& url, const std::string& call_id, const std::string& res_id);

  // ---- download ----
  void InvokeDownloadAttachment(const std::string& message, const std::string& json_extension,
                                TransferCallback progress, TransferCallback complete, TransferCallback speed,
                                TransferCallback transfer_info);
  void InvokeDownloadAttachmentV2(const Json::Value& message, const std::string& json_extension,
                                  TransferCallback progress, TransferCallback complete, TransferCallback speed,
                                  TransferCallback transfer_info);
  // A job without complete_cb reports through the global download callback.
  void InvokeDownloadAttachment(DownloadData job, int delay_seconds);
  void InvokeStopDownloadAttachment(const std::string& message);
  void InvokeStopDownloadAttachmentByResID(const std::string& res_id);
  void InvokeDownloadCb(bool success, int code, const std::string& file_path, const std::string& call_id,
                        const std::string& res_id);
  // Where a download job whose file ends at `final_path` writes. A resumable
  // one (a known size) names the final path itself: the engine keeps its
  // data and state beside it (".tmp", ".cfg") and moves the data into place
  // when whole. Another writes a ".tmp" beside it, moved into place here.
  static std::string JobPathFor(const std::string& final_path, int64_t expected_size);
  // The path the file of a job made so ends at.
  static std::string FinalPathOf(const DownloadData& job);
  // Expiry, retry and the move into place of a finished download; the file
  // reaches its final path only when the download succeeded.
  DownloadOutcome SettleDownload(const DownloadCompletedCallbackParam& param, FailurePolicy policy);

  void InvokeSafeURLToOriginURL(const std::string& url, OriginUrlCallback callback);
  bool IsSafeURL(const std::string& url) const;
  static bool IsResourceExpired(const std::string& url, uint64_t& create_time, uint64_t& survival_time);

  // ---- upload hosts ----
  UploadHosts& upload_hosts() { return hosts_; }
  void InvokeGetUploadHost(bool clear) { hosts_.StartDiscovery(clear); }
  bool InvokeAddHostIndex() { return hosts_.AddHostIndex(); }
  void SetExceptionalUploadHost(const std::string& host) { hosts_.SetExceptionalHost(host); }

 private:
  UploadHosts::Delegate MakeHostsDelegate();

  // Upload steps.
  void OnQueryUploadUlklogCb(UploadData job, int code, const std::string& uuid, const service::UlkLog* record);
  void DoUploadAttachment(UploadData job);
  void BackupUploadAttachment(UploadData job);
  void UploadAttachment(UploadData job, int attempt);
  void ErrorTask(const UploadData& job, int code);
  void IsConfigQuickUpLoad(UploadData job, base::core::Property token, TokenContinuation continuation);
  void InvokeQuickTrans(UploadData job, base::core::Property token, TokenContinuation continuation);
  void QuickTransCallback(const TokenContinuation& continuation, UploadData job, base::core::IAsynCallbackParam* reply);
  void Invoke_QuickTransCallback(UploadData job, const std::string& url);
  void DoHttpUpload(UploadData job, const base::core::Property& token);

  // Download steps.
  void DownloadAttachment(DownloadData job);
  void CallbackDownloadAttachment(base::core::IAsynCallbackParam* param);

  UploadHosts hosts_;
  CallbackSlot<int, std::string, std::string, std::string> download_cb_;
  CallbackSlot<int, std::string, std::string> upload_cb_;
  std::atomic<bool> quick_trans_{true};
  std::atomic<uint64_t> quick_trans_threshold_{0};
  std::shared_ptr<nbase::FrameworkThread> helper_thread_;
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_ULK_MANAGER_H_
