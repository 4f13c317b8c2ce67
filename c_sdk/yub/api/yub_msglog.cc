// The message-history family: each function is one row of the C adaptor
// around one MsglogManager operation.
#include "yub_sdk/yub_msglog.h"

#include <json/value.h>

#include <list>
#include <memory>
#include <vector>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/msglog/msglog_manager.h"

namespace {

using yub::MsglogManager;
using yub::capi::Str;

MsglogManager* Manager() { return MsglogManager::GetInstance(); }

// Session types travel as decimal text inside the library and as int to the host.
MsglogManager::QueryResultCallback QueryCallback(yub_msglog_query_cb_func cb, const void* user_data) {
  // The types follow the order in which the manager passes its values, and the code comes first to
  // fill {0}. A row that sent to_type 1 as the text "1" has it delivered to the host as the int 1.
  return yub::capi::BindResult<int32_t, const std::string&, yub::capi::IntFromText, const std::string&,
                               const std::string&>("[api]msglog.invoke query msglog cb({0})", cb, user_data);
}

// Used by the rows that change a whole session or session type. As in QueryCallback, the third
// value is a session type in text form that the host gets as an int.
MsglogManager::SessionResultCallback OptExCallback(yub_msglog_modify_ex_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, const std::string&, yub::capi::IntFromText, const std::string&>(
      "[api]msglog.invoke opt ex msglog cb({0})", cb, user_data);
}

// Used by the rows that act on a single message; the answer is a code and two texts, with no
// session type to convert.
MsglogManager::MsgResultCallback OptCallback(yub_result_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string, std::string>("[api]msglog.invoke opt msglog cb({0})", cb,
                                                                  user_data);
}

// For operations on the whole store, a time range or a database file, where the answer is a code
// and one text.
MsglogManager::PlainResultCallback OptResCallback(yub_result_text_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string>("[api]msglog.invoke opt msglog res cb({0})", cb, user_data);
}

// The types asked for by an online query: a list or, with exclusion, the
// base list without the named types.
std::vector<int> OnlineQueryTypes(const YUBOnlineMsgQueryInfo& info) {
  std::vector<int> types;
  // A null list counts as empty whatever msg_type_count says, so neither loop below reads through
  // a null pointer.
  const int count = info.msg_type_list ? info.msg_type_count : 0;
  if (info.is_exclusion_type) {
    // Each named type is removed from this base list. Excluding {1, 1, 7} leaves {0, 2, 3, 4, 6,
    // 10, 11, 100}: the second 1 and the 7 match nothing and are ignored. A new message type has
    // to be added here, or exclusion queries will not ask for it.
    types = {0, 1, 2, 3, 4, 6, 10, 11, 100};
    for (int i = 0; i < count; ++i) {
      for (auto it = types.begin(); it != types.end(); ++it) {
        if (*it == info.msg_type_list[i]) {
          types.erase(it);
          // erase invalidates the iterator, so the inner loop must stop here. One removal is
          // enough because the base list has no duplicates.
          break;
        }
      }
    }
  } else {
    // An inclusion list is copied as given, with order and duplicates kept, and its values are not
    // checked against the base list above.
    for (int i = 0; i < count; ++i)
      types.push_back(info.msg_type_list[i]);
  }
  return types;
}

}  // namespace

