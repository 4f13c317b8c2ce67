// Recalling a sent message and applying the recall notices the server pushes.
// The request and the notices run on the message-log thread (104), the reply
// on the core thread (2).
#include <chrono>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/talk/talk_receipt_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Gives "" when the member does not convert to text, so a caller has one case to test for.
std::string Text(const Json::Value& msg, const char* key) {
  std::string text;
  return JsonAsString(JsonMember(msg, key), text) ? text : std::string();
}

// Anything but "5" and "0" counts as a team, so a row with an unexpected type is recalled as a
// team message.
int32_t KindOfSessionType(const std::string& to_type) {
  if (to_type == "5")
    return service::kRecallKindSuperTeam;
  if (to_type == "0")
    return service::kRecallKindP2P;
  return service::kRecallKindTeam;
}

// The session type text a notice of `kind` belongs to.
std::string NoticeSessionType(int32_t kind) {
  // The way back from KindOfSessionType, with another fallback: an unknown kind becomes "0",
  // one-to-one, not a team.
  if (kind == service::kRecallKindSuperTeam)
    return "5";
  if (kind == service::kRecallKindTeam)
    return "1";
  return "0";
}

// The session id of a notice: the other account of a one-to-one session.
std::string NoticeSessionId(const base::core::Property& notice, const std::string& me) {
  const int32_t kind = notice.get_int32(service::kRecallTagKind);
  const std::string from = notice.get_string(service::kRecallTagFrom);
  // With `me` = "a", a notice from "a" to "b" and one from "b" to "a" both belong to session "b".
  // For the other kinds the receiver is the session itself.
  if (NoticeSessionType(kind) == "0")
    return from == me ? notice.get_string(service::kRecallTagTo) : from;
  return notice.get_string(service::kRecallTagTo);
}

// A notice may change only a message of the session and sender it names: a
// notice naming another session or sender (forged, or for another message
// with a colliding client id) must not hide a message of this one. A row
// reads back with its receiver in to_account, as the notice names it.
bool NoticeMatchesRow(const base::core::Property& notice, const service::MsgLog& row) {
  const int32_t kind = notice.get_int32(service::kRecallTagKind);
  return row.from_account == notice.get_string(service::kRecallTagFrom) &&
         row.to_type == NoticeSessionType(kind) && row.to_account == notice.get_string(service::kRecallTagTo);
}

uint64_t NowSeconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Shows the session's new last message after a recall, or empties it.
void RefreshRecalledSession(service::IMsglogService* store, const std::string& session_id,
                            const std::string& session_type, int32_t unread_change) {
  // Callers write the deleted status first, so this query sees the history as the recall left it.
  // A last message that cannot be converted empties the session just as a missing one does. Runs
  // on 104 for pushed notices and on the core thread for a reply.
  service::MsgLog last;
  base::core::Property msg;
  if (store->QueryLastMessage(session_id, session_type, last) && MsgLogToProperty(last, msg))
    SessionManager::GetInstance()->UpdateRecentSession(msg, unread_change, true, service::kMsgLogStatusDeleted);
  else
    SessionManager::GetInstance()->ClearRecentSession(session_id, session_type);
}

}  // namespace

// Bad JSON or a missing core is answered on the calling thread, before this returns. Otherwise the
// recall goes on in DoRecallMsg on 104, and the reply to its request ends in CallbackRecallMsg on
// the core thread.
void TalkManager::InvokeRecallMsg(const std::string& json, const std::string& notify,
                                  const RecallResultCallback& callback) {
  Json::Value msg;
  if (!JsonParseObject(json, msg)) {
    if (callback)
      callback(kResParameterError, std::string(), std::string());
    return;
  }
  // The message-log thread runs only while core 0 exists; without it the
  // posted recall would vanish and its caller never hear back.
  if (!service::IYubCore_Get()) {
    if (callback)
      callback(kResNotLogined, std::string(), std::string());
    return;
  }
  // The task outlives this call, so the message, the notify text and the callback are captured by
  // value.
  MsglogManager::GetInstance()->PostWithService(
      ToWeakCallback([this, msg, notify, callback](service::IMsglogService* store) {
        DoRecallMsg(store, msg, notify, callback);
      }));
}

