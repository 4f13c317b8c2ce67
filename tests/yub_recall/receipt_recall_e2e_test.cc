// Recall, read receipts and session read acks through the C interface against
// the development messaging server. The peer's side (its receipts, recall
// notices and other devices' acks) is pushed by the server directly.
#include <gtest/gtest.h>
#include <json/json.h>

#include <future>
#include <memory>
#include <string>

#include "devserver/dev_receipt_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_session.h"
#include "yub_sdk/yub_talk.h"

namespace recall_test {
namespace {

using testing_support::DevPushFrame;
using testing_support::DevReceiptService;
using testing_support::DevTalkService;
using testing_support::LoginHost;
using testing_support::WireBag;

LoginHost* HostOf(const void* user_data) { return static_cast<LoginHost*>(const_cast<void*>(user_data)); }

// A result as one JSON text: {"code", "result"} (result null when empty).
std::string CodeAndResult(int code, const char* result) {
  const std::string text = result ? result : "";
  return "{\"code\":" + std::to_string(code) + ",\"result\":" + (text.empty() ? "null" : text) + "}";
}

void RecordAck(const char* text, const void* user_data) { HostOf(user_data)->Add("ack", text); }
void RecordRecall(int code, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("recall", CodeAndResult(code, result).c_str());
}
void RecordRecallNotice(int code, const char* result, const char* ext, const void* user_data) {
  EXPECT_EQ(ext, nullptr);
  HostOf(user_data)->Add("recall_notice", CodeAndResult(code, result).c_str());
}
void RecordReceipt(int code, const char* result, const char* ext, const void* user_data) {
  EXPECT_EQ(ext, nullptr);
  HostOf(user_data)->Add("receipt", CodeAndResult(code, result).c_str());
}
void RecordStatusChanged(int code, const char* result, const char* ext, const void* user_data) {
  EXPECT_EQ(ext, nullptr);
  HostOf(user_data)->Add("status", CodeAndResult(code, result).c_str());
}
void RecordSessionChange(int code, const char* result, int, const char*, const void* user_data) {
  HostOf(user_data)->Add("session", CodeAndResult(code, result).c_str());
}
void RecordInsert(int code, const char*, const char*, const void* user_data) {
  HostOf(user_data)->Add("insert", CodeAndResult(code, "").c_str());
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::string TextMessage(const std::string& id, const std::string& to) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = to;
  msg["client_msg_id"] = id;
  msg["msg_body"] = "hello " + to;
  return Compact(msg);
}

// A message of `from` to alice, as the receiving road would have stored it.
std::string ReceivedMessage(const std::string& id, const std::string& from, int64_t time) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "alice";
  msg["from_id"] = from;
  msg["client_msg_id"] = id;
  msg["msg_body"] = "from " + from;
  msg["time"] = Json::Int64(time);
  msg["push_need_badge"] = 1;
  msg["log_status"] = 1;
  return Compact(msg);
}

yub::service::MsgLog StoredRow(const std::string& id) {
  auto found = std::make_shared<std::promise<yub::service::MsgLog>>();
  yub::MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
      id, [found](int32_t, const yub::service::MsgLog& row) { found->set_value(row); });
  return found->get_future().get();
}

WireBag Bag(const std::string& body) {
  testing_support::WireReader reader(body);
  return testing_support::ReadBag(reader);
}

std::function<bool(const Json::Value&)> Any() {
  return [](const Json::Value&) { return true; };
}

