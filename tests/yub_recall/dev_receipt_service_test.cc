// The development server's receipt, recall and session-ack relay, against a
// context that records what it pushes to which connection.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_receipt_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {
namespace {

// Stands in for the server around the relay. Pushes are kept in call order and reported as
// delivered; dropping, collecting a sync and looking up other services do nothing.
class RecordingContext : public DevServerContext {
 public:
  const DevAccounts& accounts() const override { return accounts_; }
  DevSessions& sessions() override { return sessions_; }
  bool PushTo(int connection, const LoopbackFrame& frame) override {
    pushes.emplace_back(connection, frame);
    return true;
  }
  void Drop(int) override {}
  void CollectSync(const DevSyncRequest&, std::vector<LoopbackFrame>*) override {}
  DevService* service(uint8_t) override { return nullptr; }

  // Opens a session for the account. Calling it again with another connection gives the same
  // account a second device.
  void Online(int connection, const std::string& account) {
    DevClient client;
    client.connection = connection;
    client.account = account;
    sessions_.Add(client);
  }

  std::vector<std::pair<int, LoopbackFrame>> pushes;

 private:
  DevAccounts accounts_;
  DevSessions sessions_;
};

// The connection tells the service who is asking: a request from connection 3 counts as bob's,
// whatever its body says.
LoopbackFrame Request(int connection, uint8_t cid, std::string body) {
  LoopbackFrame frame;
  frame.sid = DevReceiptService::kSid;
  frame.cid = cid;
  frame.ser = 9;
  frame.connection = connection;
  frame.body = std::move(body);
  return frame;
}

WireBag Bag(const std::string& body) {
  WireReader reader(body);
  return ReadBag(reader);
}

class DevReceiptRelay : public ::testing::Test {
 protected:
  // No session is opened for carol, which lets a later test address an account that is offline.
  void SetUp() override {
    context_.Online(1, "alice");
    context_.Online(2, "alice");  // another device of alice
    context_.Online(3, "bob");
  }
  RecordingContext context_;
  DevReceiptService service_;
};

TEST_F(DevReceiptRelay, ReceiptGoesToTheSender) {
  const LoopbackAction answer =
      service_.OnRequest(context_, Request(3, DevReceiptService::kSendReceipt, WriteBag({{1, "alice"}, {11, "m1"}})));
  EXPECT_EQ(answer.res, 200);
  const WireBag recorded = Bag(answer.body);
  // The answer returns the receipt as the server recorded it, to be compared with the pushed
  // copies.
  EXPECT_EQ(recorded.at(11), "m1");
  ASSERT_EQ(context_.pushes.size(), 2u);  // both of alice's clients
  for (const auto& push : context_.pushes) {
    // Connection 3 sent the receipt and gets its result in the answer, not as a push.
    EXPECT_NE(push.first, 3);
    EXPECT_EQ(push.second.cid, DevReceiptService::kReceiptPush);
    const WireBag pushed = Bag(push.second.body);
    // The request held just tags 1 and 11, so the server added the sender from the session.
    EXPECT_EQ(pushed.at(2), "bob");
    // Answer and push must agree on this tag, which the server filled in, so that both sides hold
    // the same value.
    EXPECT_EQ(pushed.at(7), recorded.at(7));
    EXPECT_EQ(pushed.at(11), "m1");
  }
  // Without tag 1 the receipt has no recipient and is refused.
  EXPECT_EQ(service_.OnRequest(context_, Request(3, DevReceiptService::kSendReceipt, WriteBag({{11, "m1"}}))).res,
            414);
}

TEST_F(DevReceiptRelay, RecallGoesToThePeerAndTheOtherDevices) {
  const WireBag recall{{0, "1000"}, {1, "7"}, {2, "bob"}, {3, "alice"}, {10, "m1"}, {11, "1001"}, {16, "alice"},
                       {1002, R"({"srcFromAccount":"alice"})"}};
  EXPECT_EQ(service_.OnRequest(context_, Request(1, DevReceiptService::kRecallMsg, WriteBag(recall))).res, 200);
  // Three clients are online, but connection 1 made the request and gets no push, which leaves
  // two. The checks below also fix the order, the peer before the own devices.
  ASSERT_EQ(context_.pushes.size(), 2u);
  EXPECT_EQ(context_.pushes[0].first, 3);  // bob
  EXPECT_EQ(context_.pushes[1].first, 2);  // alice's other device
  const WireBag notice = Bag(context_.pushes[0].second.body);
  EXPECT_EQ(context_.pushes[0].second.cid, DevReceiptService::kRecallPush);
  EXPECT_EQ(notice.at(3), "alice");
  EXPECT_EQ(notice.at(10), "m1");
  // The value "1000" went in under tag 0 and comes out under tag 14.
  EXPECT_EQ(notice.at(14), "1000");
  // The request had no tag 6, so the server supplies it; the test asks just that it is not empty.
  EXPECT_FALSE(notice.at(6).empty());
  // Tag 1002 was in the request but must not be passed on to the recipient.
  EXPECT_EQ(notice.count(1002), 0u);

  // Nobody but the sender recalls a one-to-one message.
  context_.pushes.clear();
  // The same body, still naming alice under tag 3, now comes from bob's connection. The refusal
  // shows that the session decides, not the body.
  EXPECT_EQ(service_.OnRequest(context_, Request(3, DevReceiptService::kRecallMsg, WriteBag(recall))).res, 403);
  EXPECT_TRUE(context_.pushes.empty());
}

TEST_F(DevReceiptRelay, SessionAckGoesToTheOtherDevices) {
  // The length is given because a plain "\0" would convert to an empty string. A type byte, a
  // length-prefixed id and a 64-bit number make up the body.
  std::string ack("\0", 1);
  PutVarStr(&ack, "bob");
  PutU64(&ack, 77);
  EXPECT_EQ(service_.OnRequest(context_, Request(1, DevReceiptService::kSessionAck, ack)).res, 200);
  ASSERT_EQ(context_.pushes.size(), 1u);
  EXPECT_EQ(context_.pushes[0].first, 2);
  EXPECT_EQ(context_.pushes[0].second.cid, DevReceiptService::kSessionAckPush);
  // The ack is relayed byte for byte.
  EXPECT_EQ(context_.pushes[0].second.body, ack);
  // A short body is refused.
  EXPECT_EQ(service_.OnRequest(context_, Request(1, DevReceiptService::kSessionAck, "\0")).res, 414);
}

TEST_F(DevReceiptRelay, MissedPushesArriveAtTheNextSync) {
  // carol has nobody online: bob's receipt and alice's recall wait for her.
  EXPECT_EQ(service_.OnRequest(context_, Request(3, DevReceiptService::kSendReceipt,
                                                 WriteBag({{1, "carol"}, {11, "c1"}})))
                .res,
            200);
  const WireBag recall{{0, "5"}, {1, "7"}, {2, "carol"}, {10, "m9"}, {1002, R"({"srcFromAccount":"alice"})"}};
  EXPECT_EQ(service_.OnRequest(context_, Request(1, DevReceiptService::kRecallMsg, WriteBag(recall))).res, 200);
  // Type byte 1 here, with the team's id as text, where the one-to-one ack above began with 0.
  std::string ack("\1", 1);
  PutVarStr(&ack, "42");
  PutU64(&ack, 9);
  EXPECT_EQ(service_.OnRequest(context_, Request(3, DevReceiptService::kSessionAck, ack)).res, 200);

  // No tags are set, which asks for everything still waiting for carol.
  DevSyncRequest sync;
  sync.account = "carol";
  std::vector<LoopbackFrame> pushes;
  service_.OnSync(context_, sync, &pushes);
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].cid, DevReceiptService::kReceiptSyncPush);
  WireReader receipts(pushes[0].body);
  // The body is a count, that many bags and then a 64-bit tag, so the reads must keep this order.
  ASSERT_EQ(receipts.Varint(), 1u);
  EXPECT_EQ(ReadBag(receipts).at(2), "bob");
  const uint64_t receipt_tag = receipts.U64();
  EXPECT_GT(receipt_tag, 0u);
  EXPECT_EQ(pushes[1].cid, DevReceiptService::kRecallListPush);
  WireReader recalls(pushes[1].body);
  ASSERT_EQ(recalls.Varint(), 1u);
  EXPECT_EQ(ReadBag(recalls).at(10), "m9");
  // The recall list is laid out like the receipts, with one more byte after its tag.
  const uint64_t recall_tag = recalls.U64();
  EXPECT_EQ(recalls.U8(), 1);  // offline
  // With the tags it stored, carol's next sync brings nothing again.
  sync.tags = {{14, std::to_string(receipt_tag)}, {17, std::to_string(recall_tag)}};
  pushes.clear();
  service_.OnSync(context_, sync, &pushes);
  EXPECT_TRUE(pushes.empty());

  // bob's own read ack of team 42 reaches his devices at their sync.
  sync.account = "bob";
  // The tags came from carol's lists and would not fit bob's sync.
  sync.tags.clear();
  service_.OnSync(context_, sync, &pushes);
  // A single frame: the receipt and the recall addressed to carol must not show up for bob.
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].cid, DevReceiptService::kSessionAckSyncPush);
  WireReader acks(pushes[0].body);
  // Two lists follow each other. The first is empty; the second has one pair, where the id sent as
  // the text "42" comes back as a 64-bit number.
  EXPECT_EQ(acks.Varint(), 0u);
  ASSERT_EQ(acks.Varint(), 1u);
  EXPECT_EQ(acks.U64(), 42u);
  EXPECT_EQ(acks.U64(), 9u);
}

}  // namespace
}  // namespace testing_support
