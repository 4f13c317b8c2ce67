// The manager's lifetime, its upload hosts' wiring, the upload scenes and the
// global callbacks; the upload road is in ulk_manager_upload.cc, the download
// road in ulk_manager_download.cc.
#include "yub_lib/http/ulk_manager.h"
#include "core/core/transfer/upload_address.h"

#include <json/json.h>

#include <map>
#include <utility>

#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/private_server_setting.h"
#include "core/core/service_id.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_config_defaults.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

constexpr char kHelperThreadName[] = "http_thread_helper";
constexpr int64_t kDiscoveryTimeoutMs = 20000;

// A private server's address is returned exactly as configured, with no scheme or path added. Only
// the built-in host gets the scheme chosen by `use_https_`, "/lbs" and the version suffix.
std::string DefaultDiscoveryUrl() {
  const auto* server = base::core::PrivateServerSetting::GetInstance();
  if (server->private_flag_)
    return server->ulk_lbs_;
  const char* scheme = base::core::GlobalConfig::GetInstance()->use_https_ ? "https://" : "http://";
  return std::string(scheme) + kBuiltinUlkLbsHost + "/lbs" + UploadHosts::kVersionSuffix;
}

service::IMiscService* Misc() { return service::GetMiscService(); }

// The scene list: the last survival time of each well-formed scene; a text
// that is not an array names none.
std::map<std::string, int32_t> ReadScenes(const std::string& scenes) {
  std::map<std::string, int32_t> scene_map;
  Json::Value list;
  if (!ParseJsonString(scenes, list) || !list.isArray())
    return scene_map;
  for (const Json::Value& scene : list) {
    if (!scene.isObject() || !scene.isMember("yub_ulk_tag_name") || !scene.isMember("yub_ulk_tag_survival_time") ||
        !scene["yub_ulk_tag_name"].isString())
      continue;
    int32_t survival = 0;
    if (!base::core::ReadJsonInteger(scene["yub_ulk_tag_survival_time"], survival))
      continue;
    // Assignment lets the later of two entries with the same name win: "a" with 10 and then "a"
    // with 20 leaves one scene with 20, which also counts once towards the limit.
    scene_map[scene["yub_ulk_tag_name"].asString()] = survival;
  }
  return scene_map;
}

}  // namespace

// MakeHostsDelegate runs before `hosts_` is constructed, so it may only capture `this` in its
// closures and must not touch the members itself. Init comes after, since it resets the hosts.
UlkManager::UlkManager() : hosts_(MakeHostsDelegate()) {
  Init();
}

UlkManager::~UlkManager() {
  // The helper thread ends first; the weak flag goes last with the object,
  // so every closure still queued anywhere is inert from then on.
  if (auto thread = std::atomic_exchange(&helper_thread_, std::shared_ptr<nbase::FrameworkThread>()))
    thread->Stop();
}

void UlkManager::Init() {
  hosts_.Reset();
  quick_trans_.store(true);
  quick_trans_threshold_.store(0);
  auto thread = std::make_shared<nbase::FrameworkThread>(kHelperThreadName);
  if (!thread->Start() || !thread->WaitUntilThreadStarted()) {
    YLOG_ERR("[ulk]helper thread not started");
    // A thread that did not start is dropped, and the null pointer is stored below, so users of
    // `helper_thread_` must be ready to find none.
    thread.reset();
  }
  // The new thread is in place before the old one is stopped, so a repeated Init does not leave
  // the member pointing at a stopped thread. On the first call there is nothing to stop.
  if (auto previous = std::atomic_exchange(&helper_thread_, std::move(thread)))
    previous->Stop();
  // Uploads without a completion of their own end through the global upload
  // callback.
  HttpManager::GetInstance()->SetGlobalUploadCallback(
      ToWeakCallback([this](int32_t code, const std::string& url, const std::string& call_id,
                            const std::string& res_id) { InvokeUploadCb(code, url, call_id, res_id); }));
}

// Connects the host list to HTTP, the core thread and the default addresses. A discovery goes out
// through `request` and returns through OnDiscoveryAnswer; `retry_later` enters again through
// StartDiscovery.
UploadHosts::Delegate UlkManager::MakeHostsDelegate() {
  UploadHosts::Delegate delegate;
  delegate.request = [this](const std::string& url) {
    DownloadData job;
    job.url = url;
    job.complete_cb = ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
      // A null or differently typed record becomes code -1 with an empty body, so the discovery
      // still gets an answer.
      auto* answer = dynamic_cast<HttpDownloadParam*>(param);
      hosts_.OnDiscoveryAnswer(answer ? answer->res_code : -1, answer ? answer->response : std::string());
    });
    // A request that is not accepted is answered at once, before `request` returns. UploadHosts
    // must therefore cope with OnDiscoveryAnswer being called from inside its own request.
    if (!HttpManager::GetInstance()->HttpDownload(job, kDiscoveryTimeoutMs))
      hosts_.OnDiscoveryAnswer(-1, std::string());
  };
  delegate.retry_later = [this](base::TimeDelta delay) {
    nbase::ThreadManager::PostDelayedTask(service::kThreadCore,
                                          ToWeakCallback([this] { hosts_.StartDiscovery(false); }), delay, FROM_HERE);
  };
  delegate.default_discovery_url = DefaultDiscoveryUrl;
  delegate.default_upload_host = base::core::DefaultUploadHost;
  return delegate;
}

