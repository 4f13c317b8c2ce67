#ifndef YUB_LIB_EVENTLOG_EVENTLOG_MANAGER_H_
#define YUB_LIB_EVENTLOG_EVENTLOG_MANAGER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"

class HttpMultipart;

namespace yub {

// Records the library's error events in eventlog.db and reports them, with
// an archive of the log files, to the statistics endpoint; reports the
// machine's facts there at start-up. CacheEvent, ReportEvents and
// ReportDevInfo run on any thread and only post; the work runs on the global
// misc thread (100), report completions on the HTTP transfer thread.
class EventlogManager : public nbase::SupportWeakCallback, public nbase::Singleton<EventlogManager, true> {
 public:
  // (response text, success, HTTP status or failure code)
  using PostCompletion = std::function<void(std::shared_ptr<std::string>, bool, int)>;

  EventlogManager();
  ~EventlogManager() override;

  void CacheEvent(int code, const std::string& module, const char* file, long line);
  void ReportEvents();
  void ReportDevInfo();

  void DoCacheEvent(int code, const std::string& module, const std::string& file, long line);
  // One attempt of the event report; both flags are true on a resend.
  void DoReportEvents(bool retry, bool second);
  void OnPostEventCallback(std::shared_ptr<std::string> response, bool success, int code, int64_t newest);

  void DoReportDevInfo();
  void OnPostDevInfoCallback(std::shared_ptr<std::string> response, bool success, int code);

  static void PktCommonInfo(Json::Value& common);
  static void PktDeviceInfo(Json::Value& device);
  void PostMultipartReport(const std::string& name, std::shared_ptr<HttpMultipart> body, const std::string& json,
                           PostCompletion completion, int seconds);

  // Tests point the reports at their own server; empty: as configured.
  void SetReportUrlForTesting(const std::string& url);
  // The host's "statistics_report_url", else the public endpoint.
  std::string ReportUrl();

 private:
  // Takes the archive of this attempt (a new one on a first attempt); false
  // when the resends are used up (the archive is then gone).
  bool BeginAttempt(bool retry, bool second, std::string& archive);

  // Thread 100 and the HTTP transfer thread both touch the resend state.
  std::mutex state_lock_;
  int16_t retry_count_ = 0;
  std::string archive_path_;
  std::string test_report_url_;
};

}  // namespace yub

#endif  // YUB_LIB_EVENTLOG_EVENTLOG_MANAGER_H_