extern "C" {

// A single message has its own callback type, with a code and three texts, so QueryCallback does
// not fit here.
void yub_msglog_query_msg_by_id_async(const char* client_msg_id, const char*, yub_msglog_query_single_cb_func cb,
                                      const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog by id");
  Manager()->QueryLogByMsgIDAsync(
      Str(client_msg_id), yub::capi::BindResult<int32_t, std::string, std::string, std::string>(
                              "[api]msglog.invoke query single msglog cb({0})", cb, user_data));
}

void yub_msglog_query_msg_async(const char* account_id, int to_type, int limit_count, int64_t anchor_msg_time,
                                const char* json_extension, yub_msglog_query_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog");
  // The session type is turned into decimal text for the library; QueryCallback turns it back into
  // an int on the way to the host.
  yub::service::QueryMsglogParams params;
  params.session_id = Str(account_id);
  params.session_type = std::to_string(to_type);
  params.limit_count = limit_count;
  params.anchor_time = anchor_msg_time;
  Manager()->QueryLogsAsync(params, Str(json_extension), QueryCallback(cb, user_data));
}

void yub_msglog_query_msg_online_async(const char* id, int to_type, int limit_count, int64_t from_time,
                                       int64_t end_time, int64_t end_msg_id, bool reverse, bool need_save_to_local,
                                       const char* json_extension, yub_msglog_query_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog online");
  Manager()->QueryMsglogsOnlineAsync(Str(id), std::to_string(to_type), static_cast<uint32_t>(limit_count), from_time,
                                     end_time, end_msg_id, reverse, need_save_to_local, Str(json_extension),
                                     QueryCallback(cb, user_data));
}

// The settings come by value, but msg_type_list inside them is still the host's pointer. It is
// read before this function returns, so the host's array has to live just as long as the call.
void yub_msglog_query_msg_online_async2(const char* id, yub_msglog_query_cb_func cb, const void* user_data,
                                        YUBOnlineMsgQueryInfo info) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog online 2");
  // This row has no extension parameter; it builds the text itself to carry the two settings that
  // QueryMsglogsOnlineAsync has no arguments for.
  Json::Value ext(Json::objectValue);
  ext["need_auto_download_attachment"] = info.auto_download_attachment;
  // The first append creates the array member. With no types, as for an empty inclusion list, the
  // loop does not run and the key is absent from the text instead of being an empty array.
  for (int type : OnlineQueryTypes(info))
    ext["query_msg_type_list"].append(type);
  Manager()->QueryMsglogsOnlineAsync(Str(id), std::to_string(info.to_type), static_cast<uint32_t>(info.limit_count),
                                     info.from_time, info.end_time, info.end_msg_id, info.reverse,
                                     info.need_save_to_local, yub::GetNoStyledJsonString(ext),
                                     QueryCallback(cb, user_data));
}

void yub_msglog_query_msg_by_keyword_online_async(const char* id, const char* keyword, yub_msglog_query_cb_func cb,
                                                  const void* user_data, YUBKeywordMsgQueryInfo info) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog by keyword online");
  // No option travels in the extension, which is rendered from a default Json::Value, that is JSON
  // null and not an empty object. The end_msg_id of the other online queries has no counterpart
  // here.
  Manager()->QueryMsglogsByKeywordOnlineAsync(
      Str(id), Str(keyword), std::to_string(info.to_type), static_cast<uint32_t>(info.limit_count), info.from_time,
      info.end_time, info.reverse, yub::GetNoStyledJsonString(Json::Value()), QueryCallback(cb, user_data));
}

void yub_msglog_query_the_message_of_the_specified_type_async(int to_type, const char* id, int limit_count,
                                                              int64_t from_time, int64_t end_time,
                                                              const char* end_client_msg_id, bool reverse,
                                                              const char* msg_types, const char* json_extension,
                                                              yub_msglog_query_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog of the specified type");
  Json::Value parsed;
  std::list<yub::service::MsgLogContentType> types;
  // The list must be a JSON array, such as [0,1]. Text that does not parse, or parses to an object
  // or a plain number, is refused; an empty array is accepted and gives an empty type list.
  bool valid = yub::ParseJsonString(Str(msg_types), parsed) && parsed.isArray();
  // An invalid text is replaced by an empty array, because iterating over a JSON object would walk
  // its member values. Both branches give a temporary Json::Value, which the range-for keeps alive
  // for the whole loop.
  for (const Json::Value& type : valid ? parsed : Json::Value(Json::arrayValue)) {
    int32_t number = 0;
    // Once one entry fails, valid stays false and later entries are no longer converted. If the
    // second of three fails, the list may end with zeros, but it is discarded below and does not
    // reach the manager.
    valid = valid && yub::JsonAsInt(type, number);
    types.push_back(static_cast<yub::service::MsgLogContentType>(number));
  }
  // Checked after the loop, so one bad entry refuses the whole query instead of running it with
  // fewer types than the host asked for.
  if (!valid) {
    YUB_API_ERR("[api]msglog.call query msglog of the specified type: param msg_types error");
    // The caller still hears back: a bad type list is a bad argument.
    QueryCallback(cb, user_data)(kYUBResParameterError, Str(id), std::to_string(to_type), "{\"count\":0}",
                                 std::string());
    return;
  }
  // This form of the call takes one session and a list of types;
  // yub_msglog_query_msg_by_options_async uses the form with a query range, a single type and a
  // search text.
  Manager()->QueryMsglogsByOptionsAsync(to_type, Str(id), limit_count, from_time, end_time, Str(end_client_msg_id),
                                        reverse, types, Str(json_extension), QueryCallback(cb, user_data));
}

