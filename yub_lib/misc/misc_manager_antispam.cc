// The misc manager's client-side antispam: the word list fetched after login,
// checked against its announced MD5, compiled, and the host's filter.
#include <utility>

#include "core/core/global_config.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "net/http/curl_http_request.h"
#include "net/http/url_session_manager.h"
#include "net/proxy/proxy_conf.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// Tag 1 goes out in the request; tags 2 and 3 are read from the bag of the answer.
constexpr uint32_t kAntispamRequestTag = 1;
constexpr uint32_t kAntispamDigestTag = 2;
constexpr uint32_t kAntispamUrlTag = 3;
// Handed to SetTimeout, which counts in milliseconds, so a download gets 10 seconds.
constexpr long kAntispamDownloadMs = 10000;

bool AntispamEnabled() { return base::core::GlobalConfig::GetInstance()->client_antispam_; }

// The server names the list's address: only a web address is fetched, never
// a local file or another scheme the HTTP client would follow.
bool IsWebUrl(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

void DownloadAntispamList(const std::string& url) {
  auto request = net::CurlHttpRequest::CreateCurlHttpRequest(
      net::ProxyConfig(), url, net::CurlHttpRequest::ResponseCallback(CallbackDlAntispamDB),
      net::CurlHttpRequest::ProgressCallback(), net::CurlHttpRequest::SpeedCallback(),
      net::CurlHttpRequest::TransferInfoCallback(), net::kMethodGet);
  // The settings call may hand back a different request object, so the timeout is set on what it
  // returned, not before it.
  request = HttpManager::ApplyNetworkSettings(std::move(request));
  request->SetTimeout(kAntispamDownloadMs);
  (void)net::GlobalPostRequest(request);
}

}  // namespace

void MiscManager::InvokeSyncAnitspam() {
  if (!AntispamEnabled())
    return;
  service::IMiscService* misc = service::GetMiscService();
  if (!misc)
    return;
  base::core::Property request;
  request.put_string(kAntispamRequestTag, "0");
  // The answer comes back through a weak callback because the manager is captured by a bare this.
  misc->Invoke_SyncAntispam(request, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
                              CallbackSyncAntispam(param);
                            }));
}

void MiscManager::CallbackSyncAntispam(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = dynamic_cast<service::SyncAntispamParam*>(param);
  // A failed or foreign answer changes nothing: the digest and the store from an earlier sync stay
  // in use.
  if (!answer || answer->code != 200)
    return;
  const std::string url = answer->bag.get_string(kAntispamUrlTag);
  {
    // Stored before the download is started, because the completion on the HTTP thread compares
    // against it. A later sync overwrites it, and a body of the earlier list still on its way then
    // no longer matches and is dropped.
    std::lock_guard<std::mutex> hold(antispam_lock_);
    antispam_digest_ = answer->bag.get_string(kAntispamDigestTag);
  }
  if (!IsWebUrl(url)) {
    YLOG_WAR("client antispam list address refused: not http or https");
    return;
  }
  DownloadAntispamList(url);
}

void CallbackDlAntispamDB(const std::shared_ptr<std::string>& body, bool ok, int code) {
  if (!ok || code != 200 || !body)
    return;
  // The digest is taken over the raw bytes as received, before any parsing. The completion is a
  // free function, so it reaches the manager through the singleton instead of a captured pointer.
  MiscManager::GetInstance()->InvokeGetAntispamCallback(base::core::GetMD5(*body), *body);
}

void MiscManager::InvokeGetAntispamCallback(const std::string& digest, const std::string& body) {
  bool accepted = false;
  {
    std::lock_guard<std::mutex> hold(antispam_lock_);
    // An exact string comparison, so both digests must use the same letter case. Only the
    // comparison needs the lock; logging and posting happen after it is released.
    accepted = digest == antispam_digest_;
  }
  if (!accepted) {
    YLOG_WAR("Invalid client antispam db.");
    return;
  }
  (void)PostToMiscGlobal([this, body] { DoGetAntispamCallback(body); });
}

