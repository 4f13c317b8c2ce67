// The online-session family: the C layer turns the service's records into
// the host's JSON itself. These functions write no log lines.
#include "yub_sdk/yub_session_online_service.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/session/session_online_service_manager.h"

namespace {

using yub::SessionOnLineServiceManager;
using yub::capi::Str;
using yub::service::SessionOnLineInfo;

SessionOnLineServiceManager* Manager() { return SessionOnLineServiceManager::GetInstance(); }

// The stored last message (JSON keyed by message tags) as the library's
// message JSON text; a text that does not parse converts as an empty message.
std::string ConvertLastMsg(const std::string& last_msg) {
  // Valid JSON that is not an object, such as [] or 5, is also replaced by an empty object,
  // because the conversion below reads members by tag.
  Json::Value tag_keyed;
  if (!yub::ParseJsonString(last_msg, tag_keyed) || !tag_keyed.isObject())
    tag_keyed = Json::Value(Json::objectValue);
  // Converts in two steps: the tag-keyed JSON fills a Property, and the Property is written out
  // under the library's own JSON names. The first step's result is ignored, so whatever it filled
  // is still converted.
  base::core::Property msg;
  (void)yub::TalkMsgPropertyJsonToProperty(tag_keyed, msg);
  Json::Value converted;
  yub::TalkMsgPropertyToJson(msg, converted);
  return yub::GetNoStyledJsonString(converted);
}

// Shared by the queries, which pass true to have the last message converted, and by the change
// push, which passes false and sends the stored text as it is.
Json::Value SessionJson(const SessionOnLineInfo& info, bool convert_last_msg) {
  Json::Value out(Json::objectValue);
  out["info_session_type"] = info.session_type;
  out["info_session_id"] = info.session_id;
  // The cast picks jsoncpp's unsigned 64-bit constructor explicitly, so the time is stored as an
  // unsigned integer.
  out["info_update_time"] = static_cast<Json::UInt64>(info.update_time);
  out["info_ext"] = info.ext;
  out["info_last_msg"] = convert_last_msg ? ConvertLastMsg(info.last_msg) : info.last_msg;
  return out;
}

// Host shapes of the service's answers.

// An update or delete answer: its code.
struct AnswerCode : yub::capi::HostShape {
  // Left implicit so that the manager's answer can turn into this shape where a callback taking
  // AnswerCode is called.
  AnswerCode(const yub::service::UpdateSessionOnLineResponseParam& answer)  // NOLINT: from the manager's value
      : code(answer.res_code) {}
  std::tuple<int32_t> ToHost() const { return {code}; }
  int32_t LogValue() const { return code; }
  int32_t code;
};

// A coded answer with a JSON text: (code, text).
struct CodedText : yub::capi::HostShape {
  // Wraps the list in a page object that repeats the code and tells whether more sessions remain.
  CodedText(const yub::service::QuerySessionOnLineListResponseParam& answer)  // NOLINT
      : code(answer.res_code) {
    Json::Value page(Json::objectValue);
    page["query_list_res_code"] = answer.res_code;
    page["query_list_has_more"] = answer.has_more;
    // The append creates query_list_sessions on first use. When the answer holds no sessions, the
    // page has no such member, rather than an empty array.
    for (const SessionOnLineInfo& info : answer.sessions)
      page["query_list_sessions"].append(SessionJson(info, true));
    text = yub::GetNoStyledJsonString(page);
  }
  // A single session is written as a bare object, without the page members. The answer's code
  // travels only as the separate number, not inside the JSON.
  CodedText(const yub::service::QuerySessionOnLineResponseParam& answer)  // NOLINT
      : code(answer.res_code), text(yub::GetNoStyledJsonString(SessionJson(answer.info, true))) {}
  // The pointer leads into this object's own text, so the object must outlive the host's call.
  // Taking it here, and not in the constructor, keeps it right if the object is copied or moved
  // first.
  std::tuple<int32_t, const char*> ToHost() const { return {code, text.c_str()}; }
  int32_t LogValue() const { return code; }
  int32_t code;
  std::string text;
};

// A changed session as pushed: its JSON, the last message as stored.
struct ChangedSession : yub::capi::HostShape {
  ChangedSession(const SessionOnLineInfo& info)  // NOLINT: from the manager's value
      : text(yub::GetNoStyledJsonString(SessionJson(info, false))) {}
  // As in CodedText, the pointer is good only while this object lives and its text is unchanged.
  std::tuple<const char*> ToHost() const { return {text.c_str()}; }
  const std::string& LogValue() const { return text; }
  std::string text;
};

// Update and delete both answer with just a code, so they share this binding.
yub::service::UpdateSessionCallback CodeCallback(yub_code_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<AnswerCode>(nullptr, cb, user_data);
}

}  // namespace