void yub_msglog_query_msg_by_options_async(int query_range, const char* ids, int limit_count, int64_t from_time,
                                           int64_t end_time, const char* end_client_msg_id, bool reverse, int msg_type,
                                           const char* search_content, const char* json_extension,
                                           yub_msglog_query_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call query msglog by options");
  // The casts turn the host's ints into the library's enums without checking that they name a
  // known value, so unknown ranges or types are left to the manager.
  Manager()->QueryMsglogsByOptionsAsync(static_cast<yub::service::MsgLogQueryRange>(query_range), Str(ids),
                                        limit_count, from_time, end_time, Str(end_client_msg_id), reverse,
                                        static_cast<yub::service::MsgLogContentType>(msg_type), Str(search_content),
                                        Str(json_extension), QueryCallback(cb, user_data));
}

// Works on the whole session named by account and type, so no message ids are passed; the answer
// names a session again through OptExCallback.
void yub_msglog_batch_status_read_async(const char* account_id, int to_type, const char*,
                                        yub_msglog_modify_ex_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call batch status read");
  Manager()->BatchSetMsglogStatusReadAsync(Str(account_id), std::to_string(to_type), OptExCallback(cb, user_data));
}

// The status is passed on as a raw int. Unlike yub_msglog_delete_async, this row does not ask
// whether the message is the last of its session.
void yub_msglog_set_status_async(const char* msg_id, int msglog_status, const char*, yub_result_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call set status");
  Manager()->SetMsglogStatusAsync(Str(msg_id), msglog_status, OptCallback(cb, user_data));
}

// The sub status is a value separate from the status above, with its own manager call, so setting
// one here does not pass the other along.
void yub_msglog_set_sub_status_async(const char* msg_id, int msglog_sub_status, const char*, yub_result_cb_func cb,
                                     const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call set sub status");
  Manager()->SetMsglogSubStatusAsync(Str(msg_id), msglog_sub_status, OptCallback(cb, user_data));
}

// Checks the message, asks for the database write and then updates the recent session. Text that
// is not a JSON object, or an id that fails the check below, is answered with a parameter error
// before anything is written.
void yub_msglog_insert_msglog_async(const char* talk_id, const char* json_msg, bool need_update_session, const char*,
                                    yub_result_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call insert msglog only");
  const std::string text = Str(json_msg);
  Json::Value msg;
  if (!yub::JsonParseObject(text, msg)) {
    OptCallback(cb, user_data)(kYUBResParameterError, std::string(), std::string());
    return;
  }
  uint32_t badge = 0, to_type = 0;
  std::string client_msg_id;
  // isMember has to come first: operator[] on a non-const Json::Value inserts a null member for a
  // missing key, and msg is later handed to the session update.
  const bool has_badge = msg.isMember("push_need_badge") && yub::JsonAsUInt(msg["push_need_badge"], badge);
  // A missing or unreadable type is not an error; the message is stored with type 0.
  if (!yub::JsonAsUInt(yub::JsonMember(msg, "to_type"), to_type))
    to_type = 0;
  // An id that cannot be read is treated as empty text, not refused at this point, and goes
  // through the same check as the others.
  if (!yub::JsonAsString(yub::JsonMember(msg, "client_msg_id"), client_msg_id))
    client_msg_id.clear();
  // An id JSON cannot carry unchanged could never be named again.
  if (!yub::JsonCarriesText(client_msg_id)) {
    OptCallback(cb, user_data)(kYUBResParameterError, std::string(), std::string());
    return;
  }
  // The host's original text is stored, not a new rendering of msg, so its formatting and member
  // order reach the manager as they were given.
  Manager()->WriteDBOnlyAsync(Str(talk_id), static_cast<int32_t>(to_type), client_msg_id, text,
                              OptCallback(cb, user_data));
  // A push_need_badge of 1 adds one to the count; 0, 2, a missing member or an unreadable value
  // adds nothing.
  const int32_t increment = has_badge && badge == 1 ? 1 : 0;
  // This runs once the write has been asked for and does not wait for its result. Moving msg is
  // allowed here because its fields were copied out above, so any new read of msg must come before
  // this line.
  Manager()->session_follow_up()->UpdateRecentSession(std::make_shared<const Json::Value>(std::move(msg)), increment,
                                                      need_update_session, yub::service::kMsgLogStatusUnread);
}

void yub_msglog_batch_status_delete_async(const char* account_id, int to_type, const char*,
                                          yub_msglog_modify_ex_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call batch status delete");
  Manager()->BatchDeleteMsglogsAsync(Str(account_id), std::to_string(to_type), OptExCallback(cb, user_data));
}

