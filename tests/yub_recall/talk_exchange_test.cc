// The talk service's receipts, recall notices, session acks and server-side
// requests as units: request bodies byte for byte, and pushes handed to the
// service on a registered core 0 that is never started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core/link_frame.h"
#include "core/core/service_id.h"
#include "extension/memory/packet.h"
#include "devserver/link/loopback_wire.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"
#include "yub_service/service/talk/talk_service.h"

namespace yub {
namespace service {
namespace {

using testing_support::PutU32;
using testing_support::PutU64;
using testing_support::PutVarint;
using testing_support::PutVarStr;

// Marshals a body through the same Pack interface that the requests implement and copies out the
// raw bytes. The copy takes an explicit size because the bodies hold zero bytes, for instance in
// each 64-bit number, and a C string would end at the first one.
std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

// Type goes under tag 0 and id under tag 1, both as text.
base::core::Property Session(const std::string& type, const std::string& id) {
  base::core::Property session;
  session.put_string(0, type);
  session.put_string(1, id);
  return session;
}

TEST(TalkExchangeWire, RequestBodies) {
  DeleteSessionRequest deletion;
  // One session of each kind the encoding tells apart: type "0" becomes "p2p|a" and "1" becomes
  // "team|7". Type "2" has no prefix and is written as an empty string, yet it keeps its place, so
  // the leading count of 3 still matches the strings that follow.
  deletion.sessions = {Session("0", "a"), Session("1", "7"), Session("2", "x")};
  std::string expected;
  PutVarint(&expected, 3);
  PutVarStr(&expected, "p2p|a");
  PutVarStr(&expected, "team|7");
  PutVarStr(&expected, "");
  EXPECT_EQ(Bytes(deletion), expected);

  TalkRoamingMsgsRequest page;
  page.session_id = "bob";
  page.query.from_time = 1;
  page.query.end_time = 2;
  page.query.end_msg_id = 3;
  page.query.limit_count = 20;
  page.query.reverse = true;
  std::string head;
  PutVarStr(&head, "bob");
  PutU64(&head, 1);
  PutU64(&head, 2);
  PutU64(&head, 3);
  PutU32(&head, 20);
  head.push_back('\1');
  EXPECT_EQ(Bytes(page), head);  // no type list, no count
  // The same request with types set: the earlier bytes stay as they were and the list is appended
  // as a varint count (2) and then each type as 64 bits. An empty list adds nothing at all, not
  // even a zero count.
  page.query.msg_type_list = {0, 1};
  std::string typed = head;
  PutVarint(&typed, 2);
  PutU64(&typed, 0);
  PutU64(&typed, 1);
  EXPECT_EQ(Bytes(page), typed);

  // Fields left unset still take their place on the wire: two 64-bit zeros stand between session
  // and keyword, and a zero byte closes the body.
  TalkQueryMsgsByKeywordRequest search;
  search.query.session_id = "bob";
  search.query.keyword = "hi";
  search.query.limit_count = 100;
  std::string keyword;
  PutVarStr(&keyword, "bob");
  PutU64(&keyword, 0);
  PutU64(&keyword, 0);
  PutVarStr(&keyword, "hi");
  PutU32(&keyword, 100);
  keyword.push_back('\0');
  EXPECT_EQ(Bytes(search), keyword);

  SetSessionAckRequest ack;
  ack.session_type = 1;
  ack.session_id = "t1";
  ack.read_time = 9;
  std::string ack_bytes("\1", 1);
  PutVarStr(&ack_bytes, "t1");
  PutU64(&ack_bytes, 9);
  EXPECT_EQ(Bytes(ack), ack_bytes);
}

// What the registered callbacks saw.
struct SeenAck {
  // The field order matters: the callback fills this struct by position.
  int32_t type;
  std::map<std::string, uint64_t> acks;
  uint64_t timetag;
  bool is_sync;
};
// One entry per callback call, hence per session group, with the ids in the order they were
// delivered.
struct SeenRecall {
  int32_t feature;
  std::vector<std::string> ids;
};

class TalkServiceExchanges : public ::testing::Test {
 protected:
  void SetUp() override {
    talk_ = new TalkService;
    // A fatal failure here ends SetUp and gtest skips the test body, so no test pushes into an
    // unregistered service.
    ASSERT_TRUE(core_.core()->RegisterService(talk_));
    talk_->RegisterCallback(kTalkCbReceiveSessionAck, [this](base::core::IAsynCallbackParam* param) {
      auto* ack = static_cast<SetSessionAckParam*>(param);
      // The parameter carries 200 even when the pushed frame had another result; SessionAckPushes
      // sends one with 500.
      EXPECT_EQ(ack->res_code, 200);
      acks_.push_back({ack->session_type, ack->acks, ack->timetag, ack->is_sync});
    });
    talk_->RegisterCallback(kTalkCbReceiveRecallMsg, [this](base::core::IAsynCallbackParam* param) {
      auto* notices = static_cast<ReceiveRecallMsgsParam*>(param);
      SeenRecall seen{notices->feature, {}};
      for (const base::core::Property& notice : notices->msgs)
        seen.ids.push_back(notice.get_string(kRecallTagClientMsgId));
      recalls_.push_back(seen);
    });
  }

