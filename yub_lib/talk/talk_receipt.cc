// Read receipts (sent and received), the host's two receipt questions, and
// session read acks (sent, and applied from the account's other devices).
// Receipts and acks run on the core thread (2); the questions on the host's.
#include <algorithm>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/super_team/super_team_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/talk/talk_receipt_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// The peer has read the message (msg_status_changed_cb).
constexpr int32_t kStatusReadByPeer = service::kMsgLogStatusReceipt;

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::ITalkReceiptService> TalkService() {
  return base::core::HoldServiceOf<service::ITalkReceiptService>(service::IYubCore_Get());
}

// The members a receipt question reads: the session's account and the time.
struct ReceiptQuestion {
  // Covers the parse and the time, not the account, whose conversion result ReadQuestion discards.
  bool valid = false;
  std::string account;
  int64_t time = 0;
};

// The account member depends on the direction asked about: "to_accid" for a message the user sent,
// "from_id" for one received. Either way it names the peer, which is the key of the receipt cache.
ReceiptQuestion ReadQuestion(const std::string& json, const char* account_key) {
  ReceiptQuestion question;
  Json::Value msg;
  if (!JsonParseObject(json, msg))
    return question;
  (void)JsonAsString(JsonMember(msg, account_key), question.account);
  // A message of time 1.5 or "1" is none the host holds: no answer is yes.
  question.valid = JsonAsInt64(JsonMember(msg, "time"), question.time);
  return question;
}

// Builds a one-element array, since a result is a list of sessions. With a null msg_timetag both
// the time and the status are left out, so a refused receipt for "bob" reads [{"talk_id":"bob"}].
std::string ReceiptResult(const std::string& talk_id, const int64_t* msg_timetag) {
  Json::Value item;
  item["talk_id"] = talk_id;
  if (msg_timetag) {
    item["msg_timetag"] = Json::Int64(*msg_timetag);
    item["status"] = service::kMsgLogStatusRead;
  }
  Json::Value result(Json::arrayValue);
  result.append(item);
  return GetNoStyledJsonString(result);
}

}  // namespace

void TalkManager::LoadReceiptData() { receipts_.EnsureLoaded(); }

// ---------------------------------------------------------------------------
// Sending a read receipt

void TalkManager::InvokeSendReceipt(const std::string& json, const ReceiptResultCallback& callback) {
  // The task copies the text and the callback because it runs after this call has returned.
  auto task = ToWeakCallback([this, json, callback] { DoSendReceipt(json, callback); });
  // A successful post means the answer comes on the core thread; a failed one is answered below on
  // the caller's own thread, with an empty talk_id.
  if (nbase::ThreadManager::PostTask(service::kThreadCore, task))
    return;
  // No core thread (no core): the receipt cannot go out.
  if (callback)
    callback(kResNotLogined, ReceiptResult(std::string(), nullptr));
}

void TalkManager::DoSendReceipt(const std::string& json, const ReceiptResultCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadCore);
  LoadReceiptData();
  auto answer = [&callback](int32_t code, const std::string& talk_id) {
    if (callback)
      callback(code, ReceiptResult(talk_id, nullptr));
  };
  Json::Value msg;
  uint32_t to_type = 0;
  // Receipts go out for to_type 0 alone. A failed conversion is tested separately, because to_type
  // starts at 0 and would otherwise pass for a valid one.
  if (!JsonParseObject(json, msg) || !JsonAsUInt(JsonMember(msg, "to_type"), to_type) || to_type != 0) {
    answer(kResMsgNotConvertible, std::string());
    return;
  }
  std::string from_id, client_msg_id;
  int64_t time = 0;
  (void)JsonAsString(JsonMember(msg, "from_id"), from_id);
  (void)JsonAsString(JsonMember(msg, "client_msg_id"), client_msg_id);
  // The time is required because the check against the cache rests on it; the two ids above are
  // passed on as read.
  if (!JsonAsInt64(JsonMember(msg, "time"), time)) {
    answer(kResMsgNotConvertible, std::string());
    return;
  }
  service::MsglogReceiptData cached;
  // A receipt covers everything up to its time. With last_read_time 2000, a message of time 1500
  // or 2000 is answered here without a request, while one of 2001 goes on to the server.
  if (receipts_.Find(from_id, &cached) && cached.last_read_time >= time) {
    answer(kResSuccess, from_id);  // a receipt covering this message went out already
    return;
  }
  auto talk = TalkService();
  if (!talk) {
    answer(kResNotLogined, from_id);
    return;
  }
  base::core::Property receipt;
  receipt.put_string(service::kReceiptTagPeer, from_id);
  receipt.put_string(service::kReceiptTagClientMsgId, client_msg_id);
  // The host's callback travels with the request and comes back as reply->callback. The cache is
  // left alone until CallbackSendReceipt sees success, so a failed send can be tried again instead
  // of being taken for one already sent.
  talk->Invoke_SendReceipt(
      receipt, ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackSendReceipt(param); }),
      callback);
}

