// Message ids that are not UTF-8 text: every text the host gets back is JSON,
// which cannot carry such an id unchanged, so the host could never name that
// message again. From the host they are refused before anything is stored or
// sent; from the server such a message, or one whose sender or receiver is
// such an id, is dropped, and settled with it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <future>
#include <memory>
#include <string>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_hostile/id_text_rows.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_talk.h"

namespace hostile_test {
namespace {

using testing_support::DevNotifyService;
using testing_support::DevTalkService;
using testing_support::LoginHost;
using testing_support::WireBag;

void RecordAck(const char* text, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("ack", text);
}
void RecordReceive(const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("receive", json);
}
void RecordInsert(int res_code, const char*, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("insert", std::to_string(res_code).c_str());
}

// The message JSON a host writes, the id's bytes as they are.
std::string TextMessage(const std::string& id) {
  return R"({"msg_type":0,"to_type":0,"to_accid":"bob","msg_body":"hi","client_msg_id":")" + id + "\"}";
}

bool Stored(const std::string& id) {
  auto found = std::make_shared<std::promise<bool>>();
  yub::MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
      id, [found](int32_t, const yub::service::MsgLog& row) { found->set_value(!row.uuid.empty()); });
  return found->get_future().get();
}

class MessageIdTextE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }

  bool StartAs(const std::string& account) {
    if (!InitWithServer(R"({"caching_markread_enabled": false, "enable_markread_after_save_db_": false})"))
      return false;
    yub_talk_reg_ack_cb(nullptr, RecordAck, &host_);
    yub_talk_reg_receive_cb(nullptr, RecordReceive, &host_);
    if (!host_.LoginAndWait(account))
      return false;
    // Pushes of a test come after the login's sync.
    return server_.WaitFor([&] { return !server_.service<testing_support::DevSyncService>()->syncs().empty(); });
  }

  LoginHost host_;
};

TEST_F(MessageIdTextE2E, FromTheHostRefusedBeforeAnythingIsStoredOrSent) {
  ASSERT_TRUE(StartAs("alice"));
  size_t refused = 0;
  for (const char* id : kNotText) {
    SCOPED_TRACE(id);
    yub_talk_send_msg(TextMessage(id).c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(host_.WaitForCount("ack", ++refused));
    EXPECT_EQ(host_.of("ack").back().json["rescode"].asInt(), 414);
    yub_msglog_insert_msglog_async("bob", TextMessage(id).c_str(), false, nullptr, RecordInsert, &host_);
    ASSERT_TRUE(host_.WaitForCount("insert", refused));
    EXPECT_EQ(host_.of("insert").back().text, "414");
    EXPECT_FALSE(Stored(id));
  }
  EXPECT_TRUE(server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg).empty());

  // A text id goes as ever, and comes back exactly as it was given.
  const std::string text_id = "\xc3\xa9t\xc3\xa9-\xe4\xb8\xad";
  yub_talk_send_msg(TextMessage(text_id).c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(host_.WaitForCount("ack", refused + 1));
  EXPECT_EQ(host_.of("ack").back().json["rescode"].asInt(), 200);
  EXPECT_EQ(host_.of("ack").back().json["msg_id"].asString(), text_id);
  EXPECT_TRUE(Stored(text_id));
}

// Each id the host names a message, its sender or its session by: the
// message id (11), the sender (2) and the receiver (1: the peer or the team).
TEST_F(MessageIdTextE2E, FromTheServerDroppedAndSettled) {
  ASSERT_TRUE(StartAs("bob"));
  uint64_t key = 7000;
  const auto push = [&](uint32_t tag, const std::string& text) {
    WireBag msg;
    msg[0] = "0";
    msg[1] = "bob";
    msg[2] = "alice";
    msg[7] = std::to_string(1700000000000 + key);
    msg[8] = "0";
    msg[9] = "hi";
    msg[11] = "id-" + std::to_string(key);
    msg[12] = std::to_string(++key);
    msg[109] = "1";
    msg[tag] = text;
    server_.service<DevNotifyService>()->PushKeyed(
        server_, "bob", key,
        testing_support::DevPushFrame(DevTalkService::kSid, DevTalkService::kReceiveMsgPush,
                                      testing_support::WriteBag(msg)));
    return key;
  };
  size_t sent = 0;
  for (const uint32_t tag : {11u, 2u, 1u}) {
    for (const char* text : kNotText) {
      SCOPED_TRACE(std::to_string(tag) + " " + text);
      const uint64_t dropped = push(tag, text);
      const std::string next = "next-" + std::to_string(key);
      push(11, next);
      ++sent;
      ASSERT_TRUE(host_.WaitFor("receive", [&](const Json::Value& json) {
        return json["content"]["client_msg_id"].asString() == next;
      }));
      // Settled with the server, so it does not come again at the next sync.
      ASSERT_TRUE(server_.WaitFor([&] { return server_.service<DevNotifyService>()->MarkCount(dropped) == 1; }));
      EXPECT_FALSE(Stored(tag == 11 ? text : "id-" + std::to_string(dropped - 1)));
    }
  }
  // Only the messages with text ids reached the host, exactly as the server
  // sent them.
  EXPECT_EQ(host_.of("receive").size(), sent);
  for (const auto& notice : host_.of("receive")) {
    EXPECT_EQ(notice.json["content"]["client_msg_id"].asString().rfind("next-", 0), 0u);
    EXPECT_EQ(notice.json["content"]["from_id"].asString(), "alice");
    EXPECT_EQ(notice.json["content"]["to_accid"].asString(), "bob");
  }
}

}  // namespace
}  // namespace hostile_test
