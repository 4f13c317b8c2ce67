#include "yub_service/service/auth/auth_service.h"

#include <memory>

#include "core/core/global_config.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_life.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "extension/strings/string_format.h"
#include "extension/thread/thread_checker.h"
#include "extension/system/os_info.h"
#include "system/mac_address.h"
#include "system/platform_info.h"
#include "yub_service/service/auth/login_tasks.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/db/store_backups.h"
#include "yub_service/yub_service_manager.h"

namespace yub {
namespace service {
namespace {

constexpr int kClientType = 64;

int PingTimeout() { return base::core::GlobalConfig::GetInstance()->ping_timeout_; }

}  // namespace

AuthService::AuthService() : IAuthService(base::core::SVID_YUB_AUTH) {}

void AuthService::Invoke_Login(int mode, const base::core::AccountInfo& info, bool relogin, bool force) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  login_mode_ = mode;
  account_info_ = info;
  relogin_ = relogin;
  core->SetAccountInfo(info);
  core->SetLoginStatus(base::core::kLoginStatusLogining);
  AuthCallback callback = auth_callback_;
  // Right behind the connect, in the same task: the session id and the
  // device's values are made while the link thread connects, neither before
  // the connect on the caller's thread nor between the connect and the
  // request, their only reader. Not a task of their own: the caller is often
  // not the core thread, and a connect reported before the caller's second
  // post had queued the request ahead of them (it went out with the previous
  // login's session id).
  PostLoginTask(FROM_HERE, ToWeakCallback([this, callback, force, relogin] {
    ConnectLinkTask(callback, force).RunGuarded();
    PrepareLogin(relogin);
  }));
}

void AuthService::PostLoginTask(const tracked_objects::Location& from, const std::function<void()>& task) {
  if (core_task_poster_) {
    core_task_poster_(task);
    return;
  }
  if (auto core = IYubCore_Get())
    core->PostTask(from, task);
}

void AuthService::PrepareLogin(bool relogin) {
  DCHECK_ON_THREAD(kThreadCore);
  ChooseSessionID(relogin);
  ReadDeviceValues();
}

void AuthService::ChooseSessionID(bool relogin) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  // A login the host asked for starts a new session; a relogin keeps it.
  if (core->GetSessionID().empty() || !relogin)
    core->SetSessionID(base::core::GetUUID());
}

void AuthService::Invoke_PrepareLink() {
  auto core = IYubCore_Get();
  if (!core)
    return;
  // The link service's making (its handshake keys, the key store it reads)
  // is the connect task's first step; done while the discovery request
  // travels, it is off the road. A prepared link that is never connected
  // carries nothing and goes with the core's next logout. Not a command.
  core->PostTask(FROM_HERE, ToWeakCallback([] {
    if (auto core = IYubCore_Get())
      core->CreateLinkService(base::core::SVID_YUB_LINK, base::core::SVID_YUB_AUTH);
  }));
}

void AuthService::Invoke_LoginAfterConnected(bool connected) {
  // A link that connected is reported on its link thread, a failed connect on
  // the core thread.
  ProcessLoginAfterConnected(connected);
}

void AuthService::ProcessLoginAfterConnected(bool connected) {
  auto core = IYubCore_Get();
  if (!connected) {
    device_values_.reset();  // read for this connect only
    if (core)
      core->SetLoginStatus(base::core::kLoginStatusNone);
    ReportLogin(kLoginStepLinkResult, base::core::ResultNoNetwork);
    return;
  }
  if (!core)
    return;
  // What follows a connected link runs on the core thread, behind the connect
  // task that announced step 0.
  if (login_mode_ != 0) {
    PostLoginTask(FROM_HERE, ToWeakCallback([this] { ReportLogin(kLoginStepLinkResult, base::core::ResultOk); }));
    return;
  }
  const base::core::AccountInfo info = account_info_;
  const AuthCallback callback = auth_callback_;
  PostLoginTask(FROM_HERE, [info, callback] { LoginTask(info, callback).RunGuarded(); });
}

void AuthService::ReadDeviceValues() {
  DeviceValues values;
  values.os = base::extension::GetOSVersionString();
  values.device_id = base::core::GetLoginDeviceIDEx();
  if (!base::extension::GetMacAddress(values.mac))
    values.mac.clear();
  // The address is read once: it is both tag 5 and part of the spam id.
  values.spam_id = base::core::GetSpamID(values.mac);
  device_values_ = std::move(values);
}

