// The talk manager: the host's road for sending one-to-one, team and
// super-team messages and custom notifications, their acknowledgements, the
// forwarded copy of a message, and the host's talk callbacks. Invoke methods
// may be called from any thread; the send road runs on the core thread (2),
// and on 100 for an attachment's file details; acknowledgements arrive on the
// core thread.
#ifndef YUB_LIB_TALK_TALK_MANAGER_H_
#define YUB_LIB_TALK_TALK_MANAGER_H_

#include <json/value.h>

#include <cstdint>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/files/source_file.h"
#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/helper/sysmsg_helper.h"
#include "yub_lib/http/transfer_records.h"
#include "yub_lib/talk/talk_receipt_cache.h"
#include "yub_service/callback_slot.h"
#include "yub_service/core_pace.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/session/session_def.h"
#include "yub_service/service/talk/talk_receive_param.h"

namespace yub {

// (bytes sent, bytes in all) of an attachment upload.
using SendProgressCallback = std::function<void(int64_t, int64_t)>;

// A host filter: asked synchronously, true keeps the message out. Replaced
// atomically like a CallbackSlot; an empty slot lets everything through.
class FilterSlot {
 public:
  using Function = std::function<bool(const std::string&)>;
  void Set(Function function);
  // False when nothing is registered.
  bool Ask(const std::string& text) const;
  bool IsSet() const { return static_cast<bool>(std::atomic_load(&function_)); }

 private:
  std::shared_ptr<const Function> function_;
};

// One message on its way through the send steps; moved into each task, so
// the message is parsed once, on the caller's thread, and never copied. The
// job is the message's one owner until the record step, the last that
// changes it; from there the history write and the session update read it
// on their own threads while the send step converts it, so it stays as it is.
struct SendMsgDataDocker {
  std::shared_ptr<Json::Value> msg;
  SendProgressCallback callback;
  bool check_attachment = true;
  bool write_db = true;
  int64_t file_size = 0;
  // The digest of the attachment's content when the pre-processing read the
  // file for it: the upload takes it instead of reading the file once more.
  std::string file_md5;
  // The attachment's file as the pre-processing opened it (null when it is
  // no regular file): its digest, its copy and its upload read it through
  // this one descriptor.
  std::shared_ptr<const base::SourceFile> source;
};

// The completion of a received batch's history write (104): frees the
// batch's held mark-read (to send when it was stored) and reports what was
// stored, by the write's result and the batch's feature. `arrived` is the
// batch as handed to the write: a failed write that gave nothing back
// reports from it.
void CallbackSaveMsglogs(bool mark_after_save, const std::list<base::core::Property>& arrived,
                         const service::MarkReadRelease& release, int32_t res, int32_t feature,
                         const std::list<base::core::Property>& written);

class TalkManager : public nbase::SupportWeakCallback, public nbase::Singleton<TalkManager, true> {
 public:
  TalkManager();
  ~TalkManager() override = default;

  // Forgets the receipts of the account that goes. The messages being sent
  // are kept: each is answered once, by its road or by AnswerUnfinishedSends.
  void Init();

  // Sending road.
  void InvokeSendMsg(const std::string& json, const SendProgressCallback& progress);
  void InvokeStopSendMsg(const std::string& json);
  void InvokeSendMsgAckCb(base::core::IAsynCallbackParam* param);

  // Custom notifications.
  void InvokeSendCustomSysMsg(const std::string& json);
  void InvokeSendSysMsgAckCb(base::core::IAsynCallbackParam* param);

  // Receiving road (talk_receive_road.cc). The talk service calls the two
  // Invoke entries on the core thread; batches that wait for their history
  // write are reported from the message-log thread (104).
  void InvokeReceiveMsgCb(base::core::IAsynCallbackParam* param);
  void InvokeReceiveMsgsCb(base::core::IAsynCallbackParam* param);
  // Reports messages the history write stored (104).
  void InvokeReceiveMsgs(const std::list<base::core::Property>& msgs);
  // A received message's session update, held back until its history write
  // has been posted: an all-session query that reaches the history between
  // the update and the write would find the session counting a message the
  // history does not hold yet, and leave it out of the total.
  struct HeldSessionUpdate {
    base::core::Property msg;
    int32_t unread_increment = 0;
    bool notify = false;
  };
  // Unread decision, session update, JSON and delivery of one message; true
  // when its JSON went to the host or into `out`. Given `held`, the session
  // update goes there instead of being queued (QueueHeldSessionUpdates).
  bool OnReceiveMsgCb(service::ReceiveMsgParam& param, bool last, bool batch, Json::Value& out,
                      std::vector<HeldSessionUpdate>* held = nullptr);
  static void QueueHeldSessionUpdates(std::vector<HeldSessionUpdate>& held);
  // The host's filters; true drops the message.
  bool TeamNotificationFilter(const base::core::Property& msg, bool& is_team_notification);
  bool MessageFilter(const base::core::Property& msg, bool& out);
  // True when the message counts as unread; may raise tag 1000 to unread.
  bool NeedCountUnreadNumber(base::core::Property& msg, bool is_sync, bool is_roam, bool& skip);
  // Name-card freshness of senders (106).
  void OnCheckUInfoTimetag(const std::string& account, uint64_t timetag);
  void OnCheckUInfosTimetag(const std::set<std::string>& accounts, const std::map<std::string, uint64_t>& timetags);