void MiscManager::DoGetAntispamCallback(const std::string& body) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  // Parsing and compiling run before the lock is taken, so callers that filter meanwhile wait only
  // for the pointer swap. The new store replaces the old one whole, nothing is merged, and a
  // reader still holding the old pointer keeps that store alive until it is done.
  auto store = std::make_shared<const AntispamStore>(CompileAntispamStore(ParseAntispamWordList(body)));
  std::lock_guard<std::mutex> hold(antispam_lock_);
  antispam_store_ = std::move(store);
}

void MiscManager::InvokeFilterClientAntispam(const std::string& text, const std::string& replacement,
                                             const std::string& library_name, AntispamCallback callback) {
  // Answers with the untouched text, no hit and code 0. It captures by reference and so may only
  // be called before this method returns; the posted tasks carry their own copies.
  auto answer_now = [&callback, &text] {
    if (callback)
      callback(false, 0, std::make_unique<std::string>(text));
  };
  std::shared_ptr<const AntispamStore> store;
  {
    std::lock_guard<std::mutex> hold(antispam_lock_);
    // Copying the pointer under the lock gives a snapshot that a rebuild on the misc thread cannot
    // change or free.
    store = antispam_store_;
  }
  if (!AntispamEnabled() || !store || store->empty()) {
    YLOG_WAR("**Client antispam function switch off.");
    answer_now();
    return;
  }
  bool posted = false;
  // No library name means the text goes through every library in turn. That task fetches the store
  // when it runs, so it may already see a newer list than the one checked here.
  if (library_name.empty()) {
    posted = PostToMiscGlobal(
        [this, text, replacement, callback] { DoFilterClientAntispamEx(text, replacement, callback); });
  } else {
    auto found = store->find(library_name);
    if (found == store->end()) {
      YLOG_WAR("**client antispam without lib named by {0}") << library_name;
      answer_now();
      return;
    }
    // The task gets its own copy of the library, so a named filter uses the list as it was at the
    // time of the call, even if the store is replaced before the task runs.
    AntispamLibrary library = found->second;
    posted = PostToMiscGlobal([this, text, replacement, library, callback] {
      DoFilterClientAntispam(text, replacement, library, callback);
    });
  }
  // The tasks hold copies of the callback, so the original is still usable here and the caller
  // gets its answer when the misc thread is gone.
  if (!posted)
    answer_now();
}

void MiscManager::DoFilterClientAntispam(const std::string& text, const std::string& replacement,
                                         const AntispamLibrary& library, const AntispamCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  auto output = std::make_unique<std::string>();
  // The returned code also decides the hit flag: any value but 0 counts as a hit.
  const int code = FilterWithLibrary(text, replacement, library, output.get());
  if (callback)
    callback(code != 0, code, std::move(output));
}

void MiscManager::DoFilterClientAntispamEx(const std::string& text, const std::string& replacement,
                                           const AntispamCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  std::shared_ptr<const AntispamStore> store;
  {
    std::lock_guard<std::mutex> hold(antispam_lock_);
    store = antispam_store_;
  }
  // Starts as the original text, so with no store the answer is that text and code 0.
  auto output = std::make_unique<std::string>(text);
  int code = 0;
  if (store) {
    for (const auto& entry : *store) {
      std::string next;
      // Each library works on the output of the one before, so replacements add up, and the
      // highest code wins: codes 1 then 0 give 1 at the end.
      code = std::max(code, FilterWithLibrary(*output, replacement, entry.second, &next));
      *output = std::move(next);
      // A code above 1 ends the pass. With codes 0, 1, 2 the third library is the last one run,
      // and its output is the text the host receives.
      if (code > 1)
        break;
    }
  }
  if (callback)
    callback(code != 0, code, std::move(output));
}

}  // namespace yub
