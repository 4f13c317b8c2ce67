#include "yub_lib/login/login_manager.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "net/yub_net_util.h"
#include "yub_lib/api/yub_auth_provider.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/eventlog/eventlog_db.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/launch/launch_helper.h"
#include "yub_lib/login/disconnect_callback.h"
#include "yub_lib/login/login_db.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/yub_center/yub_center.h"
#include "yub_service/service/auth/auth_protocol.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

using service::kThreadCore;
using service::kThreadMiscGlobal;

// Held: the misc and HTTP threads use them while a logout may take them down.
template <typename Service>
base::core::HeldService<Service> Find() {
  return base::core::HoldServiceOf<Service>(service::IYubCore_Get());
}

std::string LoginText(int code, int step, bool relogin, bool retrying) {
  Json::Value value;
  value["err_code"] = code;
  value["relogin"] = relogin;
  value["login_step"] = step;
  value["retrying"] = retrying;
  return value.toStyledString();
}

std::string ReadinessText(int code, bool retrying) { return LoginText(code, 0, false, retrying); }

// A login whose address lookup a logout overtook goes no further: its host
// hears the result step once, with the link's failure and nothing retrying,
// as when the link goes with a logout later on the road.
void AnswerLoginCutShort(bool relogin) {
  YLOG_APP("[LoginManager] a logout ended the login while its address lookup was out");
  const std::string text = LoginText(kResConnectionError, service::kLoginStepResult, relogin, false);
  if (relogin)
    YubAuthProvider::GetInstance()->RunReloginCB(text);
  else
    YubAuthProvider::GetInstance()->RunLoginCB(text);
}

// "+86" and the one separator after it go ("+86-12345" -> "12345"); an
// account with no separator there ("+8612345", "+86x") is sent as given, as
// is one that would be left empty.
std::string StripCountryCode(const std::string& account) {
  if (account.size() > 4 && account.compare(0, 3, "+86") == 0 &&
      !std::isalnum(static_cast<unsigned char>(account[3])))
    return account.substr(4);
  return account;
}

}  // namespace

std::atomic<int> LoginManager::retry_time_{0};

LoginManager::LoginManager() {
  // Both stores exist before either opens, in this order (they are destroyed
  // in the reverse one, after this manager).
  LoginDB::GetInstance();
  EventLogDB* event_store = EventLogDB::GetInstance();
  // The event store works on the thread that caches the events, and every
  // task of it there comes after this opening. Without that thread (a manager
  // made before initialisation) it opens here; without core 0 it stays
  // closed: events are then only logged.
  auto open_event_store = [event_store] { (void)event_store->OnLoad(); };
  if (!nbase::ThreadManager::PostTask(kThreadMiscGlobal, open_event_store))
    open_event_store();
}

void LoginManager::EnsureStoredRecordRead() {
  std::call_once(stored_record_read_, [this] { ReadStoredRecord(); });
}

void LoginManager::ReadStoredRecord() {
  LoginData current;
  try {
    LoginDB* store = LoginDB::GetInstance();
    if (store->Load()) {
      std::vector<LoginData> rows;
      store->QueryAllLoginData(rows);
      for (const LoginData& row : rows) {
        if (row.status == 1) {
          current = row;
          break;
        }
      }
    }
  } catch (const std::exception&) {
    YLOG_ERR("decrypt user info error - kernel error");
    current = LoginData();
  }
  std::lock_guard<std::mutex> hold(data_lock_);
  data_ = current;
}

LoginManager::~LoginManager() {
  LoginDB::GetInstance()->Close();
  EventLogDB::GetInstance()->OnUnLoad();
}

bool LoginManager::IsLogined() const {
  auto core = service::IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined;
}

LoginData LoginManager::GetLoginData() {
  EnsureStoredRecordRead();
  std::lock_guard<std::mutex> hold(data_lock_);
  return data_;
}

void LoginManager::UpdateLoginData(const std::function<void(LoginData&)>& change) {
  EnsureStoredRecordRead();
  std::lock_guard<std::mutex> hold(data_lock_);
  change(data_);
}

void LoginManager::SetHostLoginData(const std::string& account, const std::string& token,
                                    const std::string& extension, std::optional<uint8_t> type) {
  UpdateLoginData([&](LoginData& data) {
    data.name = account;
    data.password = token;
    data.extension = extension;
    if (type)
      data.type = *type;
  });
}

bool LoginManager::RefuseLoginWhileLogined() {
  if (!IsLogined())
    return false;
  YLOG_WAR("[LoginManager::BeginLogin] refused: still logined, logout first");
  auto refuse = [] { YubAuthProvider::GetInstance()->RunLoginCB(ReadinessText(kResAlreadyLogined, false)); };
  // A logged-in core has its core thread; without it the answer still comes.
  if (!nbase::ThreadManager::PostTask(kThreadCore, refuse))
    refuse();
  return true;
}

