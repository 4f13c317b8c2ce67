/*
 * Records what the client library reports about logins as a list of notices that a test can wait
 * on. The library's plain C callbacks get the host as user data and end in Add, which parses the
 * text, appends the notice under the lock and wakes the waiters. Notices are never removed, so
 * each wait looks at the whole history, including what arrived before it began.
 */
#include "support/yub/login_host.h"

#include <chrono>
#include <memory>

#include "yub_sdk/yub_client.h"

namespace testing_support {
namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // against a hang only

LoginHost* Self(const void* user_data) { return static_cast<LoginHost*>(const_cast<void*>(user_data)); }

// The library takes a plain function pointer, which cannot carry state, so the kind is compiled in
// as a template argument: one instance for each kind.
template <const char* kKind>
void Record(const char* text, const void* user_data) {
  Self(user_data)->Add(kKind, text);
}

// Named arrays rather than literals, because a string literal cannot be a template argument.
constexpr char kLogin[] = "login";
constexpr char kRelogin[] = "relogin";
constexpr char kLogout[] = "logout";
constexpr char kKickout[] = "kickout";
constexpr char kDisconnect[] = "disconnect";
constexpr char kMultiSpot[] = "multispot";
constexpr char kKickOther[] = "kickother";

}  // namespace

LoginHost::LoginHost() {
  yub_client_reg_auto_relogin_cb(nullptr, &Record<kRelogin>, this);
  yub_client_reg_kickout_cb(nullptr, &Record<kKickout>, this);
  yub_client_reg_disconnect_cb(nullptr, &Record<kDisconnect>, this);
  yub_client_reg_multispot_login_notify_cb(nullptr, &Record<kMultiSpot>, this);
  yub_client_reg_kickout_other_client_cb(nullptr, &Record<kKickOther>, this);
}

// Only the standing registrations are taken back. Login and logout pass their callback with each
// call, so the host must outlive the answers to those.
LoginHost::~LoginHost() {
  yub_client_reg_auto_relogin_cb(nullptr, nullptr, nullptr);
  yub_client_reg_kickout_cb(nullptr, nullptr, nullptr);
  yub_client_reg_disconnect_cb(nullptr, nullptr, nullptr);
  yub_client_reg_multispot_login_notify_cb(nullptr, nullptr, nullptr);
  yub_client_reg_kickout_other_client_cb(nullptr, nullptr, nullptr);
}

void LoginHost::Login(const std::string& app_key, const std::string& account, const std::string& token,
                      const std::string& extension) {
  yub_client_login(app_key.c_str(), account.c_str(), token.c_str(), extension.c_str(), &Record<kLogin>, this);
}

bool LoginHost::LoginAndWait(const std::string& account) {
  Login("devappkey", account, account + "-token");
  return WaitFor("login", Step(3, 200));
}

void LoginHost::Logout(int type) { yub_client_logout(type, nullptr, &Record<kLogout>, this); }

void LoginHost::Add(const std::string& kind, const char* text) {
  Notice notice;
  notice.kind = kind;
  // A null text is kept as "(null)", so that it can be told from an empty one.
  notice.text = text ? text : "(null)";
  // An empty text skips the parser and leaves `json` null. Parsing happens before the lock is
  // taken, so waiters are not held up by it.
  if (!notice.text.empty()) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(notice.text.data(), notice.text.data() + notice.text.size(), &notice.json, &errors);
  }
  // Woken under the lock: a waiter that sees the notice may end the host at
  // once, and the wake-up must not touch it after that.
  std::lock_guard<std::mutex> hold(lock_);
  notices_.push_back(std::move(notice));
  changed_.notify_all();
}

std::vector<LoginHost::Notice> LoginHost::all() {
  std::lock_guard<std::mutex> hold(lock_);
  return notices_;
}

std::vector<LoginHost::Notice> LoginHost::of(const std::string& kind) {
  std::vector<Notice> out;
  for (Notice& notice : all())
    if (notice.kind == kind)
      out.push_back(std::move(notice));
  return out;
}

// `match` runs with the lock held, so it must not call all(), of() or another wait on the same
// host. False means the guard time ran out.
bool LoginHost::WaitFor(const std::string& kind, const std::function<bool(const Json::Value&)>& match) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, kGuard, [&] {
    for (const Notice& notice : notices_)
      if (notice.kind == kind && match(notice.json))
        return true;
    return false;
  });
}

bool LoginHost::WaitForCount(const std::string& kind, size_t count) {
  return WaitForCount(kind, count, [](const Json::Value&) { return true; });
}

bool LoginHost::WaitForCount(const std::string& kind, size_t count,
                             const std::function<bool(const Json::Value&)>& match) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, kGuard, [&] {
    // Counted afresh over the whole history at each wake-up, so earlier notices count towards
    // `count` too.
    size_t n = 0;
    for (const Notice& notice : notices_)
      n += notice.kind == kind && match(notice.json);
    return n >= count;
  });
}

// A missing field reads as 0, so a notice with null JSON does not match Step(3, 200).
std::function<bool(const Json::Value&)> LoginHost::Step(int step, int code) {
  return [step, code](const Json::Value& json) {
    return json["login_step"].asInt() == step && json["err_code"].asInt() == code;
  };
}

}  // namespace testing_support
