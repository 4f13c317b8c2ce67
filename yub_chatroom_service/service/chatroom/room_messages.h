#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_MESSAGES_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_MESSAGES_H_

// The room messages of one room's chatroom service (13): a message is sent as
// a row of the request mechanism with resend tries, so a copy marked as
// resent is kept in the core's resend queue until the server acknowledges its
// serial (command 6) or its tries run out (reported as 408); a send the core
// refuses (frequency control) hears the refusal after the send, from the core
// thread, as any acknowledgement, while one that reaches the core before the
// room is logged in (again) waits for that login in the resend queue and
// goes after it; each send carries its
// own acknowledgement function, answered once (see answered_once.h), so the
// sends still waiting when the service goes (the room left or cleaned up)
// are answered as they are let go; a pushed room message
// (command 7) reaches the receive callback at once, or, while batch reporting
// is on and a batch callback is set, in one batch at most 500 ms after the
// first message of the batch. Runs on the room's core thread; the callbacks
// are registered on the entering thread before the first login.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/core/command.h"
#include "core/core/link_frame.h"
#include "core/core/property.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

enum RoomMessageCommand : uint8_t {
  kCidSendMsg = 6,
  kCidReceiveMsg = 7,
};

// Message tags this half reads or writes.
enum RoomMessageTag : uint32_t {
  kMsgTagClientId = 1,
  kMsgTagType = 2,
  kMsgTagAttach = 3,
  kMsgTagResendFlag = 5,
  kMsgTagFromId = 21,
  kMsgTagHighPriority = 25,
};

// True when the host can name the message and its sender and, for a
// notification, the members its attachment speaks of; else logs the message
// as a record of `road` dropped.
[[nodiscard]] bool RoomMessageHostCanName(const base::core::Property& msg, const char* road);

// A room message as the row sends it; its resend copy carries the resend flag.
struct RoomMessageRequest : public nbase::Marshallable {
  RoomMessageRequest() = default;
  explicit RoomMessageRequest(base::core::Property message) : msg(std::move(message)) {}
  void marshal(nbase::Pack& pack) const override { msg.marshal(pack); }
  void unmarshal(const nbase::Unpack& unpack) override { msg.unmarshal(unpack); }
  void MarkResent() { msg.put_uint32(kMsgTagResendFlag, 1); }
  base::core::Property msg;
};

// An acknowledgement: the message as the server took it, or, when the send
// failed (time-out, refusal, the server's error), only its client id.
class SendChatRoomMsgAckParam : public ChatRoomCallbackBaseParam {
 public:
  base::core::Property msg_;
  uint16_t serial_ = 0;
};

class ReceiveChatRoomMsgParam : public ChatRoomCallbackBaseParam {
 public:
  base::core::Property msg_;
};

// Oldest first.
class ReceiveChatRoomMsgsParam : public ChatRoomCallbackBaseParam {
 public:
  std::list<base::core::Property> msgs_;
};

class RoomMessages : public nbase::SupportWeakCallback {
 public:
  using Callback = std::function<void(base::core::IAsynCallbackParam*)>;

  // Tries of a message's copy in the resend queue, as the IM library gives
  // its own messages.
  static constexpr int kResendTries = 2;
  static constexpr int64_t kBatchDelayMs = 500;

  explicit RoomMessages(std::weak_ptr<base::core::IYubCore> core);

  // The host's batch switch, one for the process: flipped on the host's
  // thread at any time and read on every room's core thread as each message
  // arrives, hence atomic. Off at start.
  static void SetBatchReport(bool on);
  static bool BatchReport();

  void set_room_id(int64_t room_id) { room_id_ = room_id; }
  void RegisterReceiveCallback(const Callback& callback) { receive_callback_ = callback; }
  void RegisterBatchReceiveCallback(const Callback& callback) { batch_receive_callback_ = callback; }

  // Sends the message, whose row keeps a copy with the resend flag for
  // resending; `ack` hears its outcome. Core thread.
  void Send(base::core::Property msg, Callback ack);
  // Command 6: the acknowledgement of a sent serial (or the core's refusal of
  // it, which comes after the send). Core thread.
  int OnAck(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  // Command 7. Core thread.
  int OnReceive(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  // Serials whose copies ran out of tries: each is reported as 408.
  void OnResendTimeout(const std::list<uint16_t>& serials);

  size_t pending_count() const { return pending_.size(); }

 private:
  void Report(SendChatRoomMsgAckParam& param);
  void DeliverBatch();

  std::weak_ptr<base::core::IYubCore> core_;
  // The number of the room's core thread, for the checks of what runs there.
  const int64_t core_thread_;
  int64_t room_id_ = 0;
  Callback receive_callback_;
  Callback batch_receive_callback_;
  struct Pending {
    std::string client_id;
    Callback ack;
  };
  // Each serial sent and not yet answered.
  std::map<uint16_t, Pending> pending_;
  std::list<base::core::Property> received_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_MESSAGES_H_
