// The host's signalling: channel operations, the call chain, the keep-alive
// of joined channels and the notifications, handed to the host as the C
// structures of signaling_c_types.h. Runs on the core thread (2); the public
// operations and the registrations may be called from any thread (they only
// post, or swap a callback).
#ifndef YUB_LIB_SIGNALING_YUB_AVSIGNAL_MANAGER_H_
#define YUB_LIB_SIGNALING_YUB_AVSIGNAL_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/signaling/signaling_answer.h"
#include "yub_lib/signaling/signaling_c_types.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/avsignal/avsignal_protocol.h"
#include "yub_service/service/avsignal/avsignal_service.h"

namespace yub {

// One joined channel under keep-alive. Its weak flag ends the channel's tick
// chain when the entry is erased or replaced.
class SignalingMngInfo : public nbase::SupportWeakCallback {
 public:
  explicit SignalingMngInfo(const service::ASRoomDetailedinfo& channel_in) : channel(channel_in) {}
  ~SignalingMngInfo() override = default;

  service::ASRoomDetailedinfo channel;
  int32_t delay_count = 0;  // ticks since the last successful refresh
};

class YubAVSignalManager : public nbase::SupportWeakCallback,
                           public nbase::Singleton<YubAVSignalManager, true> {
 public:
  using OperationCallback = SignalingAnswer::Callback;
  using NotifyCallback = std::function<void(const YUBSignalingNotifyInfo*)>;
  using NotifyListCallback = std::function<void(const YUBSignalingNotifyInfo**, int)>;
  using ChannelCallback = std::function<void(const YUBSignalingChannelDetailedinfo*)>;
  using ChannelListCallback = std::function<void(const YUBSignalingChannelDetailedinfo*, int)>;

  // A keep-alive tick that raises a channel's count above this drops it.
  static constexpr int32_t kDelayLimit = 4;
  // Invite results after which a call still stands.
  static constexpr int32_t kInviteTolerated1 = 10201;
  static constexpr int32_t kInviteTolerated2 = 10202;

  YubAVSignalManager() = default;
  ~YubAVSignalManager() override = default;

  void Init() {}

  void CreateRoom(service::AVSignalCreateRoom request, OperationCallback callback);
  void CloseRoom(service::AVSignalCloseRoom request, OperationCallback callback);
  void JoinRoom(service::AVSignalJoinRoom request, OperationCallback callback);
  void LeaveRoom(service::AVSignalLeaveRoom request, OperationCallback callback);
  void QueryRoomInfo(service::AVSignalGetRoomInfo request, OperationCallback callback);
  // Create, join and invite as one operation with one answer.
  void Call(service::AVSignalCreateRoom create, service::AVSignalJoinRoom join, service::AVSignalInvite invite,
            OperationCallback callback);
  void Invite(service::AVSignalInvite request, OperationCallback callback);
  void CancelInvite(service::AVSignalCancelInvite request, OperationCallback callback);
  void Reject(service::AVSignalReject request, OperationCallback callback);
  // With `auto_join`, a successful accept goes on as JoinRoom(join).
  void Accept(service::AVSignalAccept request, bool auto_join, service::AVSignalJoinRoom join,
              OperationCallback callback);
  void Control(service::AVSignalControl request, OperationCallback callback);

  // Each replaces the earlier callback; an empty one switches the kind off.
  void RegOnlineNotifyCb(NotifyCallback callback) { online_cb_.Set(std::move(callback)); }
  void RegClientSyncNotifyCb(NotifyCallback callback) { client_sync_cb_.Set(std::move(callback)); }
  void RegOfflineNotifyCb(NotifyListCallback callback) { offline_cb_.Set(std::move(callback)); }
  void RegRoomInfoNotifyCb(ChannelCallback callback) { room_info_cb_.Set(std::move(callback)); }
  void RegRoomsListNotifyCb(ChannelListCallback callback) { rooms_list_cb_.Set(std::move(callback)); }

  // The service's notifications (core thread; the free forwarders below).
  void ASOnlineNotifyCallback(base::core::IAsynCallbackParam* param);
  void ASClientSyncNotifyCallback(base::core::IAsynCallbackParam* param);
  void ASOfflineNotifyCallback(base::core::IAsynCallbackParam* param);
  void ASChannelsSyncNotifyCallback(base::core::IAsynCallbackParam* param);

  // True when the member lists differ by account (order, uid and times aside).
  static bool CheckMembersDif(const service::ASRoomDetailedinfo& old_channel,
                              const service::ASRoomDetailedinfo& new_channel);

  // For tests: the channels under keep-alive and a channel's count (-1: none).
  size_t KeptChannelCountForTesting() const { return channels_.size(); }
  int32_t DelayCountForTesting(const std::string& channel_id) const;

 private:
  using ReplyHandler = std::function<void(base::core::IAsynCallbackParam*)>;
  template <typename Request>
  using ServiceInvoke = void (service::IAVSignalService::*)(Request, const service::ReplyCallback&);

  // Runs `task` on the core thread, guarded by the manager's weak flag.
  void PostToCore(const tracked_objects::Location& from, std::function<void()> task);
  // Sends `request` through `invoke` with `handler` for its reply; without a
  // service answers (0, null) at once. False when there was no service.
  template <typename Request>
  bool Send(ServiceInvoke<Request> invoke, Request request, ReplyHandler handler, const SignalingAnswerPtr& answer) {
    service::IAVSignalService* signal = ServiceOrAnswerZero(answer);
    if (!signal)
      return false;
    (signal->*invoke)(std::move(request), ToWeakCallback(std::move(handler)));
    return true;
  }
  // The signalling service of core 0; without one, `answer` gets (0, null).
  static service::IAVSignalService* ServiceOrAnswerZero(const SignalingAnswerPtr& answer);

  void DoCreateRoom(service::AVSignalCreateRoom request, SignalingAnswerPtr answer);
  void CallbackCreateRoom(const service::AVSignalCreateRoom& request, const SignalingAnswerPtr& answer,
                          base::core::IAsynCallbackParam* param);
  void DoCloseRoom(service::AVSignalCloseRoom request, SignalingAnswerPtr answer);
  void DoJoinRoom(service::AVSignalJoinRoom request, SignalingAnswerPtr answer);
  void CallbackJoinRoom(const service::AVSignalJoinRoom& request, const SignalingAnswerPtr& answer,
                        base::core::IAsynCallbackParam* param);
  void DoLeaveRoom(service::AVSignalLeaveRoom request, SignalingAnswerPtr answer);
  void DoQueryRoomInfo(service::AVSignalGetRoomInfo request, SignalingAnswerPtr answer);
  void CallbackQueryRoomInfo(const service::AVSignalGetRoomInfo& request, const SignalingAnswerPtr& answer,
                             base::core::IAsynCallbackParam* param);
  void DoAccept(service::AVSignalAccept request, bool auto_join, service::AVSignalJoinRoom join,
                SignalingAnswerPtr answer);
  void CallbackAccept(const service::AVSignalAccept& request, bool auto_join, const service::AVSignalJoinRoom& join,
                      const SignalingAnswerPtr& answer, base::core::IAsynCallbackParam* param);
  // Invite, cancel, reject, control: the code only, and `error_line` on failure.
  template <typename Request>
  void DoCodeOnly(ServiceInvoke<Request> invoke, Request request, const char* error_line,
                  SignalingAnswerPtr answer);

  // The call chain (yub_avsignal_manager_call.cc).
  void DoCallCreate(service::AVSignalCreateRoom create, service::AVSignalJoinRoom join,
                    service::AVSignalInvite invite, SignalingAnswerPtr answer);
  void CallbackCallCreate(const service::AVSignalCreateRoom& create, service::AVSignalJoinRoom join,
                          service::AVSignalInvite invite, const SignalingAnswerPtr& answer,
                          base::core::IAsynCallbackParam* param);
  void DoCallJoin(service::AVSignalJoinRoom join, service::AVSignalInvite invite, SignalingAnswerPtr answer);
  void CallbackCallJoin(service::AVSignalInvite invite, const SignalingAnswerPtr& answer,
                        base::core::IAsynCallbackParam* param);
  void DoCallInvite(service::AVSignalJoinRoomRes joined, service::AVSignalInvite invite, SignalingAnswerPtr answer);
  void CallbackCallInvite(const service::AVSignalJoinRoomRes& joined, const service::AVSignalInvite& invite,
                          const SignalingAnswerPtr& answer, base::core::IAsynCallbackParam* param);
  // Closes the channel of a failed call, answering nobody.
  void CloseFailedCall(const std::string& channel_id);

  // Keep-alive (yub_avsignal_manager_keepalive.cc).
  void AddSignalingWork(const service::ASRoomDetailedinfo& channel, bool immediate);
  void RemoveSignaling(const std::string& channel_id);
  void ScheduleDelay(SignalingMngInfo* entry, const std::string& channel_id, bool immediate);
  void DoDelay(const std::string& channel_id);
  void CallbackDelay(const std::string& channel_id, base::core::IAsynCallbackParam* param);
  void CheckSignalingWork(const service::ASRoomDetailedinfo& channel);

  void DeliverNotice(const char* line, const CallbackSlot<const YUBSignalingNotifyInfo*>& slot,
                     base::core::IAsynCallbackParam* param, bool ends_keep_alive);

  CallbackSlot<const YUBSignalingNotifyInfo*> online_cb_;
  CallbackSlot<const YUBSignalingNotifyInfo*> client_sync_cb_;
  CallbackSlot<const YUBSignalingNotifyInfo**, int> offline_cb_;
  CallbackSlot<const YUBSignalingChannelDetailedinfo*> room_info_cb_;
  CallbackSlot<const YUBSignalingChannelDetailedinfo*, int> rooms_list_cb_;
  // Channel id -> entry; core thread only.
  std::map<std::string, std::unique_ptr<SignalingMngInfo>> channels_;
};

// Registered on the signalling service after login; each calls the manager.
void ASOnlineNotifyCallback(base::core::IAsynCallbackParam* param);
void ASClientSyncNotifyCallback(base::core::IAsynCallbackParam* param);
void ASOfflineNotifyCallback(base::core::IAsynCallbackParam* param);
void ASChannelsSyncNotifyCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_SIGNALING_YUB_AVSIGNAL_MANAGER_H_
