/*
 * Handles read receipts of team messages: it acknowledges messages received, asks how many or
 * which members have read one's own, and takes in pushes with new unread counts. The Invoke
 * methods filter messages down to items named by server id; for acknowledgements and counts, a map
 * from server id to client id lets the callback find the message again. Facts worth keeping are
 * written into the message's stored setting, and pushed counts also go into a cache guarded by
 * cache_lock_, so a later count query can do without the server. Results go to the host as team
 * events through RunEvent.
 */
#include "yub_lib/team/team_receipts.h"

#include <json/value.h>

#include <memory>
#include <utility>

#include "core/core/global_config.h"
#include "core/core/held_service.h"
#include "core/core/json_config_field.h"
#include "core/core/property.h"
#include "core/core/result_code.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/team/team_manager.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// Tags of the items of the receipt commands and pushes.
enum ReceiptTag : uint32_t {
  // These numbers belong to the protocol and cannot be renumbered here. Tags 0 to 2 go into the
  // items that requests send, and 0 and 1 are also read back; 101 to 103 are only read, from
  // replies and pushes.
  kReceiptTagTid = 0,
  kReceiptTagServerId = 1,
  kReceiptTagFlag = 2,
  kReceiptTagUnreadCount = 101,
  kReceiptTagClientId = 102,
  kReceiptTagReader = 103,
};

// Results of one call, by team id in ascending order.
using ResultsByTeam = std::map<std::string, Json::Value>;

bool ReceiptsOn() { return nbase::Singleton<base::core::GlobalConfig, true>::GetInstance()->team_msg_ack_; }