class ReceiveE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }

  bool StartAsAlice() { return InitAndRegister() && host_.LoginAndWait("alice"); }

  bool InitAndRegister() {
    if (!InitWithServer())
      return false;
    yub_talk_reg_ack_cb(nullptr, RecordAck, &host_);
    yub_talk_reg_recall_msg_cb(nullptr, RecordRecallNotice, &host_);
    yub_msglog_reg_status_changed_cb(nullptr, RecordStatusChanged, &host_);
    yub_session_reg_change_cb(nullptr, RecordSessionChange, &host_);
    return true;
  }

  // Sends a text to `to` and answers the ack's time.
  uint64_t SendAndWait(const std::string& id, const std::string& to) {
    yub_talk_send_msg(TextMessage(id, to).c_str(), nullptr, nullptr, nullptr);
    uint64_t time = 0;
    EXPECT_TRUE(host_.WaitFor("ack", [&](const Json::Value& ack) {
      if (ack["msg_id"].asString() != id)
        return false;
      time = ack["msg_timetag"].asUInt64();
      return true;
    }));
    return time;
  }

  void InsertReceived(const std::string& id, const std::string& from, int64_t time) {
    const size_t before = host_.of("insert").size();
    yub_msglog_insert_msglog_async(from.c_str(), ReceivedMessage(id, from, time).c_str(), true, nullptr,
                                   RecordInsert, &host_);
    ASSERT_TRUE(host_.WaitForCount("insert", before + 1));
  }

  Json::Value Recall(const std::string& id, const std::string& notify) {
    const size_t before = host_.of("recall").size();
    Json::Value msg;
    msg["client_msg_id"] = id;
    yub_talk_recall_msg(Compact(msg).c_str(), notify.c_str(), nullptr, RecordRecall, &host_);
    EXPECT_TRUE(host_.WaitForCount("recall", before + 1));
    return host_.of("recall").back().json;
  }

  Json::Value SendReceipt(const Json::Value& msg) {
    const size_t before = host_.of("receipt").size();
    yub_msglog_send_receipt_async(Compact(msg).c_str(), nullptr, RecordReceipt, &host_);
    EXPECT_TRUE(host_.WaitForCount("receipt", before + 1));
    return host_.of("receipt").back().json;
  }

  void PushToAlice(uint8_t cid, const std::string& body) {
    ASSERT_EQ(server_.PushToAccount("alice", DevPushFrame(DevReceiptService::kSid, cid, body)), 1);
  }

  size_t Requests(uint8_t cid) { return server_.requests(DevReceiptService::kSid, cid).size(); }

  LoginHost host_;
};

