/*
 * Runs the host's requests on a room's members, information and queue, and returns the answers as
 * JSON or as a bare code. An Invoke method reads its input on the caller's thread and gives Run a
 * function that sends the request. Run refuses at once when the room or the input will not do, and
 * otherwise hands that function to the room. Bind ties the service's answer to a callback method
 * here, which converts it and calls the completion the answer carries, so no pending request has
 * to be looked up.
 */
#include "yub_chatroom_lib/chatroom/room_operations_manager.h"

#include <json/value.h>

#include <list>
#include <map>
#include <memory>
#include <utility>

#include "core/core/json_config_field.h"
#include "core/core/result_code.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_service/service/chatroom/answered_once.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"

namespace yub_chatroom {

namespace {

constexpr int kResultOk = base::core::ResultOk;

// The host's JSON object, or false.
bool ReadObject(const std::string& text, Json::Value& object) {
  // Both halves are needed: an array or a number may parse as well, but looking up a name in it
  // would break jsoncpp's precondition.
  return base::extension::ParseJson(text, object) && object.isObject();
}

// A missing name yields jsoncpp's null value and so fails just like a value of another kind. On
// false, out keeps what it held, which lets a caller treat the field as optional by ignoring the
// result.
bool ReadText(const Json::Value& object, const char* name, std::string& out) {
  const Json::Value& value = object[name];
  if (!value.isString())
    return false;
  out = value.asString();
  return true;
}

// Follows the same rule as ReadText; the numbers 0 and 1 and the text "true" are not taken for
// booleans.
bool ReadBool(const Json::Value& object, const char* name, bool& out) {
  const Json::Value& value = object[name];
  if (!value.isBool())
    return false;
  out = value.asBool();
  return true;
}

// All three numbers are required: {"type":0,"offset":0} fails for want of a limit. The chain stops
// at the first failure, so out may be half filled and must not be used after false.
bool ReadGetMembersParameters(const std::string& text, service::ChatRoomGetMembersParameters& out) {
  Json::Value object;
  return ReadObject(text, object) && base::core::ReadJsonInteger(object["type"], out.type) &&
         base::core::ReadJsonInteger(object["offset"], out.offset) &&
         base::core::ReadJsonInteger(object["limit"], out.limit);
}

// Needs account_id, attribute and opt. A notify_ext that is missing or no string does not fail the
// read and stays at its default.
bool ReadSetMemberAttributeParameters(const std::string& text, service::ChatRoomSetMemberAttributeParameters& out) {
  Json::Value object;
  if (!ReadObject(text, object) || !ReadText(object, "account_id", out.account_id) ||
      !base::core::ReadJsonInteger(object["attribute"], out.attribute) || !ReadBool(object, "opt", out.opt))
    return false;
  (void)ReadText(object, "notify_ext", out.notify_ext);
  return true;
}

// "need_save" of the extension text; false when it is not there.
bool ReadNeedSave(const std::string& json_ext) {
  // Text that cannot be read is no error here: an empty text, broken JSON and a need_save that is
  // no boolean all give false, while {"need_save":true} gives true.
  Json::Value object;
  bool need_save = false;
  if (!json_ext.empty() && ReadObject(json_ext, object))
    (void)ReadBool(object, "need_save", need_save);
  return need_save;
}

// Writes the result as JSON and leaves the extension text empty. An empty completion is skipped,
// because calling an empty std::function throws.
void Deliver(const service::RoomResultCompletion& completion, int64_t room_id, int code, const Json::Value& result) {
  if (completion)
    completion(room_id, code, base::extension::WriteStyledJson(result), std::string());
}

// Gives a queue entry the shape the host sees: key "a" with value "1" becomes
// {"key":"a","value":"1"}.
Json::Value ElementJson(const std::string& key, const std::string& value) {
  Json::Value element(Json::objectValue);
  element["key"] = key;
  element["value"] = value;
  return element;
}

}  // namespace

RoomOperationsManager::RoomOperationsManager() = default;
RoomOperationsManager::~RoomOperationsManager() = default;

// Wraps a member function in the callback form the service takes. The compiler cannot check the
// pairing: the operation has to report with the parameter class that the chosen handler casts to.
service::ChatRoomCallback RoomOperationsManager::Bind(Handler handler) {
  return ToWeakCallback([this, handler](base::core::IAsynCallbackParam* param) { (this->*handler)(param); });
}

// The common road of the requests. Completion is ResultFunction for an operation with a result
// text and PlainFunction for one with a code only. The send function receives it wrapped by
// CompletionOnce and passes that on, not the host's own callback. The caller works out readable
// beforehand, and it is weighed here only after the room check.
template <typename Completion>
void RoomOperationsManager::Run(const tracked_objects::Location& from, int64_t room_id, const Completion& result,
                                bool readable,
                                std::function<void(service::ChatRoomOperations&, const Completion&)> send) {
  std::shared_ptr<base::core::IYubCore> core;
  // The room's code wins over a parameter error: unreadable input for a room that is not logged in
  // is answered with the room's code.
  const int code = ChatRoomManager::GetInstance()->CheckChatRoom(room_id, &core, ChatRoomManager::kCheckOperation);
  if (code != kResultOk)
    return Refuse(room_id, result, code);
  if (!readable)
    return Refuse(room_id, result, base::core::kResParameterError);
  // The send function outlives this call, so it has to own copies of what it needs; a reference to
  // one of the host's arguments could dangle by the time it runs.
  ChatRoomManager::RunOnRoom(from, core, [send = std::move(send), once = service::CompletionOnce(room_id, result, base::core::kResSDKNotReady)](
                                       service::ChatRoomService& chatroom) { send(chatroom.operations(), once); });
}

// Answers on the calling thread, before the Invoke method returns. The overload follows from the
// completion's type. Result and extension are empty strings here, not JSON, so the host has to
// look at the code before it parses.
void RoomOperationsManager::Refuse(int64_t room_id, const ResultFunction& result, int code) {
  if (result)
    result(room_id, code, std::string(), std::string());
}

// Does the same for operations without a result text, whose callback takes one string fewer.
void RoomOperationsManager::Refuse(int64_t room_id, const PlainFunction& result, int code) {
  if (result)
    result(room_id, code, std::string());
}

// ---------------------------------------------------------------------------
// Members

void RoomOperationsManager::InvokeGetMembers(int64_t room_id, const std::string& parameters_json,
                                             const ResultFunction& result) {
  service::ChatRoomGetMembersParameters parameters;
  // A failed read is only remembered here; Run reports it once it knows that the room itself is in
  // order.
  const bool readable = ReadGetMembersParameters(parameters_json, parameters);
  // The template argument is spelled out, here and in the other calls, because the compiler cannot
  // deduce Completion from a lambda passed for a std::function parameter.
  Run<ResultFunction>(FROM_HERE, room_id, result, readable,
                      [this, parameters](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.GetMembersByPage(parameters, Bind(&RoomOperationsManager::CallbackGetMembers), once);
                      });
}

void RoomOperationsManager::InvokeGetTheMembers(int64_t room_id, const std::string& ids_json,
                                                const ResultFunction& result) {
  std::list<std::string> ids;
  // An empty list is refused like unreadable text: "[]" gives kResParameterError instead of a
  // request that names nobody.
  const bool readable = base::extension::ParseTextArray(ids_json, ids) && !ids.empty();
  Run<ResultFunction>(FROM_HERE, room_id, result, readable,
                      [this, ids](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        // Shares its answer method with the paged query, since both bring back a
                        // list of members.
                        operations.GetMembers(ids, Bind(&RoomOperationsManager::CallbackGetMembers), once);
                      });
}

void RoomOperationsManager::InvokeSetMemberAttribute(int64_t room_id, const std::string& attribute_json,
                                                     const ResultFunction& result) {
  service::ChatRoomSetMemberAttributeParameters parameters;
  const bool readable = ReadSetMemberAttributeParameters(attribute_json, parameters);
  Run<ResultFunction>(FROM_HERE, room_id, result, readable,
                      [this, parameters](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.SetMemberAttribute(parameters,
                                                      Bind(&RoomOperationsManager::CallbackSetMemberAttribute), once);
                      });
}

void RoomOperationsManager::InvokeKickMember(int64_t room_id, const std::string& account_id,
                                             const std::string& notify_ext, const PlainFunction& result) {
  // Plain strings need no reading, so readable is simply true and only the room check can refuse
  // the call here.
  Run<PlainFunction>(FROM_HERE, room_id, result, true,
                     [this, account_id, notify_ext](service::ChatRoomOperations& operations,
                                                    const PlainFunction& once) {
                       operations.KickMember(account_id, notify_ext, Bind(&RoomOperationsManager::CallbackCodeOnly),
                                             once);
                     });
}

void RoomOperationsManager::InvokeTempMuteMember(int64_t room_id, const std::string& account_id, int64_t duration,
                                                 bool need_notify, const std::string& notify_ext,
                                                 const ResultFunction& result) {
  Run<ResultFunction>(FROM_HERE, room_id, result, true,
                      [this, account_id, duration, need_notify, notify_ext](
                          service::ChatRoomOperations& operations, const ResultFunction& once) {
                        // The service takes the duration as an unsigned number;
                        // CallbackTempMuteMember turns the one in the answer back into a signed
                        // value.
                        operations.TempMute(account_id, static_cast<uint64_t>(duration), need_notify, notify_ext,
                                            Bind(&RoomOperationsManager::CallbackTempMuteMember), once);
                      });
}

void RoomOperationsManager::InvokeUpdateMyRoomRole(int64_t room_id, const std::string& role_json, bool need_notify,
                                                   const std::string& notify_ext, const std::string& json_ext,
                                                   const PlainFunction& result) {
  Json::Value role_value;
  base::core::Property role;
  // Either step can fail, the parsing or the conversion into a property, and both count as
  // unreadable.
  const bool readable = ReadObject(role_json, role_value) && ChatRoomMemberInfoJsonValueToProperty(role_value, role);
  // need_save is worked out while the lambda is made, on the caller's thread. A json_ext that
  // cannot be read does not refuse the request; it only leaves need_save false.
  Run<PlainFunction>(FROM_HERE, room_id, result, readable,
                     [this, role, need_notify, notify_ext, need_save = ReadNeedSave(json_ext)](
                         service::ChatRoomOperations& operations, const PlainFunction& once) {
                       operations.UpdateMyRole(role, need_notify, notify_ext, need_save,
                                               Bind(&RoomOperationsManager::CallbackCodeOnly), once);
                     });
}

void RoomOperationsManager::CallbackGetMembers(base::core::IAsynCallbackParam* param) {
  // The cast is unchecked, so both the paged query and the query by ids have to report with
  // GetMembersParam.
  auto* answer = static_cast<service::GetMembersParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  // Starts as null and turns into an array at the first append, so an answer without members is
  // delivered as null and not as an empty array.
  Json::Value members;
  for (const base::core::Property& member : answer->members_) {
    Json::Value json(Json::objectValue);
    ChatRoomMemberInfoPropertyToJsonValue(member, json);
    members.append(json);
  }
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, members);
}

