#ifndef YUB_LIB_EVENTLOG_EVENTLOG_DB_H_
#define YUB_LIB_EVENTLOG_EVENTLOG_DB_H_

#include <cstdint>
#include <list>
#include <string>

#include "extension/memory/singleton.h"
#include "yub_service/db/biz_database.h"

namespace yub {

// One error event of the library, identified by account, module, source
// file, line and code.
struct REPORT_EVENT_INFO {
  std::string uuid;  // the account
  std::string file;
  std::string module;
  uint16_t line = 0;
  int32_t code = 0;
  int64_t timestamp = 0;  // ms since 1970 of the latest occurrence
  int32_t times = 0;
};

// eventlog.db in the application data folder: error events until they are
// reported, shared by every account of the machine. Statements run on thread
// 100 (adds, queries) and on the HTTP transfer thread (the reset after a
// report); each holds the store's lock.
class EventLogDB : public service::BizDatabaseSingleton<EventLogDB>, public nbase::Singleton<EventLogDB, true> {
 public:
  EventLogDB() : BizDatabaseSingleton<EventLogDB>(1) {}
  ~EventLogDB() override = default;

  bool OnLoad() { return CreateDB(); }
  void OnUnLoad() { (void)CloseDB(); }
  // Counts up the unreported row of the same event, or adds one.
  bool AddEvent(REPORT_EVENT_INFO& event);
  // Appends the unreported events, newest first; true when there was one.
  bool QueryUnreportedEvents(std::list<REPORT_EVENT_INFO>& events);
  bool HasEvent(REPORT_EVENT_INFO& event, int& eventid);
  bool UpdateEvent(int eventid, REPORT_EVENT_INFO& event);
  // Marks every row not later than `timestamp` as reported.
  bool ResetEvent(uint64_t timestamp);

  std::string GetDBPath() override;
  int GetNewestVersion() override { return 1; }
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;
};

}  // namespace yub

#endif  // YUB_LIB_EVENTLOG_EVENTLOG_DB_H_