void TalkManager::CallbackSendReceipt(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* reply = static_cast<service::SendReceiptAckParam*>(param);
  if (!reply)
    return;
  int64_t read_time = 0;
  if (reply->res_code == kResSuccess) {
    // The time recorded is the one the reply carries in its first message, not the one the host
    // passed in.
    if (!reply->msgs.empty())
      read_time = static_cast<int64_t>(reply->msgs.front().get_uint64(service::kReceiptTagTime));
    service::MsglogReceiptData record;
    receipts_.With([&](TalkReceiptCache::Records& records) {
      // Creates the record on the first receipt to this peer. On an existing one the peer's own
      // progress (last_receipt_time) and sync_time stay as they are, and the copy taken below
      // saves them along with the new time.
      service::MsglogReceiptData& entry = records[reply->peer_id];
      entry.session_id = reply->peer_id;
      entry.last_read_time = read_time;
      record = entry;
    });
    SaveMsglogReceiptTimetag({record});
  }
  if (reply->callback)
    reply->callback(reply->res_code, ReceiptResult(reply->peer_id, &read_time));
}

// ---------------------------------------------------------------------------
// The host's questions

bool TalkManager::QuerySendedMsgBeReaded(const std::string& json) {
  // Compares with how far the peer has read: with last_receipt_time 3000, a message of 2500 counts
  // as read and one of 3001 does not. A session without a record answers false.
  const ReceiptQuestion question = ReadQuestion(json, "to_accid");
  service::MsglogReceiptData cached;
  return question.valid && receipts_.Find(question.account, &cached) && cached.last_receipt_time >= question.time;
}

bool TalkManager::QueryReceivedMsgReceiptSent(const std::string& json) {
  const ReceiptQuestion question = ReadQuestion(json, "from_id");
  service::MsglogReceiptData cached;
  // A last_read_time of 0 counts as no receipt sent; without that test a question with time 0
  // would get a yes from 0 >= 0.
  return question.valid && receipts_.Find(question.account, &cached) && cached.last_read_time != 0 &&
         cached.last_read_time >= question.time;
}

// ---------------------------------------------------------------------------
// Receipts of peers

void TalkManager::InvokeReceiveReceipt(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* pushed = static_cast<service::ReceiveReceiptParam*>(param);
  if (!pushed)
    return;
  LoadReceiptData();
  // Synced receipts are applied in one go, without a history lookup: their own time is the read
  // position, so the 0 and true passed for msg_time and found play no part.
  if (pushed->is_sync) {
    DoReceiveReceipt(pushed->msgs, true, 0, true);
    return;
  }
  // Other receipts name a message, whose time must first come from the history. Each has its own
  // lookup and so its own save and host notification.
  for (const base::core::Property& receipt : pushed->msgs) {
    MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
        receipt.get_string(service::kReceiptTagClientMsgId),
        ToWeakCallback([this, receipt](int32_t result, const service::MsgLog& row) {
          RunReceiveReceipt(receipt, false, row.msg_time, result == kResSuccess);
        }));
  }
}

// Brings a lookup's answer back to the core thread, where DoReceiveReceipt has to run.
void TalkManager::RunReceiveReceipt(const base::core::Property& receipt, bool is_sync, int64_t msg_time, bool found) {
  nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback([this, receipt, is_sync, msg_time, found] {
                                   DoReceiveReceipt({receipt}, is_sync, msg_time, found);
                                 }));
}

