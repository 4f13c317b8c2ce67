#ifndef YUB_LIB_LOGIN_LOGIN_DATA_H_
#define YUB_LIB_LOGIN_LOGIN_DATA_H_

#include <cstdint>
#include <string>

namespace yub {

// The login record: what the host gave to the last login, and the row of
// index.db it is stored in.
struct LoginData {
  std::string uid;
  std::string name;
  std::string password;  // the token; in the clear only in memory
  uint8_t type = 0;
  uint8_t status = 0;    // 0 new, 1 current account, 2 earlier account
  uint8_t remember = 0;
  uint8_t autologin = 0;
  std::string extension;
  int32_t retry_count = 0;  // connect retries of the current attempt
};

// The kinds of logout; the host passes them to yub_client_logout.
enum LogoutType : int {
  kLogoutNormal = 1,
  kLogoutKicked = 2,
  kLogoutBeforeExit = 3,
  kLogoutForRelogin = 4,
};

}  // namespace yub

#endif  // YUB_LIB_LOGIN_LOGIN_DATA_H_