void LoginManager::BeginLogin(bool relogin) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback([this, relogin] { OnCheckUpdateLbs(relogin, false); }));
}

void LoginManager::OnCheckUpdateLbs(bool relogin, bool force_default) {
  DCHECK_ON_THREAD(kThreadCore);
  switch (base::core::GlobalConfig::GetInstance()->ip_protocol_version_) {
    case 2:
      net::YubNetUtil::TestActiveAddressFamilyEx(ToWeakCallback(
          [this, relogin, force_default](net::AddressFamily) { CheckReadinessAndLogin(relogin, force_default); }));
      return;
    case 1:
      net::YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_IPV6);
      break;
    case 0:
      net::YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_IPV4);
      break;
    default:
      break;
  }
  CheckReadinessAndLogin(relogin, force_default);
}

void LoginManager::CheckReadinessAndLogin(bool relogin, bool force_default) {
  DCHECK_ON_THREAD(kThreadCore);
  auto lbs = Find<service::ILbsService>();
  if (!lbs && retry_time_ <= 2) {
    YLOG_APP("Login when pre-service-init is uncompleted. delay 5 sec to retry");
    nbase::ThreadManager::PostDelayedTask(
        kThreadCore, ToWeakCallback([this, relogin, force_default] { OnCheckUpdateLbs(relogin, force_default); }),
        Timing().prelogin_retry_delay);
    ++retry_time_;
    YubAuthProvider::GetInstance()->RunLoginCB(ReadinessText(kResSuccess, true));
    return;
  }
  retry_time_ = 0;
  if (!lbs) {
    YubAuthProvider::GetInstance()->RunLoginCB(ReadinessText(kResSDKNotReady, false));
    return;
  }
  std::string url;
  const bool need = lbs->NeedUpdateLbs(url);
  if (!force_default && need && !url.empty()) {
    waiting_lbs_ = true;
    UpdateLbsAndLogin(url, relogin);
    nbase::ThreadManager::PostDelayedTask(kThreadMiscGlobal,
                                          ToWeakCallback([this, relogin] { LoginWhenUpdateLbsFailed(relogin); }),
                                          Timing().discovery_fallback);
    return;
  }
  YLOG_WAR("excute login directly, force_default:{0}, need_update:{1}, lbs_is_empty:{2}")
      << force_default << need << url.empty();
  ExecuteRealLogin(relogin, force_default);
}

void LoginManager::UpdateLbsAndLogin(const std::string& url, bool relogin) {
  DCHECK_ON_THREAD(kThreadCore);
  YLOG_APP("[LoginManager::UpdateLbsAndLogin] start");
  DownloadData record;
  record.url = url;
  record.msg_json = relogin ? "1" : "0";
  record.complete_cb = ToWeakCallback([this](base::core::IAsynCallbackParam* result) { GetLbsCallback(result); });
  int64_t timeout_ms = Timing().discovery_timeout.InMilliseconds();
  if (base::core::IsUsingWWAN()) {
    timeout_ms = Timing().discovery_timeout_wwan.InMilliseconds();
    YLOG_PRO("Info: SetTimeout 15s For WWAN");
  }
  HttpManager::GetInstance()->HttpDownload(record, timeout_ms);
  if (auto auth = Find<service::IAuthService>())
    auth->Invoke_PrepareLink();
}

void LoginManager::GetLbsCallback(base::core::IAsynCallbackParam* result) {
  auto* download = static_cast<HttpDownloadParam*>(result);
  auto core = service::IYubCore_Get();
  if (!download || !core || core->GetLoginStatus() == base::core::kLoginStatusLogined)
    return;
  // Of the reply and the fallback, only the first to find the flag starts the
  // login.
  if (!waiting_lbs_.exchange(false))
    return;
  YLOG_APP("[LoginManager::GetLbsCallback] http callback already returned. error code: {0}") << download->res_code;
  if (download->res_code == 200 && !download->response.empty()) {
    YLOG_PRO("[LoginManager::GetLbsCallback] LBS reply content: {0}") << download->response;
    if (auto lbs = Find<service::ILbsService>())
      lbs->UpdateLbs(download->response);
  }
  ExecuteRealLogin(download->msg_json == "1", false);
}

void LoginManager::LoginWhenUpdateLbsFailed(bool relogin) {
  DCHECK_ON_THREAD(kThreadMiscGlobal);
  if (IsLogined() || !waiting_lbs_.exchange(false)) {
    YLOG_APP("[LoginManager::LoginWhenUpdateLbsFailed] logined and return.");
    return;
  }
  YLOG_APP("[LoginManager::LoginWhenUpdateLbsFailed] start.");
  ExecuteRealLogin(relogin, true);
}

void LoginManager::ExecuteRealLogin(bool relogin, bool force_default) {
  waiting_lbs_ = false;
  auto auth = Find<service::IAuthService>();
  if (!auth)
    return;
  base::core::AccountInfo info;
  info.flag = true;
  SetLoginAccountInfo(info);
  YLOG_APP("[LoginManager::ExecuteRealLogin] auth service start login, auto:{0}, force:{1},custom:{2}")
      << relogin << force_default << info.custom_tag;
  auth->Invoke_Login(0, info, relogin, force_default);
}

