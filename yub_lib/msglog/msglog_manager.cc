/*
 * Queues writes and updates of message records for the message-log thread and reports the outcome
 * where a callback was given. Messages arrive as Properties or JSON and become store records
 * inside the queued work. Writes that can share a commit join the open write batch and answer
 * after it; the other calls are posted singly, which first seals that batch to keep the order of
 * calls. A shared session follow-up object answers the unread check and receives the session
 * changes of a committed status update.
 */
#include "yub_lib/msglog/msglog_manager.h"

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/msglog/batch_unread_check.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

namespace {

constexpr int32_t kResultOk = kResSuccess;
constexpr int32_t kResultFailed = 0;

// A member that is missing or cannot be read as text gives an empty string, so an incomplete
// message still yields a record.
std::string Member(const Json::Value& msg, const char* key) {
  std::string text;
  return JsonAsString(JsonMember(msg, key), text) ? text : std::string();
}

// Zero stands for a missing or unreadable number as well, so callers cannot tell that case from a
// real 0.
uint32_t UMember(const Json::Value& msg, const char* key) {
  uint32_t number = 0;
  return JsonAsUInt(JsonMember(msg, key), number) ? number : 0;
}

int64_t Int64Member(const Json::Value& msg, const char* key) {
  int64_t number = 0;
  return JsonAsInt64(JsonMember(msg, key), number) ? number : 0;
}

// The record of a message Property.
service::MsgLog RecordFromProperty(const base::core::Property& msg, bool sent_by_self) {
  service::MsgLog log;
  log.uuid = msg.get_string(kTalkTagClientMsgId);
  log.to_type = msg.get_string(kTalkTagToType);
  log.to_account = GetTalkId(msg);
  log.msg_body = msg.get_string(kTalkTagBody);
  log.msg_attach = msg.get_string(kTalkTagAttach);
  log.msg_content_type = msg.get_int32(kTalkTagMsgType);
  log.msg_time = static_cast<int64_t>(msg.get_uint64(kTalkTagTime));
  log.msg_status = msg.get_int32(kTalkTagLogStatus);
  log.msg_sub_status = msg.get_int32(kTalkTagLogSubStatus);
  log.local_ext = msg.get_string(kTalkTagLocalExt);
  log.remote_ext = msg.get_string(kTalkTagServerExt);
  // Kept as decimal text: the id 42 becomes "42", and an id of 0 becomes "0", not an empty string.
  log.backup_ext1 = std::to_string(msg.get_uint64(kTalkTagServerMsgId));
  AssembleTalkMsgSetting(msg, log.setting);
  // For an own message the sender is the logged-in account, and the client type, device id and
  // nick keep the record's defaults. Otherwise all four come from the message.
  if (sent_by_self) {
    log.from_account = CurrentAccount();
  } else {
    log.from_account = msg.get_string(kTalkTagFromId);
    log.from_client_type = msg.get_int32(kTalkTagFromClientType);
    log.from_device_id = msg.get_string(kTalkTagFromDeviceId);
    log.from_nick = msg.get_string(kTalkTagFromNick);
  }
  return log;
}

// The fields a message JSON and the host's insertion share.
void FillFromJson(const Json::Value& msg, service::MsgLog& log) {
  log.msg_body = Member(msg, "msg_body");
  log.msg_attach = Member(msg, "msg_attach");
  log.msg_content_type = static_cast<int32_t>(UMember(msg, "msg_type"));
  log.msg_time = Int64Member(msg, "time");
  log.msg_status = static_cast<int32_t>(UMember(msg, "log_status"));
  log.msg_sub_status = static_cast<int32_t>(UMember(msg, "log_sub_status"));
  log.local_ext = Member(msg, "local_ext");
  log.remote_ext = Member(msg, "server_ext");
  AssembleTalkMsgSetting(msg, log.setting);
}

// Differs from the Property route in two ways: the client type and device id are taken for own
// messages too, and backup_ext1 is not filled with a server message id.
service::MsgLog RecordFromJson(const Json::Value& msg, bool sent_by_self) {
  service::MsgLog log;
  log.uuid = Member(msg, "client_msg_id");
  // The type is read as a number and stored as text, so 1 becomes "1" and a missing member becomes
  // "0".
  log.to_type = std::to_string(UMember(msg, "to_type"));
  log.to_account = GetTalkId(msg);
  log.from_client_type = static_cast<int32_t>(UMember(msg, "from_client_type"));
  log.from_device_id = Member(msg, "from_device_id");
  Json::Value param;
  // The local path is wrapped in a small JSON object because msg_param holds JSON text; without a
  // path the member is there with an empty string.
  param["ulk_file"] = Member(msg, "local_res_path");
  log.msg_param = GetNoStyledJsonString(param);
  FillFromJson(msg, log);
  if (sent_by_self) {
    log.from_account = CurrentAccount();
  } else {
    log.from_account = Member(msg, "from_id");
    log.from_nick = Member(msg, "from_nick");
  }
  return log;
}

}  // namespace

