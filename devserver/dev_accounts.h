#ifndef DEVSERVER_DEV_ACCOUNTS_H_
#define DEVSERVER_DEV_ACCOUNTS_H_

// The development server's fixture: one JSON object with the application key
// and the accounts that may log in, for example
//   {"app_key": "devappkey",
//    "accounts": [{"account": "alice", "token": "alice-token"}, ...]}
// Services that need more (users, friends, sessions) read their own members
// of the same object through fixture(). Accounts are matched lower-cased, as
// the IM library sends them.

#include <string>
#include <vector>

#include <json/json.h>

namespace testing_support {

class DevAccounts {
 public:
  // False (and `error` says why) when the text is not such an object.
  bool Parse(const std::string& text, std::string* error);
  bool Load(const std::string& path, std::string* error);

  // The application key every login must carry; empty accepts any.
  const std::string& app_key() const { return app_key_; }
  bool Known(const std::string& account) const;
  bool Check(const std::string& account, const std::string& token) const;
  std::vector<std::string> accounts() const;
  const Json::Value& fixture() const { return fixture_; }

 private:
  Json::Value fixture_;
  std::string app_key_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ACCOUNTS_H_
