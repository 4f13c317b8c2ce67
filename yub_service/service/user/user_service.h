/*
 * Declares the user service twice: as an abstract interface that other code calls, and as the
 * class that implements it. An Invoke_ call goes out as one of the static Command descriptors, and
 * the answer to a waiting request comes back to the On...Answer method whose CommandAnswer type
 * matches that descriptor. Frames that no request waits for are handled by the OnPacket_ methods
 * instead. Listeners for such events are kept in callback slots filled by the Register methods,
 * while robots_ backs the robot reads.
 */
#ifndef YUB_SERVICE_SERVICE_USER_USER_SERVICE_H_
#define YUB_SERVICE_SERVICE_USER_USER_SERVICE_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/user/robot_cache.h"
#include "yub_service/service/user/user_protocol.h"
#include "yub_service/store_owning_service.h"

namespace yub {
namespace service {

using UserServiceCallback = std::function<void(base::core::IAsynCallbackParam*)>;

class IUserService : public base::core::IService {
 public:
  // A compile-time constant on the interface, so code that knows only IUserService can name the
  // service id without the implementing class.
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_USER;
  explicit IUserService(unsigned short id) : base::core::IService(id) {}

  // The one Invoke_ method without a callback. Its command is answered by a separate frame through
  // OnPacket, so the hook offered for the outcome is RegisterSetStatCallback.
  virtual void Invoke_SetStat(uint32_t stat) = 0;
  virtual void Invoke_UpdatePushToken(const std::string& token_name, const std::string& push_token,
                                      int token_type, const UserServiceCallback& callback) = 0;
  virtual void Invoke_SetAppInBackground(bool in_background, int badge, const UserServiceCallback& callback) = 0;
  // From here on the operations take two callbacks of different types: the first receives an
  // IAsynCallbackParam pointer, the second is typed for the operation. The push-token and
  // background calls above take only the first.
  virtual void Invoke_SetBlackUser(const std::string& accid, bool black, const UserServiceCallback& callback,
                                   const UserCallbackA& host_callback) = 0;
  virtual void Invoke_SetMuteUser(const std::string& accid, bool mute, const UserServiceCallback& callback,
                                  const UserCallbackA& host_callback) = 0;
  virtual void Invoke_SyncMuteBlackList(const UserServiceCallback& callback, const UserCallbackB& host_callback) = 0;
  virtual void Invoke_GetUInfo(const std::string& accid, const UserServiceCallback& callback,
                               const UserCallbackB& host_callback) = 0;
  // The set drops duplicates and sorts the ids, so asking for "b", "a", "b" requests two accounts,
  // "a" then "b". Callers can't rely on getting their own order back.
  virtual void Invoke_GetUInfos(const std::set<std::string>& accids, const UserServiceCallback& callback,
                                const UserCallbackB& host_callback) = 0;
  virtual void Invoke_UpdateUInfo(const base::core::Property& card, const UserServiceCallback& callback,
                                  const UserCallbackC& host_callback) = 0;
  virtual void Invoke_UpdateDonnop(const base::core::Property& setting, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) = 0;
  virtual void Invoke_SyncRobot(uint64_t timetag, const UserServiceCallback& callback,
                                const UserCallbackB& host_callback) = 0;

  // Listeners are registered per kind of event. Black and mute changes are registered apart
  // although both travel with the same request type.
  virtual void RegisterSetStatCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncBlackUserCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncMuteUserCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncMuteBlackListCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncUInfoCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncDonnopCallback(const UserServiceCallback& callback) = 0;
  virtual void RegisterSyncRobotListCallback(const UserServiceCallback& callback) = 0;