void MsglogManager::SetSessionFollowUp(std::shared_ptr<MsglogSessionFollowUp> follow_up) {
  std::lock_guard<std::mutex> hold(follow_up_lock_);
  follow_up_ = std::move(follow_up);
}

// Creates a default object on first use, so callers need no null check. The returned shared
// pointer keeps the object alive for queued work even if SetSessionFollowUp replaces it meanwhile.
std::shared_ptr<MsglogSessionFollowUp> MsglogManager::follow_up() {
  std::lock_guard<std::mutex> hold(follow_up_lock_);
  if (!follow_up_)
    follow_up_ = std::make_shared<MsglogSessionFollowUp>();
  return follow_up_;
}

// Keeps single tasks in step with batched writes. For write A, a status update, then write B,
// sealing puts B in a new batch behind the update; otherwise B could join A's batch and run ahead
// of it.
bool MsglogManager::PostToMsglogThread(std::function<void()> task) {
  // Writes added from now on run after this task.
  write_batch_.Seal();
  return PostUnsealed(std::move(task));
}

// Posts without closing the open batch, so later writes may still join it. The weak callback ties
// the task to this manager's lifetime: it does not run once the manager is gone. False tells the
// caller that the task was not queued.
bool MsglogManager::PostUnsealed(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(kMsglogThreadId, ToWeakCallback(std::move(task)));
}

// The work must accept a null store and must not assume the message-log thread. It is copied into
// the task, not moved, because the fallback still needs it when posting fails.
void MsglogManager::PostWithService(std::function<void(service::IMsglogService*)> work) {
  // Without core 0 there is no store either: the work reports its failure,
  // so a caller never waits for an answer that does not come. Without the
  // history thread (a logout between stopping its threads and starting them
  // again, or after the clean-up) the work reports it at once, on this
  // thread, without a store.
  if (!PostToMsglogThread(
          [work] { work(base::core::ServiceOf<service::IMsglogService>(base::core::IYubCore_Get(0))); }))
    work(nullptr);
}

// ---------------------------------------------------------------------------
// Local writes and status updates

void MsglogManager::WriteMsgDBAsync(const base::core::Property& msg, bool sent_by_self) {
  WriteMsgDBAsync(msg, sent_by_self, nullptr);
}

// The release object hears true only if the row is in the store and the batch's commit succeeded.
// Message and release are copied or moved into the queued work, since the caller's references may
// be gone when it runs.
void MsglogManager::WriteMsgDBAsync(const base::core::Property& msg, bool sent_by_self,
                                    service::MarkReadRelease stored) {
  write_batch_.Add([msg, sent_by_self,
                    stored = std::move(stored)](service::IMsglogService* store) -> MsglogWriteBatch::AfterCommit {
    service::MsgLog log = RecordFromProperty(msg, sent_by_self);
    if (!store) {
      if (stored)
        return stored;  // told false: nothing was kept
      return nullptr;
    }
    // Inside the batch's transaction: its commit has begun.
    stored.Committing();
    // An insert refused because the row is there already (a message handed
    // on again) needs no row; any other refusal kept nothing.
    service::MsgLog before;
    // The query runs only after a refused insert and only if someone waits for the answer. A
    // message handed on twice is refused the second time, its row is found, and it still counts as
    // kept.
    const bool kept = store->WriteLog(log) || (stored && store->QueryLogByUUID(log.uuid, before));
    if (!stored)
      return nullptr;
    // A row found by the query may have been inserted earlier in this same transaction, so even
    // then the commit has to succeed.
    return [stored, kept](bool committed) { stored(kept && committed); };
  });
}

// Makes the one copy of the JSON here; the shared pointer then lets the queued work hold it
// without copying the tree again.
void MsglogManager::WriteMsgDBAsync(const Json::Value& msg, bool sent_by_self) {
  WriteMsgDBAsync(std::make_shared<const Json::Value>(msg), sent_by_self);
}

// This route has no callback: without a store the message is dropped, and the insert's result is
// told to nobody.
void MsglogManager::WriteMsgDBAsync(std::shared_ptr<const Json::Value> msg, bool sent_by_self) {
  write_batch_.Add([msg = std::move(msg), sent_by_self](service::IMsglogService* store) -> MsglogWriteBatch::AfterCommit {
    service::MsgLog log = RecordFromJson(*msg, sent_by_self);
    if (store)
      store->WriteLog(log);
    return nullptr;
  });
}

