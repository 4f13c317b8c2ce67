// Two host processes chat through the development messaging server: this
// process sends as alice, a peer process (yub_chat_peer) receives as bob.
// Bob's link is dropped twice while the messages flow; every message reaches
// bob exactly once, online or in an off-line batch after his relogin.
#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "login_host.h"
#include "login_peer.h"
#include "support/loopback_server/dev_server.h"
#include "support/loopback_server/dev_sync_service.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

namespace receive_test {
namespace {

using login_test::LoginHost;
using login_test::LoginPeer;
using testing_support::DevServer;

constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [
  {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";
constexpr int kMessages = 1000;
constexpr int kInFlight = 32;

// Acks of alice's sends, counted.
struct Acks {
  std::mutex lock;
  std::condition_variable changed;
  std::set<std::string> acked;
  int failed = 0;
};

void OnAck(const char* text, const void* user_data) {
  auto* acks = static_cast<Acks*>(const_cast<void*>(user_data));
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  std::lock_guard<std::mutex> hold(acks->lock);
  if (ack["rescode"].asInt() != 200)
    ++acks->failed;
  acks->acked.insert(ack["msg_id"].asString());
  acks->changed.notify_all();
}

std::string TextMessage(const std::string& id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  msg["msg_body"] = "message " + id;
  msg["push_need_badge"] = 1;
  return msg.toStyledString();
}

class ChatE2E : public testing_support::YubInitFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.LoadAccounts(kFixture, &error)) << error;
    ASSERT_TRUE(server_.Start());
    yub::YubTiming& timing = yub::Timing();
    timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
    timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
    timing.discovery_fallback = base::TimeDelta::FromSeconds(20);
    timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
    timing.sync_delay = base::TimeDelta::FromMilliseconds(10);
    timing.network_alive = [] { return false; };
  }

  // Drops every link of bob's; his library logs in again by itself.
  void DropBob() {
    for (const testing_support::DevClient& client : server_.sessions().OfAccount("bob"))
      server_.Drop(client.connection);
  }

  // Sends message `index` once fewer than kInFlight are unanswered.
  void Send(int index) {
    {
      std::unique_lock<std::mutex> hold(acks_.lock);
      acks_.changed.wait(hold, [&] { return index - static_cast<int>(acks_.acked.size()) < kInFlight; });
    }
    yub_talk_send_msg(TextMessage("c" + std::to_string(index)).c_str(), nullptr, nullptr, nullptr);
  }

  DevServer server_;
  LoginHost host_;
  Acks acks_;
};

TEST_F(ChatE2E, TwoProcesses) {
  LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));

  ASSERT_TRUE(Init(server_.HostSettingsJson().c_str()));
  yub_talk_reg_ack_cb(nullptr, OnAck, &acks_);
  host_.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host_.WaitFor("login", LoginHost::Step(3, 200)));

  for (int i = 0; i < kMessages; ++i) {
    // Twice in the middle bob's link goes while messages are on their way.
    if (i == kMessages / 3 || i == 2 * kMessages / 3)
      DropBob();
    Send(i);
  }
  {
    std::unique_lock<std::mutex> hold(acks_.lock);
    ASSERT_TRUE(acks_.changed.wait_for(hold, std::chrono::minutes(2),
                                       [&] { return acks_.acked.size() == static_cast<size_t>(kMessages); }));
    EXPECT_EQ(acks_.failed, 0);
  }
  bob.Send("expect " + std::to_string(kMessages));
  std::string line;
  ASSERT_TRUE(bob.WaitForLine("complete ", &line));
  EXPECT_EQ(line, std::to_string(kMessages) + " 0");
  // One more message after everything: nothing older comes again behind it.
  Send(kMessages);
  ASSERT_TRUE(bob.WaitForLine("receive c" + std::to_string(kMessages), nullptr));
  bob.Send("report");
  ASSERT_TRUE(bob.WaitForLine("report ", &line));
  EXPECT_EQ(line, std::to_string(kMessages + 1) + " 0");
  // Both drops were real: bob synced again after each.
  int bob_syncs = 0;
  for (const testing_support::DevSyncRequest& sync : server_.service<testing_support::DevSyncService>()->syncs())
    bob_syncs += sync.account == "bob" ? 1 : 0;
  EXPECT_GE(bob_syncs, 3);
  // Bob reading, alice seeing the receipt, alice recalling and bob seeing the
  // recall follow once receipts and recall are part of the library.
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace receive_test
