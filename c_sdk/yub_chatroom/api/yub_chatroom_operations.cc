// The chatroom library's room operations, rows of the C adaptor shared with
// the IM library. Each call writes its entry line and hands the host's
// callback, bound with its delivery line, to one operation of the room
// operations manager.
#include "yub_chatroom_sdk/yub_chatroom_operations.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_chatroom_lib/chatroom/room_operations_manager.h"

using yub::capi::Str;

namespace {

using ResultFunction = yub_chatroom::RoomOperationsManager::ResultFunction;
using PlainFunction = yub_chatroom::RoomOperationsManager::PlainFunction;

// Fetched on each use instead of being kept in a static, and called after the door check in each
// function below, so a call that is turned away does not reach the manager.
yub_chatroom::RoomOperationsManager* Manager() { return yub_chatroom::RoomOperationsManager::GetInstance(); }

// The delivery lines show the result code (or, with `show_result`, the
// result text) first and the room second.
ResultFunction Result(const char* invoke_line, yub_chatroom_result_cb_func cb, const void* user_data,
                      bool show_result = false) {
  // Bound without a delivery line because the lambda below writes its own. BindResult numbers its
  // placeholders by argument order, which would make {0} the room and {1} the code; the lines in
  // this file want them the other way round.
  auto host = yub::capi::BindResult<int64_t, int, const std::string&, const std::string&>(nullptr, cb, user_data);
  // The function outlives this call, so everything is captured by value. For invoke_line that
  // copies the pointer and not the text: pass a string literal or another string of static
  // lifetime, never the c_str() of a local.
  return [invoke_line, host, show_result](int64_t room_id, int code, const std::string& result,
                                          const std::string& ext) {
    // The chosen value fills {0} and the room fills {1}. With code 404 and room 7, the members
    // line reads "get members cb(404), room:7". With show_result the text takes the place of the
    // code, which then does not appear in the line. The branches have no braces, so YUB_API_LOG
    // has to stay a single statement.
    if (show_result)
      YUB_API_LOG(invoke_line, result, room_id);
    else
      YUB_API_LOG(invoke_line, code, room_id);
    // The line is written before the host's code runs, so a callback that hangs or crashes has
    // already left its trace. The host gets the arguments in their own order, room first, whatever
    // the line showed.
    host(room_id, code, result, ext);
  };
}

// The counterpart of Result for operations that answer with a code and no result text. The same
// rules hold: code before room in the line, and an invoke_line that lives as long as the program.
PlainFunction Plain(const char* invoke_line, yub_chatroom_plain_result_cb_func cb, const void* user_data) {
  auto host = yub::capi::BindResult<int64_t, int, const std::string&>(nullptr, cb, user_data);
  return [invoke_line, host](int64_t room_id, int code, const std::string& ext) {
    YUB_API_LOG(invoke_line, code, room_id);
    host(room_id, code, ext);
  };
}

// Used by both member queries, so their delivery lines look the same; the entry lines tell them
// apart.
constexpr const char* kGetMembersLine = "[api]chatroom.invoke get members cb({0}), room:{1}";

}  // namespace

