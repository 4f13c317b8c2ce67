#ifndef YUB_LIB_API_YUB_AUTH_PROVIDER_H_
#define YUB_LIB_API_YUB_AUTH_PROVIDER_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"
#include "yub_lib/login/login_data.h"
#include "yub_service/callback_slot.h"

namespace yub {

namespace service {
class KickoutParam;
class MultiSpotLoginNotifyParam;
class KickOtherClientParam;
}  // namespace service

// The host-facing login object: the host's six login notices, the answers of
// its logouts (each logout call its own), and login, relogin, logout and
// kick-other requests. Setters and requests run on the
// host's thread; the Run* deliveries on library threads (mostly the core
// thread). A notice may be replaced while it is delivered (CallbackSlot).
class YubAuthProvider : public nbase::Singleton<YubAuthProvider, true> {
 public:
  using Notice = std::function<void(std::string)>;
  ~YubAuthProvider() override = default;

  void SetLoginCB(Notice notice) { login_.Set(std::move(notice)); }
  void SetReloginCB(Notice notice) { relogin_.Set(std::move(notice)); }
  void SetKickoutCB(Notice notice) { kickout_.Set(std::move(notice)); }
  void SetDisconnectCB(Notice notice) { disconnect_.Set(std::move(notice)); }
  void SetMultiSpotLoginNotifyCB(Notice notice) { multi_spot_.Set(std::move(notice)); }
  void SetKickOtherClientCB(Notice notice) { kick_other_.Set(std::move(notice)); }

  void Login(const std::string& app_key, const std::string& account, const std::string& token,
             const std::string& extension);
  void SetLoginData(const std::string& app_key, const std::string& account, const std::string& token,
                    const std::string& extension);
  void ManualRelogin();
  // The host's logout: the server is asked, and `answer` (may be empty) hears
  // the end of the first logout that completes after this call, once. Where
  // no auth service can ask the server (a logout before exit took it down,
  // another logout is making it again) the library logs out at once, as at
  // the request's time-out.
  void RequestLogout(LogoutType type, Notice answer);
  void Logout(LogoutType type);
  void LogoutOnCoreThread(LogoutType type);
  void Kickout(const service::KickoutParam& param);
  void KickoutOnCoreThread(const service::KickoutParam& param);
  void NotifyMultiSpotLogin(const service::MultiSpotLoginNotifyParam* param);
  void KickOtherClient(const std::string& json);
  void RunKickOtherClientCB(const service::KickOtherClientParam* param);
  void DoEndSession();

  void RunLoginCB(const std::string& json);
  void RunReloginCB(const std::string& json);
  // Answers every logout asked for so far, each once.
  void RunLogoutCB(const std::string& json);
  void RunKickoutCB(const std::string& json);
  void RunDisconnectCB(const std::string& json);
  void RunMultiSpotLoginNotifyCB(const std::string& json);

 private:
  CallbackSlot<std::string> login_;
  CallbackSlot<std::string> relogin_;
  std::mutex logouts_lock_;
  std::vector<Notice> logouts_;  // the answers of the logouts under way
  CallbackSlot<std::string> kickout_;
  CallbackSlot<std::string> disconnect_;
  CallbackSlot<std::string> multi_spot_;
  CallbackSlot<std::string> kick_other_;
};

// Forwarders the auth service calls (core thread).
void LogoutFunc(LogoutType type);
void KickoutFunc(const service::KickoutParam& param);
void LogoutFromServerCallbackFunc(base::core::IAsynCallbackParam* param);
void KickoutCallback(base::core::IAsynCallbackParam* param);
void MultiSpotLoginNotifyCallback(base::core::IAsynCallbackParam* param);
void KickoutOtherClientCallback(base::core::IAsynCallbackParam* param);
void HeartPingTimeoutCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_API_YUB_AUTH_PROVIDER_H_