  // System messages, custom notifications, off-line net-call messages and
  // broadcasts (talk_receive_sysmsg.cc). The Invoke methods run on the core
  // thread; a system message visits 104 for its row and count and comes back.
  void InvokeReceiveSysMsgCb(base::core::IAsynCallbackParam* param);
  void InvokeReceiveSysMsgsCb(base::core::IAsynCallbackParam* param);
  void InvokeReceiveBroadcastMsgCb(base::core::IAsynCallbackParam* param);
  void InvokeReceiveBroadcastMsgsCb(base::core::IAsynCallbackParam* param);
  // Off-line net-call messages (talk_receive_netcall.cc), and one net-call
  // message (no push of the talk service carries one).
  void InvokeReceiveNetCallMsgsCb(base::core::IAsynCallbackParam* param);
  void InvokeReceiveNetCallMsgCb(base::core::IAsynCallbackParam* param, bool update_only);
  // The host's system-message JSON of one message and the count it goes with.
  static std::string SysMsgJson(const service::ReceiveMsgParam& param, uint32_t unread_count);

  // The forwarded copy of a message; "" for a notification.
  static std::string CreateRetweetMessage(const std::string& source, const std::string& client_msg_id,
                                          int32_t session_type, const std::string& receiver_id,
                                          const std::string& setting, int64_t time);

  // Recall, read receipts and session read acks (talk_recall.cc,
  // talk_receipt.cc). Recall work runs on 104, receipts and acks on 2.
  // (code, result JSON, extension) / (code, result JSON)
  using RecallResultCallback = std::function<void(int32_t, const std::string&, const std::string&)>;
  using ReceiptResultCallback = std::function<void(int32_t, const std::string&)>;
  void InvokeRecallMsg(const std::string& json, const std::string& notify, const RecallResultCallback& callback);
  void InvokeReceiveRecallMsg(base::core::IAsynCallbackParam* param);
  void InvokeSendReceipt(const std::string& json, const ReceiptResultCallback& callback);
  bool QuerySendedMsgBeReaded(const std::string& json);
  bool QueryReceivedMsgReceiptSent(const std::string& json);
  void LoadReceiptData();
  void InvokeReceiveReceipt(base::core::IAsynCallbackParam* param);
  void InvokeSetSessionAck(const service::SessionData& session);
  void InvokeReceiveAckSession(base::core::IAsynCallbackParam* param);
  void InvokeDelRemoteSessionList(const std::list<base::core::Property>& sessions);

  // `place`, a ticket of the core thread's pace, is kept until the send ends
  // (its ack, or whatever else answers it): host threads that send without a
  // pause go at the pace at which the server reads and acknowledges.
  void AddSendingQueue(const std::string& client_msg_id, const std::string& talk_id,
                       service::CorePace::Ticket place = nullptr);
  // Ends the send of `client_msg_id`: true once, for whoever answers it; false
  // when it was answered already (or never under way).
  [[nodiscard]] bool TakeSending(const std::string& client_msg_id);
  bool IsMsgSending(const std::string& client_msg_id);
  // A logout, or the clean-up once the library's threads have stopped: every
  // send and custom notification still without its answer (its ack never to
  // come) hears `code` now, on the calling thread, so none is left to tasks
  // that will never run or to an account that is gone. What its road does
  // with it later is no second answer.
  void AnswerUnfinishedSends(int32_t code);
  // The clean-up is about to log out (any thread): the texts and custom
  // notifications still queued on their way to the talk service are answered
  // 20001 where their step runs, without a history row or the next step,
  // so the logout queued behind them is not kept waiting by their work. What
  // the talk service already has is answered by its ack or the logout.
  void EndQueuedSends();
  // The clean-up is over (its threads stopped): sends of a later start-up go
  // out as usual. This manager may outlive the clean-up, when another library
  // of the process keeps the shared singletons.
  void SendQueuedSendsAgain();
  // A logout the host asked for begins (any thread): from now until it ends
  // (LogoutEnded, on the core thread), texts and custom notifications still
  // queued on their way to the talk service, and those sent meanwhile, are
  // answered 20001 as their step runs, without a history row or the next
  // step: the core refuses them for want of a login anyway, and the logout's
  // task, answer and end, queued behind them, do not wait for their work.
  void EndQueuedSendsForLogout();
  void LogoutEnded();

  // Host callbacks (set by the C registrations; empty = off).
  CallbackSlot<std::string> send_msg_ack_cb;
  CallbackSlot<std::string> receive_msg_cb;
  CallbackSlot<std::string> custom_sysmsg_ack_cb;
  CallbackSlot<std::string> receive_sysmsg_cb;
  CallbackSlot<std::string> receive_msgs_cb;
  FilterSlot team_notification_filter_cb;
  FilterSlot message_filter_cb;
  CallbackSlot<int32_t, std::string> recall_msg_cb;
  CallbackSlot<std::string> receive_broadcast_cb;
  CallbackSlot<std::string> receive_broadcast_msgs_cb;
  CallbackSlot<int32_t, std::string> msg_status_changed_cb;

