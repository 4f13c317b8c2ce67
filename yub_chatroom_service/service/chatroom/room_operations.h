#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATIONS_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATIONS_H_

// The room operations of a room's chatroom service (13): members by page and
// by account, member attributes, kick-outs, temporary mutes, the caller's own
// member record, the room's information, closing the room and the room
// queue. Each runs on the room's core thread (the manager posts it there)
// and sends its request as one row of the request mechanism
// (core/core/command.h) on the room's core; the answer's handler, on the core
// thread, fills the operation's result object and hands it to the manager's
// function. Nothing
// is checked here: the manager checks arguments, the room and its login.
// Owned by its ChatRoomService.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/core/command.h"
#include "core/core/property.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_chatroom_service/service/chatroom/room_operation_def.h"
#include "yub_chatroom_service/service/chatroom/room_operation_protocol.h"

namespace yub_chatroom {
namespace service {

class ChatRoomService;

class ChatRoomOperations : public nbase::SupportWeakCallback {
 public:
  ChatRoomOperations(std::weak_ptr<base::core::IYubCore> core, ChatRoomService& service);

  void GetMembersByPage(const ChatRoomGetMembersParameters& parameters, const ChatRoomCallback& result,
                               const RoomResultCompletion& completion);
  void SetMemberAttribute(const ChatRoomSetMemberAttributeParameters& parameters,
                                 const ChatRoomCallback& result, const RoomResultCompletion& completion);
  void CloseChatRoom(const std::string& text, const ChatRoomCallback& result,
                            const RoomPlainCompletion& completion);
  void GetChatRoomInfo(const ChatRoomCallback& result, const RoomResultCompletion& completion);
  void GetMembers(const std::list<std::string>& account_ids, const ChatRoomCallback& result,
                         const RoomResultCompletion& completion);
  void KickMember(const std::string& account_id, const std::string& notify_ext,
                         const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void TempMute(const std::string& account_id, uint64_t duration, bool notify, const std::string& notify_ext,
                       const ChatRoomCallback& result, const RoomResultCompletion& completion);
  void UpdateRoomInfo(const base::core::Property& room_info, bool notify, const std::string& notify_ext,
                             const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void UpdateMyRole(const base::core::Property& role, bool notify, const std::string& notify_ext,
                           bool need_save, const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void QueueOffer(const std::string& key, const std::string& value, const std::string& json_ext,
                         const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void QueuePoll(const std::string& key, const ChatRoomCallback& result,
                        const RoomResultCompletion& completion);
  void QueueList(const ChatRoomCallback& result, const RoomResultCompletion& completion);
  void QueuePeak(const ChatRoomCallback& result, const RoomResultCompletion& completion);
  void QueueDrop(const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void QueueInit(int number, const ChatRoomCallback& result, const RoomPlainCompletion& completion);
  void BatchUpdate(const std::map<std::string, std::string>& elements, bool notify,
                          const std::string& notify_ext, const ChatRoomCallback& result,
                          const RoomResultCompletion& completion);

  template <typename Request, typename Reply>
  using Command = base::core::Command<ChatRoomOperations, Request, Reply>;
  template <typename Request, typename Reply>
  using Answer = base::core::CommandAnswer<Request, Reply>;
  using NoReply = base::core::NoReply;

  void OnWaitPacket_GetMembers(Answer<ChatRoomGetMembersRequest, MembersReply>& answer);
  void OnWaitPacket_GetMembers(Answer<ChatRoomGetTheMembersRequest, MembersReply>& answer);
  void OnWaitPacket_SetMemberAttribute(Answer<ChatRoomSetMemberAttributeRequest, PropertyReply>& answer);
  void OnWaitPacket_KickChatRoomMember(Answer<ChatRoomKickMemberRequest, NoReply>& answer);
  void OnWaitPacket_TempMute(Answer<ChatRoomTempMuteRequest, TempMuteReply>& answer);
  void OnWaitPacket_UpdateMyRoomRole(Answer<UpdateMyRoomRoleRequest, NoReply>& answer);
  void OnWaitPacket_CloseChatRoom(Answer<ChatRoomCloseRequest, NoReply>& answer);
  void OnWaitPacket_GetChatRoomInfo(Answer<ChatRoomGetInfoRequest, PropertyReply>& answer);
  void OnWaitPacket_UpdateRoomInfo(Answer<UpdateRoomInfoRequest, NoReply>& answer);
  void OnWaitPacket_QueueOffer(Answer<QueueOfferRequest, NoReply>& answer);
  void OnWaitPacket_QueuePoll(Answer<QueuePollRequest, QueuePollReply>& answer);
  void OnWaitPacket_QueueList(Answer<QueueListRequest, QueueListReply>& answer);
  void OnWaitPacket_QueuePeak(Answer<QueueListRequest, QueuePollReply>& answer);
  void OnWaitPacket_QueueDrop(Answer<QueueDropRequest, NoReply>& answer);
  void OnWaitPacket_QueueInit(Answer<QueueInitRequest, NoReply>& answer);
  void OnWaitPacket_QueueBatchUpdate(Answer<QueueBatchUpdateRequest, QueueBatchUpdateReply>& answer);

 private:
  template <typename Request, typename Reply>
  void Send(const Command<Request, Reply>& command, Request request, const ChatRoomCallback& result);
  template <typename Param, typename Request, typename Reply>
  void ReportCode(Answer<Request, Reply>& answer);
  template <typename Request>
  void ReportMembers(Answer<Request, MembersReply>& answer);
  template <typename Request>
  void ReportElement(Answer<Request, QueuePollReply>& answer);

  std::weak_ptr<base::core::IYubCore> core_;
  ChatRoomService& service_;
  // The number of the room's core thread, for the checks of what runs there.
  const int64_t core_thread_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_OPERATIONS_H_
