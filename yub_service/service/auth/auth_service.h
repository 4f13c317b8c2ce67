#ifndef YUB_SERVICE_SERVICE_AUTH_AUTH_SERVICE_H_
#define YUB_SERVICE_SERVICE_AUTH_AUTH_SERVICE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <utility>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/request/command.h"
#include "yub_service/service/auth/auth_protocol.h"
#include "yub_service/service_hooks.h"

namespace yub {
namespace service {

using AuthCallback = std::function<void(base::core::IAsynCallbackParam*)>;

class IAuthService : public base::core::IService, public IAuthLinkEvents {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_AUTH;
  explicit IAuthService(unsigned short id) : base::core::IService(id) {}
  virtual void Invoke_Login(int mode, const base::core::AccountInfo& info, bool relogin, bool force) = 0;
  // Makes the link service the connect task needs, ahead of the connect: the
  // login road calls it while the address discovery travels.
  virtual void Invoke_PrepareLink() = 0;
  // Core thread: sends the login request and announces it (step 2) through
  // `announce`.
  virtual void LoginNow(const base::core::AccountInfo& info, const std::function<void()>& announce) = 0;
  // Asks the server to log the account out; `callback` hears the answer, its
  // time-out, or the code that took this service down before it was sent.
  // False when nothing was asked (no core, or no core thread took the
  // request): then nothing will call back.
  [[nodiscard]] virtual bool Invoke_Logout(int logout_type, const AuthCallback& callback) = 0;
  virtual void Invoke_KickOtherClient(const std::list<std::string>& ids, const AuthCallback& callback) = 0;
  virtual void SetAuthCallback(const AuthCallback& callback) = 0;
  virtual void SetKickCallback(const AuthCallback& callback) = 0;
  virtual void SetMultiSpotLoginNotifyCallback(const AuthCallback& callback) = 0;
  virtual void SetHeartpingTimeoutCallback(const AuthCallback& callback) = 0;
  virtual void SetAuthServerInfo(const std::string& host, uint32_t port) = 0;
  virtual void GetAuthServerInfo(std::string& host, uint32_t& port) = 0;
};

// Service 2 of core 0: login, logout, kick-out and multi-device notices, and
// kicking the account's other clients. Invoke_ methods may be called from any
// thread and post to the core thread; everything else runs on the core thread.
class AuthService : public IAuthService, public nbase::SupportWeakCallback {
 public:
  static const Command<AuthService, LogoutRequest> kLogout;
  // The request carries the account, token, tag and the device's values; its
  // time-out is the link's ping time-out.
  static const Command<AuthService, base::core::Property, LoginResponse> kLogin;
  static const Command<AuthService, KickClientList, KickClientList> kKickOtherClient;

  AuthService();
  ~AuthService() override = default;

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_Login(int mode, const base::core::AccountInfo& info, bool relogin, bool force) override;
  void Invoke_PrepareLink() override;
  // The request leaves first and step 2 is announced right after it, so the
  // host's callback runs while the request travels. A refusal the core gives
  // at once, inside the send, is handled after the announcement: the host
  // still hears 2 before 3, and the status changes after its step-2 callback.
  void LoginNow(const base::core::AccountInfo& info, const std::function<void()>& announce) override;
  [[nodiscard]] bool Invoke_Logout(int logout_type, const AuthCallback& callback) override;
  void Invoke_KickOtherClient(const std::list<std::string>& ids, const AuthCallback& callback) override;
  void SetAuthCallback(const AuthCallback& callback) override { auth_callback_ = callback; }
  void SetKickCallback(const AuthCallback& callback) override { kick_callback_ = callback; }
  void SetMultiSpotLoginNotifyCallback(const AuthCallback& callback) override { multi_spot_callback_ = callback; }
  void SetHeartpingTimeoutCallback(const AuthCallback& callback) override { heart_ping_callback_ = callback; }
  void Invoke_LoginAfterConnected(bool connected) override;
  void Invoke_HeartPingTimeout(const std::string& host, uint32_t port, uint32_t max_count,
                               uint32_t count) override;
  void SetAuthServerInfo(const std::string& host, uint32_t port) override;
  void GetAuthServerInfo(std::string& host, uint32_t& port) override;
  // Seconds the logout request waits for its answer (5 in production); the
  // library layer sets it from its timing settings.
  void SetLogoutTimeout(int seconds) { logout_timeout_s_ = seconds; }
  // Where the login's tasks go instead of the core thread: a test runs them
  // its own way, for instance each at the moment it is posted, as a core
  // thread would that takes a post before its poster goes on.
  using CoreTaskPoster = std::function<void(const std::function<void()>&)>;
  void SetCoreTaskPosterForTesting(CoreTaskPoster poster) { core_task_poster_ = std::move(poster); }

  // The device's values of the login request.
  struct DeviceValues {
    std::string os;
    std::string device_id;
    std::string mac;
    std::string spam_id;
  };
  // Puts the tags every login request carries besides account, token and
  // tag; answers the device's values it put.
  DeviceValues FillAuthPresProperty(base::core::Property& property);
  // What the login needs before its request, done on the core thread while
  // the link connects: the session id and the device's values.
  void PrepareLogin(bool relogin);
  // The log lines of those tags.
  void LogAuthPresValues(const DeviceValues& values);
  // Reads the device's values of those tags now, for the next login request
  // of this login; core thread.
  void ReadDeviceValues();
  void RunLoginCallBack(LoginResultParam& param);

 private:
  void ProcessLoginAfterConnected(bool connected);
  // Posts one of the login's tasks to the core thread.
  void PostLoginTask(const tracked_objects::Location& from, const std::function<void()>& task);
  // Core thread, before the login request that carries the id.
  void ChooseSessionID(bool relogin);
  void OnLoginSuccess(const LoginResponse& response);
  void OnLoginAnswer(CommandAnswer<base::core::Property, LoginResponse>& answer);
  void OnLogoutAnswer(CommandAnswer<LogoutRequest>& answer);
  void OnKickOtherClientAnswer(CommandAnswer<KickClientList, KickClientList>& answer);
  void OnPacket_KickOut(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_MultiSpotLoginNotification(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void ReportLogin(int32_t step, int32_t code, std::list<base::core::Property> clients = {});

  int login_mode_ = 0;
  AuthCallback auth_callback_;
  AuthCallback kick_callback_;
  AuthCallback multi_spot_callback_;
  AuthCallback heart_ping_callback_;
  base::core::AccountInfo account_info_;
  bool relogin_ = false;
  std::string link_host_;
  uint32_t link_port_ = 0;
  int logout_timeout_s_ = 5;
  CoreTaskPoster core_task_poster_;

  // Read while the link connects (core thread only); taken by the request
  // that follows.
  std::optional<DeviceValues> device_values_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AUTH_AUTH_SERVICE_H_