void MsglogManager::WriteDBOnlyAsync(const std::string& session_id, int32_t session_type,
                                     const std::string& client_msg_id, const std::string& msg_json,
                                     const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    Json::Value msg;
    // Stands until the store has kept the row. No store, an empty id and text that is not a JSON
    // object all skip the write, and the callback still hears 0.
    int32_t result = kResultFailed;
    if (store && !client_msg_id.empty() && JsonParseObject(msg_json, msg)) {
      service::MsgLog log;
      log.uuid = client_msg_id;
      log.to_type = std::to_string(session_type);
      log.to_account = session_id;
      log.from_account = Member(msg, "from_id");
      // The host's JSON may omit the sender; the message is then recorded as sent by the logged-in
      // account.
      if (log.from_account.empty())
        log.from_account = CurrentAccount();
      log.from_nick = Member(msg, "from_nick");
      FillFromJson(msg, log);
      // The rewrite stands in for an insert that met a stored id; an insert
      // that failed otherwise (a full disk) leaves no row, and the rewrite of
      // nothing must not read as stored.
      service::MsgLog stored;
      if (store->WriteLog(log) ||
          (store->UpdateLog(client_msg_id, log) && store->QueryLogByUUID(client_msg_id, stored)))
        result = kResultOk;
    }
    if (callback)
      callback(result, client_msg_id, std::string());
  });
}

void MsglogManager::WriteMsgsDBAsync(const std::list<base::core::Property>& msgs, bool filter, MsgFeature feature,
                                     const WriteMsgsCallback& callback, std::function<void()> begun) {
  // Copies the list so that the caller keeps its own; the other overload then moves that copy into
  // the queued write.
  WriteMsgsDBAsync(std::list<base::core::Property>(msgs), filter, feature, callback, std::move(begun));
}

void MsglogManager::WriteMsgsDBAsync(std::list<base::core::Property>&& msgs, bool filter, MsgFeature feature,
                                     const WriteMsgsCallback& callback, std::function<void()> begun) {
  // Taken when the call is made and held by the queued work, so a later SetSessionFollowUp does
  // not change which object this batch asks.
  auto follow = follow_up();
  // Joins the open write batch: off-line batches that queue up while 104 is
  // busy share one commit. The repeat check of a later batch sees the rows of
  // an earlier one (same connection), and each batch's rows are undone alone
  // when its insert fails; the caller hears the result once the commit is done.
  // Marked in place with the repeats: the write runs once.
  auto marked = std::make_shared<std::list<base::core::Property>>(std::move(msgs));
  write_batch_.Add([marked, filter, feature, callback, follow,
                    begun = std::move(begun)](service::IMsglogService* store) -> MsglogWriteBatch::AfterCommit {
    // The failure is still answered through the after-commit step, with an empty list, and begun
    // is not called.
    if (!store) {
      return [callback, feature](bool) {
        if (callback)
          callback(kResultFailed, feature, std::list<base::core::Property>());
      };
    }
    // Called on the batch's turn before it touches the store, so it tells that the write has
    // started, not that it succeeded.
    if (begun)
      begun();
    // Has to come before the records are built: it marks repeats in the Property list itself, from
    // which the records are made and which the callback gets back.
    if (filter)
      store->FilterRepeatedLogs(*marked);
    std::list<service::MsgLog> logs;
    // One checker per batch and no longer: its remembered answers hold only while a session's last
    // read time stands still.
    BatchUnreadCheck unread(*follow);
    for (const base::core::Property& msg : *marked) {
      logs.push_back(RecordFromProperty(msg, false));
      // A reference into the list, so the status set below changes the record that is written. The
      // record's to_type and to_account double as the session's type and id.
      service::MsgLog& log = logs.back();
      if (unread.NeedCountUnread(log.to_type, log.to_account, msg.get_uint64(kTalkTagTime)))
        log.msg_status = service::kMsgLogStatusUnread;
    }
    const bool written = store->WriteLogs(logs, filter);
    // The insert's result is fixed now but reported after the commit, and both must have succeeded
    // for a 200. The shared list stays alive in this lambda until then.
    return [callback, feature, marked, written](bool committed) {
      if (callback)
        callback(written && committed ? kResultOk : kResultFailed, feature, *marked);
    };
  });
}

namespace {

// One service call that answers true or false, reported as 200 or 0.
template <typename Call>
void RunOneMessage(service::IMsglogService* store, const std::string& client_msg_id, Call call,
                   const MsglogManager::MsgResultCallback& callback) {
  // Without a store the call is skipped and counts as failed, so the callback is reached in either
  // case.
  const int32_t result = store && call(store) ? kResultOk : kResultFailed;
  if (callback)
    callback(result, client_msg_id, std::string());
}

}  // namespace

// Posting seals the open batch, so the update runs after the writes queued before it and can find
// their rows. The outer lambda copies the arguments for the later run; the inner one can use
// references because RunOneMessage calls it before returning.
void MsglogManager::SetMsglogStatusAsync(const std::string& client_msg_id, int32_t status,
                                         const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    RunOneMessage(store, client_msg_id, [&](service::IMsglogService* s) { return s->SetMsglogStatus(client_msg_id, status); },
                  callback);
  });
}

