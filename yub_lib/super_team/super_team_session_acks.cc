/*
 * Keeps one entry per session, whose delayed send is replaced by further requests up to a limit.
 * InvokeSessionAck opens, restarts or forces; StartWindow posts the send; DelaySetSessionAsk drops
 * the entry and hands the read time to the team service. The flag in an entry identifies its
 * current send, and lock_ guards the map across threads.
 */
#include "yub_lib/super_team/super_team_session_acks.h"

#include <utility>

#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void SuperTeamSessionAcks::InvokeSessionAck(const service::SessionData& session) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const uint64_t read_time = static_cast<uint64_t>(session.msg_time);
  auto entry = sessions_.find(session.id);
  if (entry == sessions_.end()) {
    YLOG_APP("[super team] cache set last read timestamp request, session {0}") << session.id;
    SessionReadData& data = sessions_[session.id];
    data.latest_read_time = read_time;
    data.first_read_time = read_time;
    data.merged = 1;
    data.flag = StartWindow(session);
    return;
  }
  SessionReadData& data = entry->second;
  // The opening request counts as 1, so requests 2 to 100 restart the window and the 101st falls
  // through to the forced send.
  if (data.merged < kMaxMerged) {
    // Once the flag is overwritten the entry can no longer reach the old send, so that one is
    // cancelled first.
    data.flag->Cancel();
    data.flag = StartWindow(session);
    data.latest_read_time = read_time;
    ++data.merged;
    YLOG_APP("[super team] update cache list of session {0}") << session.id;
    return;
  }
  YLOG_APP("[super team] session {0} last read timestamp request chace >= 100, send request immediately.")
      << session.id;
  // A copy is kept because the forced send can erase the entry and leave data dangling. That call
  // takes lock_ again on this thread, hence the recursive mutex.
  const std::shared_ptr<nbase::WeakCallbackFlag> pending = data.flag;
  DelaySetSessionAsk(session, nullptr);
  pending->Cancel();
  sessions_.erase(session.id);
}

std::shared_ptr<nbase::WeakCallbackFlag> SuperTeamSessionAcks::StartWindow(const service::SessionData& session) {
  auto flag = std::make_shared<nbase::WeakCallbackFlag>();
  auto send = ToWeakCallback([this, session, flag] { DelaySetSessionAsk(session, flag); });
  // Without a core thread (logged out) nothing runs it: the entry waits for
  // the session's next request.
  (void)nbase::ThreadManager::PostDelayedTask(service::kThreadCore, flag->ToWeakCallback(std::move(send)),
                                              Timing().super_team_session_ack_window);
  return flag;
}

void SuperTeamSessionAcks::DelaySetSessionAsk(const service::SessionData& session,
                                              std::shared_ptr<nbase::WeakCallbackFlag> flag) {
  service::SuperTeamService* teams = service::GetSuperTeamService();
  if (!service::IYubCore_Get() || !teams)
    return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A request that came while this send was on its way to run restarted
    // the window: the send of that window carries the later time.
    if (flag && !flag->HasUsed())
      return;
    // A windowed send removes the entry only while it still holds that send's flag, so a newer
    // window survives; a forced send removes whichever is there.
    auto entry = sessions_.find(session.id);
    if (entry != sessions_.end() && (!flag || entry->second.flag == flag))
      sessions_.erase(entry);
  }
  YLOG_APP("[super team] update super team last read timestamp: {0}, {1}") << session.id << session.msg_time;
  teams->Invoke_TeamSessionAck(session.id, static_cast<uint64_t>(session.msg_time));
}

// Copies the entry out under the lock; a null data only asks whether it exists.
bool SuperTeamSessionAcks::Pending(const std::string& session_id, SessionReadData* data) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto entry = sessions_.find(session_id);
  if (entry == sessions_.end())
    return false;
  if (data)
    *data = entry->second;
  return true;
}

}  // namespace yub