  // These reads return nothing but what they write to `out`. There is no status, so a caller that
  // must detect a missing entry has to look at the contents, starting from a fresh object.
  virtual void GetMuteAndBlackList(PropertyList& out) = 0;
  virtual void GetDonnop(base::core::Property& out) = 0;
  virtual void GetRobotList(PropertyList& out) = 0;
  virtual void GetRobotByAccid(const std::string& accid, base::core::Property& out) = 0;
};

// Service 3 of core 0: name cards, the mute and black lists, the multi-port
// push setting, the push token, the background state, the set-stat value and
// the robot list. Invoke_ methods and the robot reads may be called from any
// thread; everything else runs on the core thread (2); name-card writes go on
// to the user-info thread (106).
class UserService : public IUserService, public StoreOwningService, public nbase::SupportWeakCallback {
 public:
  static constexpr char kDonnopData[] = "client_donnop";
  static constexpr char kDonnopItem[] = "donnop_id";
  static constexpr char kMyUInfoTimetag[] = "my_uinfo_timetag";

  // Fixes the service type, so a descriptor's answer handler is a member of UserService. Reply
  // defaults to NoReply for commands that name no reply body.
  template <typename Request, typename Reply = NoReply>
  using UserCommand = Command<UserService, Request, Reply>;
  // Answered by a frame of its own command through OnPacket.
  static const UserCommand<SetStatRequest> kSetStat;
  // Sends the same request body as kSyncMuteBlackList but names no reply type, and no answer
  // handler below matches it. Its list arrives as a frame of its own, while kSyncMuteBlackList's
  // list reaches OnSyncMuteBlackListAnswer.
  static const UserCommand<SyncMuteBlackListRequest> kRefreshMuteBlackList;
  static const UserCommand<UpdatePushTokenRequest> kUpdatePushToken;
  static const UserCommand<SetAppInBackgroundRequest> kSetAppInBackground;
  // kSetBlack and kSetMute have the same type and share OnRelationFlagAnswer, so that handler must
  // tell from the answer which list was changed.
  static const UserCommand<SetRelationFlagRequest> kSetBlack;
  static const UserCommand<SetRelationFlagRequest> kSetMute;
  static const UserCommand<SyncMuteBlackListRequest, SyncMuteBlackListResponse> kSyncMuteBlackList;
  // The one lookup command for both Invoke_GetUInfo and Invoke_GetUInfos.
  static const UserCommand<GetUInfoRequest, PropertyListResponse> kGetUInfos;
  static const UserCommand<UpdateUInfoRequest, TimetagResponse> kUpdateUInfo;
  static const UserCommand<UpdateDonnopRequest, TimetagResponse> kUpdateDonnop;
  static const UserCommand<SyncRobotRequest, PropertyListResponse> kSyncRobot;

  UserService();
  ~UserService() override = default;

  // Deletes the object at once, without a reference count. The service must therefore have been
  // created with new, be released exactly once, and not be touched afterwards.
  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;
  bool OpenStore() override;
  int64_t StoreThread() const override;
  // Gets no callback, unlike OnWaitablePacket, so whatever it has to report can leave only through
  // the registered slots.
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  // Takes the frame together with the callback of the request that waited for it. This is the path
  // on which a caller's own callback, rather than a slot, is in play.
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_SetStat(uint32_t stat) override;
  void Invoke_UpdatePushToken(const std::string& token_name, const std::string& push_token, int token_type,
                              const UserServiceCallback& callback) override;
  void Invoke_SetAppInBackground(bool in_background, int badge, const UserServiceCallback& callback) override;
  void Invoke_SetBlackUser(const std::string& accid, bool black, const UserServiceCallback& callback,
                           const UserCallbackA& host_callback) override;
  void Invoke_SetMuteUser(const std::string& accid, bool mute, const UserServiceCallback& callback,
                          const UserCallbackA& host_callback) override;
  void Invoke_SyncMuteBlackList(const UserServiceCallback& callback, const UserCallbackB& host_callback) override;
  void Invoke_GetUInfo(const std::string& accid, const UserServiceCallback& callback,
                       const UserCallbackB& host_callback) override;
  void Invoke_GetUInfos(const std::set<std::string>& accids, const UserServiceCallback& callback,
                        const UserCallbackB& host_callback) override;
  void Invoke_UpdateUInfo(const base::core::Property& card, const UserServiceCallback& callback,
                          const UserCallbackC& host_callback) override;
  void Invoke_UpdateDonnop(const base::core::Property& setting, const UserServiceCallback& callback,
                           const UserCallbackB& host_callback) override;
  void Invoke_SyncRobot(uint64_t timetag, const UserServiceCallback& callback,
                        const UserCallbackB& host_callback) override;