TEST_F(ReceiveE2E, Recall) {
  ASSERT_TRUE(StartAsAlice());

  // A message the server acknowledged is recalled through it.
  const uint64_t sent_time = SendAndWait("m1", "bob");
  const Json::Value recalled = Recall("m1", "gone");
  EXPECT_EQ(recalled["code"].asInt(), 200);
  ASSERT_EQ(recalled["result"].size(), 1u);
  const Json::Value& item = recalled["result"][0];
  EXPECT_EQ(item["msg_id"].asString(), "m1");
  EXPECT_EQ(item["to_id"].asString(), "bob");
  EXPECT_EQ(item["from_id"].asString(), "alice");
  EXPECT_EQ(item["operator_id"].asString(), "alice");
  EXPECT_EQ(item["notify"].asString(), "gone");
  EXPECT_EQ(item["to_type"].asInt(), 0);
  EXPECT_EQ(item["time"].asUInt64(), sent_time);
  EXPECT_EQ(item["feature"].asInt(), 0);
  EXPECT_TRUE(item["msg_exist"].asBool());
  const auto requests = server_.requests(DevReceiptService::kSid, DevReceiptService::kRecallMsg);
  ASSERT_EQ(requests.size(), 1u);
  WireBag tags = Bag(requests[0].body);
  EXPECT_EQ(tags[1], "7");
  EXPECT_EQ(tags[2], "bob");
  EXPECT_EQ(tags[3], "alice");
  EXPECT_EQ(tags[10], "m1");
  EXPECT_EQ(tags[11], StoredRow("m1").backup_ext1);
  EXPECT_EQ(tags[1002], R"({"srcFromAccount":"alice"})");
  EXPECT_EQ(StoredRow("m1").msg_status, 3);

  // One the server never acknowledged is answered here: 10508, nothing sent,
  // the row kept.
  server_.Refuse(DevTalkService::kSid, DevTalkService::kSendMsg, 500, 1);
  SendAndWait("m2", "bob");
  const Json::Value unsent = Recall("m2", "");
  EXPECT_EQ(unsent["code"].asInt(), 10508);
  EXPECT_EQ(unsent["result"][0]["msg_id"].asString(), "m2");
  EXPECT_EQ(unsent["result"][0]["time"].asInt(), 0);
  EXPECT_EQ(Requests(DevReceiptService::kRecallMsg), 1u);
  EXPECT_EQ(StoredRow("m2").msg_status, 5);

  // Not JSON, no id, unknown message: each caller hears back.
  yub_talk_recall_msg("not json", "", nullptr, RecordRecall, &host_);
  EXPECT_EQ(host_.of("recall").back().json["code"].asInt(), 414);
  EXPECT_EQ(Recall("", "")["code"].asInt(), 10414);
  EXPECT_EQ(Recall("never-stored", "")["code"].asInt(), 414);

  // A recall by bob of his message to alice: a notice naming another
  // session (carol as sender) must not touch it, bob's own notice does.
  InsertReceived("b1", "bob", 1000);
  WireBag forged{{0, "2000"}, {1, "7"}, {2, "alice"}, {3, "carol"}, {6, "71"}, {10, "b1"}, {14, "1000"}, {16, "carol"}};
  PushToAlice(DevReceiptService::kRecallPush, testing_support::WriteBag(forged));
  WireBag elsewhere = forged;  // bob, but for a session of dave's
  elsewhere[2] = "dave";
  elsewhere[3] = "bob";
  elsewhere[6] = "70";
  PushToAlice(DevReceiptService::kRecallPush, testing_support::WriteBag(elsewhere));
  WireBag notice = forged;
  notice[3] = "bob";
  notice[6] = "72";
  notice[15] = "Bob";
  notice[16] = "bob";
  PushToAlice(DevReceiptService::kRecallPush, testing_support::WriteBag(notice));
  ASSERT_TRUE(host_.WaitFor("recall_notice", Any()));
  const auto notices = host_.of("recall_notice");
  ASSERT_EQ(notices.size(), 1u);  // the forged notice was skipped, not reported
  EXPECT_EQ(notices[0].json["code"].asInt(), 200);
  ASSERT_EQ(notices[0].json["result"].size(), 1u);
  const Json::Value& pushed = notices[0].json["result"][0];
  EXPECT_EQ(pushed["msg_id"].asString(), "b1");
  EXPECT_EQ(pushed["from_id"].asString(), "bob");
  EXPECT_EQ(pushed["from_nick"].asString(), "Bob");
  EXPECT_EQ(pushed["msg_time"].asUInt64(), 1000u);
  EXPECT_EQ(pushed["feature"].asInt(), 0);
  EXPECT_EQ(StoredRow("b1").msg_status, 3);
  EXPECT_TRUE(ReadMainLog().find("Recall notice of b1 to alice#0 from carol does not match") != std::string::npos);

  // A repeated notice of a recalled message is neither reported nor applied.
  notice[6] = "73";
  PushToAlice(DevReceiptService::kRecallPush, testing_support::WriteBag(notice));
  InsertReceived("b2", "bob", 1100);
  WireBag second = notice;
  second[6] = "74";
  second[10] = "b2";
  PushToAlice(DevReceiptService::kRecallPush, testing_support::WriteBag(second));
  ASSERT_TRUE(host_.WaitForCount("recall_notice", 2));
  EXPECT_EQ(host_.of("recall_notice").size(), 2u);
  EXPECT_EQ(host_.of("recall_notice")[1].json["result"][0]["msg_id"].asString(), "b2");
}

