#include "yub_lib/api/yub_component.h"

#include <list>
#include <memory>
#include <mutex>

#include "base/at_exit.h"
#include "base/time/time.h"
#include "core/core/global_config.h"
#include "core/core/service/link/link_service.h"
#include "core/core/system_info.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/memory/at_exit_manager.h"
#include "extension/system/os_info.h"
#include "extension/system/sdk_version.h"
#include "extension/thread/thread_manager.h"
#include "net/http/url_session_manager.h"
#include "net/socket/socket_wrapper.h"
#include "net/yub_net_util.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/eventlog/eventlog_manager.h"
#include "yub_lib/helper/init_json_parser.h"
#include "yub_lib/helper/path_checker.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/launch/launch_helper.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using MainLog = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>;
using HttpLog = nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>;

// What the library holds while it is initialised, so the shared objects live
// at least that long. Host thread only. The holders themselves are never
// destroyed: a host that ends without cleaning up leaves the library's
// threads running through the process's exit handlers, and releasing these
// there would end the singletons, the HTTP sessions and the timer thread
// under them. Only the clean-up lets them go.
std::shared_ptr<base::AtExitManager>& g_at_exit_manager = *new std::shared_ptr<base::AtExitManager>;
std::shared_ptr<net::IURLSessionManager>& _urlManager = *new std::shared_ptr<net::IURLSessionManager>;
std::shared_ptr<nbase::FrameworkThread>& _global_timer_thread = *new std::shared_ptr<nbase::FrameworkThread>;

constexpr int kDefaultLogLevel = nbase::LV_APP;
int g_log_level = kDefaultLogLevel;

constexpr int64_t kLowDiskSpaceMb = 1024;

template <typename Log>
void OpenLog(Log* log, const std::string& path) {
  // A log another library of the process already opened keeps its file.
  if (log->log_path_.empty()) {
    log->log_path_ = path;
    if (!log->log_file_.Init(path, 0, 0))
      log->log_path_.clear();
  }
}

}  // namespace

YubComponent::YubComponent() = default;

YubComponent::~YubComponent() = default;

void YubComponent::InitEnvironment() {
  g_at_exit_manager = base::extension::getAtExitManager();
  // The logs exist before every object that may log from a thread of its own,
  // so the at-exit manager, which ends singletons newest first, ends them last.
  MainLog::GetInstance();
  HttpLog::GetInstance();
  _urlManager = net::GlobalURLSessionManager();
  _global_timer_thread = nbase::ThreadManager::GlobalTimerThreadRef();
  net::YubNetUtil::GetInstance()->StartNetWorkStateChangeObserver();
}

bool YubComponent::Init(const char* app_data_dir, const char* /*app_install_dir*/, const char* json) {
  if (IsInited()) {
    YLOG_APP("[***Client]YUB inited once!");
    return true;
  }
  const std::string app_data_arg = app_data_dir ? app_data_dir : "";
  if (app_data_arg.empty()) {
    base::extension::SetLocalAppDataDir(base::extension::GetSysLocalAppDataDir());
    base::extension::SetCustomAppDataDirName("");
  } else {
    tools::PathChecker checker(app_data_arg);
    if (checker.Check() != tools::PathChecker::kFullPath)
      return false;
    base::extension::SetCustomAppDataPath(checker.GetPath());
  }
  base::extension::SetAppInstallDir(base::extension::GetCurrentModuleDirectory());

  InitAppLog();
  LogStartBanner(app_data_arg);

  const int net_result = net::NetStartup();
  if (net_result != 0) {
    YLOG_ERR("tinyNET startup failed!!!({0})") << net_result;
    return false;
  }
  // Without the factory the core never makes a link.
  base::core::InstallLinkService();
  LaunchHelper::IYubCore_Create();
  LaunchHelper::LoadPreLoginServices();

  if (json && *json) {
    if (!ParseJsonForYubComponent(json))
      return false;
    ApplyConfiguredLogLevel();
    base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
    base::core::SystemInfo::GetInstance()->set_device_token(config->push_token_);
    base::core::SystemInfo::GetInstance()->set_device_token_name(config->push_cer_name_);
    if (!config->db_encrypt_key_.empty())
      YLOG_WAR("db_encrypt_key is set but database encryption is not available here: "
               "the per-user databases are plain SQLite files (owner-only permissions)");
  }

  DoClearLog();
  inited_.store(true, std::memory_order_release);
  if (base::core::GlobalConfig::GetInstance()->upload_sdk_events_after_login_)
    EventlogManager::GetInstance()->ReportDevInfo();
  return true;
}

