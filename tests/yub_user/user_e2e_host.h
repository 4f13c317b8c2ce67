#ifndef TESTS_YUB_USER_USER_E2E_HOST_H_
#define TESTS_YUB_USER_USER_E2E_HOST_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/yub/yub_dev_server_fixture.h"

namespace yub_user_test {

// One callback the host received.
struct HostEvent {
  std::string kind;
  int code = 0;
  int type = 0;  // relation change kind, robot change kind; a set flag as 1/0
  std::string account;
  std::string text;
  bool ext_null = false;
  Json::Value json;  // the text parsed (null when it is not JSON)
};

// Collects host callbacks from the library's threads; `this` is the user_data
// of every registration and call.
class HostEvents {
 public:
  void Add(HostEvent event);
  // Waits (bounded) for the count-th event of `kind` (1-based); a copy of it.
  bool WaitFor(const std::string& kind, size_t count, HostEvent* out = nullptr);
  std::vector<HostEvent> of(const std::string& kind);

  static HostEvents* Of(const void* user_data) { return const_cast<HostEvents*>(static_cast<const HostEvents*>(user_data)); }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<HostEvent> events_;
};

Json::Value ParseJson(const std::string& text);

// The library started against a development server whose fixture holds
// alice, bob and carol with name cards, and two robots.
class UserE2EFixture : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the library and logs `account` in; false when either fails.
  bool StartAndLogin(const std::string& account = "alice");

  std::unique_ptr<testing_support::LoginHost> login_;
  HostEvents events_;
};

}  // namespace yub_user_test

#endif  // TESTS_YUB_USER_USER_E2E_HOST_H_
