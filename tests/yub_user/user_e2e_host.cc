/*
 * Collects what the library reports through host callbacks, lets a test wait for it, and starts
 * the library against a server filled with fixed accounts. Callbacks append events under one lock,
 * and the test thread reads copies of them by kind, in order of arrival.
 */
#include "tests/yub_user/user_e2e_host.h"

#include <chrono>

#include <gtest/gtest.h>


namespace yub_user_test {
namespace {

// Carol's name holds both SQL LIKE wildcards, so a keyword "_" treated as a pattern would find Bob
// as well.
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
  // The count restarts from the first event on each wake, so events that came before the wait
  // count too. A time-out leaves `out` unchanged.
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
  // Text that does not parse and the text "null" both end as a null value; tests tell them apart
  // by the event's text.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    return Json::Value();
  return value;
}

void UserE2EFixture::SetUp() { StartServer(Network::kUp, kFixture); }

void UserE2EFixture::TearDown() {
  // The base clean-up can still answer waiting calls, so login_ is released after it.
  YubDevServerFixture::TearDown();
  login_.reset();
}

bool UserE2EFixture::StartAndLogin(const std::string& account) {
  if (!InitWithServer())
    return false;
  login_ = std::make_unique<testing_support::LoginHost>();
  return login_->LoginAndWait(account);
}

}  // namespace yub_user_test