void YubComponent::Cleanup() {
  YLOG_APP("------------------------------------------yub: exit------------------------------------------");
  // The user whose temporary folder goes; read before the core is gone.
  const std::string user_id = CurrentUserId();
  // No transfer step runs on the engine's helper thread past this point.
  HttpManager::GetInstance()->Cleanup();
  // Stops the core thread, the global and the per-login threads, the link and
  // every service.
  LaunchHelper::IYubCore_Close(0);
  // Every send was promised an ack; those whose road ended with the threads
  // hear a failure before the clean-up returns.
  TalkManager::GetInstance()->AnswerUnfinishedSends(kResSDKNotReady);
  TalkManager::GetInstance()->SendQueuedSendsAgain();
  DeleteTmpFilesOf(user_id);
  net::NetCleanup();
  nbase::ThreadManager::Cleanup();
  _urlManager.reset();
  _global_timer_thread.reset();
  inited_.store(false, std::memory_order_release);
  // Last: when no one else holds it, the at-exit manager ends every singleton
  // (managers with their registrations, then the logs).
  g_at_exit_manager.reset();
}

const std::string& YubComponent::GetSDKVersion() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static std::string& version = *new std::string;
  static std::once_flag once;
  std::call_once(once, [] {
    // ELF modules carry no version resource: the publish version stands in.
    version = base::extension::GetSDKPublishVersion();
  });
  return version;
}

void YubComponent::SetDeviceToken(const std::string& token) {
  base::core::SystemInfo::GetInstance()->set_device_token(token);
}

void YubComponent::SetPushCerName(const std::string& name) {
  base::core::SystemInfo::GetInstance()->set_device_token_name(name);
}

void YubComponent::InitAppLog() {
  std::string folder = base::extension::GetAppDataPath();
  for (char& c : folder) {
    if (c == '\\')
      c = '/';
  }
  if (!nbase::FilePathIsExist(folder, true))
    (void)base::extension::CreateDirectoryRecursively(folder);
  OpenLog(MainLog::GetInstance(), folder + "yub.log");
  OpenLog(HttpLog::GetInstance(), folder + "yub_http.log");
  MainLog::GetInstance()->log_level_ = g_log_level;
  HttpLog::GetInstance()->log_level_ = g_log_level;
}

void YubComponent::DoClearLog() {
  // Only keeps itself alive on thread 100; the chain ends when that thread stops.
  nbase::ThreadManager::PostDelayedTask(service::kThreadMiscGlobal, &YubComponent::DoClearLog,
                                        Timing().log_clear_interval);
}

void YubComponent::DeleteTmpFiles() { DeleteTmpFilesOf(CurrentUserId()); }

std::string YubComponent::CurrentUserId() {
  auto core = service::IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

void YubComponent::DeleteTmpFilesOf(const std::string& user_id) {
  if (user_id.empty())
    return;
  const std::string tmp = base::extension::GetAppDataPath() + base::extension::GetMD5(user_id) + "/tmp";
  if (nbase::FilePathIsExist(tmp, true))
    base::extension::DeleteDirectoryRecursively(tmp);
}

void YubComponent::LogStartBanner(const std::string& app_data_arg) {
  YLOG_APP("------------------------------------------yub: started------------------------------------------");
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  YLOG_APP("local time {0}-{1}-{2} {3}:{4}:{5}")
      << now.year << now.month << now.day_of_month << now.hour << now.minute << now.second;
  YLOG_APP("app data path: {0}") << app_data_arg;
  const std::string folder = base::extension::GetAppDataPath();
  const int64_t free_mb = base::extension::GetFolderVolumeFreeSpace(folder);
  if (free_mb <= kLowDiskSpaceMb)
    YLOG_WAR("***User path has only {0} M free space!, path:{1}") << free_mb << folder;
  YLOG_APP("yub sdk dll file version: {0}_{1}")
      << GetSDKVersion() << base::extension::GetGitCommitInfo().commit_id.substr(0, 7);
}

void YubComponent::ApplyConfiguredLogLevel() {
  const int level = base::core::GlobalConfig::GetInstance()->sdk_log_level_;
  if (level != g_log_level) {
    MainLog::GetInstance()->log_level_ = level;
    HttpLog::GetInstance()->log_level_ = level;
  }
}

}  // namespace yub