TEST_F(ReceiveE2E, AnsweredBeforeLogin) {
  // No history store and no talk service yet: each caller still hears back.
  ASSERT_TRUE(InitAndRegister());
  EXPECT_EQ(Recall("m1", "")["code"].asInt(), 20001);
  Json::Value received;
  received["to_type"] = 0;
  received["from_id"] = "bob";
  received["client_msg_id"] = "b1";
  const Json::Value receipt = SendReceipt(received);
  EXPECT_EQ(receipt["code"].asInt(), 20001);
  EXPECT_EQ(Compact(receipt["result"]), R"([{"talk_id":"bob"}])");
  EXPECT_FALSE(yub_msglog_query_receipt_sent(Compact(received).c_str()));
  Cleanup();
  // Once cleaned up the library is not there: both calls return at once and
  // answer nothing (counted once the same calls of a new start were answered).
  Json::Value msg;
  msg["client_msg_id"] = "m1";
  yub_talk_recall_msg(Compact(msg).c_str(), "", nullptr, RecordRecall, &host_);
  yub_msglog_send_receipt_async(Compact(received).c_str(), nullptr, RecordReceipt, &host_);
  ASSERT_TRUE(InitAndRegister());
  EXPECT_EQ(Recall("m1", "")["code"].asInt(), 20001);
  EXPECT_EQ(SendReceipt(received)["code"].asInt(), 20001);
  EXPECT_EQ(host_.of("recall").size(), 2u);
  EXPECT_EQ(host_.of("receipt").size(), 2u);
}

TEST_F(ReceiveE2E, Receipts) {
  ASSERT_TRUE(StartAsAlice());

  // A receipt for bob's message goes out once; the server's read time is kept.
  Json::Value received;
  received["to_type"] = 0;
  received["from_id"] = "bob";
  received["client_msg_id"] = "b9";
  received["time"] = 1000;
  EXPECT_FALSE(yub_msglog_query_receipt_sent(Compact(received).c_str()));
  const Json::Value first = SendReceipt(received);
  EXPECT_EQ(first["code"].asInt(), 200);
  const Json::Value& answer = first["result"][0];
  EXPECT_EQ(answer["talk_id"].asString(), "bob");
  EXPECT_EQ(answer["status"].asInt(), 2);
  const int64_t read_time = answer["msg_timetag"].asInt64();
  EXPECT_GE(read_time, 1000);
  ASSERT_EQ(Requests(DevReceiptService::kSendReceipt), 1u);
  WireBag tags = Bag(server_.requests(DevReceiptService::kSid, DevReceiptService::kSendReceipt)[0].body);
  EXPECT_EQ(tags[1], "bob");
  EXPECT_EQ(tags[11], "b9");
  EXPECT_TRUE(yub_msglog_query_receipt_sent(Compact(received).c_str()));

  // The same message again is answered here, without the server.
  const Json::Value repeat = SendReceipt(received);
  EXPECT_EQ(repeat["code"].asInt(), 200);
  EXPECT_EQ(Compact(repeat["result"]), R"([{"talk_id":"bob"}])");
  EXPECT_EQ(Requests(DevReceiptService::kSendReceipt), 1u);

  // Team messages and texts that are not objects are refused here.
  Json::Value team = received;
  team["to_type"] = 1;
  EXPECT_EQ(SendReceipt(team)["code"].asInt(), 10414);
  EXPECT_EQ(Compact(host_.of("receipt").back().json["result"]), R"([{"talk_id":""}])");

  // Bob reads alice's message: its status becomes 7 (read by the peer).
  const uint64_t sent_time = SendAndWait("m5", "bob");
  Json::Value sent;
  sent["to_accid"] = "bob";
  sent["time"] = Json::UInt64(sent_time);
  EXPECT_FALSE(yub_msglog_query_be_readed(Compact(sent).c_str()));
  const uint64_t tag = sent_time + 10;
  PushToAlice(DevReceiptService::kReceiptPush,
              testing_support::WriteBag({{2, "bob"}, {7, std::to_string(tag)}, {11, "m5"}}));
  ASSERT_TRUE(host_.WaitForCount("status", 1));
  Json::Value status = host_.of("status")[0].json;
  EXPECT_EQ(status["code"].asInt(), 200);
  EXPECT_EQ(Compact(status["result"]),
            R"([{"msg_timetag":)" + std::to_string(sent_time) + R"(,"status":7,"talk_id":"bob"}])");
  EXPECT_TRUE(yub_msglog_query_be_readed(Compact(sent).c_str()));

  // A stale receipt is dropped; one for a message not in the history keeps
  // the stored read time instead of lowering it.
  PushToAlice(DevReceiptService::kReceiptPush,
              testing_support::WriteBag({{2, "bob"}, {7, std::to_string(tag - 5)}, {11, "m5"}}));
  PushToAlice(DevReceiptService::kReceiptPush,
              testing_support::WriteBag({{2, "bob"}, {7, std::to_string(tag + 10)}, {11, "unknown"}}));
  ASSERT_TRUE(host_.WaitForCount("status", 2));
  EXPECT_EQ(host_.of("status").size(), 2u);
  EXPECT_EQ(host_.of("status")[1].json["result"][0]["msg_timetag"].asUInt64(), sent_time);
  EXPECT_TRUE(yub_msglog_query_be_readed(Compact(sent).c_str()));
}