std::string CurrentUid() {
  auto core = service::IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// A stored message by its client id; false without one or without a history.
bool StoredMessage(const std::string& client_msg_id, service::MsgLog& log) {
  // An empty id is turned away before the store is asked. CallbackTeamMsgAckQueryCount relies on
  // that to drop counts it could not match to a message.
  auto store = base::core::HoldServiceOf<service::IMsglogService>(service::IYubCore_Get());
  return store && !client_msg_id.empty() && store->QueryLogByUUID(client_msg_id, log);
}

// The stored message's setting with `key` set to `value`, into `settings`;
// nothing when the message is not stored or its setting does not read.
void MarkStoredSetting(const std::string& client_msg_id, const char* key, const Json::Value& value,
                       std::map<std::string, std::string>& settings) {
  service::MsgLog log;
  Json::Value setting;
  if (!StoredMessage(client_msg_id, log) || !ParseTalkMsgSetting(log, setting))
    return;
  setting[key] = value;
  // The whole setting is read, one key changed and the whole written back, so its other keys
  // survive. The map entry is created only here, after both checks, so a message that is not
  // stored leaves no blank setting to be saved.
  AssembleTalkMsgSetting(setting, settings[client_msg_id]);
}

void StoreSettings(const std::map<std::string, std::string>& settings) {
  if (!settings.empty())
    MsglogManager::GetInstance()->BatchSetMsglogSetting(settings, nullptr);
}

// A server id given by the host: a number or its decimal text; 0 when absent
// or unusable.
uint64_t ServerId(const Json::Value& value) {
  // 0 doubles as "no id" for the callers, so a failed conversion must not let a half-read number
  // through. Both 123 and "123" give 123, while "abc" gives 0.
  uint64_t id = 0;
  if (value.isString())
    return nbase::StringToUint64(value.asString(), &id) ? id : 0;
  return base::core::ReadJsonInteger(value, id) ? id : 0;
}

uint64_t StoredServerId(const service::MsgLog& log) {
  uint64_t id = 0;
  // A stored message keeps its server id as text in backup_ext1. As in ServerId, 0 means there is
  // none to use.
  return nbase::StringToUint64(log.backup_ext1, &id) ? id : 0;
}

bool AsksForReceipts(const Json::Value& msg) {
  uint32_t ack = 0;
  // Only the integer 1 asks for receipts. Through the const reference a missing key reads as null
  // and is not added to the message.
  return base::core::ReadJsonInteger(msg["team_msg_ack"], ack) && ack == 1;
}

std::string Text(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

base::core::Property ReceiptItem(const std::string& tid, uint64_t server_id) {
  base::core::Property item;
  item.put_string(kReceiptTagTid, tid);
  item.put_uint64(kReceiptTagServerId, server_id);
  return item;
}

Json::Value CountEntry(const std::string& client_msg_id, int32_t count) {
  Json::Value entry;
  entry["count"] = count;
  entry["client_msg_id"] = client_msg_id;
  return entry;
}

Json::Value AccountsOrNull(const std::list<std::string>& accounts) {
  // An empty list is reported as null, not as [].
  return accounts.empty() ? Json::Value() : ListToStrArray(accounts);
}

}  // namespace

void TeamReceipts::RunEvent(int32_t code, service::NotificationId id, const std::string& tid, const Json::Value& data,
                            const EventCallback& callback) {
  kind_.manager()->RunTeamEventCb(code, id, tid, AssembleNotificationData(id, data), std::string(), callback);
}

// One event for each team, holding an array of its messages: three counts over two teams make two
// events. With no results there is no event at all.
void TeamReceipts::RunCountEvents(int32_t code, const ResultsByTeam& results, const EventCallback& callback) {
  for (const auto& team : results)
    RunEvent(code, service::kNotificationIdTeamMsgAck, team.first, team.second, callback);
}

// The answer of a receipt call: which messages the server took, which had
// no server id.
void TeamReceipts::RunAckAnswer(int32_t code, const std::string& tid, const Json::Value& acked,
                                const Json::Value& skipped, const EventCallback& callback) {
  Json::Value data;
  data["acked"] = acked;
  data["skipped"] = skipped;
  RunEvent(code, service::kNotificationIdTeamMsgAck, tid, data, callback);
}

void TeamReceipts::InvokeTeamMsgAck(const std::string& tid, const std::string& msgs_json,
                                    const EventCallback& callback) {
  // An array and not null, so that a refusal still carries "acked" and "skipped" as arrays.
  const Json::Value none(Json::arrayValue);
  if (!ReceiptsOn()) {
    YLOG_WAR("##{0} message ack function has not set on.") << kind_.upper;
    return RunAckAnswer(kResForbidden, tid, none, none, callback);
  }
  auto teams = kind_.teams();
  if (!teams)
    return RunAckAnswer(kResNotLogined, tid, none, none, callback);
  Json::Value msgs;
  if (tid.empty() || !ParseJsonString(msgs_json, msgs) || !msgs.isArray())
    return RunAckAnswer(kResParameterError, tid, none, none, callback);
  const std::string uid = CurrentUid();
  std::list<base::core::Property> items;
  std::map<std::string, std::string> ids;
  Json::Value skipped(Json::arrayValue);
  for (const Json::Value& msg : msgs) {
    // My own messages and those that ask for no receipt are passed over silently: they show up in
    // neither "acked" nor "skipped".
    if (!msg.isObject() || !AsksForReceipts(msg) || Text(msg["from_id"]) == uid)
      continue;
    // isBool goes first because asBool throws on a value that cannot be converted, such as a text.
    // The mark itself is the one CallbackTeamMsgAck stores after a successful acknowledgement.
    if (msg["team_msg_ack_sent"].isBool() && msg["team_msg_ack_sent"].asBool())
      continue;
    const uint64_t server_id = ServerId(msg["server_msg_id"]);
    // One message the server cannot name must not hold back the others.
    if (server_id == 0) {
      YLOG_WAR("#########WARN Ack team msg id is empty!");
      skipped.append(Text(msg["client_msg_id"]));
      continue;
    }
    items.push_back(ReceiptItem(tid, server_id));
    // Keyed by the decimal text of the server id, the same form the callbacks build from a
    // record's number. A change of form on one side would break the lookup.
    ids[std::to_string(server_id)] = Text(msg["client_msg_id"]);
  }
  // Nothing to send still counts as success. A list of only my own messages gives ResultOk with
  // both arrays empty, and no request is made.
  if (items.empty())
    return RunAckAnswer(base::core::ResultOk, tid, none, skipped, callback);
  // `skipped` is captured by value: the reply comes after this call has returned, and its answer
  // has to report these messages as well.
  teams->Invoke_TeamMsgAck(
      tid, items, ids,
      ToWeakCallback([this, skipped](base::core::IAsynCallbackParam* param) { CallbackTeamMsgAck(param, skipped); }),
      callback);
}

void TeamReceipts::CallbackTeamMsgAck(base::core::IAsynCallbackParam* param, const Json::Value& skipped) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = static_cast<service::TeamMsgAckPropsParam*>(param);
  if (!answer)
    return;
  // The messages the reply lists were not taken.
  std::map<std::string, std::string> taken = answer->msg_ids;
  // With 11, 12 and 13 sent and 12 in the reply, 11 and 13 remain in `taken` and their client ids
  // are reported as acked.
  for (const base::core::Property& record : answer->records)
    taken.erase(std::to_string(record.get_uint64(kReceiptTagServerId)));
  Json::Value acked(Json::arrayValue);
  // After a failure "acked" stays an empty array and no message is marked as sent, so the marks do
  // not claim a receipt the server did not take.
  if (answer->code == base::core::ResultOk) {
    std::map<std::string, std::string> settings;
    for (const auto& entry : taken) {
      acked.append(entry.second);
      MarkStoredSetting(entry.second, "team_msg_ack_sent", true, settings);
    }
    StoreSettings(settings);
  }
  RunAckAnswer(answer->code, answer->tid, acked, skipped, answer->callback);
}

