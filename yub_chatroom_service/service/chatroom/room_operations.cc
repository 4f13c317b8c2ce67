/*
 * Runs the room's member, information and queue operations as request and answer pairs on the core
 * thread. A public method copies its arguments and the host's completion into a request, and Send
 * passes that to the core with a constant Command row naming the service, the command number and
 * the handler. The answer reaches that handler with the request, the result code, the parsed reply
 * and the caller's callback. The handler builds a result object from them, adds the room id and
 * calls the callback. Operations that answer with a code share ReportCode; those with the same
 * reply type share a Report template.
 */
#include "yub_chatroom_service/service/chatroom/room_operations.h"

#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"

namespace yub_chatroom {
namespace service {

namespace {

using Ops = ChatRoomOperations;

constexpr uint8_t kSid = base::core::SVID_YUB_CHATROOM;
using NoReply = Ops::NoReply;

// Looked up in the role of a successful UpdateMyRole, to renew the extension the service keeps for
// later logins.
constexpr uint32_t kMemberTagExt = 7;

// Each row ties a request type and a reply type to one command number, so Send accepts no other
// request type with it. OnWaitPacket_GetMembers is overloaded, and the row's template arguments
// pick the overload that takes the matching Answer.
const Ops::Command<ChatRoomGetMembersRequest, MembersReply> kGetMembersByPage{kSid, kCidGetMembers,
                                                                              &Ops::OnWaitPacket_GetMembers};
const Ops::Command<ChatRoomGetTheMembersRequest, MembersReply> kGetTheMembers{kSid, kCidGetTheMembers,
                                                                              &Ops::OnWaitPacket_GetMembers};
const Ops::Command<ChatRoomSetMemberAttributeRequest, PropertyReply> kSetMemberAttribute{kSid,
    kCidSetMemberAttribute, &Ops::OnWaitPacket_SetMemberAttribute};
// NoReply marks a command whose answer is reported by its code alone.
const Ops::Command<ChatRoomKickMemberRequest, NoReply> kKickMember{kSid, kCidKickMember,
                                                                   &Ops::OnWaitPacket_KickChatRoomMember};
const Ops::Command<ChatRoomTempMuteRequest, TempMuteReply> kTempMute{kSid, kCidTempMute, &Ops::OnWaitPacket_TempMute};
const Ops::Command<UpdateMyRoomRoleRequest, NoReply> kUpdateMyRole{kSid, kCidUpdateMyRole,
                                                                   &Ops::OnWaitPacket_UpdateMyRoomRole};
const Ops::Command<ChatRoomCloseRequest, NoReply> kCloseRoom{kSid, kCidCloseRoom, &Ops::OnWaitPacket_CloseChatRoom};
const Ops::Command<ChatRoomGetInfoRequest, PropertyReply> kGetRoomInfo{kSid, kCidGetRoomInfo,
                                                                       &Ops::OnWaitPacket_GetChatRoomInfo};
const Ops::Command<UpdateRoomInfoRequest, NoReply> kUpdateRoomInfo{kSid, kCidUpdateRoomInfo,
                                                                   &Ops::OnWaitPacket_UpdateRoomInfo};
const Ops::Command<QueueOfferRequest, NoReply> kQueueOffer{kSid, kCidQueueOffer, &Ops::OnWaitPacket_QueueOffer};
const Ops::Command<QueuePollRequest, QueuePollReply> kQueuePoll{kSid, kCidQueuePoll, &Ops::OnWaitPacket_QueuePoll};
const Ops::Command<QueueListRequest, QueueListReply> kQueueList{kSid, kCidQueueList, &Ops::OnWaitPacket_QueueList};
// Shares its request type with the list above but reads its answer as one key and value, like a
// poll. Swapping the two reply types would misread both bodies.
const Ops::Command<QueueListRequest, QueuePollReply> kQueuePeak{kSid, kCidQueuePeak, &Ops::OnWaitPacket_QueuePeak};
const Ops::Command<QueueDropRequest, NoReply> kQueueDrop{kSid, kCidQueueDrop, &Ops::OnWaitPacket_QueueDrop};
const Ops::Command<QueueInitRequest, NoReply> kQueueInit{kSid, kCidQueueInit, &Ops::OnWaitPacket_QueueInit};
const Ops::Command<QueueBatchUpdateRequest, QueueBatchUpdateReply> kBatchUpdate{kSid,
    kCidQueueBatchUpdate, &Ops::OnWaitPacket_QueueBatchUpdate};

}  // namespace

// The thread number is taken from the service once, so the service must already know its core
// thread when this object is built. Room id and time-out are instead asked of the service at each
// use, so a later change of either is seen here.
ChatRoomOperations::ChatRoomOperations(std::weak_ptr<base::core::IYubCore> core, ChatRoomService& service)
    : core_(std::move(core)), service_(service), core_thread_(service.core_thread()) {}

// The one way out for every operation in this class. The request is taken by value and moved on,
// so the caller's copy is spent after the call.
template <typename Request, typename Reply>
void ChatRoomOperations::Send(const Command<Request, Reply>& command, Request request,
                              const ChatRoomCallback& result) {
  DCHECK_ON_THREAD(core_thread_);
  // The lock keeps the core alive for the length of the call. When the core is already gone, the
  // request is let go unsent and `result` is not called from here.
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  (void)base::core::SendCommandNow(core, this, command, std::move(request), result, service_.timeout_s());
}

// ---------------------------------------------------------------------------
// Members

void ChatRoomOperations::GetMembersByPage(const ChatRoomGetMembersParameters& parameters,
                                                 const ChatRoomCallback& result,
                                                 const RoomResultCompletion& completion) {
  // The page is described by type, offset and limit, passed on without a range check. The answer
  // goes through ReportMembers, as for GetMembers, so a callback handles both alike.
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomGetMembersRequest request;
  request.parameters = parameters;
  request.completion = completion;
  Send(kGetMembersByPage, std::move(request), result);
}

// Asks for members by account. The ids are written in the order given, with duplicates kept, and
// an empty list is still sent, as a count of 0.
void ChatRoomOperations::GetMembers(const std::list<std::string>& account_ids,
                                           const ChatRoomCallback& result, const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomGetTheMembersRequest request;
  request.account_ids = account_ids;
  request.completion = completion;
  Send(kGetTheMembers, std::move(request), result);
}

// Unlike the other member changes, this one is answered with a record: the callback gets the
// member next to the code when the record passes the check in the handler.
void ChatRoomOperations::SetMemberAttribute(const ChatRoomSetMemberAttributeParameters& parameters,
                                                   const ChatRoomCallback& result,
                                                   const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomSetMemberAttributeRequest request;
  request.parameters = parameters;
  request.completion = completion;
  Send(kSetMemberAttribute, std::move(request), result);
}

// Answered by a code only; neither the account nor `notify_ext` is handed back in the result, so a
// host that needs them must keep them in its completion.
void ChatRoomOperations::KickMember(const std::string& account_id, const std::string& notify_ext,
                                           const ChatRoomCallback& result, const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomKickMemberRequest request;
  request.account_id = account_id;
  request.notify_ext = notify_ext;
  request.completion = completion;
  Send(kKickMember, std::move(request), result);
}

// The request stays with the answer, and OnWaitPacket_TempMute copies account, notify flag and
// extension from it, because the server's reply holds nothing but the remaining duration.
void ChatRoomOperations::TempMute(const std::string& account_id, uint64_t duration, bool notify,
                                         const std::string& notify_ext, const ChatRoomCallback& result,
                                         const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomTempMuteRequest request;
  request.account_id = account_id;
  request.duration = duration;
  request.notify = notify;
  request.notify_ext = notify_ext;
  request.completion = completion;
  Send(kTempMute, std::move(request), result);
}

// The whole role is copied into the request and is needed again after the send:
// OnWaitPacket_UpdateMyRoomRole reads the member extension from that copy, not from the answer.
void ChatRoomOperations::UpdateMyRole(const base::core::Property& role, bool notify,
                                             const std::string& notify_ext, bool need_save,
                                             const ChatRoomCallback& result,
                                             const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  UpdateMyRoomRoleRequest request;
  request.role = role;
  request.notify = notify;
  request.notify_ext = notify_ext;
  request.need_save = need_save;
  request.completion = completion;
  Send(kUpdateMyRole, std::move(request), result);
}

// Common end of both member queries, a template because their Answer types differ only in the
// request. The members are moved out, so the answer's list must not be used afterwards, while the
// completion is copied.
template <typename Request>
void ChatRoomOperations::ReportMembers(Answer<Request, MembersReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  GetMembersParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  param.members_ = std::move(answer.reply.members);
  param.completion_ = answer.request.completion;
  // An answer without a callback ends here, and the result just built is let go with the stack
  // frame.
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_GetMembers(Answer<ChatRoomGetMembersRequest, MembersReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportMembers(answer);
}

void ChatRoomOperations::OnWaitPacket_GetMembers(Answer<ChatRoomGetTheMembersRequest, MembersReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportMembers(answer);
}

void ChatRoomOperations::OnWaitPacket_SetMemberAttribute(
    Answer<ChatRoomSetMemberAttributeRequest, PropertyReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  SetMemberAttributeParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  // The member is the one record of this answer: without it the host
  // hears the code alone.
  if (base::core::RecordHostCanName(answer.reply.property, {kMemberTagAccount}, "a member's attribute answer"))
    param.member_ = std::move(answer.reply.property);
  // Set whether or not the member was kept, so the host's completion is reached in either case.
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

// Param is named by the caller, while Request and Reply are deduced from the answer. Param needs a
// `completion_` of the kind the request carries, which in this file is the plain, code-only one.
template <typename Param, typename Request, typename Reply>
void ChatRoomOperations::ReportCode(Answer<Request, Reply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  Param param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_KickChatRoomMember(Answer<ChatRoomKickMemberRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  // The kick has its own result type, so it cannot share the CloseChatRoomParam used by the other
  // code-only answers.
  ReportCode<KickChatRoomMemberParam>(answer);
}

void ChatRoomOperations::OnWaitPacket_TempMute(Answer<ChatRoomTempMuteRequest, TempMuteReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  TempMuteParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  param.account_id_ = answer.request.account_id;
  // A request for 600 answered with success and 580 remaining reports 580. If it fails, the
  // reply's number means nothing, so the 600 asked for is reported again.
  param.duration_ = answer.code == base::core::ResultOk ? answer.reply.remaining : answer.request.duration;
  param.notify_ = answer.request.notify;
  param.notify_ext_ = answer.request.notify_ext;
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_UpdateMyRoomRole(Answer<UpdateMyRoomRoleRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  // Later logins carry the new extension; an update that did not name one
  // leaves the stored one as it was.
  std::string ext;
  // The code is tested first, so a refused update never touches the stored extension. Storing
  // comes before ReportCode, so a callback that starts a new login already finds the new extension
  // in place.
  if (answer.code == base::core::ResultOk && answer.request.role.get_string(kMemberTagExt, ext))
    service_.SetEnterMemberExt(ext);
  ReportCode<CloseChatRoomParam>(answer);
}

// ---------------------------------------------------------------------------
// Room information and closing

void ChatRoomOperations::GetChatRoomInfo(const ChatRoomCallback& result,
                                                const RoomResultCompletion& completion) {
  // The request body has no bytes; the command number alone says what is asked.
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomGetInfoRequest request;
  request.completion = completion;
  Send(kGetRoomInfo, std::move(request), result);
}

void ChatRoomOperations::UpdateRoomInfo(const base::core::Property& room_info, bool notify,
                                               const std::string& notify_ext, const ChatRoomCallback& result,
                                               const RoomPlainCompletion& completion) {
  // The properties go out as given, followed by the notify flag and its extension. The answer
  // brings no room information back, so a host that wants the new state has to ask with
  // GetChatRoomInfo.
  DCHECK_ON_THREAD(core_thread_);
  UpdateRoomInfoRequest request;
  request.room_info = room_info;
  request.notify = notify;
  request.notify_ext = notify_ext;
  request.completion = completion;
  Send(kUpdateRoomInfo, std::move(request), result);
}

// Only sends the request: nothing here changes the service's own state, neither at the send nor
// when the code comes back.
void ChatRoomOperations::CloseChatRoom(const std::string& text, const ChatRoomCallback& result,
                                              const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  ChatRoomCloseRequest request;
  request.text = text;
  request.completion = completion;
  Send(kCloseRoom, std::move(request), result);
}

void ChatRoomOperations::OnWaitPacket_GetChatRoomInfo(Answer<ChatRoomGetInfoRequest, PropertyReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  GetChatRoomInfoParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  param.room_info_ = std::move(answer.reply.property);
  // Works on the result's copy, so it has to follow the move above and come before the callback.
  // Unlike the member check in OnWaitPacket_SetMemberAttribute, it does not decide whether the
  // record is delivered: the room information is handed over either way.
  base::core::LeaveOutIdsHostCannotName(param.room_info_, {kRoomTagCreator}, "a room's information");
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_UpdateRoomInfo(Answer<UpdateRoomInfoRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportCode<CloseChatRoomParam>(answer);
}

void ChatRoomOperations::OnWaitPacket_CloseChatRoom(Answer<ChatRoomCloseRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportCode<CloseChatRoomParam>(answer);
}

// ---------------------------------------------------------------------------
// Room queue

void ChatRoomOperations::QueueOffer(const std::string& key, const std::string& value,
                                           const std::string& json_ext, const ChatRoomCallback& result,
                                           const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueOfferRequest request;
  request.key = key;
  request.value = value;
  request.json_ext = json_ext;
  request.completion = completion;
  // Has to be done before Send, because marshal writes `transient` and not the text. An extension
  // of {"transient": 1} ends the body with the byte 1; one that cannot be parsed does not stop the
  // offer, which then goes out with 0.
  request.transient = ReadTransientFlag(request.json_ext);
  Send(kQueueOffer, std::move(request), result);
}

// The key is sent as given, an empty one included. The result names the element by the key in the
// server's reply, which the host should use instead of assuming its own.
void ChatRoomOperations::QueuePoll(const std::string& key, const ChatRoomCallback& result,
                                          const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueuePollRequest request;
  request.key = key;
  request.completion = completion;
  Send(kQueuePoll, std::move(request), result);
}

void ChatRoomOperations::QueueList(const ChatRoomCallback& result, const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueListRequest request;
  request.completion = completion;
  Send(kQueueList, std::move(request), result);
}

// Differs from QueueList in the command row only: the request is the same empty one, but the row
// has the answer read as a single element and sends it to ReportElement.
void ChatRoomOperations::QueuePeak(const ChatRoomCallback& result, const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueListRequest request;
  request.completion = completion;
  Send(kQueuePeak, std::move(request), result);
}

void ChatRoomOperations::QueueDrop(const ChatRoomCallback& result, const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueDropRequest request;
  request.completion = completion;
  Send(kQueueDrop, std::move(request), result);
}

void ChatRoomOperations::QueueInit(int number, const ChatRoomCallback& result,
                                          const RoomPlainCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueInitRequest request;
  // The cast keeps the bits, so -1 would travel as 4294967295; a sensible range is up to the
  // caller.
  request.number = static_cast<uint32_t>(number);
  request.completion = completion;
  Send(kQueueInit, std::move(request), result);
}

// The map fixes what is sent: one entry per key, in key order, whatever order the host added them
// in. With an empty map the command is still sent, but with an empty body, so `notify` and
// `notify_ext` have no effect.
void ChatRoomOperations::BatchUpdate(const std::map<std::string, std::string>& elements, bool notify,
                                            const std::string& notify_ext, const ChatRoomCallback& result,
                                            const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  QueueBatchUpdateRequest request;
  request.elements = elements;
  request.notify = notify;
  request.notify_ext = notify_ext;
  request.completion = completion;
  Send(kBatchUpdate, std::move(request), result);
}

// Offer, drop and init each need a handler of their own because the Answer type names the request,
// though all three report the same result type.
void ChatRoomOperations::OnWaitPacket_QueueOffer(Answer<QueueOfferRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportCode<CloseChatRoomParam>(answer);
}

void ChatRoomOperations::OnWaitPacket_QueueDrop(Answer<QueueDropRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportCode<CloseChatRoomParam>(answer);
}

void ChatRoomOperations::OnWaitPacket_QueueInit(Answer<QueueInitRequest, NoReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportCode<CloseChatRoomParam>(answer);
}

// Common end of poll and peak, whose requests differ but whose replies are both one key and value.
// Strings the reply never filled stay empty, so the callback should look at the code before it
// uses them.
template <typename Request>
void ChatRoomOperations::ReportElement(Answer<Request, QueuePollReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  QueuePollParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  param.key_ = std::move(answer.reply.key);
  param.value_ = std::move(answer.reply.value);
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_QueuePoll(Answer<QueuePollRequest, QueuePollReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportElement(answer);
}

void ChatRoomOperations::OnWaitPacket_QueuePeak(Answer<QueueListRequest, QueuePollReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportElement(answer);
}

void ChatRoomOperations::OnWaitPacket_QueueList(Answer<QueueListRequest, QueueListReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  QueueListParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  // Moved, not copied, as a queue can be long; the order of the reply is kept.
  param.elements_ = std::move(answer.reply.elements);
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void ChatRoomOperations::OnWaitPacket_QueueBatchUpdate(
    Answer<QueueBatchUpdateRequest, QueueBatchUpdateReply>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  QueueBatchUpdateParam param;
  param.room_id_ = service_.room_id();
  param.error_code_ = answer.code;
  // An answer with an empty body leaves this list empty, and the code is reported all the same, so
  // no keys does not by itself mean failure.
  param.keys_ = std::move(answer.reply.keys);
  param.completion_ = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

}  // namespace service
}  // namespace yub_chatroom
