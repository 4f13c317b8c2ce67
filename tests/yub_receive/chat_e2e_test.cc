// Two host processes chat through the development messaging server: this
// process sends as alice, a peer process (yub_chat_peer) receives as bob.
// Bob's link is dropped twice while the messages flow; every message reaches
// bob exactly once, online or in an off-line batch after his relogin. Then
// bob reads the last one, alice sees the receipt, alice recalls it and bob
// hears of the recall. A receiver who logs out and in while texts flow hears
// each once too, and one whose process is killed keeps every text it was
// handed in its history.
#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "login_peer.h"
#include "devserver/dev_server.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_talk_service.h"
#include "support/yub/header_codes.h"
#include "support/helper_process.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"

namespace receive_test {
namespace {

using login_test::LoginPeer;
using testing_support::LoginHost;

constexpr int kMessages = 1000;
constexpr int kInFlight = 32;

// Acks of alice's sends, counted.
struct Acks {
  std::mutex lock;
  std::condition_variable changed;
  std::set<std::string> acked;
  int failed = 0;
  int heard = 0;  // every ack, a second one of a message included
};

void OnAck(const char* text, const void* user_data) {
  auto* acks = static_cast<Acks*>(const_cast<void*>(user_data));
  Json::Value ack;
  Json::Reader().parse(text ? text : "", ack);
  std::lock_guard<std::mutex> hold(acks->lock);
  if (ack["rescode"].asInt() != 200)
    ++acks->failed;
  ++acks->heard;
  acks->acked.insert(ack["msg_id"].asString());
  acks->changed.notify_all();
}

void RecordAck(const char* text, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("ack", text);
}

void RecordStatus(int code, const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("status", json);
  (void)code;
}

void RecordRecall(int code, const char* json, const char*, const void* user_data) {
  Json::Value result;
  result["code"] = code;
  result["text"] = json ? json : "";
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("recall", result.toStyledString().c_str());
}

std::string TextMessage(const std::string& id, const std::string& to = "bob") {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = to;
  msg["client_msg_id"] = id;
  msg["msg_body"] = "message " + id;
  msg["push_need_badge"] = 1;
  return msg.toStyledString();
}

class ChatE2E : public testing_support::YubDevServerFixture {
 protected:
  static constexpr char kAccounts[] = R"({"app_key": "devappkey", "accounts": [
    {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
    {"account": "carol", "token": "carol-token"},
    {"account": "dave", "token": "dave-token"}, {"account": "erin", "token": "erin-token"}]})";

  void SetUp() override {
    StartServer(Network::kDown, kAccounts);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
  }

  int BobSyncs() {
    int syncs = 0;
    for (const testing_support::DevSyncRequest& sync : server_.service<testing_support::DevSyncService>()->syncs())
      syncs += sync.account == "bob" ? 1 : 0;
    return syncs;
  }

  // Drops every link of bob's once he is back from the drops before (his
  // library logs in again by itself and syncs).
  void DropBob(int drops_before) {
    ASSERT_TRUE(server_.WaitFor([&] { return BobSyncs() > drops_before; }));
    for (const testing_support::DevClient& client : server_.sessions().OfAccount("bob"))
      server_.Drop(client.connection);
  }

  // Sends message `index` (its client id `prefix` and the index) to `to` once
  // fewer than kInFlight are unanswered.
  void Send(int index, const std::string& prefix = "c", const std::string& to = "bob") {
    {
      std::unique_lock<std::mutex> hold(acks_.lock);
      acks_.changed.wait(hold, [&] { return index - static_cast<int>(acks_.acked.size()) < kInFlight; });
    }
    yub_talk_send_msg(TextMessage(prefix + std::to_string(index), to).c_str(), nullptr, nullptr, nullptr);
  }

  // Waits until alice heard at least `count` acks; false after two minutes.
  bool WaitForAcks(size_t count) {
    std::unique_lock<std::mutex> hold(acks_.lock);
    return acks_.changed.wait_for(hold, std::chrono::minutes(2), [&] { return acks_.acked.size() >= count; });
  }

  // Waits until alice heard `count` acks; false after two minutes.
  bool AllAcked(size_t count) {
    std::unique_lock<std::mutex> hold(acks_.lock);
    return acks_.changed.wait_for(hold, std::chrono::minutes(2), [&] { return acks_.acked.size() == count; });
  }

  LoginHost host_;
  Acks acks_;
};