  // The setters write straight to their slot on the calling thread; no task is posted. The caller
  // must already be on the core thread to keep the class's threading rule.
  void RegisterSetStatCallback(const UserServiceCallback& callback) override { set_stat_cb_.Set(callback); }
  void RegisterSyncBlackUserCallback(const UserServiceCallback& callback) override { black_cb_.Set(callback); }
  void RegisterSyncMuteUserCallback(const UserServiceCallback& callback) override { mute_cb_.Set(callback); }
  void RegisterSyncMuteBlackListCallback(const UserServiceCallback& callback) override {
    relation_list_cb_.Set(callback);
  }
  void RegisterSyncUInfoCallback(const UserServiceCallback& callback) override { uinfo_cb_.Set(callback); }
  void RegisterSyncDonnopCallback(const UserServiceCallback& callback) override { donnop_cb_.Set(callback); }
  void RegisterSyncRobotListCallback(const UserServiceCallback& callback) override { robot_cb_.Set(callback); }

  // This read and GetDonnop belong to the core thread, unlike the two robot reads after them.
  void GetMuteAndBlackList(PropertyList& out) override;
  void GetDonnop(base::core::Property& out) override;
  // Callable from any thread, so a change to RobotCache must keep reads consistent while another
  // thread updates the list.
  void GetRobotList(PropertyList& out) override;
  void GetRobotByAccid(const std::string& accid, base::core::Property& out) override;

 private:
  using Slot = CallbackSlot<base::core::IAsynCallbackParam*>;

  // Pushes and answers that no request waits for.
  // Stores the relations a list answer or push carries into `param`.
  void ApplyMuteBlackList(SyncMuteBlackListResponse& response, SyncMuteAndBlackListParam& param);
  // Serves both kinds of relation, so a change here affects the listeners in black_cb_ as well as
  // those in mute_cb_.
  void OnPacket_SetRelationFlag(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_UInfo(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_Donnop(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_RobotList(base::core::LinkFrame& frame, const nbase::Unpack& body);

  // Answers.
  void OnUpdatePushTokenAnswer(CommandAnswer<UpdatePushTokenRequest>& answer);
  void OnSetAppInBackgroundAnswer(CommandAnswer<SetAppInBackgroundRequest>& answer);
  // Runs for kSetBlack and kSetMute alike; logic meant for one of them needs an explicit check.
  void OnRelationFlagAnswer(CommandAnswer<SetRelationFlagRequest>& answer);
  // ApplyMuteBlackList takes the response by non-const reference, so read whatever else is needed
  // from it before that call.
  void OnSyncMuteBlackListAnswer(CommandAnswer<SyncMuteBlackListRequest, SyncMuteBlackListResponse>& answer);
  // Answers single and multiple lookups, so it must not assume that exactly one card was asked
  // for.
  void OnGetUInfosAnswer(CommandAnswer<GetUInfoRequest, PropertyListResponse>& answer);
  void OnUpdateUInfoAnswer(CommandAnswer<UpdateUInfoRequest, TimetagResponse>& answer);
  void OnUpdateDonnopAnswer(CommandAnswer<UpdateDonnopRequest, TimetagResponse>& answer);
  void OnSyncRobotAnswer(CommandAnswer<SyncRobotRequest, PropertyListResponse>& answer);

  Slot set_stat_cb_;
  Slot black_cb_;
  Slot mute_cb_;
  // For whole lists; single changes have black_cb_ and mute_cb_.
  Slot relation_list_cb_;
  Slot uinfo_cb_;
  Slot donnop_cb_;
  Slot robot_cb_;
  // Held by value, so the cache lives exactly as long as the service. As the last member it is
  // destroyed first, before the slots.
  RobotCache robots_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_USER_SERVICE_H_
