/*
 * Records error events in the local store and uploads them, together with a zip of the log files,
 * as a multipart HTTP POST; a separate one-part report describes the device. Public calls only
 * post tasks to the misc thread, where the store is written and reports are built. The HTTP
 * completion then either marks the sent events as reported and deletes the archive, or schedules a
 * resend. The archive path, the resend counter and the test address are shared between threads and
 * guarded by state_lock_.
 */
#include "yub_lib/eventlog/eventlog_manager.h"

#include <ctime>
#include <list>
#include <vector>

#include "extension/device/device_id.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/http_multipart.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "extension/time/time_util.h"
#include "extension/system/os_info.h"
#include "extension/zip/zipper.h"
#include "core/core/global_config.h"
#include "core/core/json_config_field.h"
#include "core/core/private_server_setting.h"
#include "core/core/system_info.h"
#include "net/http/curl_http_request.h"
#include "net/http/curl_network_session.h"
#include "net/http/url_session_manager.h"
#include "net/proxy/proxy_conf.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/eventlog/eventlog_db.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/yub_config_defaults.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

constexpr char BOUNDARY[] = "81FE8F08495E4B738C8A77054DDDB0EA";
// One report makes at most six posts when the counter starts at 0: the first attempt and five
// resends.
constexpr int kMaxResends = 5;
constexpr int kReportSeconds = 10;

const char* const kLogFiles[] = {"yub.log",
                                 "yub_http.log",
                                 "yub_tcp.log",
                                 "zmvo_net_detect.log",
                                 "zmvo_vchat.log",
                                 "zmvo_vchat_ex.log",
                                 "zmvo_chat_session.log",
                                 "zmvo_chat_session_ex.log",
                                 "yub_chatroom.log"};

// Names the archive after local time to the second. tm_year counts from 1900 and tm_mon from 0,
// hence the additions: 5 March 2024, 14:07:09 gives yub_20240305_140709.zip. Two calls within one
// second give the same name.
std::string ArchivePath() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char name[64];
  std::snprintf(name, sizeof(name), "yub_%04d%02d%02d_%02d%02d%02d.zip", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return base::extension::GetAppDataPath() + name;
}

// Lists the fixed names without checking that the files exist.
std::vector<std::string> LogFilePaths() {
  const std::string folder = base::extension::GetAppDataPath();
  std::vector<std::string> paths;
  for (const char* file : kLogFiles)
    paths.push_back(folder + file);
  return paths;
}

// The report's keys differ from the field names: uuid goes out as accid and times as count.
Json::Value ErrorItem(const REPORT_EVENT_INFO& event) {
  Json::Value item(Json::objectValue);
  item["errorCode"] = event.code;
  item["accid"] = event.uuid;
  item["timestamp"] = static_cast<Json::Int64>(event.timestamp);
  item["module"] = event.module;
  item["file"] = event.file;
  item["line"] = event.line;
  item["count"] = event.times;
  return item;
}

}  // namespace

EventlogManager::EventlogManager() = default;

EventlogManager::~EventlogManager() = default;

// The file name is copied into a string before posting, because the task runs later and the
// caller's pointer may be gone by then. A null pointer becomes an empty name.
void EventlogManager::CacheEvent(int code, const std::string& module, const char* file, long line) {
  const std::string source = file ? file : "";
  nbase::ThreadManager::PostTask(service::kThreadMiscGlobal, ToWeakCallback([this, code, module, source, line] {
                                   DoCacheEvent(code, module, source, line);
                                 }));
}

void EventlogManager::ReportEvents() {
  nbase::ThreadManager::PostTask(service::kThreadMiscGlobal,
                                 ToWeakCallback([this] { DoReportEvents(false, false); }));
}

void EventlogManager::ReportDevInfo() {
  nbase::ThreadManager::PostTask(service::kThreadMiscGlobal, ToWeakCallback([this] { DoReportDevInfo(); }));
}

void EventlogManager::DoCacheEvent(int code, const std::string& module, const std::string& file, long line) {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  REPORT_EVENT_INFO event;
  // Account and timestamp are taken when the task runs, not when CacheEvent was called.
  event.uuid = LoginManager::GetInstance()->GetLoginData().name;
  event.file = file;
  event.module = module;
  // Only the low 16 bits are kept: 65537 would be stored as 1.
  event.line = static_cast<uint16_t>(line);
  event.code = code;
  event.timestamp = base::extension::GetCurrentTimestampMS();
  (void)EventLogDB::GetInstance()->AddEvent(event);
}

