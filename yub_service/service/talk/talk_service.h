// Service 7 of core 0: sends one-to-one, team and super-team messages and
// customized notifications, keeps the serial map that ties acks to their
// messages, answers acks and resend expiry through the send-ack callbacks,
// and hands received message pushes to the receive callbacks. Invoke_
// methods may be called from any thread and post to the core thread;
// everything else runs on the core thread.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_SERVICE_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_SERVICE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/talk/history_query_service.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_receipt_service.h"
#include "yub_service/service/talk/talk_receive_param.h"
#include "yub_service/service/talk/talk_recent_received.h"
#include "yub_service/service/talk/talk_serial_map.h"

namespace yub {
namespace service {

using TalkCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// The callbacks the library layer registers on the service, in table order.
enum TalkCallbackKind : size_t {
  kTalkCbSendMsgAck = 0,
  kTalkCbSendSysMsgAck,
  kTalkCbSendMsgOvertime,  // never called: expiry goes out as a send ack
  kTalkCbReceiveMsg,
  kTalkCbReceiveMsgs,
  kTalkCbReceiveSysMsg,
  kTalkCbReceiveSysMsgs,
  kTalkCbReceiveNetCallMsgs,
  kTalkCbReceiveReceipt,
  kTalkCbReceiveRecallMsg,
  kTalkCbReceiveSessionAck,
  kTalkCbReceiveBroadcastMsg,
  kTalkCbReceiveBroadcastMsgs,
  kTalkCbCount,
};

class ITalkService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_TALK;
  virtual ~ITalkService() = default;
  // The message is taken by value and sent on the core thread: at once when
  // called there, else moved on to it.
  virtual void Invoke_SendMsg(base::core::Property msg) = 0;
  virtual void Invoke_SendCustomizedMsg(base::core::Property notification, std::string client_msg_id) = 0;
  virtual void InvokeSendMsgOvertimeCb(const base::core::ResendTimeoutCoreCallbackParam& param) = 0;
  virtual void RegisterCallback(TalkCallbackKind kind, const TalkCallback& callback) = 0;
  // Acks of message sends that the team (8) and super-team (21) services received.
  virtual void DispatchSendMsgAck(base::core::LinkFrame& frame, const nbase::Unpack& body) = 0;
  // Message pushes and batches that the team and super-team services received.
  virtual void DispatchReceiveMsgs(const std::list<base::core::Property>& msgs, bool leave, bool sync, bool roam) = 0;
  virtual void DispatchReceiveMsg(const base::core::Property& msg, base::core::LinkFrame& frame, bool leave, bool last,
                                  bool sync, bool roam) = 0;
};

class TalkService : public base::core::IService,
                    public ITalkService,
                    public ITalkReceiptService,
                    public IHistoryQueryService,
                    public nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_TALK;
  // Tries of a message's resend copy.
  static constexpr int kResendTries = 2;

  TalkService();
  ~TalkService() override = default;

  void Release() override { delete this; }
  bool OnLoad() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  // Answers of the server-side session list (commands 19 to 22) ride on this
  // service's id; they go on to service 43606.
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_SendMsg(base::core::Property msg) override;
  void Invoke_SendCustomizedMsg(base::core::Property notification, std::string client_msg_id) override;
  // Core thread: the message goes out on the row of its session type's route
  // (an ack could come back only through that service), with a resend copy.
  void SendMsgNow(const base::core::Property& msg);
  // Core thread: a notification has no resend copy; its ack ends it.
  void SendCustomizedMsgNow(const base::core::Property& notification, const std::string& client_msg_id);
  void InvokeSendMsgOvertimeCb(const base::core::ResendTimeoutCoreCallbackParam& param) override;
  void RegisterCallback(TalkCallbackKind kind, const TalkCallback& callback) override;
  void DispatchSendMsgAck(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  // Runs a registered callback; false when its slot is empty.
  bool RunCallback(TalkCallbackKind kind, base::core::IAsynCallbackParam* param);
  // The commands this service marks read itself (or leaves unmarked).
  bool IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) override;