 private:
  void PreProcessMsg(SendMsgDataDocker job);
  void DoInvokeSendMsg(SendMsgDataDocker job);
  void DoSendMsg(SendMsgDataDocker job);
  // 1 when an upload started (the upload's completion goes on), 0 to go on,
  // -1 when the message ended here.
  int CheckUploadAttachment(const SendMsgDataDocker& job);
  // Hands the attachment's upload to the object-storage manager; its end
  // continues in CallbackUploadAttachment (any thread).
  void StartAttachmentUpload(UploadData upload, const SendProgressCallback& progress);
  void CallbackUploadAttachment(const UploadData& started, const SendProgressCallback& progress,
                                base::core::IAsynCallbackParam* param);
  // A file message's upload takes the resume data its history row holds
  // (read on 104), then starts on the core thread.
  void StartFileUpload(UploadData upload, const SendProgressCallback& progress);
  // Keeps where a file message's unfinished upload stands in its history row
  // (written on 104), so a resend goes on from there.
  static void SaveResumeData(const UploadData& job);
  // Converts the message, puts the sender's card time in and hands it to the
  // talk service (core thread).
  void SendConvertedOnCore(const Json::Value& json);
  // The update time of the signed-in user's own card, 0 without one; read
  // from the user store only after a card write (core thread).
  uint64_t OwnCardTime();
  // A send that ends before it left: the host hears `code` on the core thread
  // and the message stops being under way there.
  void EndSendOnCore(const std::string& talk_id, const std::string& msg_id, int32_t code);
  void RunSendMsgAckCb(const std::string& talk_id, const std::string& msg_id, int32_t code, uint64_t server_msg_id,
                       bool save, uint64_t time);
  // A send that could not start: the host hears `code` on the core thread.
  void AnswerRejectedSend(const Json::Value& msg, int32_t code);

  void DoInvokeSendSysMsg(SysMessage msg);
  void DoSendSysMsg(const SysMessage& msg);
  // Answers the notification `msg_id` unless it was answered already.
  void RunSendSysMsgAckCb(const std::string& talk_id, const std::string& msg_id, int32_t code, bool save,
                          uint64_t time);
  void DeliverSysMsgAck(const std::string& talk_id, const std::string& msg_id, int32_t code);
  [[nodiscard]] bool TakeSendingNotification(const std::string& client_msg_id);

  // Recall and receipts.
  void DoRecallMsg(service::IMsglogService* store, const Json::Value& msg, const std::string& notify,
                   const RecallResultCallback& callback);
  void CallbackRecallMsg(base::core::IAsynCallbackParam* param);
  void DoReceiveRecallMsg(service::IMsglogService* store, int32_t feature,
                          const std::list<base::core::Property>& notices);
  void DoSendReceipt(const std::string& json, const ReceiptResultCallback& callback);
  void CallbackSendReceipt(base::core::IAsynCallbackParam* param);
  void CallbackSetSessionAck(base::core::IAsynCallbackParam* param);
  void RunReceiveReceipt(const base::core::Property& receipt, bool is_sync, int64_t msg_time, bool found);
  void DoReceiveReceipt(const std::list<base::core::Property>& receipts, bool is_sync, int64_t msg_time, bool found);
  TalkReceiptCache receipts_;

  // Both filters; a dropped message only moves the history's last time.
  bool FilterDrops(const base::core::Property& msg);
  // Runs on 104 after the message's row: counts it, then back to the core thread.
  void OnFetchSysMsgUnreadCountCb(const service::ReceiveMsgParam& param);
  void OnReceiveSysMsgCb(const service::ReceiveMsgParam& param, uint32_t unread_count);

  // True once a send's queued step answered it (EndQueuedSends,
  // EndQueuedSendsForLogout).
  bool EndedInQueue(const std::string& talk_id, const std::string& msg_id);
  bool EndedNotificationInQueue(const std::string& talk_id, const std::string& msg_id);
  bool EndsQueuedSends() const;

  // Set from a clean-up's logout to its end, and from a logout's request to
  // its end.
  std::atomic<bool> end_for_cleanup_{false};
  std::atomic<bool> end_for_logout_{false};
  std::recursive_mutex sending_mutex_;
  // A send from its acceptance to its answer: to whom, and its place in the
  // core thread's pace.
  struct SendUnderWay {
    std::string talk_id;
    service::CorePace::Ticket place;
  };
  // By client message id: every text from its acceptance to its ack.
  std::map<std::string, SendUnderWay> sending_msgs_;
  // The same for custom notifications, whose ids a host may repeat: one
  // entry per notification from its acceptance to its answer.
  std::multimap<std::string, SendUnderWay> sending_notifications_;

  // OwnCardTime's answer and the user store's card count it was read at
  // (core thread only).
  struct OwnCardMemo {
    uint64_t generation = 0;
    std::string account;
    uint64_t time = 0;
  };
  OwnCardMemo own_card_;
};

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_MANAGER_H_