// Decides whether an attempt may run and which archive it uses. A first attempt (both flags false)
// picks a new path; a resend raises the counter and keeps the path. The path is copied out so that
// the caller can zip and read the file without holding the lock.
bool EventlogManager::BeginAttempt(bool retry, bool second, std::string& archive) {
  std::lock_guard<std::mutex> hold(state_lock_);
  if (retry) {
    // Five resends take the counter from 0 to 5. The next call finds 5, drops the archive and
    // resets the counter, so a later report has its full number of resends. The events stay
    // unreported in the store.
    if (retry_count_ >= kMaxResends) {
      YLOG_ERR("Failed to post event log to server, retry times = {0}") << static_cast<int>(retry_count_);
      (void)nbase::DeleteFile(archive_path_);
      archive_path_.clear();
      retry_count_ = 0;
      return false;
    }
    ++retry_count_;
  }
  if (!retry && !second)
    archive_path_ = ArchivePath();
  archive = archive_path_;
  return true;
}

void EventlogManager::DoReportEvents(bool retry, bool second) {
  std::string archive;
  if (!BeginAttempt(retry, second, archive))
    return;
  // The store is queried again on a resend, so events cached since the last attempt join the list
  // although the archive stays the same. With no unreported events nothing is zipped or posted.
  std::list<REPORT_EVENT_INFO> events;
  if (!EventLogDB::GetInstance()->QueryUnreportedEvents(events))
    return;
  // Only a first attempt packs the logs; a resend sends the same archive.
  if (!retry && !second)
    (void)base::extension::Zipper::Zip(archive, LogFilePaths(), 6, 0);

  Json::Value errors(Json::arrayValue);
  // Becomes the highest timestamp in this report, for example 3000 out of 3000, 2000 and 1000, and
  // is later the limit for marking rows as reported.
  int64_t newest = 0;
  for (const REPORT_EVENT_INFO& event : events) {
    errors.append(ErrorItem(event));
    if (event.timestamp > newest)
      newest = event.timestamp;
  }
  // Stays empty if the archive is not on disk, for instance after a failed zip.
  std::string md5;
  if (nbase::FilePathIsExist(archive, false))
    nbase::CalculateFileMd5(archive, md5);
  Json::Value report(Json::objectValue);
  PktCommonInfo(report["common"]);
  report["event"]["logReport"]["errorList"] = errors;
  report["event"]["logReport"]["logFileMD5"] = md5;

  auto body = std::make_shared<HttpMultipart>(BOUNDARY);
  body->AddJson("reporterHeader", base::extension::WriteCompactJson(report));
  body->AddFile("logReport", archive, "logReport.zip");
  body->EndBoundary();
  // The JSON argument is empty because the body is already complete. The completion captures
  // newest by value, so it marks the range this attempt sent.
  PostMultipartReport("report events", body, std::string(),
                      ToWeakCallback([this, newest](std::shared_ptr<std::string> response, bool success, int code) {
                        OnPostEventCallback(response, success, code, newest);
                      }),
                      kReportSeconds);
}

void EventlogManager::OnPostEventCallback(std::shared_ptr<std::string> response, bool success, int code,
                                          int64_t newest) {
  // Both the transfer and the HTTP status must be good. Events cached with a later timestamp while
  // the post was running stay unreported.
  if (success && code == 200) {
    (void)EventLogDB::GetInstance()->ResetEvent(static_cast<uint64_t>(newest));
    {
      // The archive is deleted only after a successful post, since a resend needs the same file.
      // The lock keeps BeginAttempt on the misc thread from changing the path meanwhile.
      std::lock_guard<std::mutex> hold(state_lock_);
      (void)nbase::DeleteFile(archive_path_);
      retry_count_ = 0;
    }
    YLOG_APP("[eventlog] Post events log successfully. response = {0}") << (response ? *response : std::string());
    return;
  }
  YLOG_ERR("[eventlog] Failed to post event to server, repost task. success = {0}, result code = {1}") << success
                                                                                                      << code;
  // Passing true twice makes BeginAttempt count the attempt and keep the existing archive.
  nbase::ThreadManager::PostDelayedTask(service::kThreadMiscGlobal,
                                        ToWeakCallback([this] { DoReportEvents(true, true); }),
                                        Timing().event_report_resend_delay);
}

// Passes no body, so PostMultipartReport wraps the JSON itself. A failure is only logged; this
// report has no resend.
void EventlogManager::DoReportDevInfo() {
  DCHECK_ON_THREAD(service::kThreadMiscGlobal);
  Json::Value report(Json::objectValue);
  PktCommonInfo(report["common"]);
  PktDeviceInfo(report["event"]["deviceinfo"]);
  PostMultipartReport("device info", nullptr, base::extension::WriteCompactJson(report),
                      ToWeakCallback([this](std::shared_ptr<std::string> response, bool success, int code) {
                        OnPostDevInfoCallback(response, success, code);
                      }),
                      kReportSeconds);
}

