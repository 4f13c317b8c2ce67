#include "tests/yub_user/user_e2e_host.h"

#include <chrono>

#include <gtest/gtest.h>

#include "yub_lib/api/yub_timing.h"

namespace yub_user_test {
namespace {

constexpr char kFixture[] = R"({"app_key": "devappkey",
  "accounts": [{"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
               {"account": "carol", "token": "carol-token"}],
  "users": [{"accid": "alice", "name": "Alice", "sign": "hello"},
            {"accid": "bob", "name": "Bob", "icon": "http://icons.invalid/b.png", "gender": 1},
            {"accid": "carol", "name": "Carol_100%", "email": "carol@mail.invalid"}],
  "robots": [{"accid": "bot1", "name": "Helper", "intro": "answers", "rid": "r1"},
             {"accid": "bot2", "name": "Second", "icon": "http://icons.invalid/r.png", "rid": "r2"}]})";

}  // namespace

void HostEvents::Add(HostEvent event) {
  event.json = ParseJson(event.text);
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

bool HostEvents::WaitFor(const std::string& kind, size_t count, HostEvent* out) {
  std::unique_lock<std::mutex> hold(lock_);
  const bool seen = changed_.wait_for(hold, std::chrono::seconds(10), [&] {
    size_t n = 0;
    for (const HostEvent& event : events_) {
      if (event.kind == kind && ++n == count) {
        if (out)
          *out = event;
        return true;
      }
    }
    return false;
  });
  return seen;
}

std::vector<HostEvent> HostEvents::of(const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<HostEvent> found;
  for (const HostEvent& event : events_) {
    if (event.kind == kind)
      found.push_back(event);
  }
  return found;
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    return Json::Value();
  return value;
}

void UserE2EFixture::SetUp() {
  std::string error;
  ASSERT_TRUE(server_.LoadAccounts(kFixture, &error)) << error;
  ASSERT_TRUE(server_.Start());
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.logout_timeout = base::TimeDelta::FromSeconds(1);
  timing.network_alive = [] { return true; };
}

void UserE2EFixture::TearDown() {
  YubInitFixture::TearDown();
  login_.reset();
}

bool UserE2EFixture::StartAndLogin(const std::string& account) {
  if (!Init(server_.HostSettingsJson().c_str()))
    return false;
  login_ = std::make_unique<login_test::LoginHost>();
  login_->Login("devappkey", account, account + "-token");
  return login_->WaitFor("login", login_test::LoginHost::Step(3, 200));
}

}  // namespace yub_user_test