AuthService::DeviceValues AuthService::FillAuthPresProperty(base::core::Property& property) {
  auto core = IYubCore_Get();
  if (!device_values_)
    ReadDeviceValues();
  DeviceValues values = std::move(*device_values_);
  device_values_.reset();
  property.put_int32(3, kClientType);
  if (!values.os.empty())
    property.put_string(4, values.os);
  if (!values.device_id.empty())
    property.put_string(13, values.device_id);
  const std::string tag5 = values.mac.empty() ? values.device_id : values.mac;
  if (!tag5.empty())
    property.put_string(5, tag5);
  property.put_int32(6, base::core::GetSDKInternalVersion());
  property.put_string(7, "platinum");
  property.put_int32(8, relogin_ ? 0 : 1);
  property.put_int32(9, base::core::GetProtocolVersion());
  property.put_string(26, core ? core->GetSessionID() : std::string());
  if (!values.spam_id.empty())
    property.put_string(21, values.spam_id);
  property.put_string(18, core ? core->GetAppToken() : std::string());
  property.put_string(25, base::extension::GetBundleID());
  property.put_string(27, base::extension::GetDeviceModel());
  property.put_int32(12, base::core::IsInBackground() ? 1 : 0);
  property.put_string(30, base::extension::GetIDFV());
  property.put_string(11, base::core::GetDeviceToken());
  property.put_string(10, base::core::GetDeviceTokenName());
  return values;
}

void AuthService::LogAuthPresValues(const DeviceValues& values) {
  YLOG_APP("internal version: s:{0}, p:{1}") << base::core::GetSDKInternalVersion()
                                               << base::core::GetProtocolVersion();
  YLOG_APP("os version: {0}({1})") << nbase::StringPrintf("0x%04X", base::extension::GetOSVersion()) << values.os;
  YLOG_APP("device id: {0}") << values.device_id;
  YLOG_APP("mac address: {0}") << values.mac;
  YLOG_APP("spam_id: {0}") << values.spam_id;
  YLOG_APP("bundle id: {0}") << base::extension::GetBundleID();
  YLOG_APP("device model: {0}") << base::extension::GetDeviceModel();
}

const Command<AuthService, base::core::Property, LoginResponse> AuthService::kLogin{
    base::core::SVID_YUB_AUTH, kAuthCidLogin, &AuthService::OnLoginAnswer};

void AuthService::LoginNow(const base::core::AccountInfo& info, const std::function<void()>& announce) {
  DCHECK_ON_THREAD(kThreadCore);
  base::core::Property request;
  request.put_string(19, info.account);
  request.put_string(1000, info.token);
  request.put_string(38, info.custom_tag);
  const DeviceValues values = FillAuthPresProperty(request);
  // Its answer, a refusal of the core included, comes after this returns, so
  // whoever listens hears the announcement first.
  SendCommandNow(this, kLogin, std::move(request), nullptr, PingTimeout());
  // Written once the request is with the link, so that they are not between
  // the connect and the request; same lines, same order.
  LogAuthPresValues(values);
  // The token is never logged.
  YLOG_APP("account: {0} type {1}") << info.account << static_cast<int>(info.flag);
  announce();
}

void AuthService::OnLoginAnswer(CommandAnswer<base::core::Property, LoginResponse>& answer) {
  if (answer.code == base::core::ResultOk) {
    OnLoginSuccess(answer.reply);
    return;
  }
  YLOG_ERR("Login Step: LoginError code is {0}") << answer.code;
  if (auto core = IYubCore_Get())
    core->SetLoginStatus(base::core::kLoginStatusNone);
  ReportLogin(kLoginStepResult, answer.code);
}

void AuthService::OnLoginSuccess(const LoginResponse& response) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  YLOG_APP("Login Step: LoginSuccess");
  core->SetLoginStatus(base::core::kLoginStatusLogined);
  core->SetUid(account_info_.account);
  core->SetConsID(response.property.get_string(102));
  if (!core->GetService(base::core::SVID_YUB_LINK)) {
    // The core logged out while the answer travelled. The status must not
    // claim a login nobody will be told about: back to none, and the waiting
    // host hears the link failure.
    YLOG_ERR("yubcore had been logout!!");
    core->SetLoginStatus(base::core::kLoginStatusNone);
    ReportLogin(kLoginStepResult, base::core::ResultNoNetwork);
    return;
  }
  // The stores' backup copies, which grow with the user's data, wait until
  // the host has its answer.
  StoreBackups::HoldForLogin();
  if (!relogin_) {
    core->OpenDocument();
    LoadPostLoginServices();
    LoadChatRoomService();
  }
  // What was queued while the link was down goes out now, before the host
  // hears of the login: a later pass would also send again what the host
  // sent since on the new link, before its answer could come, and would let
  // that overtake what waited.
  core->ResendCachedRequest();
  std::list<base::core::Property> others;
  FilterMultiClientProperty(response.other_clients, others);
  ReportLogin(kLoginStepResult, base::core::ResultOk, std::move(others));
  StoreBackups::ReleaseAfterLogin();
}

void AuthService::ReportLogin(int32_t step, int32_t code, std::list<base::core::Property> clients) {
  LoginResultParam param;
  param.step = step;
  param.code = code;
  param.relogin = relogin_;
  param.other_clients = std::move(clients);
  RunLoginCallBack(param);
}

void AuthService::RunLoginCallBack(LoginResultParam& param) {
  param.link_host = link_host_;
  param.link_port = link_port_;
  if (!auth_callback_) {
    YLOG_ERR("Error: Callback is Nil");
    return;
  }
  auth_callback_(&param);
}

const Command<AuthService, LogoutRequest> AuthService::kLogout{base::core::SVID_YUB_AUTH, kAuthCidLogout,
                                                              &AuthService::OnLogoutAnswer};