// Covers every session of one type, so no account is passed; delete_sessions goes on to the
// manager unchanged.
void yub_msglog_delete_by_session_type_async(bool delete_sessions, int to_type, const char*,
                                             yub_msglog_modify_ex_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call delete by session type");
  Manager()->BatchDeleteAllMsglogsBySessionTypeAsync(delete_sessions, std::to_string(to_type),
                                                     OptExCallback(cb, user_data));
}

void yub_msglog_delete_async(const char* session_id, int to_type, const char* msg_id, const char*,
                             yub_result_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call delete");
  // Asked before the delete is requested, while the message still has its old status, and the
  // answer is passed along with the update.
  const bool is_last = Manager()->session_follow_up()->IsSessionLastMsg(Str(session_id), to_type, Str(msg_id));
  // Deleting one message here is a change of its status to kMsgLogStatusDeleted, made through the
  // general status and time update.
  Manager()->UpdateMsglogStatusAndTime(Str(msg_id), yub::service::kMsgLogStatusDeleted, -1, -1, is_last,
                                       OptCallback(cb, user_data));
}

void yub_msglog_delete_all_async(bool delete_sessions, const char*, yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call delete all");
  Manager()->BatchDeleteAllMsglogsAsync(delete_sessions, OptResCallback(cb, user_data));
}

// The two bounds are passed on in the order given, without a check that the first is the earlier
// one. They are unsigned here, while the query rows use signed times.
void yub_msglog_delete_by_time_async(const char* session_id, int to_type, uint64_t timestamp1, uint64_t timestamp2,
                                     const char*, yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call delete by time");
  Manager()->BatchDeleteMsglogByTimeAsync(Str(session_id), std::to_string(to_type), timestamp1, timestamp2,
                                          OptResCallback(cb, user_data));
}

// The path is not checked here; a destination that cannot be written is for ExportDBAsync to
// report through the callback.
void yub_msglog_export_db_async(const char* dst_path, const char*, yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call export db");
  Manager()->ExportDBAsync(Str(dst_path), OptResCallback(cb, user_data));
}

void yub_msglog_import_db_async(const char* src_path, const char*, yub_result_text_cb_func res_cb,
                                const void* res_user_data, yub_progress_cb_func prg_cb, const void* prg_user_data) {
  // The door gets the result callback and not the progress one, so a call turned away is reported
  // as a result with no progress before it.
  YUB_API_DOOR_ANSWER(res_cb, res_user_data);
  YUB_API_LOG("[api]msglog.call import db");
  // Result and progress each keep their own user data. The null log text means that progress
  // deliveries get no line from the binding.
  Manager()->ImportDBAsync(
      Str(src_path), OptResCallback(res_cb, res_user_data),
      yub::capi::BindNotice<int64_t, int64_t>(nullptr, prg_cb, prg_user_data, yub::capi::kNullText));
}

// The new local extension is passed on as plain text and is not checked to be JSON.
void yub_msglog_update_localext_async(const char* msg_id, const char* local_ext, const char*, yub_result_cb_func cb,
                                      const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call update localext");
  Manager()->SetMsglogLocalExtAsync(Str(msg_id), Str(local_ext), OptCallback(cb, user_data));
}

// Needs no session, as it covers all of them; yub_msglog_batch_status_read_async is the row for
// one session.
void yub_msglog_read_all_async(const char*, yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call read all");
  Manager()->BatchReadAllMsglogsAsync(OptResCallback(cb, user_data));
}

void yub_msglog_delete_history_online_async(const char* accid, bool delete_roam, const char*,
                                            yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]msglog.call delete history online async");
  // A copy of its own is needed because the callback uses the account after this function may have
  // returned, when the host's pointer may no longer be valid.
  const std::string account = Str(accid);
  // The host hears back the account it named; the delivery line names it
  // first, which the line's placeholders (in order) cannot take from the
  // binding, so the row writes the line around the bound host call.
  auto host = yub::capi::BindResult<int32_t>(nullptr, cb, user_data, account);
  // account and host are captured by value so that both outlive this call. The log line is written
  // before the host is called, and the host then receives the code followed by the account bound
  // above.
  Manager()->InvokeDeleteHistoryAndRaomAsync(account, delete_roam ? 1 : 0, [account, host](int32_t code) {
    YUB_API_LOG("[api]msglog.invoke delete history online async res cb(accid {0} ret {1})", account, code);
    host(code);
  });
}

}  // extern "C"
