// The answers a plain clean-up gives the texts it cut short on their way (on
// the core thread as it refuses those still queued there, or on the clean-up's
// own thread), against the development messaging server: a host that sends a
// text again inside each 20000 it hears has that text refused unanswered, as
// inside the door's own answers, while every text sent before the clean-up is
// answered once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <json/json.h>

#include "extension/json/json_reader.h"
#include "support/round_limit.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"

namespace {

using testing_support::RoundLimit;

constexpr int kRounds = 10;
// Texts sent just before each clean-up: many are still on their way.
constexpr int kTexts = 2000;
constexpr auto kRoundLimit = std::chrono::seconds(120);

std::string TextMessage(const std::string& id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  msg["msg_body"] = "x";
  return msg.toStyledString();
}

// What each text heard, and the texts sent again inside a 20000.
class Heard {
 public:
  void Add(const std::string& id, int code) {
    std::lock_guard<std::mutex> hold(lock_);
    ++counts_[id];
    if (code == 20000)
      ++cut_short_;
  }
  int count(const std::string& id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = counts_.find(id);
    return found == counts_.end() ? 0 : found->second;
  }
  // Answers heard by the texts sent again.
  int again_answers() {
    std::lock_guard<std::mutex> hold(lock_);
    int answers = 0;
    for (const auto& entry : counts_) {
      if (!entry.first.empty() && entry.first.back() == '+')
        answers += entry.second;
    }
    return answers;
  }
  int cut_short() {
    std::lock_guard<std::mutex> hold(lock_);
    return cut_short_;
  }
  std::atomic<int> sent_again{0};

 private:
  std::mutex lock_;
  std::map<std::string, int> counts_;
  int cut_short_ = 0;
};

// Sends each text that hears 20000 again, once.
void OnAckSendingAgain(const char* text, const void* user_data) {
  Json::Value ack;
  (void)base::extension::ParseJson(text ? text : "", ack);
  if (!ack.isObject())
    return;
  auto* heard = static_cast<Heard*>(const_cast<void*>(user_data));
  const std::string id = ack["msg_id"].asString();
  const int code = ack["rescode"].asInt();
  heard->Add(id, code);
  if (code != 20000 || (!id.empty() && id.back() == '+'))
    return;
  heard->sent_again.fetch_add(1);
  yub_talk_send_msg(TextMessage(id + "+").c_str(), nullptr, nullptr, nullptr);
}

class PlainCleanupAnswersE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }
};

TEST_F(PlainCleanupAnswersE2E, ATextSentInsideAny20000ItGivesAnswersNothing) {
  int cut_short = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RoundLimit limit("plain clean-up answers, round " + std::to_string(round), kRoundLimit);
    // Not logged in: the plain clean-up goes ahead.
    ASSERT_TRUE(InitWithServer());
    Heard& heard = NewSink<Heard>();
    yub_talk_reg_ack_cb(nullptr, OnAckSendingAgain, &heard);
    const std::string prefix = "r" + std::to_string(round) + "-";
    for (int i = 0; i < kTexts; ++i)
      yub_talk_send_msg(TextMessage(prefix + std::to_string(i)).c_str(), nullptr, nullptr, nullptr);
    yub_client_cleanup(nullptr);
    // Everything owed was answered before the clean-up returned.
    for (int i = 0; i < kTexts; ++i) {
      const int count = heard.count(prefix + std::to_string(i));
      if (count != 1) {
        ADD_FAILURE() << "text " << i << " answered " << count << " times";
        break;
      }
    }
    EXPECT_EQ(heard.again_answers(), 0)
        << "of " << heard.sent_again.load() << " texts sent again inside a 20000 of the clean-up";
    cut_short += heard.cut_short();
  }
  // The clean-ups did cut texts short.
  EXPECT_GT(cut_short, 0);
}

}  // namespace
