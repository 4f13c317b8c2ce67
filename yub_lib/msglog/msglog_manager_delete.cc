// The history manager's read marking, deletion, export and import, and the
// deletion of a session's history on the server.
#include "yub_lib/msglog/msglog_manager.h"

#include <algorithm>
#include <cstdlib>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/log/log.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/talk/history_query_service.h"

namespace yub {

namespace {

// Marks history as read, deletes it, exports and imports it by posting work to the message-log
// thread, and asks the talk service to delete a session's history on the server. A local operation
// copies its arguments into a task, lets the store act and, where it takes a callback, reports a
// result code from that same task; a null store counts as failure. The deletions also carry a
// follow-up object, which brings recent sessions and unread counts in line with the store. The
// server deletion bypasses the history thread and answers through a weak callback.
constexpr int32_t kResultOk = kResSuccess;
// Failure is zero, while the bad-argument code is not, so a caller has to compare with kResultOk
// rather than test for a nonzero value.
constexpr int32_t kResultFailed = 0;
constexpr int32_t kResultBadArgument = kResParameterError;
constexpr int32_t kResultNotLoggedIn = kResNotLogined;

int32_t Code(bool ok) { return ok ? kResultOk : kResultFailed; }

}  // namespace

void MsglogManager::BatchSetMsglogStatusReadAsync(const std::string& session_id, const std::string& session_type,
                                                  const SessionResultCallback& callback) {
  // Captured by value because the caller's strings may be gone when the task runs. With a null
  // store the && stops before the call, so the caller still gets an answer, with the failure code.
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->SetMessagesRead(session_id, session_type);
    if (callback)
      callback(Code(ok), session_id, session_type, std::string());
  });
}

void MsglogManager::SetMessagesReadUpToAsync(const std::string& session_id, const std::string& session_type,
                                             int64_t time) {
  PostWithService([=](service::IMsglogService* store) {
    // There is no callback, so a failed or skipped update is not reported to anyone.
    if (store)
      (void)store->SetMessagesReadUpTo(session_id, session_type, time);
  });
}

void MsglogManager::BatchReadAllMsglogsAsync(const PlainResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->SetAllMessageRead();
    if (callback)
      callback(Code(ok), std::string());
  });
}

void MsglogManager::BatchDeleteMsglogsAsync(const std::string& session_id, const std::string& session_type,
                                            const SessionResultCallback& callback) {
  // Fetched before posting, so the task uses the follow-up installed at the time of the call even
  // if SetSessionFollowUp replaces it meanwhile; the shared pointer keeps it alive until then.
  auto follow = follow_up();
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->SetMessagesDeleted(session_id, session_type);
    // Runs only after the store succeeded, so a failed delete leaves the session entry as it was.
    // The store takes the type as text, the follow-up as a number: "1" becomes 1.
    if (ok)
      follow->SetSessionMsgDeleted(std::atoi(session_type.c_str()), session_id);
    if (callback)
      callback(Code(ok), session_id, session_type, std::string());
  });
}

void MsglogManager::BatchDeleteAllMsglogsBySessionTypeAsync(bool delete_sessions, const std::string& session_type,
                                                            const SessionResultCallback& callback) {
  auto follow = follow_up();
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->SetAllMessageDeletedBySessionType(session_type);
    if (ok) {
      const int32_t type = std::atoi(session_type.c_str());
      // The messages are gone in both cases; the flag decides whether the sessions go too or stay
      // with their messages marked deleted.
      if (delete_sessions)
        follow->DeleteAllRecentSessionByType(type);
      else
        follow->SetAllSessionMsgDeletedByType(type);
    }
    // The session id is left empty because the answer covers a whole session type.
    if (callback)
      callback(Code(ok), std::string(), session_type, std::string());
  });
}

void MsglogManager::BatchDeleteAllMsglogsAsync(bool delete_sessions, const PlainResultCallback& callback) {
  auto follow = follow_up();
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->ClearMsgLog();
    if (ok) {
      if (delete_sessions)
        follow->DeleteAllRecentSession();
      else
        follow->SetAllSessionMsgDeleted();
    }
    if (callback)
      callback(Code(ok), std::string());
  });
}

