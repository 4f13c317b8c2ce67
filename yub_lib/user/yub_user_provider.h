#ifndef YUB_LIB_USER_YUB_USER_PROVIDER_H_
#define YUB_LIB_USER_YUB_USER_PROVIDER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/held_service.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "extension/notification/notification_center.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/user/user_protocol.h"

namespace yub {

namespace service {
class IUserService;
}

// The user family's manager: name cards (local, online, by keyword, the own
// card), the mute and black lists, the push token, the multi-port push
// setting, the set-stat request and the app's background state. Invoke
// methods may be called from any thread and return at once; local card
// queries answer on the user-info thread (106), everything else on the core
// thread (2), where the notification operations run too.
class YubUserProvider : public nbase::Singleton<YubUserProvider, true>,
                        public nbase::SupportWeakCallback,
                        public base::extension::NotificaionObserver {
 public:
  // (code, JSON, extension)
  using ResultCallback = service::UserCallbackB;
  // (code, account, flag, extension)
  using FlagCallback = service::UserCallbackA;
  // (code, extension)
  using UpdateCallback = service::UserCallbackC;
  // Online card queries ask for this many accounts at most.
  static constexpr size_t kMaxOnlineQuery = 150;

  YubUserProvider();
  ~YubUserProvider() override;

  void InvokeQueryUserInfo(const std::string& accids_json, const ResultCallback& cb);
  void InvokeQueryUserInfoOnline(const std::string& accids_json, const ResultCallback& cb);
  void InvokeQueryUserInfoByKeyword(const std::string& keyword, const ResultCallback& cb);
  void InvokeUpdateUInfo(const std::string& card_json, const UpdateCallback& cb);
  void InvokeQueryMuteAndBlackList(const ResultCallback& cb);
  void InvokeSyncMuteBlackList(const ResultCallback& cb);
  void InvokeSetBlackUser(const std::string& accid, bool black, const FlagCallback& cb);
  void InvokeSetMuteUser(const std::string& accid, bool mute, const FlagCallback& cb);
  void InvokeUpdatePushToken(const std::string& cer_name, const std::string& token, int type);
  void InvokeSetAppInBackground(bool in_background);
  void InvokeGetDonnop(const ResultCallback& cb);
  void InvokeUpdateDonnop(const std::string& donnop_json, const ResultCallback& cb);
  void SetStat(uint32_t stat);

  // Host registrations (an empty function switches a notice off).
  void RegisterSetStatCB(CallbackSlot<const std::string&>::Function fn) { set_stat_cb_.Set(std::move(fn)); }
  void SetSpecialRelationshipChangedCB(CallbackSlot<int, const std::string&>::Function fn) {
    relation_cb_.Set(std::move(fn));
  }
  void SetUserNameCardChangedCB(CallbackSlot<const std::string&>::Function fn) { card_cb_.Set(std::move(fn)); }
  void SetDonnopChangedCB(CallbackSlot<int, const std::string&>::Function fn) { donnop_cb_.Set(std::move(fn)); }

  // Notifications of the user service (core thread).
  void RunSetStatCB(const std::string& json);
  void InvokeUserInfoChangeCallback(base::core::IAsynCallbackParam* param);
  void InvokeUserSpecialRelationshipChangeCallback(int type, base::core::IAsynCallbackParam* param);
  void RunUserSpecialRelationshipChangeCallback(int type, const std::string& json);
  void InvokeSyncDonnopCallback(base::core::IAsynCallbackParam* param);

  // NotificaionObserver
  void enterBackground() override;
  void enterForeground() override;

  // The host texts (styled, "null" plus a line feed for an empty list).
  static std::string CardsToJson(const service::PropertyList& cards);
  static std::string RelationsToJson(const service::PropertyList& relations);
  static std::string DonnopSwitchJson(bool open);
  static std::string DonnopToJson(const base::core::Property& setting);
  // The donnop record of a host's JSON object; false when it is not one.
  static bool DonnopFromJson(const std::string& text, base::core::Property& setting);

 private:
  // Service check: the user service, or empty after answering 20000 (no core
  // or service) or 20001 (not logged in).
  base::core::HeldService<service::IUserService> CheckService(const ResultCallback& cb);
  // Service lookup: the user service or empty, held: the host's thread uses
  // it while a logout may take it down.
  static base::core::HeldService<service::IUserService> LookupService();
  // The host's badge from the recent-session manager, else its total unread.
  static int BadgeCount();

  void OnSetRelationFlag(base::core::IAsynCallbackParam* param);
  void OnSyncMuteBlackList(base::core::IAsynCallbackParam* param);

  CallbackSlot<const std::string&> set_stat_cb_;
  CallbackSlot<int, const std::string&> relation_cb_;
  CallbackSlot<const std::string&> card_cb_;
  CallbackSlot<int, const std::string&> donnop_cb_;
};

}  // namespace yub

#endif  // YUB_LIB_USER_YUB_USER_PROVIDER_H_