// ---- scenes ----

void UlkManager::InvokeInitConfig(const std::string& scenes, const std::string&,
                                  std::function<void(base::core::IAsynCallbackParam*)> callback) {
  // Read before the service is looked up, because the refusal below has to name each scene.
  const std::map<std::string, int32_t> scene_map = ReadScenes(scenes);
  service::IMiscService* misc = Misc();
  if (!misc) {
    // The scenes live in the misc service, made at a login: each named scene
    // fails with the reason, so the host does not wait for an init that
    // never starts.
    if (callback) {
      service::InitUlkCatchParam refused;
      tools::AbsentServiceAnswer absent;
      for (const auto& scene : scene_map)
        refused.failed.emplace(scene.first, absent.code());
      // Called directly on the caller's thread with a record on this stack, so the callback must
      // not keep the pointer.
      callback(&refused);
    }
    return;
  }
  // The profile and resource tags do not count as custom scenes. The map's count() is 0 or 1, so a
  // list of five names holding both tags gives 5 - 1 - 1 = 3. A number equal to the maximum is
  // still accepted.
  int custom = static_cast<int>(scene_map.size());
  custom -= static_cast<int>(scene_map.count(service::kPROFILE_TOKEN_TAG));
  custom -= static_cast<int>(scene_map.count(service::kIMRESOURCE_TOKEN_TAG));
  if (custom > misc->GetCustomUlkTagMaxCount()) {
    // Over the limit the whole list is turned down, not just the surplus, and without a callback
    // this happens silently.
    if (!callback)
      return;
    service::InitUlkCatchParam over;
    over.over_limit = true;
    // Unlike the refusal above, this answer arrives later on the core thread. The closure holds
    // its own copy of the record, and `mutable` lets the callback have a non-const pointer to it,
    // valid only during the call.
    nbase::ThreadManager::PostTask(service::kThreadCore,
                                   ToWeakCallback([over, callback]() mutable { callback(&over); }), FROM_HERE);
    return;
  }
  misc->Invoke_InitUlkCache(scene_map, callback);
}

bool UlkManager::DescribeInitConfigResult(base::core::IAsynCallbackParam* param, int& type, std::string& json) {
  // The cast also gives null for a null `param`; `type` and `json` are then left untouched.
  auto* result = dynamic_cast<service::InitUlkCatchParam*>(param);
  if (!result)
    return false;
  // Failures outrank the limit flag. One failed and one succeeded tag give 2, failed tags alone
  // give 3, and ignored tags do not affect the type.
  if (!result->failed.empty())
    type = result->succeeded.empty() ? 3 : 2;
  else
    type = result->over_limit ? 0 : 1;
  // Each list is created by its first append, so an empty one is absent from the JSON rather than
  // written as []. Readers must treat a missing member as no entries.
  Json::Value root(Json::objectValue);
  root["yub_ulk_init_config_retcode"] = type;
  for (const std::string& tag : result->succeeded)
    root["yub_ulk_init_config_succeed"].append(tag);
  for (const std::string& tag : result->ignored)
    root["yub_ulk_init_config_ignore"].append(tag);
  for (const auto& [tag, code] : result->failed) {  // a map: ascending tag order
    Json::Value failure(Json::objectValue);
    failure["yub_ulk_tag_name"] = tag;
    failure["yub_ulk_init_config_errcode"] = code;
    root["yub_ulk_init_config_failure"].append(failure);
  }
  json = base::extension::WriteCompactJson(root);
  return true;
}

// ---- global callbacks ----

void UlkManager::InvokeUploadCb(int code, const std::string& url, const std::string& call_id,
                                const std::string& res_id) {
  YLOG_APP("[http][api]ulk.invoke upload {0} complete cb({1})") << res_id << code;
  // The global upload callback has a single string for both ids, so they travel as one JSON
  // object; the download callback takes them as separate arguments.
  Json::Value ids(Json::objectValue);
  ids["call_id"] = call_id;
  ids["res_id"] = res_id;
  upload_cb_.Run(code, url, base::extension::WriteCompactJson(ids));
}

void UlkManager::InvokeDownloadCb(bool success, int code, const std::string& file_path, const std::string& call_id,
                                  const std::string& res_id) {
  YLOG_APP("[http][api]ulk.invoke download {0} complete cb({1} - {2})") << res_id << success << code;
  // `success` goes only to the log line above; the host's callback has no such parameter and has
  // to judge the result by `code`.
  download_cb_.Run(code, file_path, call_id, res_id);
}

}  // namespace yub
