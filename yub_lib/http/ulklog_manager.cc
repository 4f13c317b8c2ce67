/*
 * Each request copies its arguments into a task for the universal I/O thread, and the service is
 * looked up only when that task runs. The two queries fill a fresh result object and hand it to
 * the answer. The writes differ only in the function they pass to PostWrite, which does the
 * posting, the null check, the code and the answer for them.
 */
#include "yub_lib/http/ulklog_manager.h"

#include <utility>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// One code stands for a missing service, a refused or failed call and a list query that found
// nothing; an answer cannot tell them apart.
constexpr int kNotDone = 0;

// Looked up anew on each call, so a task sees the core that exists when it runs, not the one at
// posting time. Callers check the result for null.
service::IUlklogService* Service() {
  return base::core::ServiceOf<service::IUlklogService>(service::IYubCore_Get());
}

}  // namespace

void UlklogManager::QueryLogByUUIDAsync(const std::string& uuid, RecordAnswer answer) {
  nbase::ThreadManager::PostTask(service::kThreadUniversalIO, ToWeakCallback([uuid, answer = std::move(answer)] {
    DCHECK_ON_THREAD(service::kThreadUniversalIO);
    auto record = std::make_unique<service::UlkLog>();
    service::IUlklogService* ulklog = Service();
    const int code = ulklog && ulklog->QueryLogByUUID(uuid, *record) ? kResSuccess : kNotDone;
    // The record is non-null whatever the code, so the code decides whether its content counts. It
    // is destroyed when the task ends: an answer must copy what it keeps.
    if (answer)
      answer(code, std::make_unique<std::string>(uuid), record);
  }), FROM_HERE);
}

void UlklogManager::QueryLogsAsync(const std::set<std::string>& uuids, ListAnswer answer) {
  nbase::ThreadManager::PostTask(service::kThreadUniversalIO, ToWeakCallback([uuids, answer = std::move(answer)] {
    DCHECK_ON_THREAD(service::kThreadUniversalIO);
    auto records = std::make_unique<std::list<service::UlkLog>>();
    service::IUlklogService* ulklog = Service();
    // Only a positive return is a success; 0 gives the same code as no service.
    const int code = ulklog && ulklog->QueryLogs(uuids, *records) > 0 ? kResSuccess : kNotDone;
    if (answer)
      answer(code, records);
  }), FROM_HERE);
}

void UlklogManager::WriteLogAsync(const service::UlkLog& record, WriteAnswer answer) {
  PostWrite(record.uuid, [record](service::IUlklogService* ulklog) {
    service::UlkLog row = record;
    // A record without a uuid never reaches the store, but PostWrite still answers it, with code
    // 0.
    return !row.uuid.empty() && ulklog->WriteLog(row);
  }, std::move(answer));
}

void UlklogManager::SetUlklogStatusAsync(const std::string& uuid, service::UlkLogStatus status, WriteAnswer answer) {
  PostWrite(uuid, [uuid, status](service::IUlklogService* ulklog) { return ulklog->SetUlklogStatus(uuid, status); },
            std::move(answer));
}

void UlklogManager::SetUlklogUlkInfoAsync(const std::string& uuid, const std::string& text, WriteAnswer answer) {
  PostWrite(uuid, [uuid, text](service::IUlklogService* ulklog) { return ulklog->SetUlklogUlkInfo(uuid, text); },
            std::move(answer));
}

void UlklogManager::SetUlklogJsonExtAsync(const std::string& uuid, const std::string& text, WriteAnswer answer) {
  PostWrite(uuid, [uuid, text](service::IUlklogService* ulklog) { return ulklog->SetUlklogJsonExten(uuid, text); },
            std::move(answer));
}

void UlklogManager::SetUlklogLocalExtAsync(const std::string& uuid, const std::string& text, WriteAnswer answer) {
  PostWrite(uuid, [uuid, text](service::IUlklogService* ulklog) { return ulklog->SetUlklogLocalExten(uuid, text); },
            std::move(answer));
}

void UlklogManager::PostWrite(const std::string& uuid, std::function<bool(service::IUlklogService*)> write,
                              WriteAnswer answer) {
  nbase::ThreadManager::PostTask(
      service::kThreadUniversalIO, ToWeakCallback([uuid, write = std::move(write), answer = std::move(answer)] {
        DCHECK_ON_THREAD(service::kThreadUniversalIO);
        // Without a core the write is dropped and its answer never runs, unlike the queries, which
        // answer 0 in that case.
        if (!service::IYubCore_Get())
          return;
        service::IUlklogService* ulklog = Service();
        // The null test comes first, so the write functions may use the pointer unchecked.
        const int code = ulklog && write(ulklog) ? kResSuccess : kNotDone;
        if (answer)
          answer(code, std::make_unique<std::string>(uuid));
      }), FROM_HERE);
}

}  // namespace yub
