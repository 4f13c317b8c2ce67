#ifndef YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_SERVICE_H_
#define YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_SERVICE_H_

#include <list>
#include <memory>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/avsignal/avsignal_protocol.h"

namespace yub {
namespace service {

class IAVSignalService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_AVSIGNAL;
  explicit IAVSignalService(unsigned short id) : base::core::IService(id) {}

  virtual void Invoke_CreateRoom(AVSignalCreateRoom request, const ReplyCallback& callback) = 0;
  virtual void Invoke_DelayRoom(AVSignalDelayRoom request, const ReplyCallback& callback) = 0;
  virtual void Invoke_CloseRoom(AVSignalCloseRoom request, const ReplyCallback& callback) = 0;
  virtual void Invoke_JoinRoom(AVSignalJoinRoom request, const ReplyCallback& callback) = 0;
  virtual void Invoke_LeaveRoom(AVSignalLeaveRoom request, const ReplyCallback& callback) = 0;
  virtual void Invoke_GetRoomInfo(AVSignalGetRoomInfo request, const ReplyCallback& callback) = 0;
  virtual void Invoke_Invite(AVSignalInvite request, const ReplyCallback& callback) = 0;
  virtual void Invoke_CancelInvite(AVSignalCancelInvite request, const ReplyCallback& callback) = 0;
  virtual void Invoke_Reject(AVSignalReject request, const ReplyCallback& callback) = 0;
  virtual void Invoke_Accept(AVSignalAccept request, const ReplyCallback& callback) = 0;
  virtual void Invoke_Control(AVSignalControl request, const ReplyCallback& callback) = 0;

  // Each replaces the callback of its push; an empty function switches it off.
  virtual void RegisterOnlineNotifyCallback(const ReplyCallback& callback) = 0;
  virtual void RegisterClientSyncNotifyCallback(const ReplyCallback& callback) = 0;
  virtual void RegisterOfflineNotifyCallback(const ReplyCallback& callback) = 0;
  virtual void RegisterChannelsSyncNotifyCallback(const ReplyCallback& callback) = 0;
};

// Service 15 of core 0: signalling channels on the server. It keeps no channel
// state (the signalling manager does); it orders offline batches and has
// their message ids marked read. Invoke_ and Register methods may be called
// from any thread; answers, pushes and every callback run on the core thread.
class AVSignalService : public IAVSignalService, public nbase::SupportWeakCallback {
 public:
  template <typename Reply = NoReply>
  using SignalCommand = Command<AVSignalService, AVSignalRequest, Reply>;
  static const SignalCommand<AVSignalCreateRoomResponse> kCreateRoom;
  static const SignalCommand<AVSignalDelayRoomResponse> kDelayRoom;
  static const SignalCommand<> kCloseRoom;
  static const SignalCommand<AVSignalJoinRoomResponse> kJoinRoom;
  static const SignalCommand<> kLeaveRoom;
  static const SignalCommand<AVSignalJoinRoomResponse> kGetRoomInfo;
  static const SignalCommand<> kInvite;
  static const SignalCommand<> kCancelInvite;
  static const SignalCommand<> kReject;
  static const SignalCommand<> kAccept;
  static const SignalCommand<> kControl;

  AVSignalService();
  ~AVSignalService() override;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_CreateRoom(AVSignalCreateRoom request, const ReplyCallback& callback) override;
  void Invoke_DelayRoom(AVSignalDelayRoom request, const ReplyCallback& callback) override;
  void Invoke_CloseRoom(AVSignalCloseRoom request, const ReplyCallback& callback) override;
  void Invoke_JoinRoom(AVSignalJoinRoom request, const ReplyCallback& callback) override;
  void Invoke_LeaveRoom(AVSignalLeaveRoom request, const ReplyCallback& callback) override;
  void Invoke_GetRoomInfo(AVSignalGetRoomInfo request, const ReplyCallback& callback) override;
  void Invoke_Invite(AVSignalInvite request, const ReplyCallback& callback) override;
  void Invoke_CancelInvite(AVSignalCancelInvite request, const ReplyCallback& callback) override;
  void Invoke_Reject(AVSignalReject request, const ReplyCallback& callback) override;
  void Invoke_Accept(AVSignalAccept request, const ReplyCallback& callback) override;
  void Invoke_Control(AVSignalControl request, const ReplyCallback& callback) override;

  void RegisterOnlineNotifyCallback(const ReplyCallback& callback) override { online_cb_.Set(callback); }
  void RegisterClientSyncNotifyCallback(const ReplyCallback& callback) override { client_sync_cb_.Set(callback); }
  void RegisterOfflineNotifyCallback(const ReplyCallback& callback) override { offline_cb_.Set(callback); }
  void RegisterChannelsSyncNotifyCallback(const ReplyCallback& callback) override {
    channels_sync_cb_.Set(callback);
  }

  // ---- reading the server's records (no state; avsignal_service_reading.cc) ----
  // Overwrites every field of `out` from a channel property.
  static void GetRoomInfo(const base::core::Property& property, ASRoomInfo& out);
  // The members of a tag-18 text; empty when it is no JSON array.
  static std::list<ASMemberInfo> GetMembers(const std::string& json);
  // The "member" object of a tag-19 text; empty fields when there is none.
  static ASMemberInfo GetMember(const std::string& json);
  static void GetPushInfo(const base::core::Property& property, ASPushInfo& out);
  // Null for a kind the library does not know.
  static std::unique_ptr<ASNotifyInfo> GetNotifyInfoByProp(const base::core::Property& property);
  // A channel with its members (tag 18).
  static ASRoomDetailedinfo GetRoomDetailedInfo(const base::core::Property& property);

 private:
  // Every Invoke_: the request's property, posted to the core thread.
  template <typename Reply, typename Request>
  void Send(const SignalCommand<Reply>& command, const Request& request, const ReplyCallback& callback);

  void OnCodeAnswer(CommandAnswer<AVSignalRequest>& answer);
  void OnCreateRoomAnswer(CommandAnswer<AVSignalRequest, AVSignalCreateRoomResponse>& answer);
  void OnRoomMembersAnswer(CommandAnswer<AVSignalRequest, AVSignalJoinRoomResponse>& answer);

  int OnPacket_OnlineNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ClientSyncAckNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_OfflineNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ChannelsSyncNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body);
  // Online and multi-client notifications are read alike.
  int DeliverOne(const CallbackSlot<base::core::IAsynCallbackParam*>& slot, const base::core::LinkFrame& frame,
                 const nbase::Unpack& body);

  CallbackSlot<base::core::IAsynCallbackParam*> online_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> client_sync_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> offline_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> channels_sync_cb_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_SERVICE_H_