extern "C" {

// Passes the time range and limit on without checking them here. The manager's answer becomes the
// host's code and JSON page through CodedText.
void yub_session_online_service_query_session_list(uint64_t min_time, uint64_t max_time, bool need_last_msg, int limit,
                                                   yub_result_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  yub::service::QuerySessionOnLineListRequestParam param;
  param.min_time = min_time;
  param.max_time = max_time;
  param.need_last_msg = need_last_msg;
  param.limit = limit;
  Manager()->InvokeGetSessionList(param, yub::capi::BindResult<CodedText>(nullptr, cb, user_data));
}

void yub_session_online_service_query_session(int session_type, const char* session_id, yub_result_text_cb_func cb,
                                              const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  yub::service::QuerySessionOnLineRequestParam param;
  param.session_type = session_type;
  param.session_id = Str(session_id);
  Manager()->InvokeGetSession(param, yub::capi::BindResult<CodedText>(nullptr, cb, user_data));
}

// ext is passed on as text; it is not parsed or checked in this layer.
void yub_session_online_service_update_session(int session_type, const char* session_id, const char* ext,
                                               yub_code_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  yub::service::UpdateSessionOnLineRequestParam param;
  param.session_type = session_type;
  param.session_id = Str(session_id);
  param.ext = Str(ext);
  Manager()->InvokeUpdateSession(param, CodeCallback(cb, user_data));
}

// Deletes by a JSON array of objects and is all or nothing: the manager is called only when each
// item has passed. For example, [{"delete_session_type":1,"delete_session_id":"abc"},null] gives
// the pairs (1,"abc") and (0,"").
void yub_session_online_service_delete_session(const char* delete_list_json, yub_code_cb_func cb,
                                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  Json::Value list;
  // Stays true only while what has been read is acceptable. An empty array is valid and goes to
  // the manager with no sessions.
  bool valid = yub::ParseJsonString(Str(delete_list_json), list) && list.isArray();
  yub::service::DeleteSessionOnLineRequestParam param;
  // valid is part of the condition, so the loop stops at the first bad item.
  for (Json::ArrayIndex i = 0; valid && i < list.size(); ++i) {
    const Json::Value& item = list[i];
    // A null item counts as an entry with both members missing, not as an error.
    if (item.isNull()) {
      param.sessions.emplace_back(0, std::string());
      continue;
    }
    // A non-object must not be indexed by name, so it reads as null here and is refused by the
    // isObject test below. The conditional yields a temporary value, which the const reference
    // keeps alive until the end of this pass.
    const Json::Value& type = item.isObject() ? item["delete_session_type"] : Json::Value();
    const Json::Value& id = item.isObject() ? item["delete_session_id"] : Json::Value();
    // A missing or null member is allowed and becomes 0 or an empty text. One of the wrong kind
    // fails the whole list: a type given as "1", or as 3000000000, which does not fit an int.
    valid = item.isObject() && (type.isNull() || type.isInt()) && (id.isNull() || id.isString());
    if (valid)
      param.sessions.emplace_back(type.isNull() ? 0 : type.asInt(), id.isNull() ? std::string() : id.asString());
  }
  // Pairs gathered before the bad item are dropped together with param.
  if (!valid) {
    // Nothing goes to the server; the host still hears why.
    yub::capi::BindResult<int32_t>(nullptr, cb, user_data)(kYUBResParameterError);
    return;
  }
  Manager()->InvokeDeleteSession(param, CodeCallback(cb, user_data));
}

// A push carries only a text, the changed session's JSON, and no code. Its last message stays in
// the stored, tag-keyed form, unlike in the query answers.
void yub_session_online_service_reg_session_changed(yub_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  Manager()->SetSessionChangedCallback(yub::capi::BindNotice<ChangedSession>(nullptr, cb, user_data));
}

}  // extern "C"
