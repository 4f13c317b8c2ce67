#ifndef TESTS_YUB_FRIEND_FRIEND_E2E_FIXTURE_H_
#define TESTS_YUB_FRIEND_FRIEND_E2E_FIXTURE_H_

#include <json/json.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "login_peer.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"

namespace friend_test {

// What this process's host saw through the friend and event families, in
// arrival order. Callbacks may arrive on any library thread.
struct Notice {
  std::string kind;  // "change", "opt", "list", "profile", "event", "batch", "published", "subscribed", ...
  int code = 0;      // result code, or the change type for "change"
  int event_type = 0;
  std::string text;  // the JSON text as delivered
  std::string accid;
  Json::Value json;  // null for an empty text
};

class Recorder {
 public:
  void Add(Notice notice);
  std::vector<Notice> of(const std::string& kind);
  // Waits (bounded) until `count` notices of `kind` have arrived; the last one.
  bool WaitCount(const std::string& kind, size_t count, Notice* last = nullptr);
  void Clear();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Notice> notices_;
};

// Host callbacks of the two families, recording into the Recorder passed as
// user_data.
void OnChange(int type, const char* json, const char* ext, const void* user_data);
void OnOpt(int code, const char* ext, const void* user_data);
void OnList(int code, const char* json, const char* ext, const void* user_data);
void OnProfile(const char* accid, const char* json, const char* ext, const void* user_data);
void OnPushEvent(int code, const char* json, const char* ext, const void* user_data);
void OnBatchPushEvent(int code, const char* json, const char* ext, const void* user_data);
void OnEventResult(int code, int event_type, const char* json, const char* ext, const void* user_data);
void OnBatchUnsubscribe(int code, int event_type, const char* ext, const void* user_data);

Json::Value ParseJson(const std::string& text);

// The development server with alice, bob and carol (alice already has dave
// as a friend in the fixture); this process logs alice in through the C
// interface. A peer process is another client of an account.
class FriendE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override;

  // Init, register the recorders and log alice in; false when any step fails.
  bool LoginAlice();
  // Another client in its own process, logged in and ready for commands.
  std::unique_ptr<login_test::LoginPeer> StartPeer(const std::string& account);
  // The requests the server saw of one friend or event command, as bags.
  std::vector<testing_support::LoopbackFrame> Requests(uint8_t sid, uint8_t cid) { return server_.requests(sid, cid); }

  Recorder seen_;
  std::unique_ptr<testing_support::LoginHost> host_;
  int peers_ = 0;
};

}  // namespace friend_test

#endif  // TESTS_YUB_FRIEND_FRIEND_E2E_FIXTURE_H_