void TeamReceipts::InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& msgs, const EventCallback& callback) {
  auto teams = kind_.teams();
  if (!ReceiptsOn() || !teams)
    return;
  const std::string uid = CurrentUid();
  ResultsByTeam local;
  std::list<base::core::Property> items;
  std::map<std::string, std::string> ids;
  for (const service::MsgLog& log : msgs) {
    // A list mixing kinds is not this kind's question.
    if (log.to_type != kind_.session_type)
      return;
    Json::Value setting;
    if (!ParseTalkMsgSetting(log, setting) || !AsksForReceipts(setting))
      continue;
    // The reverse of the filter in InvokeTeamMsgAck: here only my own messages matter, and a
    // message without a sender counts as mine.
    if (!log.from_account.empty() && log.from_account != uid)
      continue;
    const std::string tid = GetTalkId(log);
    int32_t count = 0;
    const Json::Value& marked = setting["team_msg_unread_count"];
    // isIntegral must come first: a missing mark is null, and null converts to 0, which would read
    // as "everybody has read it". A stored 0 wins over the cache and leaves `count` at its initial
    // 0; otherwise a cached count is copied into `count`. Either way the server is not asked about
    // this message.
    if ((marked.isIntegral() && marked.asInt64() == 0) || CachedUnreadCount(log.uuid, count)) {
      local[tid].append(CountEntry(log.uuid, count));
      continue;
    }
    const uint64_t server_id = StoredServerId(log);
    if (server_id == 0) {
      // Without a server id the message cannot be asked about. It is left out, and the others go
      // on.
      YLOG_WAR("#########WARN query {0} msg count id is empty!") << kind_.lower;
      continue;
    }
    items.push_back(ReceiptItem(tid, server_id));
    ids[std::to_string(server_id)] = log.uuid;
  }
  if (!items.empty())
    teams->Invoke_TeamMsgQueryAckCount(
        items, ids,
        ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackTeamMsgAckQueryCount(param); }),
        callback);
  RunCountEvents(base::core::ResultOk, local, nullptr);
}

void TeamReceipts::CallbackTeamMsgAckQueryCount(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = static_cast<service::TeamMsgAckPropsParam*>(param);
  if (!answer || answer->code != base::core::ResultOk)
    return;
  std::map<std::string, int32_t> counts;
  for (const base::core::Property& record : answer->records) {
    auto id = answer->msg_ids.find(std::to_string(record.get_uint64(kReceiptTagServerId)));
    // A server id that was not asked for lands under the empty client id, which StoredMessage
    // refuses in the loop below, so such a count is dropped there.
    counts[id == answer->msg_ids.end() ? std::string() : id->second] = record.get_int32(kReceiptTagUnreadCount);
  }
  ResultsByTeam results;
  std::map<std::string, std::string> settings;
  for (const auto& entry : counts) {
    service::MsgLog log;
    Json::Value setting;
    // The message has to be stored still, because its team id is taken from it and not from the
    // reply.
    if (!StoredMessage(entry.first, log) || !ParseTalkMsgSetting(log, setting))
      continue;
    // Only 0 is kept in the setting. A higher count can still change as members read the message,
    // whereas a stored 0 lets InvokeTeamMsgAckQueryCount answer without the server from then on.
    if (entry.second == 0) {
      setting["team_msg_unread_count"] = 0;
      AssembleTalkMsgSetting(setting, settings[entry.first]);
    }
    results[GetTalkId(log)].append(CountEntry(entry.first, entry.second));
  }
  StoreSettings(settings);
  RunCountEvents(base::core::ResultOk, results, answer->callback);
}