const Command<AuthService, KickClientList, KickClientList> AuthService::kKickOtherClient{
    base::core::SVID_YUB_AUTH, kAuthCidKickOther, &AuthService::OnKickOtherClientAnswer};

bool AuthService::Invoke_Logout(int logout_type, const AuthCallback& callback) {
  auto core = IYubCore_Get();
  std::shared_ptr<const base::core::ServiceLife> life = core ? core->HoldService(kServiceId) : nullptr;
  if (!life || life->service() != this)
    return false;
  core->SetLoginStatus(base::core::kLoginStatusLogouting);
  LogoutRequest request;
  request.logout_type = logout_type;
  // Not a plain row: the core is marked as logging out by hand on its own
  // thread right before the command leaves, and the time-out is a setting.
  // The task holds this service as a row's task does: another logout or a
  // kick that takes it down first ends this one with its code, which the
  // callback hears, instead of the task being dropped unheard.
  if (core->PostTask(FROM_HERE, [this, life, request, callback] {
        if (life->ended()) {
          RefuseCommand(this, kLogout, request, life->ended(), callback);
          return;
        }
        if (auto core = IYubCore_Get())
          core->SetManuallyLogouting(true);
        // Mark-reads still gathered leave first: the server would otherwise
        // send their messages again after the next login. Those held until
        // their messages' rows are committed are waited for while the
        // history commits them or runs a commit that decides them, and at
        // most as long as the logout's own answer once it does neither.
        if (INotifyService* notify = GetNotifyService())
          notify->Invoke_SendGatheredMarkReads(base::TimeDelta::FromSeconds(logout_timeout_s_));
        SendCommandNow(this, kLogout, request, callback, logout_timeout_s_);
      }))
    return true;
  YLOG_WAR("Auth Service cannot log out: no core thread");
  return false;
}

void AuthService::OnLogoutAnswer(CommandAnswer<LogoutRequest>& answer) {
  if (answer.code != base::core::ResultOk)
    YLOG_WAR("Warning: Send Logout Request Failed: {0}") << answer.code;
  if (!answer.reply_callback)
    return;
  LogoutParam param;
  param.code = answer.code;
  param.logout_type = answer.request.logout_type;
  answer.reply_callback(&param);
}

void AuthService::Invoke_KickOtherClient(const std::list<std::string>& ids, const AuthCallback& callback) {
  KickClientList request;
  request.device_ids = ids;
  SendCommand(FROM_HERE, this, kKickOtherClient, std::move(request), callback);
}

void AuthService::OnKickOtherClientAnswer(CommandAnswer<KickClientList, KickClientList>& answer) {
  if (!answer.reply_callback)
    return;
  KickOtherClientParam param;
  param.code = answer.code;
  if (answer.code == base::core::ResultOk)
    param.device_ids = std::move(answer.reply.device_ids);
  answer.reply_callback(&param);
}

void AuthService::OnPacket_KickOut(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk) {
    YLOG_ERR("Get Kicked But Error is {0}") << frame.res;
    return;
  }
  KickoutParam param;
  param.client_type = body.pop_uint32();
  param.reason = body.pop_uint32();
  if (auto core = IYubCore_Get())
    core->SetLoginStatus(param.reason == 3 ? base::core::kLoginStatusKickedReason3 : base::core::kLoginStatusKicked);
  YLOG_WAR("Warning: Be Kicked, ClientType {0} Reason {1}") << param.client_type << param.reason;
  if (kick_callback_)
    kick_callback_(&param);
}

void AuthService::OnPacket_MultiSpotLoginNotification(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return;
  NotifyMultiSpotLoginResponse notice;
  notice.unmarshal(body);
  if (!multi_spot_callback_)
    return;
  MultiSpotLoginNotifyParam param;
  param.type = notice.type;
  FilterMultiClientProperty(notice.clients, param.other_clients);
  multi_spot_callback_(&param);
}

int AuthService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Warning: Auth On Packet Error {0} {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kAuthCidMultiSpotLogin:
      OnPacket_MultiSpotLoginNotification(frame, body);
      return base::core::kOnPacketHandled;
    case kAuthCidKickOut:
      OnPacket_KickOut(frame, body);
      return base::core::kOnPacketHandled;
    default:
      YLOG_ERR("Auth Service OnPacket command id {0} is not support") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

bool AuthService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  return DeliverAnswer(frame, body, callback);
}

void AuthService::Invoke_HeartPingTimeout(const std::string& host, uint32_t port, uint32_t max_count,
                                          uint32_t count) {
  HeartPingTimeoutParam param;
  param.host = host;
  param.port = port;
  param.max_count = max_count;
  param.count = count;
  if (heart_ping_callback_)
    heart_ping_callback_(&param);
}

void AuthService::SetAuthServerInfo(const std::string& host, uint32_t port) {
  link_host_ = host;
  link_port_ = port;
}

void AuthService::GetAuthServerInfo(std::string& host, uint32_t& port) {
  host = link_host_;
  port = link_port_;
}

}  // namespace service
}  // namespace yub
