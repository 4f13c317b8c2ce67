#ifndef YUB_CHATROOM_LIB_CHATROOM_ROOM_OPERATIONS_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_ROOM_OPERATIONS_MANAGER_H_

// The chatroom manager's room operations: members, member attributes,
// kick-outs and temporary mutes, the caller's own member record, the room's
// information and its closing, and the room queue. Each operation starts on
// the host's thread: it asks ChatRoomManager::CheckChatRoom whether the room
// may operate (20000 no room, 20001 not logged in), checks and converts the
// host's JSON (414 when it cannot), and posts the work to the room's core
// thread, where the room's chatroom service sends it. A refusal answers the host's result function at once, on
// the caller's thread; the server's answer reaches it on the room's core
// thread, turned into JSON by the handlers here. Every call is answered
// exactly once: one the room does not answer any more (left, cleaned up) is
// answered 20000 as its request is let go.

#include <cstdint>
#include <functional>
#include <string>

#include "base/location.h"
#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_chatroom_service/service/chatroom/room_operation_def.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {

namespace service {
class ChatRoomOperations;
}

class RoomOperationsManager : public nbase::Singleton<RoomOperationsManager, true>,
                              public nbase::SupportWeakCallback {
 public:
  using ResultFunction = service::RoomResultCompletion;
  using PlainFunction = service::RoomPlainCompletion;

  ~RoomOperationsManager() override;

  // Members.
  void InvokeGetMembers(int64_t room_id, const std::string& parameters_json, const ResultFunction& result);
  void InvokeGetTheMembers(int64_t room_id, const std::string& ids_json, const ResultFunction& result);
  void InvokeSetMemberAttribute(int64_t room_id, const std::string& attribute_json, const ResultFunction& result);
  void InvokeKickMember(int64_t room_id, const std::string& account_id, const std::string& notify_ext,
                        const PlainFunction& result);
  void InvokeTempMuteMember(int64_t room_id, const std::string& account_id, int64_t duration, bool need_notify,
                            const std::string& notify_ext, const ResultFunction& result);
  void InvokeUpdateMyRoomRole(int64_t room_id, const std::string& role_json, bool need_notify,
                              const std::string& notify_ext, const std::string& json_ext,
                              const PlainFunction& result);

  // Room information and closing.
  void InvokeGetChatRoomInfo(int64_t room_id, const ResultFunction& result);
  void InvokeUpdateRoomInfo(int64_t room_id, const std::string& room_info_json, bool need_notify,
                            const std::string& notify_ext, const PlainFunction& result);
  void InvokeCloseChatRoom(int64_t room_id, const std::string& ext, const PlainFunction& result);

  // The room queue.
  void InvokeQueueOffer(int64_t room_id, const std::string& key, const std::string& value,
                        const std::string& json_ext, const PlainFunction& result);
  void InvokeQueuePoll(int64_t room_id, const std::string& key, const ResultFunction& result);
  void InvokeQueueList(int64_t room_id, const ResultFunction& result);
  void InvokeQueuePeak(int64_t room_id, const ResultFunction& result);
  void InvokeQueueDrop(int64_t room_id, const PlainFunction& result);
  void InvokeQueueInit(int64_t room_id, int number, const PlainFunction& result);
  void InvokeQueueBatchUpdate(int64_t room_id, const std::string& elements_json, bool need_notify,
                              const std::string& notify_ext, const std::string& json_ext,
                              const ResultFunction& result);

  // The service's answers, on the room's core thread.
  void CallbackGetMembers(base::core::IAsynCallbackParam* param);
  void CallbackSetMemberAttribute(base::core::IAsynCallbackParam* param);
  void CallbackGetChatRoomInfo(base::core::IAsynCallbackParam* param);
  void CallbackTempMuteMember(base::core::IAsynCallbackParam* param);
  void CallbackQueuePoll(base::core::IAsynCallbackParam* param);
  void CallbackQueueList(base::core::IAsynCallbackParam* param);
  void CallBackQueueBatchUpdate(base::core::IAsynCallbackParam* param);
  // Kick, room-information update, own-role update, queue offer, drop and
  // init, closing: the code alone.
  void CallbackCodeOnly(base::core::IAsynCallbackParam* param);

 private:
  friend class nbase::Singleton<RoomOperationsManager, true>;
  RoomOperationsManager();

  using Handler = void (RoomOperationsManager::*)(base::core::IAsynCallbackParam*);

  // `handler`, bound weakly to the manager, as the service's result function.
  service::ChatRoomCallback Bind(Handler handler);
  // When the room may operate and its arguments were `readable`, runs `send`
  // (posted under `from`, its caller) on the room's core thread with the operations of its service and
  // `result` made to answer once (a room left or cleaned up before it
  // answered says 20000); otherwise answers `result` with the refusal here.
  template <typename Completion>
  void Run(const tracked_objects::Location& from, int64_t room_id, const Completion& result, bool readable,
           std::function<void(service::ChatRoomOperations&, const Completion&)> send);
  // A refusal on the caller's thread: the room's state, or 414 for arguments
  // that cannot be read.
  static void Refuse(int64_t room_id, const ResultFunction& result, int code);
  static void Refuse(int64_t room_id, const PlainFunction& result, int code);
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_ROOM_OPERATIONS_MANAGER_H_
