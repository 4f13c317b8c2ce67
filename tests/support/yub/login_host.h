#ifndef TESTS_SUPPORT_YUB_LOGIN_HOST_H_
#define TESTS_SUPPORT_YUB_LOGIN_HOST_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

namespace testing_support {

// What a host saw through the login family's callbacks, in arrival order:
// ("login" | "relogin" | "logout" | "kickout" | "disconnect" | "multispot" |
// "kickother", text). Registers itself on construction and takes its
// registrations back when it goes, so a notice after the test (a link lost in
// the clean-up, say) finds no dead host.
class LoginHost {
 public:
  struct Notice {
    std::string kind;
    std::string text;
    Json::Value json;  // null for the disconnect's empty text
  };

  LoginHost();
  ~LoginHost();
  LoginHost(const LoginHost&) = delete;
  LoginHost& operator=(const LoginHost&) = delete;
  void Login(const std::string& app_key, const std::string& account, const std::string& token,
             const std::string& extension = "");
  // Logs `account` in to a development server with its app key and the
  // fixtures' token ("<account>-token"), and waits for the success.
  [[nodiscard]] bool LoginAndWait(const std::string& account);
  void Logout(int type);

  std::vector<Notice> all();
  std::vector<Notice> of(const std::string& kind);
  // Waits (bounded) for a notice of `kind` that `match` accepts.
  bool WaitFor(const std::string& kind, const std::function<bool(const Json::Value&)>& match);
  bool WaitForCount(const std::string& kind, size_t count);
  // Waits (bounded) until `count` notices of `kind` are accepted by `match`.
  bool WaitForCount(const std::string& kind, size_t count, const std::function<bool(const Json::Value&)>& match);
  // A login text with this step and code.
  static std::function<bool(const Json::Value&)> Step(int step, int code);

  void Add(const std::string& kind, const char* text);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Notice> notices_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_LOGIN_HOST_H_