void RoomOperationsManager::CallbackSetMemberAttribute(base::core::IAsynCallbackParam* param) {
  auto* answer = static_cast<service::SetMemberAttributeParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  Json::Value member;
  // An answer that carries no member is delivered as JSON null, which the host can tell from a
  // member object.
  if (!answer->member_.empty()) {
    member = Json::Value(Json::objectValue);
    ChatRoomMemberInfoPropertyToJsonValue(answer->member_, member);
  }
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, member);
}

void RoomOperationsManager::CallbackTempMuteMember(base::core::IAsynCallbackParam* param) {
  auto* answer = static_cast<service::TempMuteParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  // Converted to signed before the test and the output: 60 gives temp_mute 1 with a rest of 60,
  // and 0 gives temp_mute 0 with a rest of 0.
  const auto remaining = static_cast<int64_t>(answer->duration_);
  Json::Value result(Json::objectValue);
  result["room_id"] = Json::Int64(answer->room_id_);
  result["account_id"] = answer->account_id_;
  result["temp_mute"] = remaining > 0 ? 1 : 0;
  result["temp_mute_rest_duration"] = Json::Int64(remaining);
  // The object is filled and sent whatever the error code, so its fields count as the mute's state
  // only when the code says success.
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, result);
}

// Serves kicking, the own role, updating and closing the room, and the queue's offer, drop and
// init. An operation newly bound to it has to report with the class cast to below, or the fields
// would be read from another layout.
void RoomOperationsManager::CallbackCodeOnly(base::core::IAsynCallbackParam* param) {
  // Every operation without a result text reports through this one class.
  auto* answer = static_cast<service::CloseChatRoomParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  if (answer->completion_)
    answer->completion_(answer->room_id_, answer->error_code_, std::string());
}

