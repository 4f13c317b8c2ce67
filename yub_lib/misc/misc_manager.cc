/*
 * Keeps an estimate of the server's clock, measures and empties cache folders, passes exception
 * reports to the host and resolves safe URLs. The clock is a pair, a server time and the local
 * time at which it was stored, guarded by one lock; requests are answered from it or sent to the
 * misc service, whose answer refreshes it. Cache requests are checked on the caller's thread and
 * carried out on the global misc thread. Where posting a task fails, the caller's callback is
 * answered at once instead.
 */
#include "yub_lib/misc/misc_manager.h"

#include <json/value.h>

#include "core/core/link_service_interface.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/system/os_info.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "extension/time/time_util.h"
#include "net/socket/zirezuz_link_service.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

uint64_t LocalClockMs() { return static_cast<uint64_t>(base::extension::GetCurrentTimestampMS()); }

}  // namespace

MiscManager::MiscManager() = default;

MiscManager::~MiscManager() = default;

// False means the task was not queued and will not run, so the caller has to answer its own
// callback.
bool MiscManager::PostToMiscGlobal(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(service::kThreadMiscGlobal, ToWeakCallback(std::move(task)));
}

// ---- server clock ----

void MiscManager::InvokeGetCurrentServerTime(ServerTimeCallback callback, bool calc_local) {
  uint64_t stored_local = 0;
  bool cached = false;
  {
    // Held only to copy the pair. Invoke_GetCurrentServerTimeLocal takes the same mutex, which is
    // not recursive, so answering under it would deadlock.
    std::lock_guard<std::mutex> hold(time_lock_);
    cached = server_time_ != 0;
    stored_local = server_time_local_;
  }
  // The callback's second argument is true when the time comes from the stored pair and false
  // after a fresh server answer. If the post fails, the callback runs on the calling thread.
  auto answer_from_cache = [this, callback] {
    if (!callback)
      return;
    if (!PostToMiscGlobal([this, callback] { callback(kResSuccess, true, Invoke_GetCurrentServerTimeLocal()); }))
      callback(kResSuccess, true, Invoke_GetCurrentServerTimeLocal());
  };
  // With calc_local a stored time of any age will do; otherwise it must be younger than the reuse
  // period.
  if (cached && calc_local) {
    answer_from_cache();
    return;
  }
  // A clock that went backwards gives a huge difference: ask the server.
  const uint64_t elapsed = LocalClockMs() - stored_local;
  const uint64_t reuse = static_cast<uint64_t>(Timing().server_time_reuse.InMilliseconds());
  if (cached && elapsed < reuse) {
    YLOG_APP("get current server time time_block ({0})") << elapsed;
    answer_from_cache();
    return;
  }
  YLOG_APP("get current server time time_block ({0}) from server") << elapsed;
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    // Nobody else would answer: without a login the clock is unknown.
    if (callback)
      callback(kResNotLogined, true, Invoke_GetCurrentServerTimeLocal());
    return;
  }
  misc->Invoke_GetCurrentServerTime(ToWeakCallback([this, callback](base::core::IAsynCallbackParam* param) {
    OnServerTimeAnswer(callback, param);
  }));
}

void MiscManager::OnServerTimeAnswer(const ServerTimeCallback& callback, base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The cast gives null both for a missing parameter and for one of another type, and either is
  // answered as a server error.
  auto* answer = dynamic_cast<service::GetCurrentServerTimeParam*>(param);
  if (!answer) {
    if (callback)
      callback(kResServerError, true, Invoke_GetCurrentServerTimeLocal());
    return;
  }
  if (answer->code == kResSuccess) {
    // Stored before it is read back, so the host gets the value with the network delay added, not
    // the raw answer. It may also be the older estimate, if that was kept.
    UpdateServerRawTime(answer->server_time);
    if (callback)
      callback(kResSuccess, false, Invoke_GetCurrentServerTimeLocal());
    return;
  }
  YLOG_APP("get current server time error ({0})") << answer->code;
  if (callback)
    callback(answer->code, true, Invoke_GetCurrentServerTimeLocal());
}

// Adds the local time gone by since the pair was stored: a server time of 10000 stored at local
// 5000 reads as 12000 at local 7000. Zero means that no server time is known yet.
uint64_t MiscManager::Invoke_GetCurrentServerTimeLocal() {
  std::lock_guard<std::mutex> hold(time_lock_);
  if (server_time_ == 0)
    return 0;
  return server_time_ + LocalClockMs() - server_time_local_;
}

void MiscManager::UpdateServerRawTime(uint64_t server_ms) {
  auto* link = base::core::ServiceOf<base::core::ILinkService>(service::IYubCore_Get(), base::core::SVID_YUB_LINK);
  // Without the link service nothing is stored and the previous pair stays in force.
  if (!link)
    return;
  const int delay = link->GetNetworkDelay();
  // The answer is already old by the time it took to arrive, so the delay is added: 50000 with a
  // delay of 40 becomes 50040. A negative delay counts as none.
  const uint64_t corrected = server_ms + static_cast<uint64_t>(delay > 0 ? delay : 0);
  std::lock_guard<std::mutex> hold(time_lock_);
  // The stored server time only ever rises; a lower or equal answer is dropped. Both halves change
  // under one lock, since a server time paired with another local time would give a wrong clock.
  if (server_time_ < corrected) {
    server_time_ = corrected;
    server_time_local_ = LocalClockMs();
  }
}