void MsglogManager::BatchDeleteMsglogByTimeAsync(const std::string& session_id, const std::string& session_type,
                                                 uint64_t time1, uint64_t time2, const PlainResultCallback& callback) {
  auto follow = follow_up();
  PostWithService([=](service::IMsglogService* store) {
    // Checked inside the task, so this refusal reaches the callback on the history thread like the
    // other answers.
    if (time1 == time2 || session_id.empty()) {
      if (callback)
        callback(kResultBadArgument, "timestamp2 == timestamp1 or session_id is empty");
      return;
    }
    // The two times may come in either order: 900 and 300 give the range 300 to 900.
    const uint64_t start = std::min(time1, time2);
    const uint64_t end = std::max(time1, time2);
    const bool ok = store && store->DeleteMessagesByTime(session_id, session_type, start, end);
    if (callback)
      callback(Code(ok), std::string());
    if (!store)
      return;
    // Unread messages may have gone with the range: recount after the last
    // read time, also after a failed delete.
    const int32_t type = std::atoi(session_type.c_str());
    // Zero stands for "nothing read yet", so when no last read time is found, the check below lets
    // the recount cover the whole session.
    int64_t last_read = 0;
    if (!follow->GetLastReadMsgTimestamp(type, session_id, last_read))
      last_read = 0;
    // Unread messages lie after the last read time. With a last read time of 500, deleting 300 to
    // 900 can change the count, while deleting 100 to 400 cannot and skips the query.
    if (static_cast<int64_t>(end) >= last_read)
      follow->UpdateUnreadCounts(session_id, type, store->QueryUnreadMsgCount(session_id, session_type, last_read));
  });
}

void MsglogManager::ExportDBAsync(const std::string& path, const PlainResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    const bool ok = store && store->ExportDB(path);
    if (callback)
      callback(Code(ok), std::string());
  });
}

void MsglogManager::ImportDBAsync(const std::string& path, const PlainResultCallback& callback,
                                  const ImportProgressCallback& progress_counts) {
  service::ImportDBProgressCallback progress;
  if (progress_counts) {
    // Adapts the store's generic progress parameter to two plain counts. A parameter of another
    // type makes the cast null and is ignored.
    progress = [progress_counts](base::core::IAsynCallbackParam* param) {
      auto* counts = dynamic_cast<service::ImportDBProgressCallbackParam*>(param);
      if (counts)
        progress_counts(static_cast<int64_t>(counts->imported_count), static_cast<int64_t>(counts->total_count));
    };
  }
  PostWithService([=](service::IMsglogService* store) {
    // Nothing to merge into before login: report a failure to open rather
    // than a success that imported nothing.
    service::ImportDBResCode code = service::kImportDBResOpenFailed;
    int32_t result = code;
    if (store) {
      const bool ok = store->ImportDB(path, progress, code, true);
      // A failed import whose code still says Ok is reported as a failure to open, so the caller
      // never takes it for a success; a more specific code is passed on unchanged.
      result = ok ? kResultOk : (code == service::kImportDBResOk ? service::kImportDBResOpenFailed : code);
    }
    if (callback)
      callback(result, std::string());
  });
}

void MsglogManager::InvokeDeleteHistoryAndRaomAsync(const std::string& session_id, int32_t delete_roam,
                                                    const ServerResultCallback& callback) {
  auto core = base::core::IYubCore_Get(0);
  auto talk = base::core::HoldServiceOf<service::IHistoryQueryService>(core, base::core::SVID_YUB_TALK);
  if (!talk) {
    // Not logged in: the caller still hears back.
    if (callback)
      callback(kResultNotLoggedIn);
    return;
  }
  // The weak callback does nothing once the manager is destroyed, so the caller's callback is not
  // run in that case. Otherwise the server's code is passed on as it came, and a failure is logged
  // first.
  talk->Invoke_DeleteHistoryAndRaom(session_id, delete_roam,
                                    ToWeakCallback([callback](service::DeleteHistoryOnlineParam& reply) {
                                      if (reply.res_code != kResultOk) {
                                        YLOG_ERR("delete history and raom:{0}, accid:{1}, raom:{2}")
                                            << reply.res_code << reply.session_id << reply.delete_roam;
                                      }
                                      if (callback)
                                        callback(reply.res_code);
                                    }));
}

}  // namespace yub