// ---------------------------------------------------------------------------
// Room information and closing

void RoomOperationsManager::InvokeGetChatRoomInfo(int64_t room_id, const ResultFunction& result) {
  Run<ResultFunction>(FROM_HERE, room_id, result, true,
                      [this](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.GetChatRoomInfo(Bind(&RoomOperationsManager::CallbackGetChatRoomInfo), once);
                      });
}

void RoomOperationsManager::InvokeUpdateRoomInfo(int64_t room_id, const std::string& room_info_json,
                                                 bool need_notify, const std::string& notify_ext,
                                                 const PlainFunction& result) {
  Json::Value room_value;
  base::core::Property room;
  // The text has to be an object and also convert into a property; if either fails, Run refuses
  // and nothing is sent to the room.
  const bool readable = ReadObject(room_info_json, room_value) && ChatRoomInfoJsonValueToProperty(room_value, room);
  Run<PlainFunction>(FROM_HERE, room_id, result, readable,
                     [this, room, need_notify, notify_ext](service::ChatRoomOperations& operations,
                                                            const PlainFunction& once) {
                       operations.UpdateRoomInfo(room, need_notify, notify_ext,
                                                 Bind(&RoomOperationsManager::CallbackCodeOnly), once);
                     });
}

void RoomOperationsManager::InvokeCloseChatRoom(int64_t room_id, const std::string& ext,
                                                const PlainFunction& result) {
  // The ext text is handed on as it came, without being parsed here.
  Run<PlainFunction>(FROM_HERE, room_id, result, true,
                     [this, ext](service::ChatRoomOperations& operations, const PlainFunction& once) {
                       operations.CloseChatRoom(ext, Bind(&RoomOperationsManager::CallbackCodeOnly), once);
                     });
}