  // Message pushes: single (2), own-device (101), off-line (200) and
  // roaming (203, 207) messages; talk_receive_push.cc.
  int OnPacket_ReceiveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body, bool sync);
  // The message is taken by value: a push's own message is moved on to the
  // callbacks, not copied.
  void OnReceiveMsg(base::core::Property msg, base::core::LinkFrame& frame, bool leave, bool last, bool sync,
                    bool roam);
  int OnPacket_ReceiveAllLeaveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveSyncRoamMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnReceiveMsgs(std::list<base::core::Property> msgs, bool leave, bool sync, bool roam);
  void DispatchReceiveMsgs(const std::list<base::core::Property>& msgs, bool leave, bool sync, bool roam) override;
  void DispatchReceiveMsg(const base::core::Property& msg, base::core::LinkFrame& frame, bool leave, bool last,
                          bool sync, bool roam) override;
  void DeleteSessionMessage(const std::string& session_type, uint64_t key);
  // False when no callback took the messages.
  bool RunReceiveMsgsCallback(ReceiveMsgsParam& param);

  void RegisterSendMsgAckCallback(const TalkCallback& cb) { RegisterCallback(kTalkCbSendMsgAck, cb); }
  void RegisterSendSysMsgAckCallback(const TalkCallback& cb) { RegisterCallback(kTalkCbSendSysMsgAck, cb); }
  void RegisterReceiveMsgCallback(const TalkCallback& cb) { RegisterCallback(kTalkCbReceiveMsg, cb); }

  void RunSendMsgAckCallback(SendMsgAckParam& param);
  void RunSendSysMsgAckCallback(SendMsgAckParam& param);
  bool RunReceiveMsgCallback(ReceiveMsgParam& param);

  // Receipts, recall, session acks, server-side history and deletions
  // (talk_service_receipts.cc, talk_service_recall.cc, talk_service_history.cc).
  void Invoke_SendReceipt(const base::core::Property& receipt, const TalkReplyCallback& reply,
                          const ReceiptResultCallback& callback) override;
  void Invoke_RecallMsg(const base::core::Property& recall, const TalkReplyCallback& reply,
                        const RecallResultCallback& callback) override;
  void Invoke_SessionAck(const SessionData& session, const TalkReplyCallback& reply) override;
  void Invoke_DelRemoteSessionList(const std::list<base::core::Property>& sessions) override;
  void Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                             const QueryMsglogOnlineReply& reply, const QueryMsglogResultCallback& callback) override;
  void Invoke_GetMsgsByKeyword(const std::string& session_id, const QueryMsgsByKeywordOnlineRequestParam& request,
                               const QueryMsglogOnlineReply& reply,
                               const QueryMsglogResultCallback& callback) override;
  void Invoke_DeleteHistoryAndRaom(const std::string& session_id, int32_t session_type,
                                   const DeleteHistoryOnlineReply& reply) override;

  // Serials waiting for their ack (tests look at the map's life).
  TalkSerialMap& serial_map() { return serial_map_; }

  // The requests with an answer of their own, and the deletion of server-side
  // sessions (resent, answered through OnPacket). Messages and notifications
  // go out on rows of their route, made where they are sent.
  static const Command<TalkService, SendReceiptRequest, PartialReply<base::core::Property>> kSendReceipt;
  static const Command<TalkService, RecallMsgRequest> kRecallMsg;
  static const Command<TalkService, SetSessionAckRequest> kSessionAck;
  static const Command<TalkService, DeleteSessionRequest> kDelRemoteSessions;
  static const Command<TalkService, TalkRoamingMsgsRequest, PartialReply<MessageListReply>> kGetRoamingMsgs;
  static const Command<TalkService, TalkQueryMsgsByKeywordRequest, PartialReply<MessageListReply>>
      kGetMsgsByKeyword;
  static const Command<TalkService, DeleteHistoryAndRaomRequest> kDeleteHistoryAndRoam;

 private:
  enum class SendOutcome { kSent, kWaitsForLogin, kRefused };

  int OnPacket_SendMsgAck(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SendCusomizedMsgAck(base::core::LinkFrame& frame);
  // Answers of receipts, recall, session acks and server-side history.
  void OnSendReceiptAnswer(CommandAnswer<SendReceiptRequest, PartialReply<base::core::Property>>& answer);
  void OnRecallMsgAnswer(CommandAnswer<RecallMsgRequest>& answer);
  void OnSessionAckAnswer(CommandAnswer<SetSessionAckRequest>& answer);
  void OnGetRoamingMsgsAnswer(CommandAnswer<TalkRoamingMsgsRequest, PartialReply<MessageListReply>>& answer);
  void OnGetMsgsByKeywordAnswer(
      CommandAnswer<TalkQueryMsgsByKeywordRequest, PartialReply<MessageListReply>>& answer);
  void OnDeleteHistoryAndRoamAnswer(CommandAnswer<DeleteHistoryAndRaomRequest>& answer);
  int OnPacket_ReceiveReceipt(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncReceipt(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_RecevieRecallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_RecevieRecallMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncOnlineAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body, bool list);
  int OnPacket_SyncSuperTeamAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_DelRemoteSessionList(base::core::LinkFrame& frame);
  void RunSessionAckCallback(int32_t session_type, std::map<std::string, uint64_t> acks, uint64_t timetag,
                             bool is_sync);

  // System messages, custom notifications, off-line net-call messages and
  // broadcasts (talk_service_sysmsg.cc).
  int OnPacket_ReceiveSysMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnReceiveSysMsg(const base::core::Property& msg, base::core::LinkFrame& frame, bool leave, bool last,
                       bool sync, bool roam);
  int OnPacket_ReceiveCustomizedMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveAllLeaveSystemMsg(base::core::LinkFrame& frame, const nbase::Unpack& body, bool super_team);
  void OnReceiveSysMsgs(const std::list<base::core::Property>& msgs, bool super_team);
  int OnPacket_ReceiveAllLeaveNetCallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnReceiveNetCallMsgs(const std::list<base::core::Property>& msgs);
  int OnPacket_ReceiveBroadcastMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveBroadcastMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void DeleteSysMsg(uint64_t key);
  void DeleteSysMsgs(const std::list<uint64_t>& ids, bool super_team);
  void RunReceiveSysMsgCallback(ReceiveMsgParam& param);
  void RunReceiveSysMsgsCallback(ReceiveMsgsParam& param);
  void RunReceiveNetCallMsgsCallback(ReceiveMsgsParam& param);
  // Sends `body` on `row`, keeping its pair for the ack, which a refusal of
  // the core's also is. A refusal for want of a login is waited out when
  // `may_wait_for_login` (a message, which has a resend copy; a notification
  // has none): nothing is delivered for it. A body that cannot be written is
  // answered with 414 through `unsendable`.
  SendOutcome SendRecorded(const Command<TalkService, TalkMsgRequest>& row, TalkMsgRequest body,
                           const TalkSerialEntry& entry, bool may_wait_for_login, TalkCallbackKind unsendable,
                           base::core::LinkFrame* sent);
  // Answers a message (or, with kTalkCbSendSysMsgAck, a notification) the
  // service cannot send at all.
  void AnswerUnsendable(const TalkSerialEntry& entry, int32_t code, TalkCallbackKind kind = kTalkCbSendMsgAck);

  // The account's memory of messages handed on, taken at the first message
  // (core thread).
  TalkRecentReceived& recent_received();

  TalkSerialMap serial_map_;
  std::shared_ptr<TalkRecentReceived> recent_received_;
  std::array<CallbackSlot<base::core::IAsynCallbackParam*>, kTalkCbCount> callbacks_;
};

// The core's resend-timeout callback: hands expired serials to service 7.
void CallbackSendMsgOvertime(base::core::IAsynCallbackParam* param);
// The session of a message: the peer of a one-to-one message, the team of a
// team message; empty without a core.
std::string GetTalkId(const base::core::Property& msg);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_SERVICE_H_