// Each check that fails answers the host and returns. Once the request is handed to the service
// nothing is answered here: that is left to CallbackRecallMsg.
void TalkManager::DoRecallMsg(service::IMsglogService* store, const Json::Value& msg, const std::string& notify,
                              const RecallResultCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadMsglogIO);
  // Holds the callback by reference, so it may be used only within this call; the service is given
  // the callback itself.
  auto answer = [&callback](int32_t code, const std::string& result) {
    if (callback)
      callback(code, result, std::string());
  };
  const std::string client_msg_id = Text(msg, "client_msg_id");
  if (client_msg_id.empty()) {
    answer(kResMsgNotConvertible, std::string());
    return;
  }
  if (!store) {
    answer(kResNotLogined, std::string());
    return;
  }
  service::MsgLog row;
  // The host's JSON supplies only the client message id. Receiver, session type, time and server
  // id come from this row, so a recall needs the message in the local history.
  if (!store->QueryLogByUUID(client_msg_id, row)) {
    YLOG_WAR("Recall msg {0}: not in the history") << client_msg_id;
    answer(kResParameterError, std::string());
    return;
  }
  const int32_t kind = KindOfSessionType(row.to_type);
  const std::string session_type = service::SessionTypeOfRecallKind(kind);
  // The server id is stored once the server acknowledged the message.
  if (row.backup_ext1.empty() || row.backup_ext1 == "0") {
    // Same array form as the answer of a recall that went out, but without feature, msg_time,
    // msg_exist and operator_id.
    Json::Value item;
    item["msg_id"] = client_msg_id;
    item["to_id"] = row.to_account;
    item["from_id"] = row.from_account;
    item["notify"] = notify;
    item["to_type"] = std::atoi(session_type.c_str());
    item["time"] = 0;
    Json::Value result(Json::arrayValue);
    result.append(item);
    // A message that never reached the server.
    answer(kResUploadRefused, GetNoStyledJsonString(result));
    return;
  }
  const std::string me = CurrentAccount();
  base::core::Property recall;
  recall.put_uint64(service::kRecallTagTime, static_cast<uint64_t>(row.msg_time));
  recall.put_int32(service::kRecallTagKind, kind);
  recall.put_string(service::kRecallTagTo, row.to_account);
  // The sender of the recall is the signed-in user, who need not be the message's author. When "u"
  // recalls a message of "v", From and Operator are "u" and the extension carries
  // {"srcFromAccount":"v"}.
  recall.put_string(service::kRecallTagFrom, me);
  recall.put_string(service::kRecallTagNotify, notify);
  recall.put_uint64(service::kRecallTagNoticeId, NowSeconds());
  recall.put_string(service::kRecallTagClientMsgId, client_msg_id);
  // Parsed as an unsigned 64-bit number, since a server id may be too large for an int. Empty and
  // "0" have been answered above.
  recall.put_uint64(service::kRecallTagServerMsgId, std::strtoull(row.backup_ext1.c_str(), nullptr, 10));
  recall.put_string(service::kRecallTagOperator, me);
  Json::Value source;
  source["srcFromAccount"] = row.from_account;
  recall.put_string(service::kRecallTagExtension, GetNoStyledJsonString(source));

  // Super teams have a service of their own; teams and one-to-one sessions share the talk service.
  // Both are reached through IRecallService, so the request below is the same for either.
  const unsigned short service_id = kind == service::kRecallKindSuperTeam ? base::core::SVID_YUB_SUPER_TEAM
                                                                           : base::core::SVID_YUB_TALK;
  auto* talk = base::core::ServiceOf<service::IRecallService>(service::IYubCore_Get(), service_id);
  if (!talk) {
    YLOG_WAR("Recall msg {0}: no service {1} to carry it") << client_msg_id << service_id;
    answer(kResNotLogined, std::string());
    return;
  }
  // The host's callback travels with the request and is taken from the reply again, so the manager
  // keeps no list of open recalls.
  talk->Invoke_RecallMsg(recall, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
                           CallbackRecallMsg(param);
                         }),
                         callback);
}

// Local history and session change only when the server agreed; the host hears the result code
// either way.
void TalkManager::CallbackRecallMsg(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* reply = static_cast<service::RecallMsgAckParam*>(param);
  if (!reply)
    return;
  if (reply->res_code == kResSuccess) {
    // Looked up anew on this thread. If the store is gone or the status write fails, the session
    // is not refreshed, but the host is still told of the server's success.
    service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(service::IYubCore_Get());
    if (store && store->SetMsglogStatus(reply->client_msg_id, service::kMsgLogStatusDeleted))
      RefreshRecalledSession(store, reply->talk_id, reply->session_type, 0);
  }
  Json::Value item;
  item["msg_id"] = reply->client_msg_id;
  item["to_id"] = reply->talk_id;
  item["from_id"] = reply->from_id;
  item["notify"] = reply->notify;
  item["to_type"] = reply->session_type == "0" ? 0 : 1;
  item["time"] = Json::UInt64(reply->msg_timetag);
  item["feature"] = 0;
  item["msg_time"] = Json::UInt64(reply->msg_timetag);
  item["msg_exist"] = true;
  item["operator_id"] = reply->operator_id;
  Json::Value result(Json::arrayValue);
  result.append(item);
  if (reply->callback)
    reply->callback(reply->res_code, GetNoStyledJsonString(result), std::string());
}