void RoomOperationsManager::CallbackGetChatRoomInfo(base::core::IAsynCallbackParam* param) {
  auto* answer = static_cast<service::GetChatRoomInfoParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  Json::Value room;
  // The information is converted only for a success; with any other code the host gets JSON null
  // beside the code.
  if (answer->error_code_ == kResultOk) {
    room = Json::Value(Json::objectValue);
    ChatRoomInfoPropertyToJsonValue(answer->room_info_, room);
  }
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, room);
}

// ---------------------------------------------------------------------------
// Room queue

void RoomOperationsManager::InvokeQueueOffer(int64_t room_id, const std::string& key, const std::string& value,
                                             const std::string& json_ext, const PlainFunction& result) {
  // json_ext goes to the operation as text; unlike in InvokeUpdateMyRoomRole, nothing is read from
  // it here.
  Run<PlainFunction>(FROM_HERE, room_id, result, true,
                     [this, key, value, json_ext](service::ChatRoomOperations& operations,
                                                  const PlainFunction& once) {
                       operations.QueueOffer(key, value, json_ext, Bind(&RoomOperationsManager::CallbackCodeOnly),
                                             once);
                     });
}

void RoomOperationsManager::InvokeQueuePoll(int64_t room_id, const std::string& key, const ResultFunction& result) {
  Run<ResultFunction>(FROM_HERE, room_id, result, true,
                      [this, key](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.QueuePoll(key, Bind(&RoomOperationsManager::CallbackQueuePoll), once);
                      });
}

