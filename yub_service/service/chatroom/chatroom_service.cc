/*
 * Asks the server for a room's link addresses and joins the answer with the identity of the login.
 * Invoke_RequestChatRoomToken stores the host's function in the request and sends it under the row
 * kRequestChatRoomToken, which names the handler for the answer. OnWaitablePacket passes what
 * comes back to DeliverAnswer, and the handler builds a ChatRoomTokenParam from the request, the
 * reply and the core.
 */
#include "yub_service/service/chatroom/chatroom_service.h"

#include <memory>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "net/yub_net_util.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

void ChatRoomTokenRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(room_id);
  pack.push_uint8(reserved);
  pack.push_uint32(address_family);
}

void ChatRoomTokenRequest::unmarshal(const nbase::Unpack& unpack) {
  room_id = unpack.pop_uint64();
  reserved = unpack.pop_uint8();
  address_family = unpack.pop_uint32();
}

uint32_t ChatRoomAddressFamilyCode() {
  switch (net::YubNetUtil::GetActiveAddressFamily()) {
    case net::ADDRESS_FAMILY_UNSPECIFIED:
      return kChatRoomFamilyUnspecified;
    case net::ADDRESS_FAMILY_IPV4:
      return kChatRoomFamilyIPv4;
    // Every family other than unspecified and IPv4 is sent as IPv6, code 1.
    default:
      return kChatRoomFamilyIPv6;
  }
}

ChatRoomService::ChatRoomService() : IChatRoomService(base::core::SVID_YUB_CHATROOM) {}
ChatRoomService::~ChatRoomService() = default;

const Command<ChatRoomService, ChatRoomTokenRequest, ChatRoomTokenResponse> ChatRoomService::kRequestChatRoomToken{
    base::core::SVID_YUB_CHATROOM, kChatRoomCidRequestToken, &ChatRoomService::OnWaitablePacket_RequestChatRoomToken};

void ChatRoomService::Invoke_RequestChatRoomToken(uint64_t room_id, const ReplyCallback& cb,
                                                  const ChatRoomHostCallback& host_callback) {
  ChatRoomTokenRequest request;
  request.room_id = room_id;
  request.address_family = ChatRoomAddressFamilyCode();
  request.host_callback = host_callback;
  SendCommand(FROM_HERE, this, kRequestChatRoomToken, std::move(request), cb);
}

bool ChatRoomService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                       const base::core::CoreCallback& callback) {
  DCHECK_ON_THREAD(kThreadCore);
  // An error is only logged here; the answer still goes on to DeliverAnswer, so that the caller
  // can learn of the failure.
  if (frame.res != base::core::ResultOk) {
    YLOG_WAR("ChatRoom Service OnWaitablePacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  }
  return DeliverAnswer(frame, body, callback);
}

void ChatRoomService::OnWaitablePacket_RequestChatRoomToken(
    CommandAnswer<ChatRoomTokenRequest, ChatRoomTokenResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  ChatRoomTokenParam param;
  // The room id and the host's function come from the kept request, because the reply body holds
  // nothing but addresses.
  param.room_id = answer.request.room_id;
  param.host_callback = answer.request.host_callback;
  param.res_code = static_cast<uint16_t>(answer.code);
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  // Needs both a 200 and a live core; otherwise the addresses, the identity and the enter UUID
  // stay empty, and the callback below still runs.
  if (answer.code == base::core::ResultOk && core) {
    param.addresses = std::move(answer.reply.addresses);
    param.app_key = core->GetAppToken();
    param.account = core->GetUid();
    param.login_token = core->GetAccountInfo().token;
    param.device_id = base::core::GetLoginDeviceIDEx();
    param.connection_id = core->GetConsID();
    param.enter_uuid = base::core::GetUUID();
  }
  // The parameter lives on this stack frame, so a callback that needs it later must copy what it
  // wants.
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

// Nothing is pushed on this service to the IM library; whatever comes is
// taken and dropped.
int ChatRoomService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack&) {
  DCHECK_ON_THREAD(kThreadCore);
  if (frame.res != base::core::ResultOk) {
    YLOG_WAR("ChatRoom Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  }
  // The answer is 0 even for a push that failed, unlike CarriedService::OnPacket, which returns
  // the frame's code.
  return 0;
}

}  // namespace service
}  // namespace yub