  // Hands a frame straight to OnPacket on the calling thread and returns its result. The callbacks
  // have run by the time it returns, so tests can check acks_ and recalls_ without waiting.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    return talk_->OnPacket(frame, unpack);
  }

  // For a team notice `to` holds the team id; for a one-to-one notice it holds the receiving
  // account.
  static base::core::Property Notice(const std::string& id, int kind, const std::string& to, const std::string& from,
                                     uint64_t time) {
    base::core::Property notice;
    notice.put_uint64(kRecallTagTime, time);
    notice.put_int32(kRecallTagKind, kind);
    notice.put_string(kRecallTagTo, to);
    notice.put_string(kRecallTagFrom, from);
    notice.put_string(kRecallTagClientMsgId, id);
    return notice;
  }

  static std::string RecallList(const std::vector<base::core::Property>& notices, uint8_t feature) {
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    // The count comes first, since the reader needs it to know where the notices end and the
    // trailer starts. One feature byte closes the body and serves the whole list.
    pack.push_varint(static_cast<uint32_t>(notices.size()));
    for (const auto& notice : notices)
      notice.marshal(pack);
    pack.push_uint64(17);
    pack.push_uint8(feature);
    return std::string(pack.data(), pack.size());
  }

  // The notices in the tests use the same "me" as the own account, which decides which side of a
  // notice names its session.
  testing_support::ScopedCoreZero core_{"me"};
  TalkService* talk_ = nullptr;
  std::vector<SeenAck> acks_;
  std::vector<SeenRecall> recalls_;
};

TEST_F(TalkServiceExchanges, SessionAckPushes) {
  // The length is given explicitly because "\0" read as a C string would be empty and the type
  // byte would be lost.
  std::string single("\0", 1);
  PutVarStr(&single, "bob");
  PutU64(&single, 5);
  // Read whatever the frame's result says.
  EXPECT_EQ(Push(kTalkCidSessionAckPush, single, 500), 500);
  ASSERT_EQ(acks_.size(), 1u);
  EXPECT_EQ(acks_[0].type, 0);
  EXPECT_EQ(acks_[0].acks, (std::map<std::string, uint64_t>{{"bob", 5}}));
  EXPECT_FALSE(acks_[0].is_sync);

  // An empty one-to-one list and two team acks (one repeated: the later wins).
  std::string list;
  // Two lists in a row, one-to-one then team, followed by the time tag 99. Team ids travel as
  // 64-bit numbers and arrive as decimal text: 7→1, 8→2, 7→3 ends as {"7": 3, "8": 2}. The empty
  // first list causes no callback, so exactly one is counted.
  PutVarint(&list, 0);
  PutVarint(&list, 3);
  PutU64(&list, 7);
  PutU64(&list, 1);
  PutU64(&list, 8);
  PutU64(&list, 2);
  PutU64(&list, 7);
  PutU64(&list, 3);
  PutU64(&list, 99);
  acks_.clear();
  EXPECT_EQ(Push(kTalkCidSessionAckSyncPush, list), 200);
  ASSERT_EQ(acks_.size(), 1u);
  EXPECT_EQ(acks_[0].type, 1);
  EXPECT_EQ(acks_[0].acks, (std::map<std::string, uint64_t>{{"7", 3}, {"8", 2}}));
  EXPECT_EQ(acks_[0].timetag, 99u);
  EXPECT_TRUE(acks_[0].is_sync);

  // A super-team list without entries says nothing.
  std::string empty;
  // This push has a single list before its time tag, unlike the sync push above with two.
  PutVarint(&empty, 0);
  PutU64(&empty, 1);
  acks_.clear();
  EXPECT_EQ(Push(kTalkCidSuperTeamAckSyncPush, empty), 200);
  EXPECT_TRUE(acks_.empty());
}

TEST_F(TalkServiceExchanges, RecallNoticesGroupedBySession) {
  // Ordered by time, grouped by the other account (or the team), groups in
  // key order.
  const std::vector<base::core::Property> notices = {
      Notice("t1", kRecallKindTeam, "team9", "carol", 30), Notice("m2", kRecallKindP2P, "me", "bob", 20),
      Notice("m1", kRecallKindP2P, "me", "bob", 10), Notice("mine", kRecallKindP2P, "alice", "me", 15)};
  // "mine" was sent by "me", so it is grouped under its receiver "alice"; m1 and m2 go under their
  // sender "bob". Time orders only within a group: m1 (10) precedes m2 (20), but alice's 15 is
  // still delivered before bob's 10.
  EXPECT_EQ(Push(kTalkCidRecallListPush, RecallList(notices, 2)), 200);
  ASSERT_EQ(recalls_.size(), 3u);
  EXPECT_EQ(recalls_[0].ids, (std::vector<std::string>{"mine"}));  // "alice"
  EXPECT_EQ(recalls_[1].ids, (std::vector<std::string>{"m1", "m2"}));  // "bob"
  EXPECT_EQ(recalls_[2].ids, (std::vector<std::string>{"t1"}));  // "team9"
  EXPECT_EQ(recalls_[0].feature, 2);

  // A refused push delivers nothing; a short body is an error for the caller.
  recalls_.clear();
  // Unlike a session ack push, whose body is read under any result, this one is dropped on 408 and
  // only the code is returned.
  EXPECT_EQ(Push(kTalkCidRecallListPush, RecallList(notices, 1), 408), 408);
  EXPECT_TRUE(recalls_.empty());
  // The body announces two notices and then ends, so unpacking throws out of OnPacket before any
  // callback is made.
  EXPECT_THROW(Push(kTalkCidRecallListPush, std::string("\2", 1)), std::exception);
  EXPECT_TRUE(recalls_.empty());
}

TEST_F(TalkServiceExchanges, RequestsWithoutACoreThreadAnswerAtOnce) {
  // The core was never started: no core thread takes the posted request, so
  // each caller hears 20001 on its own thread.
  int32_t receipt_code = 0, recall_code = 0, ack_code = 0;
  std::string recall_type;
  base::core::Property receipt;
  receipt.put_string(kReceiptTagPeer, "bob");
  talk_->Invoke_SendReceipt(receipt,
                            [&](base::core::IAsynCallbackParam* param) {
                              auto* reply = static_cast<SendReceiptAckParam*>(param);
                              receipt_code = reply->res_code;
                              EXPECT_EQ(reply->peer_id, "bob");
                            },
                            nullptr);
  // A team notice, so that the reply's session type "1" is seen to come from the notice's kind.
  base::core::Property recall = Notice("m1", kRecallKindTeam, "t1", "me", 1);
  talk_->Invoke_RecallMsg(recall,
                          [&](base::core::IAsynCallbackParam* param) {
                            auto* reply = static_cast<RecallMsgAckParam*>(param);
                            recall_code = reply->res_code;
                            recall_type = reply->session_type;
                          },
                          nullptr);
  // SessionData takes the id first and the type second, the reverse of the Session helper above.
  talk_->Invoke_SessionAck(SessionData("bob", "0"), [&](base::core::IAsynCallbackParam* param) {
    ack_code = static_cast<SetSessionAckParam*>(param)->res_code;
  });
  EXPECT_EQ(receipt_code, 20001);
  EXPECT_EQ(recall_code, 20001);
  EXPECT_EQ(recall_type, "1");
  EXPECT_EQ(ack_code, 20001);
}

}  // namespace
}  // namespace service
}  // namespace yub