void TeamReceipts::InvokeTeamMsgAckQueryInfo(const std::string& tid, const std::string& msg_json, bool flag,
                                             const EventCallback& callback) {
  if (!ReceiptsOn()) {
    YLOG_WAR("##{0} message ack function has not set on.") << kind_.upper;
    return RunEvent(kResForbidden, service::kNotificationIdTeamMsgAckInfo, tid, Json::Value(), callback);
  }
  auto teams = kind_.teams();
  if (!teams)
    return RunEvent(kResNotLogined, service::kNotificationIdTeamMsgAckInfo, tid, Json::Value(), callback);
  Json::Value parsed;
  const bool object = ParseJsonString(msg_json, parsed) && parsed.isObject();
  // Read through a const reference, since indexing a non-const Json::Value by a missing key would
  // insert that key. The checks below test `object` before anything else is indexed.
  const Json::Value& msg = parsed;
  const std::string from = object ? Text(msg["from_id"]) : std::string();
  if (!object || !AsksForReceipts(msg) || !(from.empty() || from == CurrentUid()))
    return RunEvent(kResParameterError, service::kNotificationIdTeamMsgAckInfo, tid, Json::Value(), callback);
  uint64_t server_id = ServerId(msg["server_msg_id"]);
  service::MsgLog log;
  // The host's server id is preferred. Only when it is absent or unusable is the message looked up
  // by its client id and the stored server id taken.
  if (server_id == 0 && StoredMessage(Text(msg["client_msg_id"]), log))
    server_id = StoredServerId(log);
  if (server_id == 0) {
    YLOG_WAR("#########WARN query {0} msg info id is empty!") << kind_.lower;
    return RunEvent(kResParameterError, service::kNotificationIdTeamMsgAckInfo, tid, Json::Value(), callback);
  }
  base::core::Property item = ReceiptItem(tid, server_id);
  // Without `flag` the tag is left out of the item altogether and not sent as 0.
  if (flag)
    item.put_int32(kReceiptTagFlag, 1);
  teams->Invoke_TeamMsgQueryAckInfo(
      tid, item,
      ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackTeamMsgAckQueryInfo(param); }),
      callback);
}

void TeamReceipts::CallbackTeamMsgAckQueryInfo(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = static_cast<service::TeamMsgAckInfoParam*>(param);
  if (!answer || !answer->callback)
    return;
  Json::Value data;
  data["client_msg_id"] = answer->key.get_string(kReceiptTagClientId);
  data["read"] = AccountsOrNull(answer->read_accids);
  data["unread"] = AccountsOrNull(answer->unread_accids);
  // The code is passed on untested, so a failed query reaches the host as an event too.
  RunEvent(answer->code, service::kNotificationIdTeamMsgAckInfo, answer->tid, data, answer->callback);
}

void TeamReceipts::InvokeTeamMsgAckNotify(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* push = static_cast<service::TeamMsgAckPropsParam*>(param);
  if (!push)
    return;
  ResultsByTeam results;
  std::map<std::string, std::string> settings;
  for (const base::core::Property& record : push->records) {
    // A push names the message by its client id and the team by its tid, so neither has to be
    // looked up, and a count for a message that is not stored is still reported.
    const std::string client_msg_id = record.get_string(kReceiptTagClientId);
    const int32_t count = record.get_int32(kReceiptTagUnreadCount);
    Json::Value entry = CountEntry(client_msg_id, count);
    entry["read_accid"] = record.get_string(kReceiptTagReader);
    results[record.get_string(kReceiptTagTid)].append(entry);
    // Any count is cached, but only 0 is also written to the message's setting. The cache is what
    // answers for counts above 0.
    CacheUnreadCount(client_msg_id, count);
    if (count == 0)
      MarkStoredSetting(client_msg_id, "team_msg_unread_count", 0, settings);
  }
  // The marks were gathered in the loop and are saved in one batch; without a count of 0 in the
  // push nothing is written.
  StoreSettings(settings);
  RunCountEvents(push->code, results, push->callback);
}

void TeamReceipts::ClearUnreadCounts() {
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  unread_counts_.clear();
}

// Pushes write the counts on the core thread, while a count query reads them on whichever thread
// it was called, hence the lock. On a miss `count` is left as it was.
bool TeamReceipts::CachedUnreadCount(const std::string& client_msg_id, int32_t& count) {
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  auto found = unread_counts_.find(client_msg_id);
  if (found == unread_counts_.end())
    return false;
  count = found->second;
  return true;
}

void TeamReceipts::CacheUnreadCount(const std::string& client_msg_id, int32_t count) {
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  // Assignment through [] replaces an older count, where insert would keep it. Only pushes come
  // through here; the replies to count queries do not fill the cache.
  unread_counts_[client_msg_id] = count;
}

}  // namespace yub