void RoomOperationsManager::InvokeQueueList(int64_t room_id, const ResultFunction& result) {
  Run<ResultFunction>(FROM_HERE, room_id, result, true,
                      [this](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.QueueList(Bind(&RoomOperationsManager::CallbackQueueList), once);
                      });
}

void RoomOperationsManager::InvokeQueuePeak(int64_t room_id, const ResultFunction& result) {
  // Reports through the poll's answer method, because both bring back a single element; this
  // request takes no key.
  Run<ResultFunction>(FROM_HERE, room_id, result, true,
                      [this](service::ChatRoomOperations& operations, const ResultFunction& once) {
                        operations.QueuePeak(Bind(&RoomOperationsManager::CallbackQueuePoll), once);
                      });
}

void RoomOperationsManager::InvokeQueueDrop(int64_t room_id, const PlainFunction& result) {
  Run<PlainFunction>(FROM_HERE, room_id, result, true,
                     [this](service::ChatRoomOperations& operations, const PlainFunction& once) {
                       operations.QueueDrop(Bind(&RoomOperationsManager::CallbackCodeOnly), once);
                     });
}

void RoomOperationsManager::InvokeQueueInit(int64_t room_id, int number, const PlainFunction& result) {
  // The number is passed on as given, so any objection to its value can only come with the
  // operation's answer.
  Run<PlainFunction>(FROM_HERE, room_id, result, true,
                     [this, number](service::ChatRoomOperations& operations, const PlainFunction& once) {
                       operations.QueueInit(number, Bind(&RoomOperationsManager::CallbackCodeOnly), once);
                     });
}

void RoomOperationsManager::InvokeQueueBatchUpdate(int64_t room_id, const std::string& elements_json,
                                                   bool need_notify, const std::string& notify_ext,
                                                   const std::string& /*json_ext*/, const ResultFunction& result) {
  std::map<std::string, std::string> elements;
  // The outcome shows only in the map: a text that yields no pair leaves it empty, and the call
  // below then counts it as unreadable. The map keeps one value per key and orders the elements by
  // key, not by their place in the text.
  StrArrayToMap(elements_json, elements);
  Run<ResultFunction>(FROM_HERE, room_id, result, !elements.empty(),
                      [this, elements, need_notify, notify_ext](service::ChatRoomOperations& operations,
                                                                const ResultFunction& once) {
                        operations.BatchUpdate(elements, need_notify, notify_ext,
                                               Bind(&RoomOperationsManager::CallBackQueueBatchUpdate), once);
                      });
}

void RoomOperationsManager::CallbackQueuePoll(base::core::IAsynCallbackParam* param) {
  // Poll and peek: one element.
  auto* answer = static_cast<service::QueuePollParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  // The element is built for every code, so a failed poll or peek still delivers an object with
  // the two fields, holding whatever the answer has in them.
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, ElementJson(answer->key_, answer->value_));
}

void RoomOperationsManager::CallbackQueueList(base::core::IAsynCallbackParam* param) {
  auto* answer = static_cast<service::QueueListParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  Json::Value elements;
  // A listed element is itself a collection of key and value pairs, and the two loops flatten them
  // into one array. One element with a=1 and another with b=2 come out as
  // [{"key":"a","value":"1"},{"key":"b","value":"2"}].
  for (const service::QueueElement& element : answer->elements_) {
    for (const auto& entry : element)
      elements.append(ElementJson(entry.first, entry.second));
  }
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, elements);
}

void RoomOperationsManager::CallBackQueueBatchUpdate(base::core::IAsynCallbackParam* param) {
  auto* answer = static_cast<service::QueueBatchUpdateParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(answer->room_id_));
  // Becomes a flat array of key strings without their values, and stays null when the answer names
  // no key.
  Json::Value keys;
  for (const std::string& key : answer->keys_)
    keys.append(key);
  Deliver(answer->completion_, answer->room_id_, answer->error_code_, keys);
}

}  // namespace yub_chatroom