TEST_F(ChatE2E, TwoProcesses) {
  LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));

  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, OnAck, &acks_);
  yub_msglog_reg_status_changed_cb(nullptr, RecordStatus, &host_);
  ASSERT_TRUE(host_.LoginAndWait("alice"));

  for (int i = 0; i < kMessages; ++i) {
    // Twice in the middle bob's link goes while messages are on their way.
    if (i == kMessages / 3)
      DropBob(0);
    if (i == 2 * kMessages / 3)
      DropBob(1);
    Send(i);
  }
  ASSERT_TRUE(AllAcked(kMessages));
  {
    std::lock_guard<std::mutex> hold(acks_.lock);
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
  EXPECT_GE(BobSyncs(), 3);

  // Bob reads the last message: alice sees it read.
  const std::string last = "c" + std::to_string(kMessages);
  bob.Send("read " + last);
  ASSERT_TRUE(bob.WaitForLine("receipt ", &line));
  EXPECT_EQ(line, "200");
  ASSERT_TRUE(host_.WaitFor("status", [](const Json::Value& json) {
    return json.isArray() && json.size() == 1 && json[0]["talk_id"].asString() == "bob" &&
           json[0]["status"].asInt() == 7;
  }));

  // Alice recalls it: bob hears of the recall.
  yub_talk_recall_msg(("{\"client_msg_id\":\"" + last + "\"}").c_str(), "recalled", nullptr, RecordRecall, &host_);
  ASSERT_TRUE(host_.WaitFor("recall", [](const Json::Value& json) { return json["code"].asInt() == 200; }));
  ASSERT_TRUE(bob.WaitForLine("recall ", &line));
  Json::Value recalled;
  ASSERT_TRUE(Json::Reader().parse(line, recalled)) << line;
  ASSERT_TRUE(recalled.isArray());
  EXPECT_EQ(recalled[0]["msg_id"].asString(), last);
  EXPECT_EQ(recalled[0]["from_id"].asString(), "alice");
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
  yub_msglog_reg_status_changed_cb(nullptr, nullptr, nullptr);
}

// Alice's own link goes three times, with messages on their way, and she
// sends more during each outage; it stays up between outages until all are
// answered. Those stay "sending", go out after her
// relogin, reach bob once, and she hears one ack of each, all successes.
TEST_F(ChatE2E, SendsDuringTheSendersOutages) {
  constexpr int kOutages = 3;
  constexpr int kPerStep = 25;
  LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, OnAck, &acks_);
  ASSERT_TRUE(host_.LoginAndWait("alice"));

  int sent = 0;
  for (int outage = 1; outage <= kOutages; ++outage) {
    for (int i = 0; i < kPerStep; ++i)
      yub_talk_send_msg(TextMessage("o" + std::to_string(sent++)).c_str(), nullptr, nullptr, nullptr);
    for (const testing_support::DevClient& client : server_.sessions().OfAccount("alice"))
      server_.Drop(client.connection);
    ASSERT_TRUE(host_.WaitForCount("disconnect", outage));
    for (int i = 0; i < kPerStep; ++i)
      yub_talk_send_msg(TextMessage("o" + std::to_string(sent++)).c_str(), nullptr, nullptr, nullptr);
    yub_client_relogin(nullptr);
    ASSERT_TRUE(host_.WaitForCount("relogin", outage, LoginHost::Step(3, 200)));
    // The link stays up until everything is answered: a copy whose resend is
    // cut by every following outage would rightly expire.
    ASSERT_TRUE(AllAcked(sent));
  }
  bob.Send("expect " + std::to_string(sent));
  std::string line;
  ASSERT_TRUE(bob.WaitForLine("complete ", &line));
  EXPECT_EQ(line, std::to_string(sent) + " 0");
  bob.Send("report");
  ASSERT_TRUE(bob.WaitForLine("report ", &line));
  EXPECT_EQ(line, std::to_string(sent) + " 0");
  {
    std::lock_guard<std::mutex> hold(acks_.lock);
    EXPECT_EQ(acks_.failed, 0);
    EXPECT_EQ(acks_.heard, sent);
  }
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
}

