#ifndef YUB_LIB_MISC_MISC_MANAGER_H_
#define YUB_LIB_MISC_MISC_MANAGER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "net/proxy/proxy_config.h"
#include "yub_lib/misc/antispam_store.h"
#include "yub_lib/misc/cache_files.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/misc/misc_service_interface.h"

namespace net {
class ZirezuzLinkService;
}  // namespace net

namespace yub {

// The library's small services that belong to no larger manager: the server
// clock, the per-account cache folders, the client-side antispam filter, the
// exception report to the host and the safe-URL exchange. Invoke methods run
// on the caller's thread and only post; cache-file work, filtering,
// rebuilding the word list and answers from the clock's cache run on the
// global misc thread (100),
// server answers and exception reports on the core thread, the word list's
// download completion on the HTTP transfer thread.
class MiscManager : public nbase::Singleton<MiscManager, true>, public nbase::SupportWeakCallback {
 public:
  // (exception kind, JSON text); bound by the C layer around the host's pair.
  using ExceptionReport = std::function<void(int, std::string)>;
  // (result code, answered from the local clock, server time in ms)
  using ServerTimeCallback = std::function<void(int, bool, uint64_t)>;
  // (done, information JSON)
  using CacheFileInfoCallback = std::function<void(bool, std::unique_ptr<std::string>)>;
  // (result code): 200 when every selected file went, 10404 when some stayed
  using CacheFileDelCallback = std::function<void(int)>;

  MiscManager();
  ~MiscManager() override;

  // ---- server clock ----
  // Answers from the cache when `calc_local` allows it and a time is cached,
  // or when the last server answer is younger than the timing setting;
  // otherwise asks the server. Without a cached time and without a login the
  // answer is 20001 with time 0, on the caller's thread.
  void InvokeGetCurrentServerTime(ServerTimeCallback callback, bool calc_local);
  // The cached server time advanced by the local clock; 0 when none. Any thread.
  uint64_t Invoke_GetCurrentServerTimeLocal();
  // Stores a server answer plus the link's measured delay; never moves the
  // cache backwards. Core thread.
  void UpdateServerRawTime(uint64_t server_ms);

  // ---- cache folders ----
  // A file type that is not one folder name is refused: (false, "") and 414.
  void InvokeGetCacheFileInfoAsync(const OptCacheFileParam& param, const std::string& json_extension,
                                   CacheFileInfoCallback callback);
  void InvokeDelCacheFileInfoAsync(const OptCacheFileParam& param, const std::string& json_extension,
                                   CacheFileDelCallback callback);
  void DoGetCacheFileInfoAsync(const OptCacheFileParam& param, const CacheFileInfoCallback& callback);
  void DoDelCacheFileInfoAsync(const OptCacheFileParam& param, const CacheFileDelCallback& callback);

  // ---- client antispam ----
  // (hit, result code, filtered text)
  using AntispamCallback = std::function<void(bool, int, std::unique_ptr<std::string>)>;
  // After every login, with "client_antispam" on: asks where the word list
  // is and what its MD5 is, then downloads it.
  void InvokeSyncAnitspam();
  void CallbackSyncAntispam(base::core::IAsynCallbackParam* param);
  // A downloaded list is taken only when its MD5 is the announced one.
  void InvokeGetAntispamCallback(const std::string& digest, const std::string& body);
  void DoGetAntispamCallback(const std::string& body);
  // Exactly one answer: at once (switch off, empty store, unknown library)
  // or from the global misc thread.
  void InvokeFilterClientAntispam(const std::string& text, const std::string& replacement,
                                  const std::string& library_name, AntispamCallback callback);
  void DoFilterClientAntispam(const std::string& text, const std::string& replacement,
                              const AntispamLibrary& library, const AntispamCallback& callback);
  void DoFilterClientAntispamEx(const std::string& text, const std::string& replacement,
                                const AntispamCallback& callback);

  // ---- proxy detection ----
  // (some link address answered through the proxy, step (always 5), message)
  using DetectProxyCallback = std::function<void(bool, int, std::unique_ptr<std::string>)>;
  static constexpr int kDetectProxyStep = 5;
  // Probes the proxy itself, then, after a pause, every link address the
  // discovery service names, through the proxy. Exactly one answer per
  // detection; the steps run on the global misc thread, one probe at a time.
  void InvokeDetectProxy(const net::ProxyConfig& proxy, DetectProxyCallback callback);
  // The same from a host's values; a type or port out of range answers at
  // once as type 0 does.
  void InvokeDetectProxy(int type, const std::string& host, int port, const std::string& user,
                         const std::string& password, DetectProxyCallback callback);