void TalkManager::DoReceiveReceipt(const std::list<base::core::Property>& receipts, bool is_sync, int64_t msg_time,
                                   bool found) {
  std::list<service::MsglogReceiptData> accepted;
  Json::Value result(Json::arrayValue);
  // The whole batch is applied under one hold of the lock, so a question from the host's thread
  // sees none of it or all of it.
  receipts_.With([&](TalkReceiptCache::Records& records) {
    for (const base::core::Property& receipt : receipts) {
      const std::string session_id = receipt.get_string(service::kReceiptTagReader);
      const int64_t timetag = static_cast<int64_t>(receipt.get_uint64(service::kReceiptTagTime));
      auto cached = records.find(session_id);
      const bool known = cached != records.end();
      // Equal times are dropped too, which removes duplicates, even within one batch: after
      // sync_time 5000, a receipt of 5000 is skipped and one of 5001 applied.
      if (known && cached->second.sync_time >= timetag)
        continue;  // stale: a newer receipt of this session was applied
      service::MsglogReceiptData record;
      if (known)
        record = cached->second;
      record.session_id = session_id;
      // Holds the receipt's own time, for the staleness test; last_receipt_time below holds the
      // read position that questions are compared with.
      record.sync_time = timetag;
      // A receipt tells how far the peer has read: one for a message that is
      // not (or no longer) in the history, or for an older message, must not
      // make newer messages look unread again.
      const int64_t read_up_to =
          is_sync ? timetag : std::max(record.last_receipt_time, found ? msg_time : int64_t{0});
      // For a receipt that is not synced, with 900 stored: a message of time 700 or one not found
      // keeps 900, a message of time 1200 moves it to 1200.
      record.last_receipt_time = read_up_to;
      records[session_id] = record;
      accepted.push_back(record);
      Json::Value item;
      item["talk_id"] = session_id;
      // The host is told the position kept, which may be later than the message the receipt named.
      item["msg_timetag"] = Json::Int64(read_up_to);
      item["status"] = kStatusReadByPeer;
      result.append(item);
    }
  });
  if (accepted.empty())
    return;
  // Saving and notifying wait until With has returned, so the host's callback does not run under
  // the cache's lock.
  SaveMsglogReceiptTimetag(accepted);
  msg_status_changed_cb.Run(kResSuccess, GetNoStyledJsonString(result));
}

// ---------------------------------------------------------------------------
// Session read acks

void TalkManager::InvokeSetSessionAck(const service::SessionData& session) {
  // Super-team acks are gathered per session by the super-team road.
  if (session.type == "5")
    return SuperTeamManager::GetInstance()->InvokeSessionAck(session);
  auto talk = TalkService();
  // The caller is not told of this; the log line is the sole trace.
  if (!talk) {
    YLOG_WAR("Set session ack of {0}#{1}: no talk service") << session.id << session.type;
    return;
  }
  talk->Invoke_SessionAck(session, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
                            CallbackSetSessionAck(param);
                          }));
}

void TalkManager::CallbackSetSessionAck(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* reply = static_cast<service::SetSessionAckParam*>(param);
  if (!reply || reply->res_code == kResSuccess)
    return;
  // Guards begin() in the log line below, as a failed reply may carry no acks.
  const bool any = !reply->acks.empty();
  YLOG_ERR("Set session ack rescode:{0}, id:{1}, type:{2}, time:{3}")
      << reply->res_code << (any ? reply->acks.begin()->first : std::string()) << reply->session_type
      << (any ? reply->acks.begin()->second : 0);
}

void TalkManager::InvokeReceiveAckSession(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* pushed = static_cast<service::SetSessionAckParam*>(param);
  if (!pushed || pushed->res_code != kResSuccess)
    return;
  // One type holds for all acks of a push.
  const std::string session_type = std::to_string(pushed->session_type);
  std::list<service::MsglogReceiptData> changed;
  for (const auto& ack : pushed->acks) {
    receipts_.With([&](TalkReceiptCache::Records& records) {
      service::MsglogReceiptData& entry = records[ack.first];
      entry.session_id = ack.first;
      entry.last_read_time = static_cast<int64_t>(ack.second);
      // This is the sync_time DoReceiveReceipt tests against. Writing a 0 over 5000 would let a
      // peer's old receipt of 4000 through again.
      if (pushed->timetag != 0)
        entry.sync_time = static_cast<int64_t>(pushed->timetag);
      changed.push_back(entry);
    });
    // Called after With has released the lock, so the session manager's work does not hold up
    // other users of the cache.
    SessionManager::GetInstance()->UpdateAckSession(session_type, ack.first, static_cast<int64_t>(ack.second),
                                                    nullptr);
  }
  // One save for the whole push; with no acks the list is empty and nothing is posted.
  SaveMsglogReceiptTimetag(changed);
}

// ---------------------------------------------------------------------------
// Server-side session deletion

void TalkManager::InvokeDelRemoteSessionList(const std::list<base::core::Property>& sessions) {
  // Without a talk service the request is dropped silently.
  if (auto talk = TalkService())
    talk->Invoke_DelRemoteSessionList(sessions);
}

}  // namespace yub