// Alice's texts flow to a receiver who stays logged in, or logs out and in
// again meanwhile: in the same process, or ending his process after each
// logout (the clean-up) and logging in from a new one on the same data, with
// his mark-reads sent one by one or gathered into batches. What his host was
// given is marked read before his logout reaches the server; texts that reach
// him while the logout is under way are left with the server, which sends
// them again after his next login, and texts sent while he is out wait for
// him as an off-line batch. Each reaches his host (all his processes
// together) exactly once all the same, and every one arrives.
TEST_F(ChatE2E, EveryTextReachesTheHostOnceThroughLogouts) {
  const struct {
    const char* receiver;
    int messages;
    int logouts;
    bool new_process;  // each logout ends the receiver's process; a new one logs in
    const char* receiver_config;  // the receiver's global_config members
  } kRows[] = {{"carol", 3000, 0, false, "{}"},
               {"bob", 3000, 4, false, "{}"},
               {"dave", 3000, 2, true, "{}"},
               // Mark-reads gathered into batches that no timer sends before
               // the logout.
               {"erin", 3000, 2, true,
                R"({"caching_markread_enabled": true, "caching_markread_time": 600000,
                    "caching_markread_count": 5000})"}};
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, OnAck, &acks_);
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.receiver);
    {
      std::lock_guard<std::mutex> hold(acks_.lock);
      acks_.acked.clear();
    }
    const std::string prefix = std::string(row.receiver) + "-";
    auto start_peer = [&] {
      return std::make_unique<LoginPeer>(temp_.Append(row.receiver), server_.HostSettingsJson(row.receiver_config),
                                         row.receiver, std::string(row.receiver) + "-token");
    };
    std::unique_ptr<LoginPeer> peer = start_peer();
    ASSERT_TRUE(peer->started());
    ASSERT_TRUE(peer->TakeLine("ready", nullptr));
    // Repeats heard by the receiver's processes that ended (each tells those
    // of what an earlier one heard too).
    size_t ended_repeats = 0;
    // The receiver's logouts and logins, spread over the flow; alice keeps
    // sending through each.
    std::thread logouts([&] {
      for (int k = 1; k <= row.logouts; ++k) {
        if (!WaitForAcks(static_cast<size_t>(k * row.messages / (row.logouts + 1)))) {
          ADD_FAILURE() << "alice's texts stopped before logout " << k;
          return;
        }
        peer->Send("logout");
        std::string answer;
        EXPECT_TRUE(peer->TakeLine("logout ", &answer));
        EXPECT_NE(answer.find("200"), std::string::npos) << answer;
        if (row.new_process) {
          // The clean-up, the process's end, and a new process on the same
          // data.
          peer->Send("quit");
          EXPECT_EQ(peer->WaitForExit(), 0);
          ended_repeats += peer->CountLines("dup ");
          peer = start_peer();
          if (!peer->started()) {
            ADD_FAILURE() << "the receiver's process " << k + 1 << " did not start";
            return;
          }
        } else {
          peer->Send("login");
        }
        EXPECT_TRUE(peer->TakeLine("ready", nullptr));
      }
    });
    for (int i = 0; i < row.messages; ++i)
      Send(i, prefix, row.receiver);
    logouts.join();
    ASSERT_TRUE(AllAcked(static_cast<size_t>(row.messages)));
    peer->Send("expect " + std::to_string(row.messages));
    std::string line;
    ASSERT_TRUE(peer->WaitForLine("complete ", &line));
    EXPECT_EQ(line, std::to_string(row.messages) + " 0");
    // One more after everything: nothing older comes again behind it.
    Send(row.messages, prefix, row.receiver);
    ASSERT_TRUE(peer->WaitForLine("receive " + prefix + std::to_string(row.messages), nullptr));
    peer->Send("report");
    ASSERT_TRUE(peer->WaitForLine("report ", &line));
    EXPECT_EQ(line, std::to_string(row.messages + 1) + " 0");
    EXPECT_EQ(ended_repeats + peer->CountLines("dup "), 0u);
    peer->Send("quit");
    EXPECT_EQ(peer->WaitForExit(), 0);
  }
  {
    std::lock_guard<std::mutex> hold(acks_.lock);
    EXPECT_EQ(acks_.failed, 0);
  }
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
}


