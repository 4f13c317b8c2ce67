#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_

// The chatroom service (13) of one room core: the room's link addresses, the
// login road (connect, login request, reply), the kick-out push and the exit.
// Its requests (login, exit, room messages, history, operations) are rows of
// the request mechanism on the room's core. Runs on the room's core thread;
// the connect result and the heart-ping report arrive on the room's link
// thread (a failed connect's result on the core thread); InitChatRoomService
// runs on the core thread before the first login, the registrations on the
// entering thread.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/location.h"
#include "core/core/command.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"
#include "yub_chatroom_service/service/chatroom/link_addresses.h"
#include "yub_chatroom_service/service/chatroom/chatroom_protocol.h"
#include "yub_chatroom_service/service/chatroom/room_history.h"
#include "yub_chatroom_service/service/chatroom/room_messages.h"
#include "yub_chatroom_service/service/chatroom/room_operations.h"

namespace yub_chatroom {
namespace service {

class ChatRoomService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_CHATROOM;

  // How long a room waits before it tries a login again while its core is
  // still logging out.
  static constexpr int64_t kLogoutRetryDelayMs = 2000;

  explicit ChatRoomService(std::weak_ptr<base::core::IYubCore> core);
  ~ChatRoomService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  // `timeout_s` is the room's own wait for its link and its requests.
  void InitChatRoomService(int64_t room_id, int core_id, const base::core::Property& enter_properties,
                           const std::list<std::string>& link_addresses, const std::string& login_token,
                           int timeout_s);
  void SwitchLinkServer() { addresses_.SwitchLinkServer(); }
  // The address of the current connect attempt failed (its connect failed,
  // or its link closed before login): it leaves the list once, however many
  // of the two reports come.
  void DropFailedAttempt();
  // What a close of the room's link means for its addresses.
  enum class LinkClose {
    kFailedAttempt,  // the attempt under way failed: DropFailedAttempt
    kLoggedIn,       // the first close of a link that logged in: counted
    kAgain,          // the same link reported closed again (the close a
                     // relogin makes of an already closed link): nothing
  };
  // Sorts a close the link reports (link thread). The core's `forced` (not
  // logged in at that moment) is not what decides: a logged-in link's own
  // close may already see the status its disconnect reset.
  LinkClose TakeLinkClose(bool forced);
  // A logged-in room's link moves on: the head leaves the list, which
  // starts over once exhausted.
  void SwitchAfterLoggedInCloses();
  bool IsLinkServerAvailable() { return addresses_.IsLinkServerAvailable(); }

  // Connects to the room's current link server, and logs in once the link
  // is up (OnLinkConnected). Core thread.
  void LoginChatRoom();
  // The link's connect result: link thread, or core thread for a connect
  // that failed.
  void OnLinkConnected(bool connected);
  // Sends the exit request; its answer comes through the exit callback.
  // Core thread.
  void ExitChatRoom();
  // The link thread's report of unanswered heart pings. Link thread.
  void OnHeartPingTimeout(const std::string& host, uint32_t port, uint32_t repings_allowed, uint32_t repings_done,
                          int64_t room_id);

  void RegisterLoginChatRoomCallback(const ChatRoomCallback& callback) { login_callback_ = callback; }
  void RegisterExitChatRoomMsgCallback(const ChatRoomCallback& callback) { exit_callback_ = callback; }
  void RegisterHeartPingTimeoutCallback(const ChatRoomCallback& callback) { heart_ping_callback_ = callback; }

  // Sends a room message; `ack` hears its outcome once. Core thread.
  void SendChatRoomMsg(base::core::Property msg, ChatRoomCallback ack);
  void RegisterReceiveChatRoomMsgCallback(const ChatRoomCallback& callback) {
    messages_.RegisterReceiveCallback(callback);
  }
  void RegisterReceiveChatRoomMsgsCallback(const ChatRoomCallback& callback) {
    messages_.RegisterBatchReceiveCallback(callback);
  }

  // The room's message history from the server (command 9). Core thread.
  void GetMsgHistory(uint64_t start, int limit, bool reverse, const std::vector<int>& msg_types,
                     const ChatRoomCallback& result, const RoomResultCompletion& completion);
  // Its answer, core thread.
  void OnWaitPacket_GetMsgHistory(
      base::core::CommandAnswer<ChatRoomGetMsgHistoryRequest, ChatRoomGetMsgHistoryResponse>& answer);
  // The answers of the login and exit rows. Core thread.
  void OnLoginAnswer(base::core::CommandAnswer<ChatRoomAuthRequest, ChatRoomAuthResponse>& answer);
  void OnExitAnswer(base::core::CommandAnswer<nbase::Voidmable>& answer);

  int64_t room_id() const { return room_id_; }
  // The number of the room's core thread, for the checks of what runs there.
  int64_t core_thread() const { return core_thread_; }
  // Sent messages not yet answered. Core thread.
  size_t pending_message_count() const { return messages_.pending_count(); }
  // The room's wait for its link and its requests, in seconds.
  int timeout_s() const { return timeout_s_; }
  // Members, room information and the room queue. Core thread.
  ChatRoomOperations& operations() { return operations_; }
  // The member extension later logins carry. Core thread.
  void SetEnterMemberExt(const std::string& ext) { enter_properties_.put_string(kEnterTagMemberTag, ext); }

 private:
  void LoginAfterLinkConnected();
  // A step of the login road on the room's core thread, bound weakly to the
  // service; logged when that thread does not run any more.
  void PostToCore(const tracked_objects::Location& from, std::function<void()> task, int64_t delay_ms = 0);

  int OnKickPush(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  void ReportExit(int code);
  void OnSendMsgOvertime(base::core::IAsynCallbackParam* param);

  void ReportLogin(int code, int step);
  void RunLoginCallback(EnterChatRoomParam& param);

  std::weak_ptr<base::core::IYubCore> core_;
  // The numbers of the room's core and link threads, for the checks of what
  // runs there.
  const int64_t core_thread_;
  const int64_t link_thread_;
  ChatRoomCallback login_callback_;
  ChatRoomCallback exit_callback_;
  ChatRoomCallback heart_ping_callback_;
  int core_id_ = 0;
  int64_t room_id_ = 0;
  int timeout_s_ = 30;
  base::core::Property enter_properties_;
  LinkAddres addresses_;
  std::string account_;
  std::string login_token_;
  std::string app_key_;
  // Written on the core thread, read by the link thread's reports.
  std::mutex link_lock_;
  // No connect attempt is under way whose failure would still drop its
  // address (none began, it failed once already, or it logged in).
  bool attempt_dropped_ = true;
  // The link logged in and its close has not been counted yet.
  bool logged_in_link_ = false;
  std::string link_host_;
  uint16_t link_port_ = 0;
  RoomMessages messages_;
  ChatRoomOperations operations_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_H_