void TalkManager::InvokeReceiveRecallMsg(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* pushed = static_cast<service::ReceiveRecallMsgsParam*>(param);
  if (!pushed)
    return;
  // The parameter ends with this call, so the feature and the notices are copied before the work
  // moves to 104.
  const int32_t feature = pushed->feature;
  const std::list<base::core::Property> notices = pushed->msgs;
  MsglogManager::GetInstance()->PostWithService(
      ToWeakCallback([this, feature, notices](service::IMsglogService* store) {
        DoReceiveRecallMsg(store, feature, notices);
      }));
}

// One pass checks the notices and builds the host's array; then the history is written in one
// batch, the session refreshed and the host told. Without a store no row can be found, so each
// notice is still reported but nothing local changes.
void TalkManager::DoReceiveRecallMsg(service::IMsglogService* store, int32_t feature,
                                     const std::list<base::core::Property>& notices) {
  DCHECK_ON_THREAD(service::kThreadMsglogIO);
  const std::string me = CurrentAccount();
  std::list<std::string> deleted;
  std::list<int64_t> unread_candidates;
  Json::Value result(Json::arrayValue);
  // Points into `notices`, which outlives the loop. It is set in the same round that adds to
  // `deleted`, so it is not null whenever `deleted` has an entry.
  const base::core::Property* last = nullptr;
  for (const base::core::Property& notice : notices) {
    const int32_t kind = notice.get_int32(service::kRecallTagKind);
    const std::string client_msg_id = notice.get_string(service::kRecallTagClientMsgId);
    service::MsgLog row;
    const bool exists = store && store->QueryLogByUUID(client_msg_id, row);
    // A message already marked deleted was dealt with before: its notice is neither reported nor
    // taken off the unread count again.
    if (exists && row.msg_status == service::kMsgLogStatusDeleted)
      continue;
    // Needs a row to compare with; a notice whose message is not in the history passes on to the
    // host.
    if (exists && !NoticeMatchesRow(notice, row)) {
      YLOG_WAR("Recall notice of {0} to {1}#{2} from {3} does not match the message to {4}#{5} from {6}: skipped")
          << client_msg_id << notice.get_string(service::kRecallTagTo) << NoticeSessionType(kind)
          << notice.get_string(service::kRecallTagFrom) << row.to_account << row.to_type << row.from_account;
      continue;
    }
    deleted.push_back(client_msg_id);
    Json::Value item;
    item["msg_id"] = client_msg_id;
    item["to_id"] = notice.get_string(service::kRecallTagTo);
    item["from_id"] = notice.get_string(service::kRecallTagFrom);
    item["notify"] = notice.get_string(service::kRecallTagNotify);
    item["to_type"] = kind == service::kRecallKindSuperTeam ? 5 : (kind == service::kRecallKindTeam ? 1 : 0);
    item["time"] = Json::UInt64(notice.get_uint64(service::kRecallTagTime));
    item["msg_time"] = Json::UInt64(notice.get_uint64(service::kRecallTagMsgTime));
    item["from_nick"] = notice.get_string(service::kRecallTagFromNick);
    item["operator_id"] = notice.get_string(service::kRecallTagOperator);
    item["feature"] = feature;
    item["msg_exist"] = true;
    result.append(item);
    last = &notice;
    // Only stored messages of other senders can lower the unread count. Whether they were still
    // unread is decided below, once the session's last read time is known.
    if (exists && notice.get_string(service::kRecallTagFrom) != me)
      unread_candidates.push_back(static_cast<int64_t>(notice.get_uint64(service::kRecallTagMsgTime)));
  }
  // The status write comes first, and the session is touched only if it worked; otherwise the list
  // would drop a message the history still shows.
  if (!deleted.empty() && store && store->BatchSetMsglogStatus(deleted, service::kMsgLogStatusDeleted)) {
    const int32_t kind = last->get_int32(service::kRecallTagKind);
    const std::string session_type = NoticeSessionType(kind);
    const std::string session_id = NoticeSessionId(*last, me);
    int32_t unread_change = 0;
    int64_t last_read = 0;
    // With a last read time of 100 and candidates at 90, 120 and 130, the change is -2: the
    // message at 90 had been read. Without a last read time the count stays as it is.
    if (SessionManager::GetInstance()->GetLastReadMsgTimestamp(session_type, session_id, last_read)) {
      for (int64_t time : unread_candidates)
        if (time > last_read)
          --unread_change;
    }
    RefreshRecalledSession(store, session_id, session_type, unread_change);
  }
  // Reported even when the history write failed. If every notice was skipped, the array is empty
  // and the host is not called.
  if (!result.empty())
    recall_msg_cb.Run(kResSuccess, GetNoStyledJsonString(result));
}

}  // namespace yub