void LoginManager::SetLoginAccountInfo(base::core::AccountInfo& info) {
  const LoginData data = GetLoginData();
  info.account = StripCountryCode(data.name);
  info.token = data.password;
  info.flag = data.type != 0;
  info.custom_tag.clear();
  Json::Value extension;
  if (!data.extension.empty() && ParseJsonString(data.extension, extension) && extension.isObject() &&
      extension["custom_tag"].isString())
    info.custom_tag = extension["custom_tag"].asString();
}

void LoginManager::DoLogout(LogoutType type) {
  DCHECK_ON_THREAD(kThreadCore);
  // Of the lookup's reply, its fallback and a logout, only the first to find
  // the flag ends the login. A relogin's own logout hands over to the login
  // that follows it, which answers in its turn.
  if (waiting_lbs_.exchange(false) && type != kLogoutForRelogin)
    AnswerLoginCutShort(relogin_);
  YLOG_APP("Yub core begin to logout, type:{0}") << static_cast<int>(type);
  auto core = service::IYubCore_Get();
  if (type == kLogoutForRelogin) {
    if (core)
      core->PreRelogin();
  } else {
    InitYub();
    if (core)
      core->Logout(type == kLogoutBeforeExit);
    // What the core held has been answered; the sends still on their way
    // end with the account.
    TalkManager::GetInstance()->AnswerUnfinishedSends(kResNotLogined);
  }
  YLOG_APP("Yub core logout end!");
  if (type != kLogoutNormal && type != kLogoutKicked)
    return;
  LaunchHelper::LoadPreLoginServices();
  if (core)
    core->ClearCurrentUid();
  TriggerForCheckNetwork::GetInstance()->Stop();
  auto_relogin_ = true;
  relogin_ = false;
}

bool LoginManager::ShouldRaiseRelogin() {
  DCHECK_ON_THREAD(kThreadCore);
  if (!auto_relogin_) {
    YLOG_APP("Info: Relogin Not Executed Because of Disabled");
    return false;
  }
  if (relogin_) {
    YLOG_APP("Info: Relogin Not Executed Because of In Progress");
    return false;
  }
  auto core = service::IYubCore_Get();
  if (!core) {
    YLOG_APP("Info: Relogin Not Executed Because of Nil Core");
    return false;
  }
  const base::core::LoginStatus status = core->GetLoginStatus();
  const bool logined = status == base::core::kLoginStatusLogined;
  const bool kicked = status == base::core::kLoginStatusKicked || status == base::core::kLoginStatusKickedReason3;
  if (logined || kicked) {
    YLOG_APP("Info: Relogin Not Executed Because: logined: {0}, kicked: {1}") << logined << kicked;
    return false;
  }
  return true;
}

void LoginManager::DoReloginOnce(bool relogin, bool force_default) {
  DCHECK_ON_THREAD(kThreadCore);
  relogin_ = relogin;
  OnCheckUpdateLbs(relogin, force_default);
}

void LoginManager::SaveLoginData() {
  LoginDB* store = LoginDB::GetInstance();
  const LoginData current = GetLoginData();
  // The row changes of one login commit together: each alone would be a
  // commit with its own flushes to disk on the login road.
  std::lock_guard<std::recursive_mutex> hold(store->db_lock());
  // A returning user's login usually changes nothing; an empty commit would
  // still flush the journal and the file to disk before the host hears of it.
  if (store->HoldsAsCurrent(current))
    return;
  base::db::SQLiteAutoTransaction transaction(&store->GetSQLiteDB());
  LoginData stored;
  if (store->QueryLoginDataByUid(current.uid, stored)) {
    store->SetAllLoginDataDeleted();
    bool password_changed = false;
    if (LoginDB::IsNeedUpdateData(&stored, &current, password_changed))
      store->UpdateLoginData(current.uid, &current, 1, password_changed);
    else
      store->SetStatus(current.uid, 1);
    store->SetRemember(current.uid, current.remember);
    store->SetAutoLogin(current.uid, current.autologin);
  } else {
    store->SetAllLoginDataDeleted();
    LoginData row = current;
    row.status = 1;
    store->WriteLoginData(row);
  }
}

void LoginManager::OnPasswrodChanged(const std::string& password) {
  if (password.empty()) {
    YLOG_ERR("Empty New Password");
    return;
  }
  UpdateLoginData([&](LoginData& data) { data.password = password; });
  if (auto core = service::IYubCore_Get()) {
    base::core::AccountInfo info = core->GetAccountInfo();
    info.token = password;
    core->SetAccountInfo(info);
  }
  SaveLoginData();
}

void LoginManager::GetMD5Password(const std::string& password, std::string& out) { out = base::extension::GetMD5(password); }

}  // namespace yub
