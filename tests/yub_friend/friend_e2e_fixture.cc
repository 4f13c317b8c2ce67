/*
 * Turns the library's C callbacks into notices a test can wait for, and brings up the server,
 * alice's login and further clients. A callback gets the Recorder as user_data and copies its
 * arguments into a Notice; the Recorder parses the text, appends the notice under its lock and
 * wakes the waiting test. SetUp has to start the server before LoginAlice initialises the library
 * against it.
 */
#include "friend_e2e_fixture.h"

#include <chrono>

#include "devserver/dev_sync_service.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_subscribe_event.h"

namespace friend_test {

namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // against a hang only

// Friendship is listed once per direction. The alias and the extension belong to alice's side
// only, and dave has no account entry to log in with.
constexpr char kFixture[] = R"({"app_key": "devappkey",
  "accounts": [{"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
               {"account": "carol", "token": "carol-token"}],
  "friends": [{"account": "alice", "friend": "dave", "alias": "Dee", "server_ex": "from server"},
              {"account": "dave", "friend": "alice"}]})";

// The C interface hands user_data back as const, but the Recorder behind it is a plain member, so
// casting the const away is allowed.
Recorder* Self(const void* user_data) { return static_cast<Recorder*>(const_cast<void*>(user_data)); }

// A null pointer becomes a visible text, so a test can tell it from an empty string.
std::string Text(const char* text) { return text ? text : "(null)"; }

void Record(const void* user_data, const std::string& kind, int code, const char* text) {
  Notice notice;
  notice.kind = kind;
  notice.code = code;
  notice.text = Text(text);
  Self(user_data)->Add(std::move(notice));
}

}  // namespace

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

void Recorder::Add(Notice notice) {
  // Parsing is done before the lock is taken, which keeps the locked part down to the append. An
  // empty text leaves the JSON null.
  if (!notice.text.empty())
    notice.json = ParseJson(notice.text);
  {
    std::lock_guard<std::mutex> hold(lock_);
    notices_.push_back(std::move(notice));
  }
  // The list was changed under the lock, so no waiter can miss this, and waking it after the
  // release spares it a wait for the mutex.
  changed_.notify_all();
}

// Returns copies, so the caller can look at them while more notices arrive.
std::vector<Notice> Recorder::of(const std::string& kind) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Notice> out;
  for (const Notice& notice : notices_)
    if (notice.kind == kind)
      out.push_back(notice);
  return out;
}

bool Recorder::WaitCount(const std::string& kind, size_t count, Notice* last) {
  std::unique_lock<std::mutex> hold(lock_);
  // Notices that came before the call count too, so it does not matter whether the callback or the
  // test is faster.
  const bool arrived = changed_.wait_for(hold, kGuard, [&] {
    size_t n = 0;
    for (const Notice& notice : notices_)
      n += notice.kind == kind;
    return n >= count;
  });
  if (arrived && last) {
    // Picks the notice with exactly that number, not the latest: for opt, change, opt, opt and a
    // count of 2 it is the third entry. After a timeout `last` stays as it was.
    size_t n = 0;
    for (const Notice& notice : notices_)
      if (notice.kind == kind && ++n == count)
        *last = notice;
  }
  return arrived;
}

// Counting for WaitCount starts again at 1 after this.
void Recorder::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  notices_.clear();
}

// An extension that is not empty changes the kind, and so does a null one, because Text makes it
// "(null)". A test can then check that no such notice came.
void OnChange(int type, const char* json, const char* ext, const void* user_data) {
  Record(user_data, Text(ext).empty() ? "change" : "change with extension", type, json);
}
void OnOpt(int code, const char* ext, const void* user_data) {
  Record(user_data, Text(ext).empty() ? "opt" : "opt with extension", code, "");
}
void OnList(int code, const char* json, const char*, const void* user_data) { Record(user_data, "list", code, json); }
// Profiles come without a code, so it stays 0, and the account asked for is kept to match the
// answer to the query.
void OnProfile(const char* accid, const char* json, const char*, const void* user_data) {
  Notice notice;
  notice.kind = "profile";
  notice.accid = Text(accid);
  notice.text = Text(json);
  Self(user_data)->Add(std::move(notice));
}
void OnPushEvent(int code, const char* json, const char*, const void* user_data) {
  Record(user_data, "event", code, json);
}
// Has the same shape as a single push but its own kind, so a test can tell the two apart.
void OnBatchPushEvent(int code, const char* json, const char*, const void* user_data) {
  Record(user_data, "batch", code, json);
}
void OnEventResult(int code, int event_type, const char* json, const char*, const void* user_data) {
  Notice notice;
  notice.kind = "result";
  notice.code = code;
  notice.event_type = event_type;
  notice.text = Text(json);
  Self(user_data)->Add(std::move(notice));
}
// There is no JSON here, so the extension text is kept in the accid field.
void OnBatchUnsubscribe(int code, int event_type, const char* ext, const void* user_data) {
  Notice notice;
  notice.kind = "batch unsubscribed";
  notice.code = code;
  notice.event_type = event_type;
  notice.accid = Text(ext);
  Self(user_data)->Add(std::move(notice));
}

void FriendE2E::SetUp() {
  StartServer(Network::kUp, kFixture);
  // The login's sync would bring the friend list as a push at a moment of its
  // own; these suites drive every list change themselves.
  server_.Withhold(testing_support::DevSyncService::kSid, testing_support::DevSyncService::kSync);
}

bool FriendE2E::LoginAlice() {
  if (!InitWithServer())
    return false;
  // Registered after initialising but before the login, so that a push right after the login is
  // not lost.
  yub_friend_reg_changed_cb(nullptr, OnChange, &seen_);
  yub_subscribe_event_reg_push_event_cb(nullptr, OnPushEvent, &seen_);
  yub_subscribe_event_reg_batch_push_event_cb(nullptr, OnBatchPushEvent, &seen_);
  // The host's login callbacks stay registered until the clean-up.
  host_ = std::make_unique<testing_support::LoginHost>();
  return host_->LoginAndWait("alice");
}

std::unique_ptr<login_test::LoginPeer> FriendE2E::StartPeer(const std::string& account) {
  // The counter gives each peer its own folder, peer1, peer2 and so on, so two clients of the same
  // account do not share their data.
  const std::string folder = temp_.Append("peer" + std::to_string(++peers_));
  auto peer = std::make_unique<login_test::LoginPeer>(folder, server_.HostSettingsJson(), account,
                                                       account + "-token");
  std::string rest;
  EXPECT_TRUE(peer->started());
  // Returns only after the peer has logged in, so commands and pushes meant for it find it online.
  EXPECT_TRUE(peer->WaitForLine("logged-in", &rest));
  return peer;
}

}  // namespace friend_test