// ---- cache folders ----

void MiscManager::InvokeGetCacheFileInfoAsync(const OptCacheFileParam& param, const std::string& json_extension,
                                              CacheFileInfoCallback callback) {
  (void)json_extension;
  // Refused before anything is queued, with the callback run directly on the calling thread.
  if (!IsCacheFileRequest(param)) {
    YLOG_WAR("cache file request refused: no account, or a type that is not one folder name");
    if (callback)
      callback(false, std::make_unique<std::string>());
    return;
  }
  // The request is captured by value, as the caller's object may be gone when the task runs. The
  // callback is answered either by the task or here, not by both.
  if (!PostToMiscGlobal([this, param, callback] { DoGetCacheFileInfoAsync(param, callback); }) && callback)
    callback(false, std::make_unique<std::string>());
}

void MiscManager::InvokeDelCacheFileInfoAsync(const OptCacheFileParam& param, const std::string& json_extension,
                                              CacheFileDelCallback callback) {
  (void)json_extension;
  if (!IsCacheFileRequest(param)) {
    YLOG_WAR("cache file request refused: no account, or a type that is not one folder name");
    if (callback)
      callback(kResParameterError);
    return;
  }
  // A task that could not be queued has deleted nothing, and its code differs from that of a
  // refused request.
  if (!PostToMiscGlobal([this, param, callback] { DoDelCacheFileInfoAsync(param, callback); }) && callback)
    callback(kResSDKNotReady);
}

void MiscManager::DoGetCacheFileInfoAsync(const OptCacheFileParam& param, const CacheFileInfoCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  const std::string folder = CacheFolderOf(param);
  const CacheFileSelection selection = SelectCacheFiles(folder, param.timestamp);
  // A missing or empty folder is still a success, with a size and count of 0.
  if (callback)
    callback(true, std::make_unique<std::string>(CacheFileInfoJson(param, folder, selection)));
}

void MiscManager::DoDelCacheFileInfoAsync(const OptCacheFileParam& param, const CacheFileDelCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // Selected first, deleted after: the folder is not changed while it is read.
  const CacheFileSelection selection = SelectCacheFiles(CacheFolderOf(param), param.timestamp);
  size_t failed = 0;
  // A file that cannot be deleted does not stop the rest. Only the selected files go; the folder
  // itself stays.
  for (const std::string& path : selection.paths) {
    if (!nbase::DeleteFile(path))
      ++failed;
  }
  // A host that frees space must learn that some was not freed.
  if (failed != 0)
    YLOG_ERR("cache files: {0} of {1} not deleted") << failed << selection.paths.size();
  // One failure is enough for the error code, even if all the other files were deleted.
  if (callback)
    callback(failed == 0 ? kResSuccess : kResUploadError);
}

// ---- exception reports ----

void MiscManager::InvokeReportExcetpion(service::SDKException kind, const std::string& text) {
  // The text is only logged; the host's callback receives the kind and the JSON, which stays empty
  // for kinds other than a full disk.
  YLOG_WAR("****[api]Global.invoke warn exception : {0}, log:{1}") << static_cast<int>(kind) << text;
  std::string json;
  if (kind == service::kSDKExceptionDiskFull) {
    // The stores that filled up lie in the data folder; a volume above it
    // may have room to spare while that folder's own volume has none.
    const std::string folder = base::extension::GetAppDataPath();
    const int64_t free_space = base::extension::GetFolderVolumeFreeSpace(folder);
    YLOG_WAR("***User path has only {0}M free space!, path:{1}") << free_space << folder;
    Json::Value report(Json::objectValue);
    report["message"] = "";
    report["free_space"] = static_cast<Json::Int64>(free_space);
    json = base::extension::WriteStyledJson(report);
  }
  exception_report_.Run(static_cast<int>(kind), json);
}

bool MiscManager::InvokeSafeURLToOriginURL(const std::string& safe_url, OriginUrlCallback callback) {
  // When this returns false the callback is never run, so the caller must handle that case itself.
  service::IMiscService* misc = service::GetMiscService();
  if (!misc)
    return false;
  // Captures copies and not this object, so the answer does not depend on the manager.
  misc->Invoke_SafeURLToOriginURL(safe_url, [callback, safe_url](base::core::IAsynCallbackParam* param) {
    auto* answer = dynamic_cast<service::UlkSafeURLOriginURLParam*>(param);
    if (!answer) {
      if (callback)
        callback(false, kResServerError, std::string());
      return;
    }
    // The URL's query may hold a grant: only its scheme, host and path are logged.
    if (answer->code != 200)
      YLOG_APP("safe url to origin url error ({0}/{1})") << answer->code << safe_url.substr(0, safe_url.find('?'));
    // Only 200 counts as success; the code is passed on either way.
    if (callback)
      callback(answer->code == 200, answer->code, answer->origin_url);
  });
  return true;
}

// A free function with no object of its own, so it reaches the manager through the singleton.
// Parameters of another type are ignored, and the host's report callback runs from here on the
// core thread.
void ExceptionCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* exception = dynamic_cast<service::ExceptionParam*>(param);
  if (!exception)
    return;
  MiscManager::GetInstance()->InvokeReportExcetpion(static_cast<service::SDKException>(exception->kind),
                                                    exception->text);
}

}  // namespace yub