extern "C" {

void yub_chatroom_get_members_online_async(int64_t room_id, const char *query_json, const char *json_extension,
                                           yub_chatroom_result_cb_func cb, const void *user_data) {
  // The room goes to the door along with the callback, since the callback's first parameter is the
  // room: a refusal can then name the room it was asked for, as a normal answer does.
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call get members online, room:{0}", room_id);
  Manager()->InvokeGetMembers(room_id, Str(query_json), Result(kGetMembersLine, cb, user_data));
}

void yub_chatroom_get_members_by_ids_online_async(int64_t room_id, const char *ids_json, const char *json_extension,
                                                  yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call get members by ids online, room:{0}", room_id);
  // The ids are passed on as JSON text and not read in this layer. The answer has the same shape
  // as that of the query above, so a host can share one callback between them.
  Manager()->InvokeGetTheMembers(room_id, Str(ids_json), Result(kGetMembersLine, cb, user_data));
}

void yub_chatroom_set_member_attribute_async(int64_t room_id, const char *attribute_json, const char *json_extension,
                                             yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call set member attribute, room:{0}", room_id);
  Manager()->InvokeSetMemberAttribute(
      room_id, Str(attribute_json),
      Result("[api]chatroom.invoke set member attribute cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_get_info_async(int64_t room_id, const char *json_extension, yub_chatroom_result_cb_func cb,
                                 const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call get info, room:{0}", room_id);
  // The room id is the whole request; the room's details come back in the result text.
  Manager()->InvokeGetChatRoomInfo(room_id, Result("[api]chatroom.invoke get info cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_kick_member_async(int64_t room_id, const char *account_id, const char *notify_ext,
                                    const char *json_extension, yub_chatroom_plain_result_cb_func cb,
                                    const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call kick, room:{0}, id:{1}", room_id, account_id);
  // A kick answers with the plain callback, without a result text. There is also no need_notify
  // flag here, unlike the temporary mute, so notify_ext is handed over in every case.
  Manager()->InvokeKickMember(room_id, Str(account_id), Str(notify_ext),
                              Plain("[api]chatroom.invoke kick cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_temp_mute_member_async(int64_t room_id, const char *account_id, int64_t duration, bool need_notify,
                                         const char *notify_ext, const char *json_extension,
                                         yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call temp mute, room:{0}, id:{1}", room_id, account_id);
  // Duration and need_notify go to the manager as given, with no check or conversion here. The
  // answer uses the callback with a result text, so the host function for a kick does not fit this
  // call.
  Manager()->InvokeTempMuteMember(room_id, Str(account_id), duration, need_notify, Str(notify_ext),
                                  Result("[api]chatroom.invoke temp mute cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_update_room_info_async(int64_t room_id, const char *room_info_json, bool need_notify,
                                         const char *notify_ext, const char *json_extension,
                                         yub_chatroom_plain_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call update room info, room:{0}", room_id);
  // The new room data is passed on as text, and notify_ext goes along even when need_notify is
  // false; what to do with it then is left to the manager.
  Manager()->InvokeUpdateRoomInfo(room_id, Str(room_info_json), need_notify, Str(notify_ext),
                                  Plain("[api]chatroom.invoke update room info cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_update_my_role_async(int64_t room_id, const char *role_json, bool need_notify,
                                       const char *notify_ext, const char *json_extension,
                                       yub_chatroom_plain_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  YUB_API_LOG("[api]chatroom.call update my role, room:{0}", room_id);
  // Here json_extension is passed on to the manager, where most functions in this file discard it
  // with a void cast. The queue offer and the batch update pass it on too, so what a host writes
  // there matters for these three.
  Manager()->InvokeUpdateMyRoomRole(room_id, Str(role_json), need_notify, Str(notify_ext), Str(json_extension),
                                    Plain("[api]chatroom.invoke update my role cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_queue_offer_async(int64_t room_id, const char *key, const char *value, const char *json_extension,
                                    yub_chatroom_plain_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  YUB_API_LOG("[api]chatroom.call queue offer, room:{0}", room_id);
  // Key and value are separate texts, and the manager gets them in that order; both are strings,
  // so swapping them would still compile. The answer is a code alone and does not repeat the
  // element.
  Manager()->InvokeQueueOffer(room_id, Str(key), Str(value), Str(json_extension),
                              Plain("[api]chatroom.invoke queue offer cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_queue_poll_async(int64_t room_id, const char *key, const char *json_extension,
                                   yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call queue poll, room:{0}", room_id);
  // Uses the callback with a result text, unlike the offer, so that the element taken can be
  // handed back to the host.
  Manager()->InvokeQueuePoll(room_id, Str(key), Result("[api]chatroom.invoke queue poll cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_queue_list_async(int64_t room_id, const char *json_extension, yub_chatroom_result_cb_func cb,
                                   const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call queue list, room:{0}", room_id);
  Manager()->InvokeQueueList(room_id, Result("[api]chatroom.invoke queue list cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_queue_header_async(int64_t room_id, const char *json_extension, yub_chatroom_result_cb_func cb,
                                     const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call queue header, room:{0}", room_id);
  // What the C interface calls the header is the manager's peak operation, so search for
  // InvokeQueuePeak when following this call further down. In contrast to poll, it takes no key.
  Manager()->InvokeQueuePeak(room_id, Result("[api]chatroom.invoke queue header cb({0}), room:{1}", cb, user_data));
}

void yub_chatroom_queue_drop_async(int64_t room_id, const char *json_extension, yub_chatroom_plain_result_cb_func cb,
                                   const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call queue drop, room:{0}", room_id);
  // Drop names no key and concerns the queue of the room as a whole. It answers with a code alone,
  // hence Plain.
  Manager()->InvokeQueueDrop(room_id, Plain("[api]chatroom.invoke queue drop cb({0}), room:{1}", cb, user_data));
}

// The function name, spelled as it is, is the exported C symbol that hosts link against, so
// changing it breaks them.
void yub_chatroom_batch_upate_async(int64_t room_id, const char *elements_json, bool need_notify,
                                    const char *notify_ext, const char *json_extension,
                                    yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  YUB_API_LOG("[api]chatroom.call queue batch update, room:{0}", room_id);
  // The one call that asks for show_result: {0} is the result text and not the code. For room 7
  // and a result of ["a"], the line ends in "batch update (["a"]), room:7". The code is missing
  // from the log but still reaches the host's callback.
  Manager()->InvokeQueueBatchUpdate(
      room_id, Str(elements_json), need_notify, Str(notify_ext), Str(json_extension),
      Result("[api]chatroom.invoke batch update ({0}), room:{1}", cb, user_data, /*show_result=*/true));
}

}  // extern "C"