void EventlogManager::OnPostDevInfoCallback(std::shared_ptr<std::string> response, bool success, int code) {
  const std::string text = response ? *response : std::string();
  // A reply that is JSON with an integer "code" speaks for itself, whatever
  // the HTTP status said.
  Json::Value reply;
  int answered = 0;
  // The order of the tests matters: indexing by key is valid only on a JSON object. HTTP 200 with
  // a body of {"code":500} is logged as failure 500, while a body that is not JSON leaves the HTTP
  // status in charge.
  if (success && base::extension::ParseJson(text, reply) && reply.isObject() &&
      base::core::ReadJsonInteger(reply["code"], answered))
    code = answered;
  if (code == 200)
    YLOG_APP("[eventlog] Post deviceinfo report successfully. response = {0}") << text;
  else
    YLOG_ERR("[eventlog] Post deviceinfo report failed:Error: {0}, {1}") << code << text;
}

void EventlogManager::PktDeviceInfo(Json::Value& device) {
  const base::extension::HardwareInfo hardware = base::extension::GetHardwareInfo();
  device["app_key"] = base::core::GlobalConfig::GetInstance()->app_key_;
  device["sdk_ver"] = base::core::GetSDKInternalVersion();
  device["platform"] = "PC";
  // Manufacturer M and system version V give "4#M#V".
  device["compat_id"] = "4#" + hardware.manufacturer + "#" + base::core::GetSystemVersion();
  device["network"] = "WIFI";
  device["os_ver"] = base::extension::GetOSVersionString();
  device["manufacturer"] = hardware.manufacturer;
  device["model"] = hardware.model;
}

// Runs for each attempt, so a resend carries its own time, in milliseconds.
void EventlogManager::PktCommonInfo(Json::Value& common) {
  common["ver"] = "2.0";
  common["sdk_type"] = "IM";
  common["time"] = static_cast<Json::Int64>(base::extension::GetCurrentTimestampMS());
  common["device_id"] = base::extension::GetDeviceUUID();
}

// Posts a ready body, or builds a one-part body from the JSON if none is given. The completion can
// run before this method returns, and ReportUrl takes state_lock_, which is not recursive, so
// callers must not hold that lock.
void EventlogManager::PostMultipartReport(const std::string& name, std::shared_ptr<HttpMultipart> body,
                                          const std::string& json, PostCompletion completion, int seconds) {
  if (!body) {
    body = std::make_shared<HttpMultipart>(BOUNDARY);
    body->AddJson("reporterHeader", json);
    body->EndBoundary();
  }
  // Kept as a string so that the length can be passed along with the pointer; zip data may contain
  // zero bytes.
  const std::string text = body->GetStream().str();
  if (!json.empty())
    YLOG_PRO("{0} report info size {1} {2}") << name << static_cast<uint64_t>(text.size())
                                             << static_cast<uint64_t>(json.size());
  const std::string url = ReportUrl();
  auto request = net::CurlHttpRequest::CreateCurlHttpRequest(
      net::ProxyConf::GetInstance()->GetConfig(), url,
      net::CurlHttpRequest::ResponseCallback(
          [completion](const std::shared_ptr<std::string>& response, bool ok, int status) {
            if (completion)
              completion(response, ok, status);
          }),
      net::CurlHttpRequest::ProgressCallback(), net::CurlHttpRequest::SpeedCallback(),
      net::CurlHttpRequest::TransferInfoCallback(), net::kMethodPost);
  (void)request->SetPostFields(text.data(), text.size());
  // The header comes from the same object as the body, so both name the same boundary.
  request->AddHeaderField("Content-Type", body->GetHttpHeader());
  // Seconds become milliseconds: 10 gives 10000.
  request->SetTimeout(static_cast<long>(seconds) * 1000);
  // If the request cannot be started, the completion is called here with -1, so an event report
  // still reaches its resend path.
  if (net::GlobalPostRequest(request) == net::CurlNetworkSession::kINVALID_SESSIONID && completion)
    completion(nullptr, false, -1);
}

// An empty address ends the override.
void EventlogManager::SetReportUrlForTesting(const std::string& url) {
  std::lock_guard<std::mutex> hold(state_lock_);
  test_report_url_ = url;
}

// The test address wins, then the private server's setting, then the built-in default. The inner
// scope releases the lock before the settings are read.
std::string EventlogManager::ReportUrl() {
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    if (!test_report_url_.empty())
      return test_report_url_;
  }
  const std::string& configured = base::core::PrivateServerSetting::GetInstance()->statistics_report_url_;
  return configured.empty() ? std::string(kEventReportUrl) : configured;
}

}  // namespace yub
