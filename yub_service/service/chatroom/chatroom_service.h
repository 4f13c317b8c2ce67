#ifndef YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_
#define YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_

#include <cstdint>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/request/command.h"
#include "yub_service/service/chatroom/chatroom_protocol.h"

namespace yub {
namespace service {

class IChatRoomService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_CHATROOM;
  explicit IChatRoomService(unsigned short id) : base::core::IService(id) {}

  // Asks the server for the link addresses of `room_id`; `cb` gets a
  // ChatRoomTokenParam carrying `host_callback`, whatever the result code.
  virtual void Invoke_RequestChatRoomToken(uint64_t room_id, const ReplyCallback& cb,
                                           const ChatRoomHostCallback& host_callback) = 0;
};

// Service 13 of core 0: the link addresses of a chatroom, with the identity
// of the login they go with. Invoke_ may be called from any thread; the
// request is sent, and its answer and callback run, on the core thread.
class ChatRoomService : public IChatRoomService, public nbase::SupportWeakCallback {
 public:
  static const Command<ChatRoomService, ChatRoomTokenRequest, ChatRoomTokenResponse> kRequestChatRoomToken;

  ChatRoomService();
  ~ChatRoomService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_RequestChatRoomToken(uint64_t room_id, const ReplyCallback& cb,
                                   const ChatRoomHostCallback& host_callback) override;

 private:
  void OnWaitablePacket_RequestChatRoomToken(CommandAnswer<ChatRoomTokenRequest, ChatRoomTokenResponse>& answer);
};

// The code the request carries for the link's active address family.
uint32_t ChatRoomAddressFamilyCode();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_
