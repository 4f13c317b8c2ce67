// The recent-session family: each function is one row of the C adaptor
// around one SessionManager operation.
#include "yub_sdk/yub_session.h"

#include <cstring>
#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/session/session_helper.h"
#include "yub_lib/session/session_manager.h"

namespace {

using yub::SessionManager;
using yub::capi::Str;

// Counted in bytes as strlen does, without the closing zero: 4096 bytes are accepted, 4097 are
// refused.
constexpr size_t kExtendDataLimit = 4096;

SessionManager* Manager() { return SessionManager::GetInstance(); }

// The manager takes the session type as decimal text, so 1 becomes "1". Type and id are therefore
// both texts, and the compiler does not notice when they are swapped.
std::string TypeText(int to_type) { return std::to_string(to_type); }

// Shared by the rows that change sessions: delete, unread reset, top and extend data. The host
// hears a code, the session JSON, the total unread count and a last text, as the refusal in
// yub_session_set_extend_data shows.
SessionManager::ChangeCallback ChangeCallback(yub_session_change_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string, int32_t, std::string>(nullptr, cb, user_data);
}

// Shared by the three list queries. Its answer is one number and two texts, unlike the four values
// of ChangeCallback.
SessionManager::ListCallback QueryCallback(yub_session_query_recent_session_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string, std::string>("api]session.invoke query session cb", cb,
                                                                  user_data);
}

}  // namespace

extern "C" {

// Since json_ext is bound as a bare pointer, the host must keep that memory alive for as long as
// the registration can fire.
void yub_session_reg_change_cb(const char* json_ext, yub_session_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("api]session.reg change cb");
  // The host's json_ext pointer goes back as given, not a copy.
  Manager()->SetHostChangeCallback(
      yub::capi::BindNotice<int32_t, const std::string&, int32_t>(nullptr, cb, user_data, json_ext));
}

// json_ext is bound in the same way as in yub_session_reg_change_cb, so the same lifetime rule
// holds for it.
void yub_session_reg_badge_count_cb(const char* json_ext, yub_session_badge_count_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("api]session.reg badge count cb");
  Manager()->SetBadgeCallback(yub::capi::BindNotice<>(nullptr, cb, user_data, json_ext));
}

void yub_session_query_last_few_session_async(int limit, const char*, yub_session_query_recent_session_cb_func cb,
                                              const void* user_data) {
  // The list queries pass an extra 0 to the door, which the rows built on ChangeCallback leave
  // out, because their answer has a different shape.
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]session.call query last few session, limit = {0}", limit);
  Manager()->QueryLastFewSession(QueryCallback(cb, user_data), limit);
}

void yub_session_query_all_recent_session_async(const char*, yub_session_query_recent_session_cb_func cb,
                                                const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("api]session.call query session");
  // Uses the same manager operation as the query with an excluded type; kSessionNoLastMsgType
  // stands in the place where that one passes the host's msg_type.
  Manager()->QueryAllRecentSessionAsync(QueryCallback(cb, user_data), yub::service::kSessionNoLastMsgType);
}

void yub_session_query_all_recent_session_with_last_msg_excluded_type_async(const char*,
                                                                            yub_session_query_recent_session_cb_func cb,
                                                                            int msg_type, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]session.call query session excluded last with type : {0}", msg_type);
  // The host's msg_type goes through unchecked, as the manager's second argument.
  Manager()->QueryAllRecentSessionAsync(QueryCallback(cb, user_data), msg_type);
}

void yub_session_delete_recent_session_async(int to_type, const char* id, const char*, yub_session_change_cb_func cb,
                                             const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call delete session");
  // This operation takes the type first and the id second. QuerySessionDataById takes them the
  // other way round, so check the order when copying a row.
  Manager()->DeleteRecentSession(TypeText(to_type), Str(id), ChangeCallback(cb, user_data));
}

void yub_session_delete_all_recent_session_async(const char*, yub_session_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call delete all session");
  Manager()->DeleteAllRecentSession(ChangeCallback(cb, user_data));
}

void yub_session_set_unread_count_zero_async(int to_type, const char* id, const char*, yub_session_change_cb_func cb,
                                             const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call set unread count zero");
  // Resets the one session named by type and id; yub_session_reset_all_unread_count_async is the
  // counterpart without a session.
  Manager()->ResetRecentSessionUnreadCounts(TypeText(to_type), Str(id), true, ChangeCallback(cb, user_data));
}

void yub_session_set_top(int to_type, const char* id, bool top, const char*, yub_session_change_cb_func cb,
                         const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call set top");
  Manager()->SetSessionTop(TypeText(to_type), Str(id), top, ChangeCallback(cb, user_data));
}

void yub_session_set_extend_data(int to_type, const char* id, const char* data, const char*,
                                 yub_session_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call set extend data");
  // Checked before the manager is called, so data that is too long never reaches it. Null data
  // skips the check, since strlen must not be given a null pointer. The limit is on bytes: a
  // character stored in three bytes counts as three.
  if (data && std::strlen(data) > kExtendDataLimit) {
    YUB_API_ERR("[api]session.call set extend data error, data lenght exceed 4096.");
    // The host still hears back: 414 with the session it named.
    ChangeCallback(cb, user_data)(
        kYUBResParameterError,
        yub::RecentSessionDataToJsonStr(yub::service::kSessionCommandUpdate,
                                        yub::service::SessionData(Str(id), TypeText(to_type))),
        static_cast<int32_t>(Manager()->GetTotalUnreadCounts()), std::string());
    // Without this return the refused data would still go to the manager, and the host could hear
    // a second answer for the same call.
    return;
  }
  Manager()->SetSessionExtendData(TypeText(to_type), Str(id), Str(data), ChangeCallback(cb, user_data));
}

void yub_session_reset_all_unread_count_async(const char*, yub_session_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("api]session.call reset all unread count");
  Manager()->ResetAllRecentSessionUnreadCounts(true, ChangeCallback(cb, user_data));
}

// Changes nothing, so it binds a plain code and text instead of using ChangeCallback.
void yub_session_query_sessiondata_by_id_async(int to_type, const char* id, const char*, yub_result_text_cb_func cb,
                                               const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]session.call query session data by id");
  // Here the id comes before the type, the reverse of the changing operations above.
  Manager()->QuerySessionDataById(Str(id), TypeText(to_type),
                                  yub::capi::BindResult<int32_t, std::string>(nullptr, cb, user_data));
}

}  // extern "C"