// Bob's session as it stands once the row of `msg_time` reached it. The
// history answers an insert before the session thread has counted it, and
// the host keeps every notice, so a count alone can match an older one
// (b1's unread 1 for b3's): a push made on that match overtakes the update.
std::function<bool(const Json::Value&)> BobSession(int64_t msg_time, int unread) {
  return [msg_time, unread](const Json::Value& json) {
    return json["result"]["id"].asString() == "bob" && json["result"]["msg_time"].asInt64() == msg_time &&
           json["result"]["unread_count"].asInt() == unread;
  };
}

TEST_F(ReceiveE2E, SessionAcks) {
  ASSERT_TRUE(StartAsAlice());

  // Another device of alice read bob's session up to 2000.
  InsertReceived("b1", "bob", 1000);
  InsertReceived("b2", "bob", 2000);
  ASSERT_TRUE(host_.WaitFor("session", BobSession(2000, 2)));
  std::string ack;
  ack.push_back('\0');
  testing_support::PutVarStr(&ack, "bob");
  testing_support::PutU64(&ack, 2000);
  PushToAlice(DevReceiptService::kSessionAckPush, ack);
  ASSERT_TRUE(host_.WaitFor("session", [](const Json::Value& json) {
    return json["result"]["id"].asString() == "bob" && json["result"]["unread_count"].asInt() == 0;
  }));
  Json::Value received;
  received["from_id"] = "bob";
  received["time"] = 2000;
  EXPECT_TRUE(yub_msglog_query_receipt_sent(Compact(received).c_str()));

  // The sync list: one-to-one and team acks with the time tag.
  InsertReceived("b3", "bob", 3000);
  ASSERT_TRUE(host_.WaitFor("session", BobSession(3000, 1)));
  std::string list;
  testing_support::PutVarint(&list, 1);
  testing_support::PutVarStr(&list, "bob");
  testing_support::PutU64(&list, 3000);
  testing_support::PutVarint(&list, 0);
  testing_support::PutU64(&list, 77);
  PushToAlice(205, list);
  ASSERT_TRUE(host_.WaitFor("session", [](const Json::Value& json) {
    return json["result"]["id"].asString() == "bob" && json["result"]["unread_count"].asInt() == 0 &&
           json["result"]["msg_time"].asInt64() == 3000;
  }));
  received["time"] = 3000;
  EXPECT_TRUE(yub_msglog_query_receipt_sent(Compact(received).c_str()));

  // Reading a session here tells the server (and so the other devices).
  InsertReceived("b4", "bob", 4000);
  ASSERT_TRUE(host_.WaitFor("session", BobSession(4000, 1)));
  yub_session_set_unread_count_zero_async(0, "bob", nullptr, nullptr, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return Requests(DevReceiptService::kSessionAck) == 1; }));
  const std::string body = server_.requests(DevReceiptService::kSid, DevReceiptService::kSessionAck)[0].body;
  testing_support::WireReader reader(body);
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_EQ(reader.VarStr(), "bob");
  EXPECT_EQ(reader.U64(), 4000u);
}

}  // namespace
}  // namespace recall_test