void MsglogManager::SetMsglogSubStatusAsync(const std::string& client_msg_id, int32_t sub_status,
                                            const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    RunOneMessage(store, client_msg_id,
                  [&](service::IMsglogService* s) { return s->SetMsglogSubStatus(client_msg_id, sub_status); }, callback);
  });
}

void MsglogManager::SetMsglogTimeAsync(const std::string& client_msg_id, int64_t time,
                                       const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    RunOneMessage(store, client_msg_id, [&](service::IMsglogService* s) { return s->SetMsglogTime(client_msg_id, time); },
                  callback);
  });
}

void MsglogManager::SetMsglogAttachAsync(const std::string& client_msg_id, const std::string& attach,
                                         const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    RunOneMessage(store, client_msg_id,
                  [&](service::IMsglogService* s) { return s->SetMsglogAttach(client_msg_id, attach); }, callback);
  });
}

void MsglogManager::SetMsglogLocalExtAsync(const std::string& client_msg_id, const std::string& local_ext,
                                           const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    RunOneMessage(store, client_msg_id,
                  [&](service::IMsglogService* s) { return s->SetMsglogLocalExt(client_msg_id, local_ext); }, callback);
  });
}

// Joins the write batch instead of sealing it, so a run of status updates can share one commit.
// The store update happens inside the batch; the sessions and the caller are told in the
// after-commit step.
void MsglogManager::UpdateMsglogStatusAndTime(const std::string& client_msg_id, int32_t status,
                                              int64_t server_msg_id, int64_t time, bool was_last_msg,
                                              const MsgResultCallback& callback) {
  auto follow = follow_up();
  write_batch_.Add([=](service::IMsglogService* store) -> MsglogWriteBatch::AfterCommit {
    std::string session_id, session_type;
    const bool sent_or_failed = status == service::kMsgLogStatusSent || status == service::kMsgLogStatusSendFailed;
    // The last flag covers the cases the follow-ups below act on: a sent or failed message, or a
    // session's last one. The session id and type are filled by this call, and if either stays
    // empty the sessions are left alone.
    const bool ok = store && store->UpdateMsglogStatusAndTime(client_msg_id, status, server_msg_id, time,
                                                              sent_or_failed || was_last_msg, session_id, session_type);
    // The session follow-ups and the caller's answer wait for the commit: an
    // update the commit did not keep is neither shown in the sessions nor
    // answered as done.
    return [=](bool committed) {
      const bool stored = ok && committed;
      const int32_t type = std::atoi(session_type.c_str());
      if (stored && !session_id.empty() && !session_type.empty()) {
        // The recent session shows its last message. If a newer one has taken that place, the
        // status and time of this older message must not overwrite it.
        if (sent_or_failed && follow->IsSessionLastMsg(session_id, type, client_msg_id))
          follow->UpdateRecentSessionMsgStatusAndTime(session_id, type, client_msg_id, status, time);
        // Deleting the last message leaves the session showing one that is gone. With messages A
        // and B, deleting B brings A back as the last message; deleting A as well leaves none, and
        // the session is cleared.
        if (status == service::kMsgLogStatusDeleted && was_last_msg) {
          service::MsgLog last;
          // Runs after the commit, so the query sees the table with the deletion in place. The
          // store needs no null check here, because stored is true only if the update went through
          // it.
          if (store->QueryLastMessage(session_id, session_type, last)) {
            base::core::Property msg;
            MsgLogToProperty(last, msg);
            follow->UpdateRecentSession(msg, 0, true, service::kMsgLogStatusDeleted);
          } else {
            follow->ClearRecentSession(session_id, type);
          }
        }
      }
      // Answers after the session follow-ups have been called, and also when the update or the
      // commit failed.
      if (callback)
        callback(stored ? kResultOk : kResultFailed, client_msg_id, std::string());
    };
  });
}

// The whole map gets a single answer, so the id passed to the callback is empty: the result
// belongs to no one message.
void MsglogManager::BatchSetMsglogSetting(const std::map<std::string, std::string>& settings,
                                          const MsgResultCallback& callback) {
  PostWithService([=](service::IMsglogService* store) {
    const int32_t result = store && store->BatchSetMsglogSetting(settings) ? kResultOk : kResultFailed;
    if (callback)
      callback(result, std::string(), std::string());
  });
}

// Has no callback, so a missing store simply ends the work. Like the other posted calls it runs
// behind the writes already queued.
void MsglogManager::UpdateMsglogExtent(int64_t time) {
  PostWithService([time](service::IMsglogService* store) {
    if (store)
      store->UpdateMsglogExtent(time);
  });
}

}  // namespace yub