  // ---- exception reports ----
  void SetExceptionReportCallback(ExceptionReport report) { exception_report_.Set(std::move(report)); }
  // Kind 1 (disk or database full) gives the host {"message", "free_space"}
  // (MiB free on the data folder's own volume); other kinds an empty text.
  void InvokeReportExcetpion(service::SDKException kind, const std::string& text);

  // ---- SDK-log upload ----
  // (result code): the URL commit's code once the archive is stored, else
  // the code of the step that failed; exactly once.
  using FeedbackCallback = std::function<void(int)>;
  // Logs the feedback text (so it travels in the main log), then, after a
  // short delay on the post-login misc thread (102), packs the log files,
  // uploads the archive with a token of the system scene and commits its URL
  // (base::core::SdkLogUpload).
  void InvokeSDKLogUpload(const std::string& text, FeedbackCallback callback);
  // The server's request for the logs (misc push 3): honoured only when the
  // host turned on "upload_sdk_events_after_login"; nobody is answered.
  void OnServerAsksForLogs();
  // The server's command push (misc push 16): "dump" leaves an empty
  // "zmvo_pcm_dump" in the data folder; anything else is ignored. Core thread.
  void NotifyCmd(base::core::IAsynCallbackParam* param);

  // ---- audio to text ----
  // (result code, text): the server's answer on the core thread; at once
  // with 414 for a request that is not a JSON object, 20001 before login.
  using AudioTextCallback = std::function<void(int, std::unique_ptr<std::string>)>;
  void InvokeTransAudioMsg(const std::string& json, AudioTextCallback callback);

  // (ok, code, origin URL), on the core thread.
  using OriginUrlCallback = std::function<void(bool, int, const std::string&)>;
  // Asks the server for the origin URL of a safe URL; false (nothing sent,
  // no answer will come) before login.
  [[nodiscard]] bool InvokeSafeURLToOriginURL(const std::string& safe_url, OriginUrlCallback callback);

 private:
  // Posts `task` to the global misc thread; false when that thread is gone.
  bool PostToMiscGlobal(std::function<void()> task);
  void OnServerTimeAnswer(const ServerTimeCallback& callback, base::core::IAsynCallbackParam* param);

  // Proxy detection steps, all on the global misc thread.
  void StartProxyProbe(const net::ProxyConfig& proxy, const DetectProxyCallback& callback);
  void CallbackDetectProxy(const net::ProxyConfig& proxy, const DetectProxyCallback& callback, int event, int code);
  void InvokeGetLbs(const net::ProxyConfig& proxy, const DetectProxyCallback& callback);
  void CallbackGetLbs(const net::ProxyConfig& proxy, const DetectProxyCallback& callback, const std::string& body,
                      bool ok, int code);
  void StartDetectHost(const net::ProxyConfig& proxy, const DetectProxyCallback& callback);
  void CallbackConnectHostByProxy(const net::ProxyConfig& proxy, const DetectProxyCallback& callback, int event,
                                  int code);
  // Replaces the probe; its first event comes back to `on_event` on the
  // global misc thread, later ones and those of replaced probes are dropped.
  bool NewProbe(std::function<void(int, int)> on_event);
  void AnswerDetection(const DetectProxyCallback& callback, bool ok, const char* message);

  CallbackSlot<int, std::string> exception_report_;

  // Proxy detection (global misc thread only).
  std::unique_ptr<net::ZirezuzLinkService> probe_;
  uint64_t probe_generation_ = 0;
  std::list<std::string> detect_addresses_;
  bool has_valid_addr_ = false;

  // The announced digest (written on the core thread, read on the HTTP
  // thread) and the store (rebuilt on thread 100, read by callers).
  std::mutex antispam_lock_;
  std::string antispam_digest_;
  std::shared_ptr<const AntispamStore> antispam_store_;

  // The clock cache: written on the core thread, read anywhere; the pair
  // changes together.
  std::mutex time_lock_;
  uint64_t server_time_ = 0;      // ms since 1970; 0: never obtained
  uint64_t server_time_local_ = 0;  // the local clock when it was stored
};

// Completion of the word list's download; HTTP transfer thread.
void CallbackDlAntispamDB(const std::shared_ptr<std::string>& body, bool ok, int code);

// Registered on the misc service after every login: hands the report on to
// the manager. Core thread.
void ExceptionCallback(base::core::IAsynCallbackParam* param);
// The same for the server's request for the SDK logs (push 3).
void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam* param);

// The same for the server's command push (push 16).
void NotifyCmdCallback(base::core::IAsynCallbackParam* param);

// The URL commit of an SDK-log upload answered (core thread).
void CallbackCommitSDKLogUrl(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_MISC_MISC_MANAGER_H_
