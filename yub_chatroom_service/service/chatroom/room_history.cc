/*
 * Asks the server for a room's past messages and hands the answer to the caller's callback.
 * GetMsgHistory sends the request through the core's command mechanism; the reply is unpacked,
 * filtered, and passed to OnWaitPacket_GetMsgHistory, which builds the result. Both service
 * methods must run on the core thread.
 */
#include "yub_chatroom_service/service/chatroom/room_history.h"

#include "core/core/command.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/chatroom/room_messages.h"

namespace yub_chatroom {
namespace service {

void ChatRoomGetMsgHistoryRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(start);
  pack.push_uint32(static_cast<uint32_t>(limit));
  pack.push_uint8(reverse ? 1 : 0);
  // Without types the body ends after the reverse byte; not even a zero count is written.
  if (msg_types.empty())
    return;
  pack.push_varint(static_cast<uint32_t>(msg_types.size()));
  for (int type : msg_types)
    pack.push_uint64(static_cast<uint64_t>(static_cast<int64_t>(type)));
}

void ChatRoomGetMsgHistoryResponse::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(msgs.size()));
  for (const base::core::Property& msg : msgs)
    msg.marshal(pack);
}

void ChatRoomGetMsgHistoryResponse::unmarshal(const nbase::Unpack& unpack) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    base::core::Property msg;
    msg.unmarshal(unpack);
    msgs.push_back(std::move(msg));
  }
  // Filtering waits until every bag is read, because each must be consumed to reach the next. The
  // list can therefore end up shorter than the count the server sent.
  msgs.remove_if([](const base::core::Property& msg) { return !RoomMessageHostCanName(msg, "a room's history"); });
}

namespace {

const base::core::Command<ChatRoomService, ChatRoomGetMsgHistoryRequest, ChatRoomGetMsgHistoryResponse>
    kGetMsgHistory{base::core::SVID_YUB_CHATROOM, kCidGetMsgHistory, &ChatRoomService::OnWaitPacket_GetMsgHistory};

}  // namespace

void ChatRoomService::GetMsgHistory(uint64_t start, int limit, bool reverse, const std::vector<int>& msg_types,
                                    const ChatRoomCallback& result, const RoomResultCompletion& completion) {
  DCHECK_ON_THREAD(core_thread_);
  // With the core gone nothing is sent, and neither the result callback nor the completion is
  // called here.
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  ChatRoomGetMsgHistoryRequest request;
  request.start = start;
  request.limit = limit;
  request.reverse = reverse;
  request.msg_types = msg_types;
  // The completion is not marshalled; it stays with the request object, and the answer handler
  // takes it from there.
  request.completion = completion;
  (void)base::core::SendCommandNow(core, this, kGetMsgHistory, std::move(request), result, timeout_s_);
}

void ChatRoomService::OnWaitPacket_GetMsgHistory(
    base::core::CommandAnswer<ChatRoomGetMsgHistoryRequest, ChatRoomGetMsgHistoryResponse>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  // The result lives on this stack frame, so the callback must copy or move out what it wants to
  // keep before returning.
  GetMsgHistoryParam param;
  param.room_id_ = room_id_;
  param.error_code_ = answer.code;
  param.completion_ = answer.request.completion;
  param.msgs_ = std::move(answer.reply.msgs);
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

}  // namespace service
}  // namespace yub_chatroom
