// The history manager's local and server-side queries.
#include "yub_lib/msglog/msglog_manager.h"

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/talk/host_named_message.h"
#include "yub_lib/talk/talk_type_cell.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/talk/history_query_service.h"

namespace yub {

namespace {

// Answers history queries from the local store and from the server. Local queries run on the
// message-log thread, and the list queries end in ReportLocalQuery, which turns the records into
// one JSON text, answers the caller and then follows up on team messages. Server-side queries
// choose a service by session type, and both kinds of reply meet in CallbackQueryMsglogsOnline,
// which filters, formats, answers and, if asked, saves the page locally. When the history thread
// or the needed service is missing, a caller that gave a callback is answered directly on its own
// thread.
constexpr int32_t kResultOk = kResSuccess;
constexpr int32_t kResultFailed = 0;
// Used when an options query asks for fewer than one record: limits of 0 and -3 both become 100,
// while 1 stays 1.
constexpr int32_t kDefaultOptionLimit = 100;
constexpr int32_t kResultBadArgument = kResParameterError;
constexpr int32_t kResultNotLoggedIn = kResNotLogined;

// A server-side query that cannot be asked still answers its caller.
void RefuseOnline(const MsglogManager::QueryResultCallback& callback, int32_t code, const std::string& session_id,
                  const std::string& session_type) {
  // The JSON here holds only a count, without the "source" member that an empty local result has,
  // so a host must not expect that member after a refusal.
  if (callback)
    callback(code, session_id, session_type, "{\"count\":0}", std::string());
}

// The service that answers a server-side history query for `session_type`
// ("0" one-to-one, "1" team, "5" super team when `super_team_routed`). When
// there is none the caller is answered at once, 414 for a type with no route
// and 20001 when its service is not registered, and null is returned.
base::core::HeldService<service::IHistoryQueryService> RouteOnlineQuery(
    const std::shared_ptr<base::core::IYubCore>& core, const std::string& session_type, bool super_team_routed,
    const char* type_error_log, const std::string& session_id, const MsglogManager::QueryResultCallback& callback) {
  // Zero marks a type without a route. Type "5" keeps it when the caller passes super_team_routed
  // as false, as the keyword query does, and is then refused like an unknown type.
  unsigned short service_id = 0;
  if (session_type == "0")
    service_id = base::core::SVID_YUB_TALK;
  else if (session_type == "1")
    service_id = base::core::SVID_YUB_TEAM;
  else if (session_type == "5" && super_team_routed)
    service_id = base::core::SVID_YUB_SUPER_TEAM;
  if (service_id == 0) {
    // The log text comes from the caller so that the entry names the query that failed; its {0} is
    // filled with the session type.
    YLOG_APP(type_error_log) << session_type;
    RefuseOnline(callback, kResultBadArgument, session_id, session_type);
    return {};
  }
  auto history = base::core::HoldServiceOf<service::IHistoryQueryService>(core, service_id);
  // The caller has been answered by the time a null service is returned, so the query methods must
  // simply return and not call back again.
  if (!history)
    RefuseOnline(callback, kResultNotLoggedIn, session_id, session_type);
  return history;
}

std::string EmptyLocalResult() {
  std::vector<service::MsgLog> none;
  return MsglogManager::BuildLocalQueryResult(none);
}

}  // namespace

// Shared by the list queries and by EmptyLocalResult, so a query that finds nothing and one that
// could not be posted give the same text. "content" is created by the first append: with no
// records the result has a count of 0 and a source of 0 but no "content" member.
std::string MsglogManager::BuildLocalQueryResult(std::vector<service::MsgLog>& logs) {
  Json::Value result;
  result["count"] = Json::UInt(logs.size());
  result["source"] = 0;
  std::vector<TypeCellFollowUp> follow_ups;
  for (service::MsgLog& log : logs) {
    Json::Value msg;
    // The cell for the record's content type fills msg and may return further work, which is run
    // here before the record is appended.
    auto follow_up = ITalkTypeCell::GetTalkTypeCell(log.msg_content_type)->MachiningMessage(log, msg);
    if (follow_up)
      follow_up();
    result["content"].append(msg);
  }
  return GetNoStyledJsonString(result);
}

void MsglogManager::ReportLocalQuery(std::vector<service::MsgLog>& logs, const std::string& session_id,
                                     const std::string& session_type, const QueryResultCallback& callback) {
  // Must run on the history thread, where its callers post it. The host is answered before the
  // follow-up starts, so it does not wait for the acknowledgement counts.
  const std::string json = BuildLocalQueryResult(logs);
  if (callback)
    callback(kResultOk, session_id, session_type, json, std::string());
  std::list<service::MsgLog> team_msgs;
  for (const service::MsgLog& log : logs) {
    // Only team messages are passed on, picked record by record because an options query can
    // return records from more than one session. With none, the follow-up is not called at all.
    if (log.to_type == "1")
      team_msgs.push_back(log);
  }
  if (!team_msgs.empty())
    follow_up()->InvokeTeamMsgAckQueryCount(team_msgs);
}

void MsglogManager::QueryLogByMsgIDAsync(const std::string& client_msg_id, const QuerySingleCallback& callback) {
  const bool posted = PostToMsglogThread([=] {
    auto core = base::core::IYubCore_Get(0);
    if (!core) {
      if (callback)
        callback(kResultFailed, client_msg_id, std::string(), std::string());
      return;
    }
    service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(core);
    service::MsgLog log;
    Json::Value msg;
    // Starts as failure and changes only when the record was found. A miss still goes through the
    // callback below, with the text of a JSON value that was never filled, whereas a missing core
    // gives an empty string.
    int32_t result = kResultFailed;
    if (store && store->QueryLogByUUID(client_msg_id, log)) {
      TalkMsglogToJson(log, msg);
      result = kResultOk;
    }
    if (callback)
      callback(result, client_msg_id, base::extension::WriteStyledJson(msg), std::string());
  });
  // Without the history thread (a logout between stopping and starting it):
  // the answer of a missing core.
  if (!posted && callback)
    callback(kResultFailed, client_msg_id, std::string(), std::string());
}

void MsglogManager::InnerQueryLogByMsgIDAsync(const std::string& client_msg_id, const InnerQueryCallback& callback) {
  const bool posted = PostToMsglogThread([=] {
    service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(base::core::IYubCore_Get(0));
    service::MsgLog log;
    const bool found = store && store->QueryLogByUUID(client_msg_id, log);
    // A miss hands over a fresh record, so nothing the store may have left in log reaches the
    // caller.
    if (callback)
      callback(found ? kResultOk : kResultFailed, found ? log : service::MsgLog());
  });
  // Together with the task above this gives one answer per call: from the history thread when
  // posted, otherwise from the caller's thread before the method returns.
  if (!posted && callback)
    callback(kResultFailed, service::MsgLog());
}

void MsglogManager::QueryLogsAsync(const service::QueryMsglogParams& params, const std::string& json_ext,
                                   const QueryResultCallback& callback) {
  // A copy, because the extension may override single fields. An empty or unparsable extension
  // leaves the caller's parameters as they are.
  service::QueryMsglogParams query = params;
  Json::Value ext;
  bool readable = true;
  if (!json_ext.empty() && JsonParseObject(json_ext, ext)) {
    int64_t direction = 0;
    int64_t end = 0;
    bool flag = false;
    // A direction or an end of 0.9 or "1" is none the host chose.
    readable = (!ext.isMember("direction") || JsonAsInt64(ext["direction"], direction)) &&
               (!ext.isMember("endtime") || JsonAsInt64(ext["endtime"], end));
    // Normalises what the host sent: a direction of 7 becomes 1, and an end time of -5 becomes 0.
    // If either number was unreadable, these values do not matter, since the task refuses the
    // query before using them.
    if (ext.isMember("direction"))
      query.direction = direction != 0 ? 1 : 0;
    // Unlike direction and endtime, an unreadable reverse does not refuse the query; the value
    // from params stays.
    if (ext.isMember("reverse") && JsonAsBool(ext["reverse"], flag))
      query.reverse = flag;
    if (ext.isMember("endtime"))
      query.end_time = end < 0 ? 0 : end;
  }
  const bool posted = PostToMsglogThread([this, query, readable, callback] {
    // The refusal waits for the history thread, so the host hears it there like a normal result.
    if (!readable) {
      RefuseOnline(callback, kResultBadArgument, query.session_id, query.session_type);
      return;
    }
    std::vector<service::MsgLog> logs;
    auto core = base::core::IYubCore_Get(0);
    service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(core);
    // Without a store the list stays empty and the host gets a success with a count of 0.
    if (store)
      store->QueryLogs(query, logs);
    ReportLocalQuery(logs, query.session_id, query.session_type, callback);
  });
  // Without the history thread: nothing found, as without a store.
  if (!posted && callback)
    callback(kResultOk, query.session_id, query.session_type, EmptyLocalResult(), std::string());
}

void MsglogManager::QueryMsglogsByOptionsAsync(service::MsgLogQueryRange range, const std::string& ids_json,
                                               int32_t limit, int64_t from_time, int64_t end_time,
                                               const std::string& end_client_msg_id, bool reverse,
                                               service::MsgLogContentType msg_type, const std::string& search,
                                               const std::string&, const QueryResultCallback& callback) {
  service::QueryMsglogOptionsRequestParam params;
  params.limit_count = limit >= 1 ? limit : kDefaultOptionLimit;
  StrArrayToList(ids_json, params.ids);
  // Spaces around the search text are removed so that they take no part in the match: " hi "
  // searches for "hi".
  params.search_content = nbase::StringTrim(search);
  params.query_range = range;
  params.from_time = from_time;
  params.end_time = end_time;
  params.end_client_msg_id = end_client_msg_id;
  params.reverse = reverse;
  params.msg_type = msg_type;
  RunOptionQuery(params, callback);
}

void MsglogManager::QueryMsglogsByOptionsAsync(int32_t session_type, const std::string& session_id, int32_t limit,
                                               int64_t from_time, int64_t end_time,
                                               const std::string& end_client_msg_id, bool reverse,
                                               const std::list<service::MsgLogContentType>& msg_types,
                                               const std::string&, const QueryResultCallback& callback) {
  service::QueryMsglogOptionsRequestParam params;
  // Session types other than one-to-one are searched in the team range.
  params.query_range = session_type == kYUBSessionTypeP2P ? service::kMsgLogQueryRangeP2P
                                                          : service::kMsgLogQueryRangeTeam;
  params.ids = {session_id};
  params.limit_count = limit >= 1 ? limit : kDefaultOptionLimit;
  params.from_time = from_time;
  params.end_time = end_time;
  params.end_client_msg_id = end_client_msg_id;
  params.reverse = reverse;
  params.msg_type = service::kMsgLogContentText;
  params.msg_types = msg_types;
  RunOptionQuery(params, callback);
}

void MsglogManager::RunOptionQuery(const service::QueryMsglogOptionsRequestParam& params,
                                   const QueryResultCallback& callback) {
  // The answer names a session type only for the two single-session ranges; for wider ranges it is
  // empty. Both this and the id are worked out before posting so that the fallback below gives the
  // same labels as the task.
  const std::string session_type =
      params.query_range == service::kMsgLogQueryRangeP2P || params.query_range == service::kMsgLogQueryRangeTeam
          ? std::to_string(params.query_range)
          : std::string();
  // An id is reported only when it is unambiguous: one id "a" gives "a", while "a" and "b"
  // together give an empty string.
  const std::string session_id = params.ids.size() == 1 ? params.ids.front() : std::string();
  const bool posted = PostToMsglogThread([this, params, callback, session_id, session_type] {
    std::vector<service::MsgLog> logs;
    service::IMsglogService* store = base::core::ServiceOf<service::IMsglogService>(base::core::IYubCore_Get(0));
    if (store)
      store->QueryLogsByOptions(params, logs);
    ReportLocalQuery(logs, session_id, session_type, callback);
  });
  // Without the history thread: nothing found, as without a store.
  if (!posted && callback)
    callback(kResultOk, session_id, session_type, EmptyLocalResult(), std::string());
}

// ---------------------------------------------------------------------------
// Server-side queries

void MsglogManager::QueryMsglogsOnlineAsync(const std::string& session_id, const std::string& session_type,
                                            uint32_t limit, int64_t from_time, int64_t end_time, int64_t end_msg_id,
                                            bool reverse, bool save_to_local, const std::string& json_ext,
                                            const QueryResultCallback& callback) {
  auto core = base::core::IYubCore_Get(0);
  // Without a core the host gets a success with an empty local result, not the not-logged-in code
  // that a missing service gives.
  if (!core) {
    if (callback)
      callback(kResultOk, session_id, session_type, EmptyLocalResult(), std::string());
    return;
  }
  service::QueryMsglogOnlineRequestParam request;
  request.from_time = from_time;
  request.end_time = end_time;
  request.end_msg_id = end_msg_id;
  request.limit_count = limit;
  request.reverse = reverse;
  request.need_save_to_local = save_to_local;
  Json::Value ext;
  // An extension that cannot be parsed is ignored and the request keeps its defaults. This runs
  // before the session type is checked, so a bad message type is refused first.
  if (JsonParseObject(json_ext, ext)) {
    bool flag = false;
    if (JsonAsBool(JsonMember(ext, "need_auto_download_attachment"), flag))
      request.need_auto_download_attachment = flag;
    const Json::Value& types = JsonMember(ext, "query_msg_type_list");
    if (types.isArray()) {
      for (const Json::Value& type : types) {
        int32_t number = 0;
        // A type of 1.5 or "1" names none: the page would hold others.
        if (!JsonAsInt(type, number))
          return RefuseOnline(callback, kResultBadArgument, session_id, session_type);
        request.msg_type_list.push_back(number);
      }
    }
  }
  auto history =
      RouteOnlineQuery(core, session_type, true, "MsglogManager::QueryMsglogsOnlineAsync：{0} type error!",
                       session_id, callback);
  if (!history)
    return;
  // The host's callback travels beside the weak one, and the reply handler later reaches it as
  // reply.callback. If the manager is destroyed first, the handler is not run.
  history->Invoke_GetRoamingMsgs(
      session_id, request,
      ToWeakCallback([this](service::QueryMsglogOnlineParam& reply) { CallbackQueryMsglogsOnline(reply); }),
      callback);
}

void MsglogManager::QueryMsglogsByKeywordOnlineAsync(const std::string& session_id, const std::string& keyword,
                                                     const std::string& session_type, uint32_t limit,
                                                     int64_t from_time, int64_t end_time, bool reverse,
                                                     const std::string&, const QueryResultCallback& callback) {
  // Tested before the core, so bad arguments get the parameter error even when there is no core.
  if (keyword.empty() || session_id.empty()) {
    YLOG_WAR("[MsglogManager] Failed to query msglog list by keyword, keyword is empty");
    RefuseOnline(callback, kResultBadArgument, session_id, session_type);
    return;
  }
  auto core = base::core::IYubCore_Get(0);
  if (!core) {
    if (callback)
      callback(kResultOk, session_id, session_type, EmptyLocalResult(), std::string());
    return;
  }
  service::QueryMsgsByKeywordOnlineRequestParam request;
  request.session_id = session_id;
  request.keyword = keyword;
  request.limit_count = limit;
  request.from_time = from_time;
  request.end_time = end_time;
  request.reverse = reverse;
  // Super teams are not routed for keyword searches: type "5" is answered with the parameter
  // error.
  auto history =
      RouteOnlineQuery(core, session_type, false, "MsglogManager::QueryMsglogsByKeywordOnlineAsync：{0} type error!",
                       session_id, callback);
  if (!history)
    return;
  history->Invoke_GetMsgsByKeyword(
      session_id, request,
      ToWeakCallback([this](service::QueryMsglogOnlineParam& reply) { CallbackQueryMsglogsOnline(reply); }),
      callback);
}

void MsglogManager::CallbackQueryMsglogsOnline(service::QueryMsglogOnlineParam& reply) {
  // Both kinds of server reply arrive here, and the core thread is required.
  DCHECK_ON_THREAD(service::kThreadCore);
  const bool ok = reply.res_code == kResultOk;
  // A record the host could never name back is neither handed on nor kept,
  // as on the receiving road.
  const std::string& session_type = reply.session_type;
  // Filtering has to come first, because the count, the content and the local save below all use
  // the reduced list. If 20 records arrive and 2 are dropped, the host sees a count of 18 and at
  // most 18 are saved.
  reply.msgs.remove_if([&session_type](const base::core::Property& msg) {
    return !HostCanNameMessage(msg, session_type, "a history record");
  });
  Json::Value result;
  // A failed reply reports 0 whatever the list holds, and then gets neither "source" nor
  // "content".
  result["count"] = Json::UInt(ok ? reply.msgs.size() : 0);
  if (ok && !reply.msgs.empty()) {
    result["source"] = 1;
    const bool download = reply.need_auto_download_attachment;
    for (const base::core::Property& msg : reply.msgs) {
      service::ReceiveMsgParam param(msg);
      Json::Value machined;
      auto cell = ITalkTypeCell::GetTalkTypeCell(msg.get_int32(kTalkTagMsgType));
      // The flag is captured by value, so the cell can ask about attachment download without
      // referring back to the reply.
      auto follow_up = cell->MachiningMessage(param, machined, [download] { return download; });
      if (follow_up)
        follow_up();
      // Each record adds one entry, which keeps the array as long as the count. Only the "content"
      // part is taken here, whereas the local result appends the whole machined value.
      result["content"].append(machined["content"]);
    }
  }
  if (reply.callback)
    reply.callback(reply.res_code, reply.session_id, reply.session_type, GetNoStyledJsonString(result),
                   std::string());
  // Saved only after the host was answered, and only for a successful reply. The empty callback
  // means that the outcome of the write is not reported to the host.
  if (ok && reply.need_save_to_local)
    WriteMsgsDBAsync(reply.msgs, true, kMsgFeatureDefault, WriteMsgsCallback());
}

}  // namespace yub
