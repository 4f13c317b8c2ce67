#ifndef DEVSERVER_DEV_ACCOUNTS_H_
#define DEVSERVER_DEV_ACCOUNTS_H_

// The development server's fixture: one JSON object with the application key
// and the accounts that may log in, for example
//   {"app_key": "devappkey",
//    "accounts": [{"account": "alice", "token": "alice-token"}, ...]}
// Services that need more (users, friends, sessions) read their own members
// of the same object through fixture(). Account names follow one rule
// everywhere (DevAccountName below): the fixture's, a login's and every name a
// request carries.

#include <string>
#include <vector>

#include <json/json.h>

namespace testing_support {

// The one form of an account name on every road of the server: ASCII letters
// lower-cased, as the IM library lower-cases the account it logs in with. A
// name that comes in (a login, a receiver, a member, a fixture's entry) goes
// through it before it is compared or kept, so that "BOB" and "bob" are one
// account whichever road named it.
std::string DevAccountName(std::string name);
std::vector<std::string> DevAccountNames(std::vector<std::string> names);

class DevAccounts {
 public:
  // False (and `error` says why) when the text is not such an object.
  bool Parse(const std::string& text, std::string* error);
  bool Load(const std::string& path, std::string* error);

  // The application key every login must carry; empty accepts any.
  const std::string& app_key() const { return app_key_; }
  bool Known(const std::string& account) const;
  bool Check(const std::string& account, const std::string& token) const;
  // The fixture's accounts, each in its one form.
  std::vector<std::string> accounts() const;
  const Json::Value& fixture() const { return fixture_; }
  // The value the fixture's object member `member` keeps under `account`
  // ({"sessions": {"Bob": ...}} for "bob"), or null.
  const Json::Value& FixtureOf(const char* member, const std::string& account) const;

 private:
  Json::Value fixture_;
  std::string app_key_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ACCOUNTS_H_