// A receiver's name is one account however it is written, as a login's is:
// a text to "BOB" reaches bob's process. A text to an account the server does
// not know is answered 404, once, with a code the send's header lists, and
// reaches nobody. Every answer names its send by the client_msg_id the host
// gave.
TEST_F(ChatE2E, ATextToBOBReachesBobAndOneToAnUnknownAccountIsAnswered404Once) {
  LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, RecordAck, &host_);
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  const auto answered = [&](const std::string& id, int code) {
    return host_.WaitFor("ack", [&](const Json::Value& ack) {
      return ack["msg_id"].asString() == id && ack["rescode"].asInt() == code;
    });
  };

  yub_talk_send_msg(TextMessage("to-upper-bob", "BOB").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(answered("to-upper-bob", 200));
  ASSERT_TRUE(bob.WaitForLine("receive to-upper-bob", nullptr));

  yub_talk_send_msg(TextMessage("to-nobody", "nobody").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(answered("to-nobody", 404));
  const testing_support::HeaderCodes listed =
      testing_support::HeaderCodes::For("yub_talk.h", "YUB_SDK_EXPORT void yub_talk_send_msg");
  EXPECT_TRUE(listed.Names(404)) << listed.comment();

  // A text sent behind them is answered and received behind them: by then
  // each earlier send has had its one answer.
  yub_talk_send_msg(TextMessage("after", "bob").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(answered("after", 200));
  ASSERT_TRUE(bob.WaitForLine("receive after", nullptr));
  std::multiset<std::string> answers;
  for (const LoginHost::Notice& ack : host_.of("ack"))
    answers.insert(ack.json["msg_id"].asString());
  EXPECT_EQ(answers, (std::multiset<std::string>{"to-upper-bob", "to-nobody", "after"}));
  EXPECT_EQ(bob.CountLines("receive "), 2u);
  auto* talk = server_.find_service<testing_support::DevTalkService>();
  EXPECT_TRUE(talk->offline("nobody").empty());
  EXPECT_TRUE(talk->offline("bob").empty());
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty())
      parts.push_back(part);
  return parts;
}

// Bob's receiving process is killed with SIGKILL while alice's texts flow to
// it, round after round, at a random point: inside its receive callback (an
// online text's or an off-line batch's) or from this thread. A text is marked
// read at the server only once its row is in bob's history, so what the
// server forgets is never missing there: the next process is handed again
// what the killed one got without its mark-read, and its history, once bob
// has heard every text, holds every text any of his processes was handed,
// each once.
TEST_F(ChatE2E, KilledReceiverKeepsEveryTextItWasHandedInItsHistory) {
  constexpr int kRounds = 6;
  constexpr int kPerRound = 150;
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, OnAck, &acks_);
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  const std::string folder = temp_.Append("bob");
  int sent = 0;
  for (int round = 0; round < kRounds; ++round) {
    const bool in_callback = round % 2 == 0;
    const size_t kill_after = std::uniform_int_distribution<size_t>(3, kPerRound / 2)(random);
    SCOPED_TRACE("round " + std::to_string(round) + (in_callback ? ", in the callback" : ", from outside") +
                 " after " + std::to_string(kill_after));
    LoginPeer bob(folder, server_.HostSettingsJson(), "bob", "bob-token");
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitForLine("ready", nullptr));
    bob.Send("refresh");
    if (in_callback)
      bob.Send("die_at " + std::to_string(kill_after));
    std::thread killer([&] {
      if (in_callback)
        return;
      EXPECT_TRUE(testing_support::PollUntil([&] { return bob.CountLines("receive ") >= kill_after; },
                                             testing_support::kHelperProcessLimit));
      bob.Kill();
    });
    // Sent on after the kill too: those wait for bob's next process.
    for (int i = 0; i < kPerRound; ++i)
      Send(sent++, "k");
    killer.join();
    const int status = bob.WaitForExit();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  ASSERT_TRUE(AllAcked(static_cast<size_t>(sent)));

  LoginPeer bob(folder, server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  ASSERT_TRUE(bob.WaitForLine("ready", nullptr));
  bob.Send("expect " + std::to_string(sent));
  ASSERT_TRUE(bob.WaitForLine("complete ", nullptr));
  bob.Send("history alice");
  std::string line;
  ASSERT_TRUE(bob.WaitForLine("history ", &line));
  const std::vector<std::string> fields = Split(line, ' ');
  ASSERT_FALSE(fields.empty()) << line;
  const std::vector<std::string> rows = Split(fields.size() > 1 ? fields[1] : "", ',');
  const std::set<std::string> stored(rows.begin(), rows.end());
  EXPECT_EQ(rows.size(), stored.size()) << "a text is stored twice";
  // Every text any of bob's processes was handed (kept as it was handed).
  std::ifstream heard(folder + "/data.heard");
  size_t handed = 0;
  std::vector<std::string> missing;
  for (std::string id; std::getline(heard, id);) {
    if (id.empty())
      continue;
    ++handed;
    if (!stored.count(id))
      missing.push_back(id);
  }
  EXPECT_EQ(handed, static_cast<size_t>(sent));
  EXPECT_TRUE(missing.empty()) << missing.size() << " handed texts are missing from the history, the first "
                               << missing.front();
  EXPECT_EQ(stored.size(), static_cast<size_t>(sent));
  yub_talk_reg_ack_cb(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace receive_test
