#ifndef CORE_CORE_CORE_IDENTITY_H_
#define CORE_CORE_CORE_IDENTITY_H_

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "core/core/yub_core.h"

namespace base {
namespace core {

// Who a core is logged in as and where that user's files live: the app
// token, the login identity, the account's ids, the session and the data
// folders. Any thread: every field is read and written under its own lock.
class CoreIdentity {
 public:
  static constexpr uint64_t kNoNumberUid = std::numeric_limits<uint64_t>::max();

  void SetAppToken(const std::string& token);
  std::string GetAppToken();
  void SetAccountInfo(const AccountInfo& info);
  // A copy: the stored record may be replaced from another thread meanwhile.
  AccountInfo GetAccountInfo();
  void SetUid(uint64_t uid);
  void SetUid(const std::string& uid);
  void SetLastUid(const std::string& uid);
  std::string GetLastUid();
  void ClearCurrentUid();
  uint64_t GetNumberUid();
  std::string GetUid();
  std::string GetSessionID();
  void SetSessionID(const std::string& id);
  void SetConsID(const std::string& id);
  std::string GetConsID();
  std::string GetSessionKey();
  void SetSessionKey(const std::string& key);
  // Backslashes become slashes; ends with one.
  void SetAppDataDirectory(const std::string& dir);
  // The current account's folder under the data folder ("anonymity/" while
  // no account is known).
  std::string GetUserDirectory();
  // Forgets what one login learnt: the number uid, the connection id and the
  // user folder.
  void ForgetLogin();

 private:
  std::mutex lock_;
  std::string app_token_;
  AccountInfo account_info_;
  std::string user_dir_cache_;
  std::string app_data_dir_;
  uint64_t number_uid_ = 0;
  std::string uid_;
  std::string last_uid_;
  std::string session_id_;
  std::string session_key_;
  std::string cons_id_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_IDENTITY_H_
