#ifndef YUB_LIB_LOGIN_LOGIN_MANAGER_H_
#define YUB_LIB_LOGIN_LOGIN_MANAGER_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/core/core_callback_param.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/login/login_data.h"

namespace yub {

// The login road between the host's login and the auth service: address
// family, discovery readiness, discovery over HTTP with its fallback, the
// login record and its store, every kind of logout, and the relogin flags.
// Runs on the core thread (2) except where a method says otherwise; the flags
// and the record may be read from any thread.
class LoginManager : public nbase::SupportWeakCallback, public nbase::Singleton<LoginManager, true> {
 public:
  LoginManager();
  ~LoginManager() override;

  // Any thread: moves the login to the core thread.
  void BeginLogin(bool relogin);
  // Any thread: true when an account is logged in, which a host's login must
  // leave alone; the host's login callback then hears the refusal once, on
  // the core thread.
  [[nodiscard]] bool RefuseLoginWhileLogined();
  void OnCheckUpdateLbs(bool relogin, bool force_default);
  void UpdateLbsAndLogin(const std::string& url, bool relogin);
  // HTTP transfer thread.
  void GetLbsCallback(base::core::IAsynCallbackParam* result);
  // Thread 100, when discovery has not answered in time.
  void LoginWhenUpdateLbsFailed(bool relogin);
  void ExecuteRealLogin(bool relogin, bool force_default);
  // Does not wait for the stored record when the host's login call set what
  // a login sends (see SetHostLoginData).
  void SetLoginAccountInfo(base::core::AccountInfo& info);
  void DoLogout(LogoutType type);
  bool ShouldRaiseRelogin();
  void DoReloginOnce(bool relogin, bool force_default);

  void EnableAutoRelogin(bool enable) { auto_relogin_ = enable; }
  bool IsAutoReloginEnabled() const { return auto_relogin_; }
  void SetReloginFlag(bool relogin) { relogin_ = relogin; }
  bool IsRelogining() const { return relogin_; }
  bool IsLogined() const;

  // The record, copied or changed under its lock. The stored record is read
  // off the host's login call (on thread 100, or by the first caller that
  // finds the read not started; one that finds it running waits for it).
  LoginData GetLoginData();
  void UpdateLoginData(const std::function<void(LoginData&)>& change);
  // The host's login call: account, token, extension and, when given, the
  // account kind, set on top of the stored record.
  void SetHostLoginData(const std::string& account, const std::string& token, const std::string& extension,
                        std::optional<uint8_t> type);
  void SaveLoginData();
  void OnPasswrodChanged(const std::string& password);
  static void GetMD5Password(const std::string& password, std::string& out);

 private:
  void CheckReadinessAndLogin(bool relogin, bool force_default);
  // Reads index.db's current row into the record on its first use, once; a
  // caller that finds the read running waits for it.
  void EnsureStoredRecordRead();
  void ReadStoredRecord();

  std::once_flag stored_record_read_;
  std::mutex data_lock_;
  LoginData data_;
  std::atomic<bool> auto_relogin_{true};
  std::atomic<bool> relogin_{false};
  std::atomic<bool> waiting_lbs_{false};
  static std::atomic<int> retry_time_;
};

}  // namespace yub

#endif  // YUB_LIB_LOGIN_LOGIN_MANAGER_H_
